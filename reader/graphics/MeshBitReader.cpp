/*
 * Hands out bit fields from a stream, keeping the unused low bits of the last byte read in buffer.
 */
#include "reader/graphics/MeshBitReader.h"

#include "reader/Stream.h"

MeshBitReader::MeshBitReader(Stream* s) : stream(s) { stream->restart(); }

bool MeshBitReader::takeBits(int n, uint32_t* value) {
    if (n <= bitsLeft) {
        bitsLeft -= n;
        *value = n == 0 ? 0 : (buffer >> bitsLeft) & ((uint32_t{1} << n) - 1) ;
        return true;
    }
    // When too few bits are buffered, the remaining ones come first, then whole bytes; with 3 bits
    // left and n = 10, one byte is read, its top 7 bits are appended and 1 bit stays buffered.
    uint64_t v = bitsLeft > 0 ? buffer & ((uint32_t{1} << bitsLeft) - 1) : 0;
    n -= bitsLeft;
    bitsLeft = 0;
    while (n > 0) {
        int c = stream->readByte();
        if (c < 0) {
            bitsLeft = 0;
            return false;
        }
        if (n < 8) {
            buffer = static_cast<uint32_t>(c);
            bitsLeft = 8 - n;
            v = (v << n) | (buffer >> bitsLeft);
            n = 0;
        } else {
            v = (v << 8) | static_cast<uint32_t>(c);
            n -= 8;
        }
    }
    *value = static_cast<uint32_t>(v);
    return true;
}

void MeshBitReader::finish() { stream->finish(); }
