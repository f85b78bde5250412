// The fax code tables are built at compile time from the code lists of ITU-T T.4 (run codes)
// and T.4/T.6 (mode codes). Each code fills every table slot whose index begins with its bits;
// two codes claiming one slot stop the build, so the lists are checked to be prefix-free.
#include "reader/decoders/CcittTables.h"

#include <array>
#include <cstddef>

namespace {

// bits is the code as a string of '0' and '1', most significant bit first. val is the run length
// or mode value it decodes to.
struct CodeDef {
    const char* bits;
    int16_t val;
};

constexpr CodeDef modeCodes[] = {
    {"0001", ccittPass}, {"001", ccittHorizontal}, {"1", ccittV0},
    {"011", ccittVR1},   {"010", ccittVL1},        {"000011", ccittVR2},
    {"000010", ccittVL2}, {"0000011", ccittVR3},   {"0000010", ccittVL3},
};

// Terminating codes 0 to 63, then make-up codes in steps of 64 up to 1728. None is longer than 9
// bits, so all fit the 9-bit table.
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
    {"010011010", 1600}, {"011000", 1664},  {"010011011", 1728},
};

// Code lengths run from 2 to 13 bits, so these codes are spread over three tables by their leading
// zeros (see the definitions below).
constexpr CodeDef blackCodes[] = {
    {"0000110111", 0},     {"010", 1},            {"11", 2},             {"10", 3},
    {"011", 4},            {"0011", 5},           {"0010", 6},           {"00011", 7},
    {"000101", 8},         {"000100", 9},         {"0000100", 10},       {"0000101", 11},
    {"0000111", 12},       {"00000100", 13},      {"00000111", 14},      {"000011000", 15},
    {"0000010111", 16},    {"0000011000", 17},    {"0000001000", 18},    {"00001100111", 19},
    {"00001101000", 20},   {"00001101100", 21},   {"00000110111", 22},   {"00000101000", 23},
    {"00000010111", 24},   {"00000011000", 25},   {"000011001010", 26},  {"000011001011", 27},
    {"000011001100", 28},  {"000011001101", 29},  {"000001101000", 30},  {"000001101001", 31},
    {"000001101010", 32},  {"000001101011", 33},  {"000011010010", 34},  {"000011010011", 35},
    {"000011010100", 36},  {"000011010101", 37},  {"000011010110", 38},  {"000011010111", 39},
    {"000001101100", 40},  {"000001101101", 41},  {"000011011010", 42},  {"000011011011", 43},
    {"000001010100", 44},  {"000001010101", 45},  {"000001010110", 46},  {"000001010111", 47},
    {"000001100100", 48},  {"000001100101", 49},  {"000001010010", 50},  {"000001010011", 51},
    {"000000100100", 52},  {"000000110111", 53},  {"000000111000", 54},  {"000000100111", 55},
    {"000000101000", 56},  {"000001011000", 57},  {"000001011001", 58},  {"000000101011", 59},
    {"000000101100", 60},  {"000001011010", 61},  {"000001100110", 62},  {"000001100111", 63},
    {"0000001111", 64},    {"000011001000", 128}, {"000011001001", 192}, {"000001011011", 256},
    {"000000110011", 320}, {"000000110100", 384}, {"000000110101", 448},
    {"0000001101100", 512},  {"0000001101101", 576},  {"0000001001010", 640},
    {"0000001001011", 704},  {"0000001001100", 768},  {"0000001001101", 832},
    {"0000001110010", 896},  {"0000001110011", 960},  {"0000001110100", 1024},
    {"0000001110101", 1088}, {"0000001110110", 1152}, {"0000001110111", 1216},
    {"0000001010010", 1280}, {"0000001010011", 1344}, {"0000001010100", 1408},
    {"0000001010101", 1472}, {"0000001011010", 1536}, {"0000001011011", 1600},
    {"0000001100100", 1664}, {"0000001100101", 1728},
};

