// The kind of font program a PDF font uses, as declared by its dictionaries or found in its
// embedded font file. Codes 7 and above are CID-keyed.
#pragma once

#include <cstdint>

enum class FontProgramType : int32_t {
    Unknown = 0,
    Type1 = 1,
    Type1C = 2,          // bare CFF
    Type1COpenType = 3,  // CFF inside an OpenType wrapper
    Type3 = 4,
    TrueType = 5,
    TrueTypeOpenType = 6,
    CidType0 = 7,   // Type 1 based
    CidType0C = 8,  // CFF
    CidType0COpenType = 9,
    CidType2 = 10,  // TrueType based
    CidType2OpenType = 11,
};

inline bool isCidProgramType(FontProgramType type) {
    return static_cast<int32_t>(type) >= static_cast<int32_t>(FontProgramType::CidType0);
}
