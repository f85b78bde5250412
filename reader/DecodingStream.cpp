/*
 * Keeps the source stream each decoder reads and deletes it with the decoder; PostScript filter
 * text is built by appending to the source's.
 */
#include "reader/DecodingStream.h"

#include "reader/ByteString.h"

DecodingStream::DecodingStream(Stream* source) : src(source) {}

DecodingStream::~DecodingStream() { delete src; }

ByteString* DecodingStream::appendPostScript(int psLevel, const char* indent, const char* own) {
    ByteString* s = src->postScriptFilter(psLevel, indent);
    if (!s) return nullptr;
    s->appendCStr(indent).appendCStr(own);
    return s;
}
