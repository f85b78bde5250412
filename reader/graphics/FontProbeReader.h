// Random-access probing of the first bytes of a font program for identification. Every probe
// answers -1 or false when the bytes cannot be made available.
#pragma once

#include <cstdint>

class FontProbeReader {
  public:
    virtual ~FontProbeReader() = default;

    // The byte at pos (0..255), or -1.
    virtual int byteAt(int64_t pos) = 0;
    // Big-endian 16-bit value.
    virtual bool u16At(int64_t pos, uint32_t* out) = 0;
    // Big-endian 32-bit value.
    virtual bool u32At(int64_t pos, uint32_t* out) = 0;
    // Little-endian 32-bit value.
    virtual bool u32LeAt(int64_t pos, uint32_t* out) = 0;
    // Big-endian value of size bytes; false for a size outside 1..4.
    virtual bool uintAt(int64_t pos, int32_t size, uint32_t* out) = 0;
    // True when the bytes at pos equal text (without its terminating NUL).
    virtual bool matches(int64_t pos, const char* text) = 0;
};
