// The MQ adaptive binary arithmetic decoder shared by the JBIG2 and JPEG 2000 decoders, with
// the JBIG2 integer and symbol-identifier procedures. The code register is kept inverted and
// the interval register and probabilities are scaled by 65536. Past the end of its data the
// decoder reads an endless run of 0xFF bytes; it never fails.
#pragma once

#include <cstdint>

#include "reader/decoders/ArithContextTable.h"

class Stream;

class ArithDecoder {
public:
    ArithDecoder() = default;
    ArithDecoder(const ArithDecoder&) = delete;
    ArithDecoder& operator=(const ArithDecoder&) = delete;

    // JBIG2: reads the (borrowed) stream without a length limit.
    void setStream(Stream* stream) {
        source = stream;
        remaining = 0;
        limited = false;
        bound = -1;
    }
    // JBIG2: at most length more bytes of the source belong to the coded data; past them the
    // decoder reads 0xFF without touching the source. A negative length lifts the bound.
    void setBound(int64_t length) { bound = length; }
    // JPEG 2000: reads at most length bytes of the (borrowed) stream.
    void setStream(Stream* stream, int32_t length) {
        source = stream;
        remaining = length;
        limited = true;
    }
    // Bytes taken from the source since the owner last reset the count.
    int32_t byteCount() const { return bytesRead; }
    void resetByteCount() { bytesRead = 0; }

    // Initialises the decoder on the next bytes (before the first decision of a segment).
    void start();
    // Decodes one decision with context cx of table; updates the context.
    int decodeBit(uint32_t cx, ArithContextTable* table);
    // The JBIG2 integer procedure (table of 512 entries). False for the out-of-band value
    // (value left unchanged), true with the value stored otherwise.
    bool decodeInteger(ArithContextTable* table, int32_t* value);
    // One bit of the integer procedure, with its context update.
    int decodeIntegerBit(ArithContextTable* table);
    // The symbol-identifier procedure (table of 2^codeLength entries; 0 when it is smaller).
    uint32_t decodeSymbolId(int32_t codeLength, ArithContextTable* table);
    // Continues decoding over the next length bytes of the source as one codeword.
    void restartWithLength(int32_t length);
    // With the length limit on, reads and drops what remains of the limited data.
    void consumeRest();
    void finish() { consumeRest(); }

private:
    uint32_t readSourceByte();
    void byteIn();

    uint32_t b = 0;
    uint32_t b1 = 0;
    uint32_t c = 0;
    uint32_t a = 0;
    int32_t ct = 0;
    int32_t prev = 0;
    Stream* source = nullptr;
    int32_t bytesRead = 0;
    int32_t remaining = 0;
    bool limited = false;
    int64_t bound = -1;
};
