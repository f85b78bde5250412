// Reads big-endian bit fields of mesh-shading data from a stream (borrowed).
#pragma once

#include <cstdint>

class Stream;

class MeshBitReader {
public:
    // Restarts the stream and starts with an empty buffer.
    explicit MeshBitReader(Stream* s);

    // Reads n bits (0..32), most significant first, into value; false at the end of the data.
    bool takeBits(int n, uint32_t* value);
    // Drops the bits left in the current byte (the next field starts on a byte boundary).
    void resetBits() { bitsLeft = 0; }
    // Ends the reading pass of the stream.
    void finish();

private:
    Stream* stream;
    uint32_t buffer = 0;
    int bitsLeft = 0;
};
