// Stands in for a filter that cannot be built: reads as empty. Owns its source.
#pragma once

#include "reader/DecodingStream.h"

class EmptyStream : public DecodingStream {
public:
    explicit EmptyStream(Stream* source) : DecodingStream(source) {}

    StreamKind kind() const override { return StreamKind::Other; }
    void restart() override {}
    int readByte() override { return -1; }
    int peekByte() override { return -1; }
    int readRawByte() override { return -1; }
    int32_t readBlock(uint8_t*, int32_t) override { return 0; }
    ByteString* postScriptFilter(int, const char*) override { return nullptr; }
    bool hasBinaryOutput(bool) override { return false; }
};
