// Reads the T.6 (MMR) codes of JBIG2 generic regions. Past the end of its source it reads
// 1-bits.
#pragma once

#include <cstdint>

class Stream;

class Jbig2MmrReader {
public:
    void setStream(Stream* stream) { source = stream; }  // borrowed
    // Empties the buffer and restarts the count of bytes read since the reset.
    void reset();
    int32_t byteCount() const { return segmentBytes; }
    void resetByteCount() { segmentBytes = 0; }

    // The next two-dimensional mode code: 0 pass, 1 horizontal, 2 V0, 3 VR1, 4 VL1, 5 VR2,
    // 6 VL2, 7 VR3, 8 VL3; -1 for an invalid code.
    int get2DCode();
    // The next white or black run code's value (make-up values are 64 and above).
    int getWhiteCode();
    int getBlackCode();
    // The next 24 bits without consuming them.
    uint32_t get24Bits();
    // Reads and drops bytes until count bytes have been read since the reset.
    void skipTo(uint32_t count);

private:
    void readByte();

    Stream* source = nullptr;
    uint32_t buffer = 0;
    int bitCount = 0;
    uint32_t sinceReset = 0;
    int32_t segmentBytes = 0;
};
