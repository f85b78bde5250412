/*
 * Reads a byte window of a DocumentFile through a 4096-byte buffer. bufOffset is the file offset
 * of buf[0], and bufPos and bufEnd bound the bytes not yet returned, so the current position is
 * bufOffset plus bufPos - buf. emptyBufferAt is the only way the buffer moves: restart, seek,
 * shiftStart and a direct block read all discard what is buffered, and the next read refills from
 * the new offset with readAt. Window ends that would overflow int64 saturate.
 */
#include "reader/FileBackedStream.h"

#include <algorithm>
#include <cstring>

#include "reader/DocumentFile.h"

// A negative start or length is clamped to 0.
FileBackedStream::FileBackedStream(const DocumentFile* file, int64_t startPos, bool lim,
                                   int64_t len, const PdfObject& dict)
    : StoredStream(dict),
      f(file),
      start(startPos < 0 ? 0 : startPos),
      limited(lim),
      length(len < 0 ? 0 : len),
      bufOffset(start) {
    emptyBufferAt(start);
}

int64_t FileBackedStream::windowEnd() const {
    if (!limited) return INT64_MAX;
    // The sum saturates instead of overflowing: start 10 with length INT64_MAX - 5 gives
    // INT64_MAX.
    return length > INT64_MAX - start ? INT64_MAX : start + length;
}

void FileBackedStream::emptyBufferAt(int64_t offset) {
    bufOffset = offset;
    bufPos = buf;
    bufEnd = buf;
}

void FileBackedStream::restart() { emptyBufferAt(start); }

// Moves the buffer past what it held and reads the next run of the window.
bool FileBackedStream::fillBuffer() {
    // The next read begins right after the bytes the buffer held, whether or not they were all
    // consumed.
    int64_t next = bufOffset + (bufEnd - buf);
    int64_t end = windowEnd();
    emptyBufferAt(next);
    // At or past the window end, the buffer is left empty and reads report end of data.
    if (next >= end || next < 0) return false;
    // The read stops at the window end. For example, an end of 10000 with next at 8192 asks for
    // 1808 bytes.
    int64_t want = end - next < bufferSize ? end - next : bufferSize;
    size_t got = f->readAt(next, buf, static_cast<size_t>(want));
    bufEnd = buf + got;
    // A read that returns nothing is treated as the end of the data.
    return got > 0;
}

int FileBackedStream::readByte() {
    if (bufPos >= bufEnd && !fillBuffer()) return -1;
    return *bufPos++;
}

int FileBackedStream::peekByte() {
    if (bufPos >= bufEnd && !fillBuffer()) return -1;
    return *bufPos;
}

int32_t FileBackedStream::readBlock(uint8_t* out, int32_t count) {
    if (count <= 0) return 0;
    int32_t n = 0;
    int64_t held = bufEnd - bufPos;
    if (held > 0) {
        n = held < count ? static_cast<int32_t>(held) : count;
        std::memcpy(out, bufPos, static_cast<size_t>(n));
        bufPos += n;
    }
    // When at least a buffer's worth is still wanted, the rest goes straight into out. This avoids
    // copying it through buf.
    if (n < count && count - n >= bufferSize) {
        int64_t pos = position();
        int64_t end = windowEnd();
        int64_t want = count - n;
        if (pos < end && pos >= 0) {
            if (want > end - pos) want = end - pos;
            size_t got = f->readAt(pos, out + n, static_cast<size_t>(want));
            n += static_cast<int32_t>(got);
            // The empty buffer is placed right after the bytes just read, so position() stays
            // correct.
            emptyBufferAt(pos + static_cast<int64_t>(got));
        }
        return n;
    }
    while (n < count && (bufPos < bufEnd || fillBuffer())) {
        int64_t avail = bufEnd - bufPos;
        int32_t k = avail < count - n ? static_cast<int32_t>(avail) : count - n;
        std::memcpy(out + n, bufPos, static_cast<size_t>(k));
        bufPos += k;
        n += k;
    }
    return n;
}

int64_t FileBackedStream::position() { return bufOffset + (bufPos - buf); }

void FileBackedStream::seek(int64_t pos, int dir) {
    if (dir >= 0) {
        emptyBufferAt(pos < 0 ? 0 : pos);
        return;
    }
    int64_t size = f->size();
    if (size < 0) size = 0;
    if (pos < 0) pos = 0;
    // Seeking from the end: with a size of 1000, pos 100 gives 900, and any pos over 1000 gives 0.
    emptyBufferAt(size - (pos < size ? pos : size));
}

StoredStream* FileBackedStream::subStream(int64_t s, bool lim, int64_t len,
                                          const PdfObject& dict) {
    // The new stream shares the same borrowed file and keeps its own buffer and position.
    return new FileBackedStream(f, s, lim, len, dict);
}

void FileBackedStream::shiftStart(int64_t delta) {
    start += delta;
    if (start < 0) start = 0;
    emptyBufferAt(start);
}

int64_t FileBackedStream::dataEnd() const {
    const int64_t size = f->size();
    return std::min(windowEnd(), size < 0 ? 0 : size);
}
