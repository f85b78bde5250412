// A shifting look-ahead of n bytes over its source (used by the JPEG 2000 decoder).
#pragma once

#include "reader/DecodingStream.h"

class BufferStream : public DecodingStream {
public:
    // Takes ownership of source; n is clamped to 1..64.
    BufferStream(Stream* source, int n);
    ~BufferStream() override;

    StreamKind kind() const override { return StreamKind::Other; }
    void restart() override;
    int readByte() override;
    int peekByte() override { return slots[0]; }
    // The byte i places ahead (0 = next); -1 past the look-ahead or the end.
    int peekAt(int i) const { return i >= 0 && i < n ? slots[i] : -1; }
    ByteString* postScriptFilter(int, const char*) override { return nullptr; }
    bool hasBinaryOutput(bool) override { return true; }

private:
    int n;
    int* slots;
};
