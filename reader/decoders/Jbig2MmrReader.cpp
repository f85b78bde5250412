#include "reader/decoders/Jbig2MmrReader.h"

#include "reader/Diagnostics.h"
#include "reader/Stream.h"

namespace {

struct MmrCode {
    int16_t length;  // -1: no code
    int16_t value;
};

struct CodeDef {
    const char* bits;
    int16_t value;
};

// The T.4 / T.6 codes.
constexpr CodeDef modeCodes[] = {{"0001", 0},   {"001", 1},     {"1", 2},
                                 {"011", 3},    {"010", 4},     {"000011", 5},
                                 {"000010", 6}, {"0000011", 7}, {"0000010", 8}};

constexpr CodeDef extendedMakeUp[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},
    {"000000010010", 1984}, {"000000010011", 2048}, {"000000010100", 2112},
    {"000000010101", 2176}, {"000000010110", 2240}, {"000000010111", 2304},
    {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560}, {"000000000001", -2}};

constexpr CodeDef whiteCodes[] = {
    {"00110101", 0},    {"000111", 1},      {"0111", 2},        {"1000", 3},
    {"1011", 4},        {"1100", 5},        {"1110", 6},        {"1111", 7},
    {"10011", 8},       {"10100", 9},       {"00111", 10},      {"01000", 11},
    {"001000", 12},     {"000011", 13},     {"110100", 14},     {"110101", 15},
    {"101010", 16},     {"101011", 17},     {"0100111", 18},    {"0001100", 19},
    {"0001000", 20},    {"0010111", 21},    {"0000011", 22},    {"0000100", 23},
    {"0101000", 24},    {"0101011", 25},    {"0010011", 26},    {"0100100", 27},
    {"0011000", 28},    {"00000010", 29},   {"00000011", 30},   {"00011010", 31},
    {"00011011", 32},   {"00010010", 33},   {"00010011", 34},   {"00010100", 35},
    {"00010101", 36},   {"00010110", 37},   {"00010111", 38},   {"00101000", 39},
    {"00101001", 40},   {"00101010", 41},   {"00101011", 42},   {"00101100", 43},
    {"00101101", 44},   {"00000100", 45},   {"00000101", 46},   {"00001010", 47},
    {"00001011", 48},   {"01010010", 49},   {"01010011", 50},   {"01010100", 51},
    {"01010101", 52},   {"00100100", 53},   {"00100101", 54},   {"01011000", 55},
    {"01011001", 56},   {"01011010", 57},   {"01011011", 58},   {"01001010", 59},
    {"01001011", 60},   {"00110010", 61},   {"00110011", 62},   {"00110100", 63},
    {"11011", 64},      {"10010", 128},     {"010111", 192},    {"0110111", 256},
    {"00110110", 320},  {"00110111", 384},  {"01100100", 448},  {"01100101", 512},
    {"01101000", 576},  {"01100111", 640},  {"011001100", 704}, {"011001101", 768},
    {"011010010", 832}, {"011010011", 896}, {"011010100", 960}, {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280},
    {"011011010", 1344}, {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536},
    {"010011010", 1600}, {"011000", 1664},    {"010011011", 1728}};

