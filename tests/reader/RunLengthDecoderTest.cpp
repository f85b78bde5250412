/*
 * Run-length decoding: a length byte n below 128 copies n+1 literal bytes, above 128 repeats the
 * next byte 257-n times, and 128 ends the data. Every case is checked under both the full and the
 * abbreviated filter name. For example 0xFD repeats "x" 4 times and 0x81 repeats 128 times.
 */
#include <gtest/gtest.h>

#include "StreamTestUtil.h"

TEST(RunLengthDecoder, Runs) {
    struct Case {
        std::string in;
        std::string want;
    } cases[] = {
        {std::string("\x02" "abc" "\xfd" "x" "\x80" "zz", 9), "abcxxxx"},
        {std::string("\x00" "a" "\xff" "b", 4), "abb"},              // no end marker
        {std::string("\x04" "ab", 3), "ab\xff\xff\xff"},             // missing bytes are 0xFF
        {std::string("\x81", 1), std::string(128, '\xff')},
        {std::string("\x80" "abc", 4), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(testutil::decode("RunLengthDecode", c.in), c.want);
        EXPECT_EQ(testutil::decode("RL", c.in, nullptr, 3), c.want);
    }
}
