/*
 * Implements ByteString on a malloc'd buffer whose size always comes from bufferSizeFor. Growth is
 * decided by comparing the size wanted for the new length with the size for the current one. Each
 * mutator ends with a NUL at buf[len]. Lengths are checked against maxLength before allocating,
 * and a failed allocation throws GMemException.
 */
#include "reader/ByteString.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "reader/Memory.h"

namespace {
constexpr int64_t maxLength = INT32_MAX - 1;

int64_t checkedLength(int64_t n) {
    if (n < 0 || n > maxLength) throw GMemException();
    return n;
}

char* allocBuffer(int64_t size) {
    char* p = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
    if (!p) throw GMemException();
    return p;
}
}  // namespace

// d is the smallest power of two at or above n, from 8 up to 1 MiB, and the result is the smallest
// multiple of d greater than n, leaving room for the NUL. For example, n = 0 gives 8, n = 8 gives
// 16, n = 100 gives 128, and n = 3,000,000 gives 3,145,728.
int64_t ByteString::bufferSizeFor(int64_t n) {
    int64_t d = 8;
    while (d < n && d < 1048576) d <<= 1;
    return ((n + d) / d) * d;
}

ByteString::ByteString() : len(0), buf(allocBuffer(bufferSizeFor(0))) { buf[0] = '\0'; }

ByteString::ByteString(const char* text) : ByteString(text, 0) {
    if (text) appendCStr(text);
}

ByteString::ByteString(const char* bytes, int32_t length) : len(0), buf(nullptr) {
    if (length < 0) length = 0;
    buf = allocBuffer(bufferSizeFor(length));
    if (length > 0) std::memcpy(buf, bytes, static_cast<size_t>(length));
    len = length;
    buf[len] = '\0';
}

ByteString::ByteString(const ByteString& other) : ByteString(other.buf, other.len) {}

// Self-assignment is skipped because clear would empty the source before it is copied; the
// existing buffer is reused when it is large enough.
ByteString& ByteString::operator=(const ByteString& other) {
    if (this != &other) {
        clear();
        appendBytes(other.buf, other.len);
    }
    return *this;
}

ByteString::~ByteString() { std::free(buf); }

// Grows the buffer when the capacity rule asks for a different size; never shrinks it.
void ByteString::resize(int64_t newLength) {
    checkedLength(newLength);
    int64_t want = bufferSizeFor(newLength);
    // The first test is implied by the second, so the buffer is reallocated only when the new size
    // is larger. The copy of len + 1 bytes carries the NUL.
    if (want != bufferSizeFor(len) && want > bufferSizeFor(len)) {
        char* p = allocBuffer(want);
        std::memcpy(p, buf, static_cast<size_t>(len) + 1);
        std::free(buf);
        buf = p;
    }
}

ByteString& ByteString::clear() {
    len = 0;
    buf[0] = '\0';
    return *this;
}

ByteString& ByteString::appendChar(char c) {
    // Widening len to 64 bits lets checkedLength see the true sum rather than a wrapped int32_t.
    resize(int64_t{len} + 1);
    buf[len++] = c;
    buf[len] = '\0';
    return *this;
}

ByteString& ByteString::appendString(const ByteString& other) {
    return appendBytes(other.buf, other.len);
}

ByteString& ByteString::appendCStr(const char* text) {
    size_t n = std::strlen(text);
    if (n > static_cast<size_t>(maxLength)) throw GMemException();
    return appendBytes(text, static_cast<int32_t>(n));
}

ByteString& ByteString::appendBytes(const char* bytes, int32_t count) {
    if (count <= 0) return *this;
    resize(int64_t{len} + count);
    std::memmove(buf + len, bytes, static_cast<size_t>(count));
    len += count;
    buf[len] = '\0';
    return *this;
}

ByteString& ByteString::insertChar(int32_t pos, char c) {
    if (pos < 0 || pos > len) return *this;
    resize(int64_t{len} + 1);
    // Moving len - pos + 1 bytes shifts the NUL up with the tail.
    std::memmove(buf + pos + 1, buf + pos, static_cast<size_t>(len - pos) + 1);
    buf[pos] = c;
    ++len;
    return *this;
}

ByteString& ByteString::insertCStr(int32_t pos, const char* text) {
    if (pos < 0 || pos > len) return *this;
    size_t n = std::strlen(text);
    if (n == 0) return *this;
    if (n > static_cast<size_t>(maxLength)) throw GMemException();
    resize(int64_t{len} + static_cast<int64_t>(n));
    std::memmove(buf + pos + n, buf + pos, static_cast<size_t>(len - pos) + 1);
    std::memcpy(buf + pos, text, n);
    len += static_cast<int32_t>(n);
    return *this;
}

ByteString& ByteString::erase(int32_t pos, int32_t count) {
    // For example, "abcdef" with erase(4, 5) cuts count to 2 and leaves "abcd"; the + 1 in the
    // move carries the NUL down.
    if (pos < 0 || count <= 0 || pos >= len) return *this;
    if (count > len - pos) count = len - pos;
    std::memmove(buf + pos, buf + pos + count, static_cast<size_t>(len - pos - count) + 1);
    len -= count;
    return *this;
}

ByteString& ByteString::toUpper() {
    for (int32_t i = 0; i < len; ++i) {
        unsigned char c = static_cast<unsigned char>(buf[i]);
        if (std::islower(c)) buf[i] = static_cast<char>(std::toupper(c));
    }
    return *this;
}

ByteString& ByteString::toLower() {
    for (int32_t i = 0; i < len; ++i) {
        unsigned char c = static_cast<unsigned char>(buf[i]);
        if (std::isupper(c)) buf[i] = static_cast<char>(std::tolower(c));
    }
    return *this;
}

int ByteString::compare(const ByteString& other) const {
    int32_t n = len < other.len ? len : other.len;
    for (int32_t i = 0; i < n; ++i) {
        // Bytes are compared as signed char, so bytes 0x80 and above sort before ASCII.
        int d = static_cast<signed char>(buf[i]) - static_cast<signed char>(other.buf[i]);
        if (d != 0) return d;
    }
    return len - other.len;
}

int ByteString::compareCStr(const char* text) const { return compareCStrN(text, INT32_MAX); }

// text must be NUL-terminated within count bytes or this string's length. A NUL inside this string
// is compared as a byte, so "a\0" against "a" gives 1.
int ByteString::compareCStrN(const char* text, int32_t count) const {
    for (int32_t i = 0; i < count; ++i) {
        bool mineDone = i >= len;
        bool textDone = text[i] == '\0';
        if (mineDone && textDone) return 0;
        if (textDone) return 1;
        if (mineDone) return -1;
        int d = static_cast<signed char>(buf[i]) - static_cast<signed char>(text[i]);
        if (d != 0) return d;
    }
    return 0;
}

ByteString* copyByteString(const ByteString* s) { return new ByteString(*s); }