constexpr CodeDef blackCodes[] = {
    {"0000110111", 0},     {"010", 1},            {"11", 2},
    {"10", 3},             {"011", 4},            {"0011", 5},
    {"0010", 6},           {"00011", 7},          {"000101", 8},
    {"000100", 9},         {"0000100", 10},       {"0000101", 11},
    {"0000111", 12},       {"00000100", 13},      {"00000111", 14},
    {"000011000", 15},     {"0000010111", 16},    {"0000011000", 17},
    {"0000001000", 18},    {"00001100111", 19},   {"00001101000", 20},
    {"00001101100", 21},   {"00000110111", 22},   {"00000101000", 23},
    {"00000010111", 24},   {"00000011000", 25},   {"000011001010", 26},
    {"000011001011", 27},  {"000011001100", 28},  {"000011001101", 29},
    {"000001101000", 30},  {"000001101001", 31},  {"000001101010", 32},
    {"000001101011", 33},  {"000011010010", 34},  {"000011010011", 35},
    {"000011010100", 36},  {"000011010101", 37},  {"000011010110", 38},
    {"000011010111", 39},  {"000001101100", 40},  {"000001101101", 41},
    {"000011011010", 42},  {"000011011011", 43},  {"000001010100", 44},
    {"000001010101", 45},  {"000001010110", 46},  {"000001010111", 47},
    {"000001100100", 48},  {"000001100101", 49},  {"000001010010", 50},
    {"000001010011", 51},  {"000000100100", 52},  {"000000110111", 53},
    {"000000111000", 54},  {"000000100111", 55},  {"000000101000", 56},
    {"000001011000", 57},  {"000001011001", 58},  {"000000101011", 59},
    {"000000101100", 60},  {"000001011010", 61},  {"000001100110", 62},
    {"000001100111", 63},  {"0000001111", 64},    {"000011001000", 128},
    {"000011001001", 192}, {"000001011011", 256}, {"000000110011", 320},
    {"000000110100", 384}, {"000000110101", 448}, {"0000001101100", 512},
    {"0000001101101", 576}, {"0000001001010", 640}, {"0000001001011", 704},
    {"0000001001100", 768}, {"0000001001101", 832}, {"0000001110010", 896},
    {"0000001110011", 960}, {"0000001110100", 1024}, {"0000001110101", 1088},
    {"0000001110110", 1152}, {"0000001110111", 1216}, {"0000001010010", 1280},
    {"0000001010011", 1344}, {"0000001010100", 1408}, {"0000001010101", 1472},
    {"0000001011010", 1536}, {"0000001011011", 1600}, {"0000001100100", 1664},
    {"0000001100101", 1728}};

constexpr int bitLength(const char* s) {
    int n = 0;
    while (s[n]) ++n;
    return n;
}

constexpr uint32_t bitValue(const char* s) {
    uint32_t v = 0;
    for (int i = 0; s[i]; ++i) v = (v << 1) | static_cast<uint32_t>(s[i] - '0');
    return v;
}

// A lookup table of `size` entries indexed by (the next `bits` bits) - `base`; holds every
// code of the lists whose left-aligned form falls inside it.
template <int size, int bits, int base>
struct CodeTable {
    MmrCode e[size];
    template <size_t N>
    constexpr void add(const CodeDef (&defs)[N]) {
        for (const CodeDef& d : defs) {
            int len = bitLength(d.bits);
            if (len > bits) continue;
            uint32_t first = bitValue(d.bits) << (bits - len);
            uint32_t count = 1u << (bits - len);
            for (uint32_t k = 0; k < count; ++k) {
                int64_t idx = static_cast<int64_t>(first + k) - base;
                if (idx >= 0 && idx < size) e[idx] = MmrCode{static_cast<int16_t>(len), d.value};
            }
        }
    }
    constexpr CodeTable() : e{} {
        for (MmrCode& c : e) c = MmrCode{-1, 0};
    }
};

// Black codes whose top 4 bits are 0 and the next two are not both 0 (7 to 12 bits).
template <size_t N>
constexpr void addBlack12(CodeTable<192, 12, 64>& t, const CodeDef (&defs)[N]) {
    t.add(defs);
}

constexpr auto makeModeTable() {
    CodeTable<128, 7, 0> t;
    t.add(modeCodes);
    return t;
}
constexpr auto makeWhite12() {
    CodeTable<32, 12, 0> t;
    t.add(extendedMakeUp);
    return t;
}
constexpr auto makeWhite9() {
    CodeTable<512, 9, 0> t;
    t.add(whiteCodes);
    return t;
}
constexpr auto makeBlack13() {
    CodeTable<128, 13, 0> t;
    t.add(blackCodes);
    t.add(extendedMakeUp);
    return t;
}
constexpr auto makeBlack12() {
    CodeTable<192, 12, 64> t;
    addBlack12(t, blackCodes);
    return t;
}
constexpr auto makeBlack6() {
    CodeTable<64, 6, 0> t;
    t.add(blackCodes);
    return t;
}

