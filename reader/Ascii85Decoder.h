// Decodes ASCII85Decode data.
#pragma once

#include "reader/DecodingStream.h"

class Ascii85Decoder : public DecodingStream {
public:
    explicit Ascii85Decoder(Stream* source);  // takes ownership of source

    StreamKind kind() const override { return StreamKind::Ascii85; }
    void restart() override;
    int readByte() override;
    int peekByte() override;
    ByteString* postScriptFilter(int psLevel, const char* indent) override;
    bool hasBinaryOutput(bool) override;

private:
    bool decodeGroup();
    int nextNonSpace();

    // Characters of the group being decoded, as read (digit value plus 33).
    int in[5];
    int out[4];
    // outIndex is the next byte of out to deliver and outCount how many are valid; reaching
    // outCount makes peekByte decode the next group.
    int outIndex;
    int outCount;
    bool atEnd;
};
