// The writer's font records, encodings and the per-document font table.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum PwFontKind : int32_t {
    PwFontType1 = 0,
    PwFontOpenTypeCff = 1,
    PwFontTrueType = 2,
    PwFontMultipleMaster = 3,
    PwFontCjk = 6,
};

inline constexpr int32_t kPwEncodingBuiltin = -1;
inline constexpr int32_t kPwEncodingCjk = -2;
inline constexpr int32_t kPwCollectionNone = 5;

struct PwInstalledFont;  // writer/fonts/installed_fonts.h
struct PwType1Program;   // writer/fonts/type1_embed.h
struct PwResourceLists;  // writer/fonts/resource_file.h

// One "C" line of a metric file.
struct PwCharMetric {
    int32_t code = -1;
    float wx = 0, wy = 0;
    std::string name;
    float bbox[4] = {0, 0, 0, 0};
};

// An encoding a font can be used with. The predefined ones point to constant tables.
struct PwEncoding {
    std::string name;
    std::string pdfName;                      // empty when the encoding has no PDF name
    const uint16_t* unicode = nullptr;        // 256 values, 0 = no character
    const char* const* glyphNames = nullptr;  // 256 names, null = no glyph
    std::shared_ptr<void> storage;  // owns what unicode and glyphNames point to (loaded encodings)
};

// One font table entry. Every member is owned by the record.
struct PwFont {
    std::string name;  // written in /BaseFont and /FontName
    int32_t encoding = kPwEncodingBuiltin;
    int32_t usedOnPage = 0;
    int32_t embed = 0;
    std::string fontFile;
    int32_t objectNumber = 0;
    int32_t flags = 0;
    int32_t kind = PwFontType1;
    std::string secondName;
    std::string encodingScheme;  // for a CJK font the CMap name
    int32_t collection = kPwCollectionNone;
    float italicAngle = 0;
    int32_t fixedPitch = 0;
    float bbox[4] = {-50, -200, 1000, 900};
    int32_t underlinePosition = -100;
    int32_t underlineThickness = 50;
    int32_t capHeight = 700;
    int32_t xHeight = 0;
    int32_t ascender = 800;
    int32_t descender = -200;
    int32_t stemV = 0;
    int32_t stemH = 0;
    std::vector<PwCharMetric> charMetrics;
    int32_t widths[256] = {};
    std::vector<uint8_t> fontData;
    int32_t cffOffset = 0;
    int32_t cffLength = 0;
    // Installed font's character set, CJK flag, glyph bit set and used-glyph list; null
    // otherwise.
    std::shared_ptr<PwInstalledFont> installed;
    // The Type 1 program of font file, read when an embedded Type 1 font is looked up; null
    // otherwise.
    std::shared_ptr<const PwType1Program> type1Program;
    // The codes of the text shown with the font (simple fonts).
    std::bitset<256> shownCodes;
};

inline constexpr int kPwEncodingSlots = 128;
inline constexpr int kPwFontNameMax = 63;  // longest font name the lookups accept

struct PwFontTable {
    std::vector<PwFont> fonts;  // entries are never removed while the document lives
    int32_t capacity = 0;       // grows 16, 32, 64 ...
    const PwEncoding* encodings[kPwEncodingSlots] = {};
    std::vector<std::unique_ptr<PwEncoding>> loadedEncodings;  // owners of slots 3..127
    uint8_t fontWarning = 1;
    uint8_t skipInstalledFonts = 0;
    uint8_t hexOutput = 0;
    int32_t highestAppendedFont = 0;
    std::shared_ptr<PwResourceLists> resources;  // resource-file entries
};
