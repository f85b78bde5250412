// Decodes RunLengthDecode data.
#pragma once

#include "reader/DecodingStream.h"

// buf holds at most one run, and readPtr to endPtr marks its part not yet read.
class RunLengthDecoder : public DecodingStream {
public:
    explicit RunLengthDecoder(Stream* source);  // takes ownership of source

    StreamKind kind() const override { return StreamKind::RunLength; }
    void restart() override;
    int readByte() override;
    int peekByte() override;
    int32_t readBlock(uint8_t* buf, int32_t count) override;
    ByteString* postScriptFilter(int psLevel, const char* indent) override;
    bool hasBinaryOutput(bool) override;

private:
    bool fillBuffer();

    // 128 bytes always hold one run: a literal run is at most 128 bytes (length 127), and so is a
    // repeat (length 129).
    uint8_t buf[128];
    uint8_t* readPtr;
    // When readPtr reaches endPtr, the next read calls fillBuffer.
    uint8_t* endPtr;
    bool atEnd;
};
