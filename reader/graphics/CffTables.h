// The predefined tables of the Compact Font Format: standard strings, the Standard and Expert
// encodings and the ISOAdobe, Expert and ExpertSubset charsets. Constant; never freed.
#pragma once

#include <cstdint>

constexpr int32_t kCffStandardStringCount = 391;

// String ids 0 (".notdef") to 390 ("Semibold").
extern const char* const kCffStandardStrings[kCffStandardStringCount];

// 0 Standard, 1 Expert: 256 glyph names each, null for an empty code.
extern const char* const* const kCffStandardEncodings[2];

struct CffStandardCharset {
    const uint16_t* sids;  // string id of each glyph, glyph 0 first
    int32_t count;
};

// 0 ISOAdobe (229 glyphs), 1 Expert (166), 2 ExpertSubset (87).
extern const CffStandardCharset kCffStandardCharsets[3];
