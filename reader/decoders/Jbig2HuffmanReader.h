// Reads JBIG2 Huffman codes and raw bit fields, most significant bit first. Past the end of
// its source it reads 1-bits.
#pragma once

#include <cstdint>

#include "reader/decoders/Jbig2HuffmanTable.h"

class Stream;

class Jbig2HuffmanReader {
public:
    void setStream(Stream* stream) { source = stream; }  // borrowed
    // Drops the buffered bits.
    void reset() { bitCount = 0; }
    int32_t byteCount() const { return bytesRead; }
    void resetByteCount() { bytesRead = 0; }

    // Decodes one value with table. False at the end row (no code matched) and for the
    // out-of-band row.
    bool decode(const HuffmanTableRow* table, int32_t* value);
    // The next n bits (0..32).
    uint32_t readBits(int n);
    uint32_t readBit();

private:
    uint32_t nextByte();

    Stream* source = nullptr;
    uint32_t buffer = 0;
    int bitCount = 0;
    int32_t bytesRead = 0;
};
