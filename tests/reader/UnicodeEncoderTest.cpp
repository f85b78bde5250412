/*
 * Checks the Unicode encoders against glibc iconv and hand-picked cases, then checks the map-file
 * parser and the encoder cache. Each check calls encode with a byte limit, and an empty result
 * means the code point could not be written within that limit. The built-in range tables, the
 * UTF-8 and UCS-2 encoders, map files parsed from a temp directory, and cache lookups driven by
 * EngineConfig unicodeMap lines are each tested separately.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "ConfigTestUtil.h"
#include "reader/EngineConfig.h"
#include "reader/UnicodeEncoder.h"

namespace {

// The buffer holds 16 bytes, so size must not exceed 16. The returned count becomes the string
// length, so a count of 0 gives "".
std::string encodeWith(const UnicodeEncoder& e, uint32_t u, int size = 16)
{
    char buf[16];
    int n = e.encode(u, buf, size);
    return std::string(buf, static_cast<size_t>(n));
}

// glibc iconv's bytes for one code point; false when it refuses it.
bool iconvEncode(iconv_t cd, uint32_t u, std::string* out)
{
    // Packs the code point big-endian, because every converter here is opened from UTF-32BE.
    char in[4] = {char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
    char buf[16];
    char* ip = in;
    char* op = buf;
    size_t il = 4, ol = sizeof buf;
    // The all-null call resets iconv's conversion state, so one code point's conversion cannot
    // affect the next.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1))
        return false;
    // The number of bytes written is how far iconv advanced the output pointer.
    out->assign(buf, static_cast<size_t>(op - buf));
    return true;
}

// The first two encoders look code points up in the resident range tables, passing each table's
// entry count. The last two compute bytes with utf8Encode and ucs2Encode.
class UnicodeEncoderTest : public ::testing::Test {
protected:
    UnicodeEncoderTest()
        : latin1(UnicodeEncoderRef::adopt(
              new UnicodeEncoder(ByteString("Latin1"), false, kLatin1Ranges, 60))),
          ascii7(UnicodeEncoderRef::adopt(
              new UnicodeEncoder(ByteString("ASCII7"), false, kAscii7Ranges, 131))),
          utf8(UnicodeEncoderRef::adopt(new UnicodeEncoder(ByteString("UTF-8"), true, utf8Encode))),
          ucs2(UnicodeEncoderRef::adopt(new UnicodeEncoder(ByteString("UCS-2"), true, ucs2Encode)))
    {
    }
    UnicodeEncoderRef latin1, ascii7, utf8, ucs2;
};

TEST_F(UnicodeEncoderTest, Utf8AgainstIconv)
{
    iconv_t cd = iconv_open("UTF-8", "UTF-32BE");
    ASSERT_NE(cd, iconv_t(-1));
    // The loop steps by 1 up to 0x30000, then by 97 to keep it short. That stride need not land on
    // 0x10FFFF, so the upper bound is checked separately below.
    for (uint32_t u = 0; u <= 0x10FFFF; u += (u < 0x30000 ? 1 : 97)) {
        if (u >= 0xD800 && u <= 0xDFFF)
            continue;  // iconv refuses surrogates; ours encodes them like any value
        std::string expected;
        ASSERT_TRUE(iconvEncode(cd, u, &expected)) << u;
        ASSERT_EQ(encodeWith(*utf8, u), expected) << std::hex << u;
    }
    iconv_close(cd);
    EXPECT_EQ(encodeWith(*utf8, 0x10FFFF), "\xF4\x8F\xBF\xBF");
    // 0x110000 is just past the Unicode range.
    EXPECT_EQ(encodeWith(*utf8, 0x110000), "");
    // The euro sign needs three bytes, so a two-byte limit yields nothing, not a truncated
    // sequence.
    EXPECT_EQ(encodeWith(*utf8, 0x20AC, 2), "");
    EXPECT_EQ(encodeWith(*utf8, 0xD800), "\xED\xA0\x80");
}

TEST_F(UnicodeEncoderTest, Ucs2AgainstIconv)
{
    iconv_t cd = iconv_open("UCS-2BE", "UTF-32BE");
    ASSERT_NE(cd, iconv_t(-1));
    for (uint32_t u = 0; u <= 0xFFFF; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF)
            continue;
        std::string expected;
        ASSERT_TRUE(iconvEncode(cd, u, &expected)) << u;
        ASSERT_EQ(encodeWith(*ucs2, u), expected) << std::hex << u;
    }
    iconv_close(cd);
    // 0x1F600 is outside the BMP, which UCS-2 cannot represent.
    EXPECT_EQ(encodeWith(*ucs2, 0x1F600), "");
    EXPECT_EQ(encodeWith(*ucs2, 0xE9), std::string("\x00\xE9", 2));
    // UCS-2 always writes two bytes, so a limit of 1 fails.
    EXPECT_EQ(encodeWith(*ucs2, 0xE9, 1), "");
}

// Latin1's identity ranges (0x20-0x7E, 0xA1-0xAC, 0xAE-0xFF, LF, FF, CR) against ISO-8859-1.
TEST_F(UnicodeEncoderTest, Latin1IdentityRangesAgainstIconv)
{
    iconv_t cd = iconv_open("ISO-8859-1", "UTF-32BE");
    ASSERT_NE(cd, iconv_t(-1));
    int compared = 0;
    for (uint32_t u = 0; u <= 0xFF; ++u) {
        bool identity = u == 0x0A || u == 0x0C || u == 0x0D || (u >= 0x20 && u <= 0x7E) ||
                        (u >= 0xA1 && u <= 0xAC) || (u >= 0xAE);
        if (!identity)
            continue;
        std::string expected;
        ASSERT_TRUE(iconvEncode(cd, u, &expected));
        EXPECT_EQ(encodeWith(*latin1, u), expected) << u;
        ++compared;
    }
    iconv_close(cd);
    // 3 control codes + 95 (0x20-0x7E) + 12 (0xA1-0xAC) + 82 (0xAE-0xFF).
    EXPECT_EQ(compared, 3 + 95 + 12 + 82);
}

TEST_F(UnicodeEncoderTest, ResidentTableCases)
{
    struct Case {
        UnicodeEncoder* e;
        uint32_t u;
        int size;
        std::string bytes;
    } cases[] = {
        {latin1.get(), 0xE9, 8, "\xE9"},      {latin1.get(), 0x20AC, 8, ""},
        {latin1.get(), 0x2026, 3, "..."},     {latin1.get(), 0x2026, 2, ""},
        {latin1.get(), 0xAD, 8, ""},          {latin1.get(), 0xA0, 8, " "},
        {latin1.get(), 0x0152, 8, "OE"},      {latin1.get(), 0xF766, 8, "F"},
        {latin1.get(), 0xFB03, 8, "ffi"},     {latin1.get(), 0x09, 8, ""},
        {ascii7.get(), 0x60, 8, ""},          {ascii7.get(), 0x2018, 8, "`"},
        {ascii7.get(), 0xE9, 8, "e"},         {ascii7.get(), 0xA9, 8, "(c)"},
        {ascii7.get(), 0xD1, 8, "N"},         {ascii7.get(), 0xD2, 8, "O"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(encodeWith(*c.e, c.u, c.size), c.bytes) << c.e->name().data() << " " << c.u;
    // The resident tables are sorted and disjoint, so bisection finds every range start.
    for (auto [table, n] : {std::pair{kLatin1Ranges, 60}, {kAscii7Ranges, 131},
                            {kSymbolRanges, 121}, {kZapfDingbatsRanges, 30}}) {
        // This encoder is not adopted, so it is released by hand at the end of each table's loop.
        UnicodeEncoder* e = new UnicodeEncoder(ByteString("t"), false, table, n);
        for (int i = 0; i < n; ++i) {
            // With a null buffer and a limit of 0, the result at a range start is 0.
            EXPECT_EQ(e->encode(table[i].first, nullptr, 0), 0);
            char buf[8];
            // At a range end with room to spare, the result is the entry's nBytes, so the lookup
            // reaches every range.
            EXPECT_EQ(e->encode(table[i].last, buf, 8), int(table[i].nBytes));
            if (i + 1 < n) {
                EXPECT_LT(table[i].last, table[i + 1].first);
            }
        }
        e->release();
    }
}

class UnicodeMapFileTest : public ::testing::Test {
protected:
    // The file is closed right after parseFile returns, so parseFile must read everything it needs
    // during the call.
    UnicodeEncoderRef parse(const std::string& text)
    {
        h7test::writeFile(dir.file("map"), text);
        FILE* f = fopen(dir.file("map").c_str(), "r");
        UnicodeEncoderRef e = UnicodeEncoderRef::adopt(UnicodeEncoder::parseFile(ByteString("X"), f));
        fclose(f);
        return e;
    }
    h7test::TempDir dir;
};

TEST_F(UnicodeMapFileTest, LinesRangesAndExtras)
{
    // Three tokens map a range onto consecutive codes from the third value, so 0x41 gives 0x20 +
    // (0x41 - 0x20) = "A". Two tokens map one code point to a hex byte string.
    UnicodeEncoderRef e = parse("20 7e 20\n2022 e280a2\n");
    EXPECT_EQ(encodeWith(*e, 0x41), "A");
    EXPECT_EQ(encodeWith(*e, 0x7F), "");
    EXPECT_EQ(encodeWith(*e, 0x2022), "\xE2\x80\xA2");
    UnicodeEncoderRef x = parse("100 0102030405\n101 01020304050607080910111213141516\n"
                                "102 0102030405060708091011121314151617\n"   // 17 bytes: skipped
                                "103 123\n"                                 // odd: skipped
                                "104\n"                                     // one token
                                "200 210 0102030405\n"                      // range of 5 bytes
                                "30 31 41 ignored\n");
    EXPECT_EQ(encodeWith(*x, 0x100), "\x01\x02\x03\x04\x05");
    // Sixteen bytes is the longest accepted value, and it needs a limit of 16.
    EXPECT_EQ(encodeWith(*x, 0x101).size(), 16u);
    EXPECT_EQ(encodeWith(*x, 0x101, 15), "");
    EXPECT_EQ(encodeWith(*x, 0x102), "");
    EXPECT_EQ(encodeWith(*x, 0x103), "");
    // A range whose target is five bytes long gives nothing, even for 0x205 inside it.
    EXPECT_EQ(encodeWith(*x, 0x205), "");
    EXPECT_EQ(encodeWith(*x, 0x31), "B");
}

// Ranges are sorted after reading; a range overlapping an earlier one is dropped, so a one-point
// range inside a wider one cannot hide the wider one's tail.
TEST_F(UnicodeMapFileTest, UnsortedAndOverlappingRanges)
{
    // After sorting, 0x41-0x5A maps from 0x61 and 0x60-0x6F maps from 0x40, so 0x61 gives "A". The
    // point 0x45 to 0x7A lies inside 0x41-0x5A and is dropped.
    UnicodeEncoderRef e = parse("60 6f 40\n41 5a 61\n45 7a\n70 70 50\n");
    EXPECT_EQ(encodeWith(*e, 0x41), "a");
    EXPECT_EQ(encodeWith(*e, 0x45), "e");  // the one-point range inside 41-5A was dropped
    EXPECT_EQ(encodeWith(*e, 0x5A), "z");
    EXPECT_EQ(encodeWith(*e, 0x61), "A");
    EXPECT_EQ(encodeWith(*e, 0x70), "P");
}

// The cache keeps four file-based encoders, most recent first, with one reference each.
TEST_F(UnicodeMapFileTest, CacheOrderAndReferences)
{
    h7test::EnvGuard home("HOME", dir.path().c_str());
    EngineConfig config("", [] { return std::vector<InstalledFontInfo>(); });
    // Each name gets its own map file mapping 0x41 to 0x41, registered through a unicodeMap config
    // line.
    for (const char* name : {"E1", "E2", "E3", "E4", "E5"}) {
        h7test::writeFile(dir.file(name), "41 41\n");
        config.parseConfigLine(("unicodeMap " + std::string(name) + " " + dir.file(name)).c_str(),
                               ByteString("t"), 1);
    }
    UnicodeEncoderCache cache;
    UnicodeEncoderRef e1 = cache.find(ByteString("E1"), config);
    ASSERT_TRUE(e1);
    EXPECT_EQ(e1->refCount(), 2);  // cache + caller
    for (const char* name : {"E2", "E3", "E4"})
        EXPECT_TRUE(cache.find(ByteString(name), config));
    // After E2, E3 and E4 the order is E4, E3, E2, E1, so the oldest entry sits in the last slot.
    EXPECT_TRUE(cache.slot(3)->matches(ByteString("E1")));
    EXPECT_TRUE(cache.find(ByteString("E3"), config));  // slot 1 moves to the front
    EXPECT_TRUE(cache.slot(0)->matches(ByteString("E3")));
    EXPECT_TRUE(cache.slot(1)->matches(ByteString("E4")));
    EXPECT_TRUE(cache.slot(2)->matches(ByteString("E2")));
    EXPECT_TRUE(cache.find(ByteString("E5"), config));  // E1 falls out of slot 3
    EXPECT_TRUE(cache.slot(0)->matches(ByteString("E5")));
    // When E1 is evicted, the cache gives up its reference.
    EXPECT_EQ(e1->refCount(), 1);  // only the caller's reference is left
    // A name with no unicodeMap line finds nothing.
    EXPECT_FALSE(cache.find(ByteString("nothing"), config));
    EXPECT_TRUE(cache.slot(0)->matches(ByteString("E5")));  // unchanged by a miss
}

}  // namespace
