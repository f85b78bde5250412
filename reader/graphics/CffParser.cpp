/*
 * Parses a CFF font program in a fixed order. The header size at byte 2 locates the Name INDEX,
 * and the Top DICT, String and Global Subr INDEXes each start where the previous one ends. Then
 * the Top DICT, the font and private DICTs, the CharStrings INDEX, FDSelect, charset and encoding
 * are read. Every reader shares the member flag ok, which a failed read clears and which parse
 * tests between stages, and create hands out a parser only when all stages succeed. The operand
 * stack behind readOperand is shared with the DICT walks, which clear it before and after use.
 */
#include "reader/graphics/CffParser.h"

#include <charconv>
#include <new>

#include "reader/graphics/CffTables.h"

namespace {

// The two-byte operator 12 20; a Top DICT whose first operator is this one gets no built-in
// encoding from parse.
constexpr int32_t kOpSyntheticBase = 12 << 8 | 20;
// Cap on the bytes stringForSid copies out of one String INDEX entry.
constexpr int32_t kMaxStringLength = 255;

}  // namespace

CffParser::CffParser(const uint8_t* data, int64_t length) : FontFileReader(data, length) {}

std::unique_ptr<CffParser> CffParser::create(const uint8_t* data, int64_t length) {
    // Allocation failure and parse failure both give null.
    std::unique_ptr<CffParser> p(new (std::nothrow) CffParser(data, length));
    if (!p || !p->parse()) return nullptr;
    return p;
}

bool CffParser::parse() {
    ok = true;
    if (length() > 0 && bytes()[0] != 1) skipLeading(1);
    // Byte 2 of the header is its size, so the Name INDEX begins there; each later INDEX starts at
    // the end of the previous one, and ok is tested once after all four.
    readIndex(byteAt(2, &ok), &nameIndex);
    readIndex(nameIndex.end, &topDictIndex);
    readIndex(topDictIndex.end, &stringIndex);
    readIndex(stringIndex.end, &globalSubrIndex);
    if (!ok) return false;
    const int32_t n = globalSubrIndex.count;
    // Bias added to global subroutine numbers, chosen by their count: 1000 subroutines give 107,
    // 2000 give 1131, 40000 give 32768.
    gsubrBias = n < 1240 ? 107 : n < 33900 ? 1131 : 32768;
    int64_t pos = 0, len = 0;
    if (!indexEntry(nameIndex, 0, &pos, &len)) return false;
    fontName = std::make_unique<ByteString>(reinterpret_cast<const char*>(bytes() + pos),
                                            static_cast<int32_t>(len));
    readTopDict();
    if (!ok || !readFontDicts()) return false;
    // A program without a non-empty CharStrings INDEX is rejected; its entry count becomes the
    // glyph count that FDSelect, charset and encoding are sized and clipped by.
    if (topDict.charStringsOffset <= 0 || !readIndex(topDict.charStringsOffset, &charStrings) ||
        charStrings.count == 0) {
        return false;
    }
    nGlyphs = charStrings.count;
    // FDSelect comes after readFontDicts, whose private DICT count bounds the font DICT numbers it
    // accepts.
    if (isCidKeyed()) readFdSelect();
    if (!ok || !readCharset()) return false;
    // The encoding comes last because buildEncoding names codes through charsetEntry.
    if (topDict.firstOperator != kOpSyntheticBase && !isCidKeyed()) buildEncoding();
    return ok;
}

bool CffParser::readIndex(int64_t pos, CffIndex* index) {
    *index = CffIndex();
    index->pos = pos;
    index->count = static_cast<int32_t>(u16At(pos, &ok));
    if (!ok) return false;
    // An empty INDEX is only its two-byte count, with no offSize or offset array.
    if (index->count == 0) {
        index->start = index->end = pos + 2;
        return true;
    }
    index->offSize = static_cast<int32_t>(byteAt(pos + 2, &ok));
    if (index->offSize < 1 || index->offSize > 4) return ok = false;
    // Offsets count from 1, so start is the byte before the first data byte: count 2 with offSize
    // 1 puts the offsets at pos + 3 .. pos + 5, the data from pos + 6, and start at pos + 5.
    index->start = pos + 2 + (int64_t{index->count} + 1) * index->offSize;
    if (index->start < 0 || index->start >= length()) return ok = false;
    const int64_t last =
        uintAt(pos + 3 + int64_t{index->count} * index->offSize, index->offSize, &ok);
    index->end = index->start + last;
    if (!ok || index->end < index->start || index->end > length()) return ok = false;
    return true;
}

bool CffParser::indexEntry(const CffIndex& index, int32_t i, int64_t* pos, int64_t* len) {
    if (i < 0 || i >= index.count) return ok = false;
    // Entry i spans offsets i and i + 1; a first offset of 1 and a next of 4 give pos = start + 1,
    // the first data byte, and len 3.
    const int64_t at = index.pos + 3 + int64_t{i} * index.offSize;
    const int64_t first = uintAt(at, index.offSize, &ok);
    const int64_t next = uintAt(at + index.offSize, index.offSize, &ok);
    if (!ok || first < 1 || next < first || index.start + next > index.end) return ok = false;
    *pos = index.start + first;
    *len = next - first;
    return true;
}

uint32_t CffParser::charsetEntry(int32_t glyph) const {
    // Bounded by both counts, since a predefined charset may cover more or fewer glyphs than the
    // program has.
    return glyph >= 0 && glyph < charsetCount && glyph < nGlyphs ? charset[glyph] : 0;
}