constexpr auto modeTable = makeModeTable();
constexpr auto white12Table = makeWhite12();
constexpr auto white9Table = makeWhite9();
constexpr auto black13Table = makeBlack13();
constexpr auto black12Table = makeBlack12();
constexpr auto black6Table = makeBlack6();

}  // namespace

void Jbig2MmrReader::reset() {
    buffer = 0;
    bitCount = 0;
    sinceReset = 0;
}

void Jbig2MmrReader::readByte() {
    int c = source->readByteFast();
    buffer = (buffer << 8) | (static_cast<uint32_t>(c) & 0xFF);
    bitCount += 8;
    ++sinceReset;
    ++segmentBytes;
}

int Jbig2MmrReader::get2DCode() {
    const MmrCode* p;
    if (bitCount == 0) {
        readByte();
        p = &modeTable.e[(buffer >> 1) & 0x7F];
    } else if (bitCount == 8) {
        p = &modeTable.e[(buffer >> 1) & 0x7F];
    } else if (bitCount < 8) {
        p = &modeTable.e[(buffer << (7 - bitCount)) & 0x7F];
        if (p->length < 0 || p->length > bitCount) {
            readByte();
            p = &modeTable.e[(buffer >> (bitCount - 7)) & 0x7F];
        }
    } else {
        p = &modeTable.e[(buffer >> (bitCount - 7)) & 0x7F];
    }
    if (p->length < 0) {
        reportError(ErrorCategory::SyntaxError, source->position(),
                    "Bad two dim code in JBIG2 MMR stream");
        return -1;
    }
    bitCount -= p->length;
    return p->value;
}

namespace {

// The next n bits of the buffer, left-aligned to n bits (0-filled when fewer are held).
inline uint32_t peekBits(uint32_t buffer, int bitCount, int n) {
    if (bitCount >= n) return (buffer >> (bitCount - n)) & ((1u << n) - 1);
    return (buffer << (n - bitCount)) & ((1u << n) - 1);
}

}  // namespace

int Jbig2MmrReader::getWhiteCode() {
    if (bitCount == 0) readByte();
    while (true) {
        const MmrCode* p;
        if (bitCount >= 11 && peekBits(buffer, bitCount, 7) == 0)
            p = &white12Table.e[peekBits(buffer, bitCount, 12) & 0x1F];
        else
            p = &white9Table.e[peekBits(buffer, bitCount, 9)];
        if (p->length > 0 && p->length <= bitCount) {
            bitCount -= p->length;
            return p->value;
        }
        if (bitCount >= 12) break;
        readByte();
    }
    reportError(ErrorCategory::SyntaxError, source->position(),
                "Bad white code in JBIG2 MMR stream");
    --bitCount;
    return 1;
}

int Jbig2MmrReader::getBlackCode() {
    if (bitCount == 0) readByte();
    while (true) {
        const MmrCode* p;
        if (bitCount >= 10 && peekBits(buffer, bitCount, 6) == 0) {
            p = &black13Table.e[peekBits(buffer, bitCount, 13) & 0x7F];
        } else if (bitCount >= 7 && peekBits(buffer, bitCount, 4) == 0 &&
                   (peekBits(buffer, bitCount, 6) & 3) != 0) {
            p = &black12Table.e[peekBits(buffer, bitCount, 12) - 64];
        } else {
            p = &black6Table.e[peekBits(buffer, bitCount, 6)];
        }
        if (p->length > 0 && p->length <= bitCount) {
            bitCount -= p->length;
            return p->value;
        }
        if (bitCount >= 13) break;
        readByte();
    }
    reportError(ErrorCategory::SyntaxError, source->position(),
                "Bad black code in JBIG2 MMR stream");
    --bitCount;
    return 1;
}

uint32_t Jbig2MmrReader::get24Bits() {
    while (bitCount < 24) readByte();
    return (buffer >> (bitCount - 24)) & 0xFFFFFF;
}

void Jbig2MmrReader::skipTo(uint32_t count) {
    while (sinceReset < count) {
        if (source->readByteFast() < 0) break;
        ++sinceReset;
        ++segmentBytes;
    }
}
