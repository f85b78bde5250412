// A counted run of bytes read through a parent stream (object-stream bodies, inline images).
// The parent is borrowed.
#pragma once

#include "reader/StoredStream.h"

class SubStream : public StoredStream {
public:
    // Takes over dict; when limited at most length bytes are read.
    SubStream(Stream* parent, const PdfObject& dict, bool limited, int64_t length);

    StreamKind kind() const override { return parent->kind(); }
    void restart() override {}
    int readByte() override;
    int peekByte() override;
    int32_t readBlock(uint8_t* buf, int32_t count) override;
    int64_t position() override { return parent->position(); }
    void seek(int64_t, int) override {}

    StoredStream* subStream(int64_t, bool, int64_t, const PdfObject& dict) override;
    int64_t startOffset() override { return 0; }
    void shiftStart(int64_t) override {}

private:
    Stream* parent;
    bool limited;
    int64_t remaining;
};