uint32_t CffParser::fdIndex(int32_t glyph) const {
    // fdSelect is filled only for CID-keyed programs, so name-keyed ones always get 0.
    return glyph >= 0 && static_cast<size_t>(glyph) < fdSelect.size()
               ? fdSelect[static_cast<size_t>(glyph)]
               : 0;
}

std::string CffParser::stringForSid(int32_t sid) const {
    if (sid < 0) return {};
    if (sid < kCffStandardStringCount) return kCffStandardStrings[sid];
    // A const walk of the String INDEX: an unreadable entry gives an empty text and leaves
    // the parser's ok flag alone.
    const int32_t i = sid - kCffStandardStringCount;
    // Also covers an empty String INDEX, whose offset fields are then never read.
    if (i >= stringIndex.count) return {};
    bool readOk = true;
    const int64_t at = stringIndex.pos + 3 + int64_t{i} * stringIndex.offSize;
    const int64_t first = uintAt(at, stringIndex.offSize, &readOk);
    const int64_t next = uintAt(at + stringIndex.offSize, stringIndex.offSize, &readOk);
    if (!readOk || first < 1 || next < first || stringIndex.start + next > stringIndex.end) {
        return {};
    }
    const int64_t len = std::min<int64_t>(next - first, kMaxStringLength);
    return std::string(reinterpret_cast<const char*>(bytes() + stringIndex.start + first),
                       static_cast<size_t>(len));
}

int64_t CffParser::readReal(int64_t pos, double* value) const {
    // Indexed by nibble 0 to 14; nibble 12 appends 'e' and then '-', 13 is skipped and 15 ends the
    // number.
    static const char kNibbles[] = "0123456789.ee -";
    char text[64];
    int32_t n = 0;
    // pos advances past each byte, including the one holding the end nibble, so the return value
    // is the byte after the number; text is capped at 63 characters. Bytes E2 A2 5F read as -2.25.
    for (bool done = false; !done && regionOk(pos, 1); ++pos) {
        const uint8_t b = bytes()[pos];
        for (int shift = 4; shift >= 0 && !done; shift -= 4) {
            const int nibble = b >> shift & 0xF;
            done = nibble == 15;
            if (done || nibble == 13) continue;
            if (n < 63) text[n++] = kNibbles[nibble];
            if (nibble == 12 && n < 63) text[n++] = '-';
        }
    }
    double v = 0;
    const char* start = text[0] == '+' ? text + 1 : text;
    // Text that does not parse as a number yields 0.
    if (std::from_chars(start, text + n, v).ec != std::errc()) v = 0;
    *value = v;
    return pos;
}

int64_t CffParser::decodeToken(int64_t pos, bool cs, CffOperand* out, bool* readOk) const {
    *out = CffOperand();
    // Numbers follow the CFF DICT and Type 2 forms; any other byte gives an operator code with
    // isNumber cleared.
    const uint32_t b = byteAt(pos, readOk);
    out->isNumber = true;
    if (b == 28) {
        // The cast sign-extends: bytes 28 FF FE give -2.
        out->value = static_cast<int16_t>(u16At(pos + 1, readOk));
        return pos + 3;
    }
    // Forms 29 and 30 exist only in DICTs; in charstring mode these bytes fall through as
    // operators.
    if (b == 29 && !cs) {
        out->value = static_cast<int32_t>(uintAt(pos + 1, 4, readOk));
        return pos + 5;
    }
    if (b == 30 && !cs) {
        out->isReal = true;
        return readReal(pos + 1, &out->value);
    }
    if (b >= 32 && b <= 246) {
        // One byte covers -107 .. 107.
        out->value = static_cast<int32_t>(b) - 139;
        return pos + 1;
    }
    if (b >= 247 && b <= 254) {
        // Two bytes cover 108 .. 1131 and their negatives: 247 0 gives 108, and 254 255 gives
        // -1131.
        const int32_t w = (static_cast<int32_t>(b) - (b <= 250 ? 247 : 251)) * 256 +
                          static_cast<int32_t>(byteAt(pos + 1, readOk)) + 108;
        out->value = b <= 250 ? w : -w;
        return pos + 2;
    }
    if (b == 255 && cs) {
        out->isReal = true;
        // 16.16 fixed point: 00 01 80 00 gives 1.5.
        out->value = static_cast<int32_t>(uintAt(pos + 1, 4, readOk)) / 65536.0;
        return pos + 5;
    }
    out->isNumber = false;
    if (b == 12) {
        // Escape byte 12: the code becomes 12 * 256 plus the next byte, the form op12 builds.
        out->value = 12 * 256 + static_cast<int32_t>(byteAt(pos + 1, readOk));
        return pos + 2;
    }
    // Any other byte, including 255 outside charstring mode, is a one-byte operator code.
    out->value = b;
    return pos + 1;
}

void CffParser::pushOperand(const CffOperand& o) {
    // Operands past kMaxOperands are dropped silently, so the count never exceeds 49.
    if (nOperands < kMaxOperands) operands[static_cast<size_t>(nOperands++)] = o;
}

int64_t CffParser::readOperand(int64_t pos, bool charstringMode, bool* readOk) {
    CffOperand o;
    pos = decodeToken(pos, charstringMode, &o, readOk);
    // Operators are pushed too; callers tell them apart by isNumber.
    pushOperand(o);
    return pos;
}
