/*
 * A window that forwards reads to a borrowed parent stream and, when limited, counts the bytes
 * left down to zero.
 */
#include "reader/SubStream.h"

// A negative length becomes 0, so a limited window given one delivers nothing.
SubStream::SubStream(Stream* p, const PdfObject& dict, bool lim, int64_t length)
    : StoredStream(dict), parent(p), limited(lim), remaining(length < 0 ? 0 : length) {}

int SubStream::readByte() {
    if (limited) {
        if (remaining <= 0) return -1;
        --remaining;
    }
    return parent->readByteFast();
}

int SubStream::peekByte() {
    if (limited && remaining <= 0) return -1;
    return parent->peekByteFast();
}

int32_t SubStream::readBlock(uint8_t* buf, int32_t count) {
    if (count <= 0) return 0;
    // The request is clamped to what remains, so the parent is never read past the window.
    if (limited && count > remaining) count = static_cast<int32_t>(remaining);
    int32_t n = parent->readBlock(buf, count);
    if (limited) remaining -= n;
    return n;
}

StoredStream* SubStream::subStream(int64_t, bool, int64_t, const PdfObject& dict) {
    PdfObject d = dict;
    d.release();  // the dictionary passes to the new stream, and there is none
    return nullptr;
}
