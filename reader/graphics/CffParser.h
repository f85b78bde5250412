// Reads a CFF (Type 1C) font program far enough for its name, its built-in encoding, its
// charset and, for CID-keyed programs, its registry, ordering and font DICT selection. The
// predefined strings, encodings and charsets are those of CffTables.h.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "reader/ByteString.h"
#include "reader/graphics/FontFileReader.h"

// One INDEX: start is the byte before the first data byte (offsets count from 1).
struct CffIndex {
    int64_t pos = 0;
    int32_t count = 0;
    int32_t offSize = 0;
    int64_t start = 0;
    int64_t end = 0;
};

// One operand of a DICT or charstring, or an operator (value is then the operator code, with
// two-byte operators as 12 * 256 + second byte).
struct CffOperand {
    bool isNumber = false;
    bool isReal = false;
    double value = 0;
};

struct CffTopDict {
    int32_t firstOperator = -1;
    int32_t version = 0, notice = 0, copyright = 0, fullName = 0, familyName = 0, weight = 0;
    int32_t isFixedPitch = 0;
    double italicAngle = 0;
    double underlinePosition = -100, underlineThickness = 50;
    int32_t paintType = 0, charstringType = 2;
    double fontMatrix[6] = {0.001, 0, 0, 0.001, 0, 0};
    bool hasFontMatrix = false;
    int32_t uniqueId = 0;
    double fontBBox[4] = {0, 0, 0, 0};
    double strokeWidth = 0;
    int32_t charsetOffset = 0, encodingOffset = 0, charStringsOffset = 0;
    int32_t privateSize = 0, privateOffset = 0;
    int32_t registry = 0, ordering = 0, supplement = 0;  // string ids, and the supplement
    int32_t fdArrayOffset = 0, fdSelectOffset = 0;
    bool cidOperators = false;  // ROS, FDArray or FDSelect seen
    bool wellFormed = true;     // see CffParser::topDictWellFormed
};

struct CffPrivateDict {
    double fontMatrix[6] = {0, 0, 0, 0, 0, 0};
    bool hasFontMatrix = false;
    int32_t blueValues[14] = {}, nBlueValues = 0;
    int32_t otherBlues[10] = {}, nOtherBlues = 0;
    int32_t familyBlues[14] = {}, nFamilyBlues = 0;
    int32_t familyOtherBlues[10] = {}, nFamilyOtherBlues = 0;
    double blueScale = 0.039625;
    int32_t blueShift = 7, blueFuzz = 1;
    double stdHW = 0;
    bool hasStdHW = false;
    double stdVW = 0;
    bool hasStdVW = false;
    double stemSnapH[12] = {}, stemSnapV[12] = {};
    int32_t nStemSnapH = 0, nStemSnapV = 0;
    bool forceBold = false, hasForceBold = false;
    double forceBoldThreshold = 0;
    int32_t languageGroup = 0;
    double expansionFactor = 0.06;
    int32_t initialRandomSeed = 0;
    int64_t subrsOffset = 0;
    double defaultWidthX = 0;
    bool defaultWidthXIsReal = false;
    double nominalWidthX = 0;
    bool nominalWidthXIsReal = false;
};

class CffParser : public FontFileReader {
  public:
    static constexpr int32_t kMaxOperands = 49;

    // A parser over data (borrowed: it must outlive the parser), or null when the program
    // cannot be parsed.
    static std::unique_ptr<CffParser> create(const uint8_t* data, int64_t length);

    // The font name (entry 0 of the Name INDEX), or null.
    const char* name() const { return fontName ? fontName->data() : nullptr; }
    // The built-in encoding: 256 glyph names, null for an empty code; null for CID-keyed and
    // synthetic fonts, which have none.
    const char* const* encoding() const { return encodingSlots; }

