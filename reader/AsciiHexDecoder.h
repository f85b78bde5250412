// Decodes ASCIIHexDecode data.
#pragma once

#include "reader/DecodingStream.h"

class AsciiHexDecoder : public DecodingStream {
public:
    explicit AsciiHexDecoder(Stream* source);  // takes ownership of source

    StreamKind kind() const override { return StreamKind::AsciiHex; }
    void restart() override;
    int readByte() override;
    int peekByte() override;
    ByteString* postScriptFilter(int psLevel, const char* indent) override;
    bool hasBinaryOutput(bool) override;

private:
    int buffered;  // -1 = empty
    // Set at '>' or at the end of the source; once the held byte is consumed, peekByte returns -1
    // until restart.
    bool atEnd;
};
