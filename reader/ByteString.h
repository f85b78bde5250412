// The reader engine's growable byte string. It may hold NUL bytes and always keeps a NUL after
// its last byte, so data() can be read as C text. Lengths are 32-bit: growth beyond
// INT32_MAX - 1 bytes throws GMemException instead of wrapping.
#pragma once

#include <cstdint>
#include <string_view>

class ByteString {
public:
    ByteString();
    explicit ByteString(const char* text);
    ByteString(const char* bytes, int32_t length);
    ByteString(const ByteString& other);
    ByteString& operator=(const ByteString& other);
    ~ByteString();

    int32_t length() const { return len; }
    const char* data() const { return buf; }
    char* data() { return buf; }
    char at(int32_t i) const { return buf[i]; }
    std::string_view view() const { return {buf, static_cast<size_t>(len)}; }

    // Length 0; the buffer stays allocated.
    ByteString& clear();
    ByteString& appendChar(char c);
    ByteString& appendString(const ByteString& other);
    ByteString& appendCStr(const char* text);
    ByteString& appendBytes(const char* bytes, int32_t count);
    // Inserts at position 0..length, moving the tail up.
    ByteString& insertChar(int32_t pos, char c);
    ByteString& insertCStr(int32_t pos, const char* text);
    // Removes count bytes from pos; nothing happens for pos < 0, pos >= length or count <= 0;
    // a count past the end is cut to the end.
    ByteString& erase(int32_t pos, int32_t count);
    ByteString& toUpper();
    ByteString& toLower();

    // Signed byte-wise comparison, then the length difference.
    int compare(const ByteString& other) const;
    // As compare, against C text: 1 when the text ends first, -1 when this string does.
    int compareCStr(const char* text) const;
    // As compareCStr over at most count bytes.
    int compareCStrN(const char* text, int32_t count) const;

    // The buffer size the capacity rule gives for a length (exposed for tests).
    static int64_t bufferSizeFor(int64_t length);

private:
    void resize(int64_t newLength);

    int32_t len;
    char* buf;
};

// A new string (owned by the caller) with the same bytes.
ByteString* copyByteString(const ByteString* s);
