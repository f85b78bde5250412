// Decodes CCITTFaxDecode data: ITU-T T.4 (one- and two-dimensional) and T.6 coded bilevel
// images, into rows of 1-bit pixels, most significant bit first, each row padded to a whole
// byte (1 bits are white unless BlackIs1). Rows are decoded one at a time as they are read.
#pragma once

#include <cstdint>
#include <memory>

#include "reader/DecodingStream.h"

class CcittFaxDecoder : public DecodingStream {
public:
    // Takes ownership of source. k < 0: T.6; k = 0: T.4 one-dimensional; k > 0: T.4 mixed,
    // each row tagged. columns is clamped to 1..maxColumns. The row buffers are allocated by
    // the first restart; rows wider than maxDecodedColumns are not decoded (the stream is empty).
    CcittFaxDecoder(Stream* source, int32_t k, bool endOfLine, bool encodedByteAlign,
                    int32_t columns, int32_t rows, bool endOfBlock, bool blackIs1);
    ~CcittFaxDecoder() override = default;

    StreamKind kind() const override { return StreamKind::CcittFax; }
    void restart() override;
    int readByte() override;
    int peekByte() override;
    int32_t readBlock(uint8_t* buf, int32_t count) override;
    ByteString* postScriptFilter(int psLevel, const char* indent) override;
    bool hasBinaryOutput(bool) override { return src->hasBinaryOutput(true); }

    static constexpr int32_t maxColumns = 0x7FFFFFFD;
    static constexpr int32_t maxDecodedColumns = 1 << 22;

private:
    int peekBits(int n);
    void eatBits(int n) { inputBits = n < inputBits ? inputBits - n : 0; }
    int readModeCode();
    int readWhiteRun();
    int readBlackRun();
    int64_t readRun(int colour);
    bool allocateLines();
    bool nextRow();
    void decodeTwoDimRow();
    void passMode(int32_t& b1, int colour);
    void horizontalMode(int32_t& b1, int colour);
    void verticalMode(int mode, int32_t& b1, int& colour);
    void decodeOneDimRow();
    void copyReferenceLine();
    void stepReference(int32_t& b1) const;
    bool finishRow();
    void skipEndOfBlock();
    void addPixels(int64_t a1, int colour);
    void addPixelsBackwards(int64_t a1, int colour);
    void packRow();

    int32_t k;
    bool endOfLine;
    bool byteAlign;
    int32_t columns;
    int32_t rows;
    bool endOfBlock;
    bool blackIs1;
    bool eof = true;  // nothing to read before the first restart
    bool nextLine2D;
    int64_t row = 0;
    uint32_t inputBuf = 0;
    int inputBits = 0;
    std::unique_ptr<int32_t[]> codingLine;  // columns + 1 changing elements
    std::unique_ptr<int32_t[]> refLine;     // columns + 4 changing elements
    int32_t refEnd = 0;                     // entries of refLine below columns
    int32_t a0i = 0;
    bool err = false;
    std::unique_ptr<uint8_t[]> rowBytes;  // the packed current row, served via bufPos/bufEnd
    int32_t rowLength = 0;
};

// The filter factory's maker: reads K, EndOfLine, EncodedByteAlign, Columns, Rows, EndOfBlock
// and BlackIs1 from params (may be null). Takes ownership of source.
Stream* makeCcittFaxDecoder(Stream* source, const PdfDict* params);
