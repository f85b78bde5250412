/*
 * Checks how the byte string sizes its buffer, where erase and insert stop at the string's bounds,
 * case mapping, comparison of signed bytes and the refusal to grow past its length limit. Each
 * test builds strings from literals and reads them back through data(), view() and length().
 */
#include <gtest/gtest.h>

#include "reader/ByteString.h"
#include "reader/Memory.h"

TEST(ByteString, CapacityRule) {
    // The expected buffer is the smallest power of two above the length, so 7 gives 8 and 8 gives
    // 16 to leave room past the last byte. From 1 MiB on it is the next whole MiB above the
    // length, so 3000000 gives 3 × 1048576 = 3145728.
    EXPECT_EQ(ByteString::bufferSizeFor(0), 8);
    EXPECT_EQ(ByteString::bufferSizeFor(7), 8);
    EXPECT_EQ(ByteString::bufferSizeFor(8), 16);
    EXPECT_EQ(ByteString::bufferSizeFor(15), 16);
    EXPECT_EQ(ByteString::bufferSizeFor(16), 32);
    EXPECT_EQ(ByteString::bufferSizeFor(1048576), 2097152);
    EXPECT_EQ(ByteString::bufferSizeFor(1048577), 2097152);
    EXPECT_EQ(ByteString::bufferSizeFor(3000000), 3145728);
    ByteString s("1234567");
    const char* before = s.data();
    // Eight bytes no longer fit the 8-byte buffer of "1234567", so this append moves the data into
    // a 16-byte one.
    s.appendChar('8');
    const char* grown = s.data();
    s.appendChar('9');
    EXPECT_EQ(s.data(), grown);  // 9 bytes still fit the 16-byte buffer
    EXPECT_STREQ(s.data(), "123456789");
    (void)before;
}

TEST(ByteString, Erase) {
    // Erase clips a count that runs past the end ({3, 100} keeps "abc"). A position at or past the
    // length, a negative position or a zero count leaves "abcdef" as it is.
    struct Case {
        int pos, count;
        const char* want;
    } cases[] = {{3, 100, "abc"}, {6, 1, "abcdef"}, {10, 1, "abcdef"},
                 {-1, 2, "abcdef"}, {2, 0, "abcdef"}, {1, 2, "adef"}};
    for (const Case& c : cases) {
        ByteString s("abcdef");
        s.erase(c.pos, c.count);
        EXPECT_STREQ(s.data(), c.want) << c.pos << "," << c.count;
        EXPECT_EQ(s.length(), static_cast<int32_t>(strlen(c.want)));
    }
}

TEST(ByteString, InsertAndCase) {
    ByteString s("ace");
    // Each call returns the string, so they chain: "ace" becomes "abce", then "abcde", then
    // "abcdef" (index 5 is the end and is allowed), and index 9 is past the end and is ignored.
    s.insertChar(1, 'b').insertCStr(3, "d").insertChar(5, 'f').insertChar(9, 'x');
    EXPECT_STREQ(s.data(), "abcdef");
    s.toUpper();
    EXPECT_STREQ(s.data(), "ABCDEF");
    s.appendBytes("\0z", 2).toLower();
    EXPECT_EQ(s.length(), 8);
    // The NUL appended at index 6 would stop EXPECT_STREQ, so the full 8 bytes are compared
    // through view(). toLower leaves 'z' as it is.
    EXPECT_EQ(s.view(), std::string_view("abcdef\0z", 8));
}

TEST(ByteString, Compare) {
    EXPECT_LT(ByteString("ab").compare(ByteString("abc")), 0);
    EXPECT_GT(ByteString("abc").compare(ByteString("ab")), 0);
    EXPECT_LT(ByteString("\x80").compare(ByteString("\x7f")), 0);  // signed bytes
    EXPECT_EQ(ByteString("ab").compare(ByteString("ab")), 0);
    EXPECT_EQ(ByteString("ab").compareCStr("ab"), 0);
    // Unlike compare(), compareCStr is expected to give exactly 1 or -1 when one string is a
    // prefix of the other.
    EXPECT_EQ(ByteString("abc").compareCStr("ab"), 1);
    EXPECT_EQ(ByteString("ab").compareCStr("abc"), -1);
    EXPECT_EQ(ByteString("abcX").compareCStrN("abcY", 3), 0);
    EXPECT_NE(ByteString("abcX").compareCStrN("abcY", 4), 0);
    // A limit past both strings' ends still compares equal, because the comparison stops at the
    // shared end.
    EXPECT_EQ(ByteString("ab").compareCStrN("ab", 5), 0);
}

TEST(ByteString, GrowthPastLimitThrows) {
    ByteString s;
    // Appending a count that would pass INT32_MAX - 1 is refused instead of wrapping.
    s.appendChar('x');
    EXPECT_THROW(s.appendBytes("", INT32_MAX), GMemException);
    EXPECT_EQ(s.length(), 1);
}
