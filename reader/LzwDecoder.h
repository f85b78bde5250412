// Decodes LZWDecode data, optionally followed by row prediction.
#pragma once

#include <memory>

#include "reader/DecodingStream.h"
#include "reader/RowPredictor.h"

class LzwDecoder : public DecodingStream {
public:
    // Takes ownership of source. earlyChange other than 0 counts as 1.
    LzwDecoder(Stream* source, int predictor, int columns, int colors, int bitsPerComponent,
               int earlyChange);
    ~LzwDecoder() override;

    StreamKind kind() const override { return StreamKind::Lzw; }
    void restart() override;
    int readByte() override;
    int peekByte() override;
    int readRawByte() override;
    int32_t readBlock(uint8_t* buf, int32_t count) override;
    ByteString* postScriptFilter(int psLevel, const char* indent) override;
    bool hasBinaryOutput(bool) override;

private:
    // One table string: length is its byte count, head the code of all but its last byte, tail
    // that last byte.
    struct Entry {
        int32_t length;
        int32_t head;
        uint8_t tail;
    };
    bool decodeNextCode();
    int readCode();
    void resetTable();
    int32_t readRawBlock(uint8_t* buf, int32_t count);

    std::unique_ptr<RowPredictor> pred;
    int earlyChange;
    bool atEnd;
    uint32_t bitBuf;
    int bitCount;
    // Index 4096 is the largest one filled before decodeNextCode resets the table.
    Entry table[4097];
    int nextCode;
    int codeWidth;
    int prevCode;
    // Set after each code, but no shown method reads it.
    int firstByte;
    // The current string, decoded in full; with 4097 bytes it can hold the longest string plus the
    // byte added for a code equal to nextCode.
    uint8_t seq[4097];
    int seqLength;
    int seqIndex;
    // True until the first code after a reset, when no previous string exists to extend.
    bool firstCode;
};