    // CID-keyed: the Top DICT holds ROS, FDArray or FDSelect (wherever it holds it).
    bool isCidKeyed() const { return topDict.cidOperators; }
    // The Top DICT holds no reserved operator, each operator has the number of operands it
    // takes, and in a CID-keyed program ROS comes first. A program that parses without this
    // is damaged: a viewer may read its Top DICT otherwise.
    bool topDictWellFormed() const { return topDict.wellFormed; }
    const CffTopDict& top() const { return topDict; }
    int32_t glyphCount() const { return nGlyphs; }
    // The charset entry of a glyph (a string id, or a CID for CID-keyed fonts); 0 outside the
    // glyphs the charset covers.
    uint32_t charsetEntry(int32_t glyph) const;
    // The font DICT of a glyph (CID-keyed fonts; 0 otherwise or outside the glyphs).
    uint32_t fdIndex(int32_t glyph) const;
    // One private DICT per font DICT (a single one for name-keyed fonts).
    int32_t privateDictCount() const { return static_cast<int32_t>(fdPrivate.size()); }
    // i in 0 .. privateDictCount() - 1.
    const CffPrivateDict& privateDict(int32_t i) const {
        return privateDicts[fdPrivate[static_cast<size_t>(i)]];
    }
    int32_t globalSubrBias() const { return gsubrBias; }
    const CffIndex& charStringsIndex() const { return charStrings; }

    // The text of a string id: a standard string below 391, else an entry of the String INDEX
    // (at most 255 bytes); empty for a negative id or an entry that cannot be read.
    std::string stringForSid(int32_t sid) const;

    // Reads the operand or operator at pos onto the operand stack (entries beyond
    // kMaxOperands are dropped) and returns the position after it. charstringMode selects
    // the Type 2 charstring forms (no 29 or 30; 255 is 16.16 fixed point).
    int64_t readOperand(int64_t pos, bool charstringMode, bool* ok);
    int32_t operandCount() const { return nOperands; }
    const CffOperand& operand(int32_t i) const { return operands[static_cast<size_t>(i)]; }
    void clearOperands() { nOperands = 0; }

  private:
    CffParser(const uint8_t* data, int64_t length);

    bool parse();
    // Decodes the operand or operator at pos into *out; returns the position after it.
    int64_t decodeToken(int64_t pos, bool charstringMode, CffOperand* out, bool* readOk) const;
    int64_t readReal(int64_t pos, double* value) const;
    void pushOperand(const CffOperand& o);
    bool readIndex(int64_t pos, CffIndex* index);
    bool indexEntry(const CffIndex& index, int32_t i, int64_t* pos, int64_t* length);
    void readTopDict();
    // Notes ROS, FDArray and FDSelect, and a reserved operator or a wrong operand count.
    void checkTopOperator(int32_t op);
    void applyTopOperator(int32_t op);
    bool readFontDicts();
    void readFontDict(int64_t pos, int64_t length);
    // The index in privateDicts of the private DICT at offset (size bytes) with the given font
    // matrix; each distinct one is parsed once, within the byte budget.
    uint32_t privateDictFor(int64_t offset, int64_t size, const double* matrix);
    void readPrivateDict(int64_t offset, int64_t size, CffPrivateDict* out);
    void applyPrivateOperator(int32_t op, int64_t offset, CffPrivateDict* out);
    // Walks a DICT, calling apply for each operator with the operands collected before it.
    template <typename Apply>
    void walkDict(int64_t pos, int64_t end, Apply apply);
    void readFdSelect();
    bool readCharset();
    void buildEncoding();
    void setSlot(int32_t code, int32_t sid);

    std::unique_ptr<ByteString> fontName;
    const char* const* encodingSlots = nullptr;
    std::array<std::string, 256> ownedNames;
    std::array<const char*, 256> ownedSlots = {};
    CffIndex nameIndex, topDictIndex, stringIndex, globalSubrIndex, charStrings;
    CffTopDict topDict;
    std::vector<CffPrivateDict> privateDicts;  // distinct ones
    std::vector<uint32_t> fdPrivate;           // per font DICT: index in privateDicts
    int64_t privateBytesParsed = 0;
    std::map<std::pair<int64_t, int64_t>, CffPrivateDict> parsedPrivate;  // by offset, size
    std::map<std::tuple<int64_t, int64_t, bool, std::array<double, 6>>, uint32_t> privateIds;
    std::vector<uint8_t> fdSelect;
    std::vector<uint16_t> ownedCharset;
    const uint16_t* charset = nullptr;
    int32_t charsetCount = 0;
    int32_t nGlyphs = 0;
    int32_t gsubrBias = 0;
    bool ok = false;
    std::array<CffOperand, kMaxOperands> operands = {};
    int32_t nOperands = 0;
};
