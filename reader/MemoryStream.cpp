/*
 * Serves a window [start, start + length) of a buffer through a cursor, bufPos, and a limit,
 * bufEnd. restart and seek set both; reads advance bufPos. Substreams share the same buffer, so
 * they must not outlive it. Only a stream given ownership frees the buffer.
 */
#include "reader/MemoryStream.h"

#include <cstring>

#include "reader/Memory.h"

MemoryStream::MemoryStream(const uint8_t* buffer, int64_t s, int64_t len, const PdfObject& dict)
    : StoredStream(dict),
      data(buffer),
      start(s < 0 ? 0 : s),
      length(len < 0 ? 0 : len),
      ownsBuffer(false) {
    restart();
}

MemoryStream::~MemoryStream() {
    if (ownsBuffer) mem_free(const_cast<uint8_t*>(data));
}

void MemoryStream::restart() {
    // Both pointers are measured from data; the window's start sits inside the buffer.
    bufPos = data + start;
    bufEnd = data + start + length;
}

int MemoryStream::readByte() { return bufPos < bufEnd ? *bufPos++ : -1; }

int MemoryStream::peekByte() { return bufPos < bufEnd ? *bufPos : -1; }

int32_t MemoryStream::readBlock(uint8_t* out, int32_t count) {
    if (count <= 0) return 0;
    int64_t left = bufEnd - bufPos;
    // Copies only what is left in the window; at the end the result is 0.
    int32_t n = left < count ? static_cast<int32_t>(left) : count;
    if (n > 0) std::memcpy(out, bufPos, static_cast<size_t>(n));
    bufPos += n;
    return n;
}

// Counts from the buffer's first byte, not from the window's start.
int64_t MemoryStream::position() { return bufPos - data; }

// A position before the window clamps to its start, beyond it to its end; a backwards seek
// further than the window's end lands on the end (positions count as unsigned).
void MemoryStream::seek(int64_t pos, int dir) {
    int64_t end = start + length;
    int64_t p;
    if (dir >= 0) {
        p = pos < 0 ? end : pos;
    } else {
        // Counts back from the end. Example: start 0 and length 100; seek(10, -1) lands on 90, and
        // seek(200, -1) lands on 100.
        p = pos < 0 || pos > end ? end : end - pos;
    }
    if (p < start) p = start;
    if (p > end) p = end;
    bufPos = data + p;
    bufEnd = data + end;
}

StoredStream* MemoryStream::subStream(int64_t s, bool lim, int64_t len, const PdfObject& dict) {
    int64_t end = start + length;
    if (s < start) s = start;
    if (s > end) s = end;
    // An unlimited substream, or a length that is negative or too long, runs to this window's end.
    if (!lim || len < 0 || len > end - s) len = end - s;
    return new MemoryStream(data, s, len, dict);
}

void MemoryStream::shiftStart(int64_t delta) {
    // Clamped so start stays at least 0 and length at least 0. Example: start 5, length 10 and
    // delta -8 give start 0, length 15.
    if (delta < -start) delta = -start;
    if (delta > length) delta = length;
    start += delta;
    length -= delta;
    restart();
}
