// The ITU-T T.4 / T.6 code tables of the fax decoders (CCITT fax and the JBIG2 MMR reader).
// Each entry gives the length of the code that starts with the bits used as index and the
// run length or mode it stands for; a length of -1 marks bits that start no code.
#pragma once

#include <array>
#include <cstdint>

struct CcittCode {
    int16_t len;
    int16_t val;
};

// Two-dimensional mode codes, indexed by the next 7 bits.
enum CcittMode : int16_t {
    ccittPass = 0,
    ccittHorizontal = 1,
    ccittV0 = 2,
    ccittVR1 = 3,
    ccittVL1 = 4,
    ccittVR2 = 5,
    ccittVL2 = 6,
    ccittVR3 = 7,
    ccittVL3 = 8,
};

// The run value of the end-of-line code (eleven 0 bits and a 1) in the run tables.
constexpr int16_t ccittEolRun = -2;

// Mode codes: 128 entries indexed by the next 7 bits.
extern const std::array<CcittCode, 128> ccittModeTable;
// White codes whose first 7 bits are 0 (extended make-up codes, EOL): next 12 bits, below 32.
extern const std::array<CcittCode, 32> ccittWhite12Table;
// All other white codes: next 9 bits.
extern const std::array<CcittCode, 512> ccittWhite9Table;
// Black codes whose first 6 bits are 0: next 13 bits, below 128.
extern const std::array<CcittCode, 128> ccittBlack13Table;
// Black codes whose 12-bit prefix lies in 64..255: indexed by that value - 64.
extern const std::array<CcittCode, 192> ccittBlack12Table;
// Black codes of 2 to 6 bits: next 6 bits.
extern const std::array<CcittCode, 64> ccittBlack6Table;
