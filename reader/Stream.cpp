/*
 * Holds the shared byte-loop defaults for block and line reads, the reference-count guard and a
 * plain byte callback.
 */
#include "reader/Stream.h"

#include <cstdio>
#include <cstdlib>

#include "reader/ByteString.h"

// A result below count means the stream ended.
int32_t Stream::readBlock(uint8_t* buf, int32_t count) {
    int32_t n = 0;
    while (n < count) {
        int c = readByteFast();
        if (c < 0) break;
        buf[n++] = static_cast<uint8_t>(c);
    }
    return n;
}

char* Stream::readLine(char* buf, int32_t size) {
    if (size < 0 || peekByteFast() < 0) return nullptr;
    if (size == 0) return buf;
    int32_t n = 0;
    while (n < size - 1) {
        int c = peekByteFast();
        if (c < 0 || c == '\n' || c == '\r') break;
        buf[n++] = static_cast<char>(readByteFast());
    }
    // A line end is consumed only when the buffer did not fill. A CR followed by LF counts as one
    // line end.
    if (n < size - 1) {
        int c = readByteFast();
        if (c == '\r' && peekByteFast() == '\n') readByteFast();
    }
    buf[n] = '\0';
    return buf;
}

ByteString* Stream::postScriptFilter(int, const char*) { return new ByteString(); }

// The count may reach 0 here and the caller deletes. Going below 0 means a release without a
// matching reference.
int32_t Stream::decRef() {
    if (--refCount < 0) {
        std::fprintf(stderr, "internal error: stream released once too often\n");
        std::abort();
    }
    return refCount;
}

int readStreamByte(void* stream) { return static_cast<Stream*>(stream)->readByteFast(); }
