// Reads the clear-text header of a Type 1 font program (PFA, or PFB whose segments are joined
// first) for its font name, encoding and font matrix.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "reader/graphics/FontFileReader.h"

class Type1Parser : public FontFileReader {
  public:
    // A parser over data (borrowed until the first call of name() or encoding(); a PFB's
    // segments are copied at once). Never null.
    static std::unique_ptr<Type1Parser> create(const uint8_t* data, int64_t length);

    // The /FontName, or null. Parses the header on the first call.
    const char* name();
    // The encoding: 256 glyph names (null for an empty code), or null when the header has
    // none. Parses the header on the first call.
    const char* const* encoding();
    // The /FontMatrix (0.001 0 0 0.001 0 0 when absent). Parses the header on the first call.
    const double* fontMatrix();

    // Reads the header once; later calls do nothing.
    void parseHeader();

  private:
    Type1Parser(const uint8_t* data, int64_t length);

    void joinPfbSegments();
    // The line at *pos (without its line end); *pos moves past the line end. False at the end.
    bool nextLine(int64_t* pos, std::string* line);
    void readName(const std::string& line);
    void readEncodingArray(int64_t* pos);
    // One line of "dup code /name put" entries; the first thing that does not fit ends it.
    void readEncodingEntries(std::string_view text);
    void readFontMatrix(const std::string& line);

    std::unique_ptr<std::string> fontName;
    const char* const* encodingSlots = nullptr;
    std::array<std::string, 256> ownedNames;
    std::array<const char*, 256> ownedSlots = {};
    double matrix[6] = {0.001, 0, 0, 0.001, 0, 0};
    bool hasMatrix = false;
    bool parsed = false;
};
