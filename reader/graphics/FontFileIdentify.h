// Identification of an embedded font program from its first bytes.
#pragma once

#include <cstdint>

enum class FontFileKind : int32_t {
    Type1Pfa = 0,  // Type 1, clear text
    Type1Pfb = 1,  // Type 1, segmented
    Cff8Bit = 2,   // CFF, name-keyed
    CffCid = 3,    // CFF, CID-keyed
    TrueType = 4,
    TrueTypeCollection = 5,
    OpenTypeCff8Bit = 6,  // OpenType with a name-keyed CFF table
    OpenTypeCffCid = 7,   // OpenType with a CID-keyed CFF table
    Unknown = 8,
    NoReader = 9,  // no probe reader could be made
};

// Reads bytes through callback (next byte 0..255, negative at the end) as far as needed and
// tells the kind of program. The caller restarts the stream before and finishes it after
// (readStreamByte with the stream as callbackData).
FontFileKind identifyFontFile(int (*callback)(void* callbackData), void* callbackData);

// As identifyFontFile, over bytes in memory (borrowed for the call).
FontFileKind identifyFontFileBytes(const uint8_t* data, int64_t length);
