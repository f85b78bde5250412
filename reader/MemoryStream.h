// A window of a byte buffer in memory. The buffer is borrowed unless setOwnsBuffer(true)
// hands it over (it is then freed with mem_free).
#pragma once

#include "reader/StoredStream.h"

class MemoryStream : public StoredStream {
public:
    // Takes over dict. The window is buffer[start, start + length).
    MemoryStream(const uint8_t* buffer, int64_t start, int64_t length, const PdfObject& dict);
    MemoryStream(const char* buffer, int64_t start, int64_t length, const PdfObject& dict)
        : MemoryStream(reinterpret_cast<const uint8_t*>(buffer), start, length, dict) {}
    ~MemoryStream() override;

    StreamKind kind() const override { return StreamKind::Other; }
    void restart() override;
    int readByte() override;
    int peekByte() override;
    int32_t readBlock(uint8_t* buf, int32_t count) override;
    int64_t position() override;
    // Positions count as unsigned 32-bit values and are clamped into the window.
    void seek(int64_t pos, int dir) override;

    // A window of this window; a start beyond it gives an empty window. Shares the buffer.
    StoredStream* subStream(int64_t start, bool limited, int64_t length,
                            const PdfObject& dict) override;
    int64_t startOffset() override { return start; }
    // Moves the start by delta (the length shrinks by as much) and rewinds to the new start.
    void shiftStart(int64_t delta) override;
    int64_t windowLength() const override { return length; }
    int64_t dataEnd() const override { return start + length; }

    // Hands the buffer to the stream (mem_free in the destructor) when true.
    void setOwnsBuffer(bool owns) { ownsBuffer = owns; }

private:
    const uint8_t* data;
    int64_t start;
    int64_t length;
    bool ownsBuffer;
};
