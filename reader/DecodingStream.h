// Base of every decoder: reads a source stream, which it owns and deletes.
#pragma once

#include "reader/Stream.h"

class DecodingStream : public Stream {
public:
    // Takes ownership of source.
    explicit DecodingStream(Stream* source);
    ~DecodingStream() override;

    void finish() override { src->finish(); }
    int64_t position() override { return src->position(); }
    void seek(int64_t, int) override {}
    StoredStream* rootStream() override { return src->rootStream(); }
    Stream* encodedStream() override { return src->encodedStream(); }
    PdfDict* streamDict() override { return src->streamDict(); }
    Stream* source() override { return src; }

protected:
    // The source's PostScript text with indent and own appended; null when the source's is.
    ByteString* appendPostScript(int psLevel, const char* indent, const char* own);

    Stream* src;
};