// Make-up codes shared by both colours, and the end-of-line code.
constexpr CodeDef sharedCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},
    {"000000010010", 1984}, {"000000010011", 2048}, {"000000010100", 2112},
    {"000000010101", 2176}, {"000000010110", 2240}, {"000000010111", 2304},
    {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560}, {"000000000001", ccittEolRun},
};

// The length is counted at compile time, as strlen would.
constexpr int codeLength(const char* bits) {
    int n = 0;
    while (bits[n]) ++n;
    return n;
}

// Reads the string as a binary number, so "011" gives 3.
constexpr int codeValue(const char* bits) {
    int v = 0;
    for (int i = 0; bits[i]; ++i) v = v * 2 + (bits[i] - '0');
    return v;
}

// Enters into table (indexed by width-bit values minus offset) every code of list that is at
// most width bits long and whose slots lie inside the table.
template <size_t N, size_t M>
constexpr void enter(std::array<CcittCode, N>& table, int width, int offset,
                     const CodeDef (&list)[M]) {
    for (const CodeDef& d : list) {
        int len = codeLength(d.bits);
        // Codes longer than the table width are left out of this table.
        if (len > width) continue;
        // A code fills every width-bit value that begins with its bits. Example: "011" at width 7
        // gives first 3 << 4 = 48 and count 16, so slots 48..63 hold length 3.
        int first = (codeValue(d.bits) << (width - len)) - offset;
        int count = 1 << (width - len);
        // Codes whose slots fall below offset or past the table are skipped, which is how
        // blackCodes is split. Example: at width 12 with offset 64, "010" would start at 1024 - 64
        // = 960 and is left out, while "0000100" covers slots 64..95.
        if (first < 0 || first + count > static_cast<int>(N)) continue;
        for (int i = first; i < first + count; ++i) {
            // Every slot starts at length -1, so any slot filled a second time, within one list or
            // across lists entered into the same table, stops the constant evaluation.
            if (table[static_cast<size_t>(i)].len != -1) throw "overlapping fax codes";
            table[static_cast<size_t>(i)] = {static_cast<int16_t>(len), d.val};
        }
    }
}

template <size_t N, size_t M>
constexpr std::array<CcittCode, N> buildTable(int width, int offset, const CodeDef (&list)[M]) {
    std::array<CcittCode, N> t{};
    // The decoders take a length of -1 as no code: the EndOfBlock paths reject len <= 0, and the
    // bit-by-bit paths never match it against a peeked length.
    for (CcittCode& c : t) c = {-1, 0};
    enter(t, width, offset, list);
    return t;
}

}  // namespace

// 7 bits is the longest mode code.
extern constexpr std::array<CcittCode, 128> ccittModeTable = buildTable<128>(7, 0, modeCodes);
// The 32 slots are the 12-bit values whose top 7 bits are 0, the range readWhiteRun sends here.
// Only the shared codes and EOL are entered.
extern constexpr std::array<CcittCode, 32> ccittWhite12Table = buildTable<32>(12, 0, sharedCodes);
extern constexpr std::array<CcittCode, 512> ccittWhite9Table = buildTable<512>(9, 0, whiteCodes);
// blackCodes and sharedCodes both enter the same table, so the overlap check also covers codes
// across the two lists. Only codes whose 13-bit values are below 128 (top 6 bits 0) land here.
extern constexpr std::array<CcittCode, 128> ccittBlack13Table = [] {
    auto t = buildTable<128>(13, 0, blackCodes);
    enter(t, 13, 0, sharedCodes);
    return t;
}();
// With offset 64 the slots cover 12-bit values 64..255 (top 4 bits 0 but not top 6), matching the
// (code >> 1) - 64 index in readBlackRun.
extern constexpr std::array<CcittCode, 192> ccittBlack12Table = buildTable<192>(12, 64, blackCodes);
// Only black codes of at most 6 bits fit; longer codes are left to the two tables above.
extern constexpr std::array<CcittCode, 64> ccittBlack6Table = buildTable<64>(6, 0, blackCodes);
