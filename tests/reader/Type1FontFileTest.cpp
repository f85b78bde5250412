#include <gtest/gtest.h>

#include <string>

#include "reader/Type1FontFile.h"

namespace {

std::string segment(int type, const std::string& body) {
    std::string s = {'\x80', static_cast<char>(type)};
    const uint32_t n = static_cast<uint32_t>(body.size());
    for (int i = 0; i < 4; ++i) s += static_cast<char>(n >> (8 * i));
    return s + body;
}

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

const std::string kClear = "%!PS-AdobeFont-1.0: X\n/FontName /X def\ncurrentfile eexec\n";
const std::string kBinary = std::string("\x01\x02\xff\x00", 4);
const std::string kTrailer = "0000\ncleartomark\n";

TEST(Type1FontFile, SplitsAPfbIntoItsThreeSections) {
    const std::string pfb = segment(1, kClear) + segment(2, kBinary) + segment(1, kTrailer) +
                            std::string("\x80\x03", 2);
    Type1Sections s;
    ASSERT_TRUE(Type1FontFile::splitPfb(bytes(pfb), pfb.size(), &s));
    EXPECT_EQ(s.data, kClear + kBinary + kTrailer);
    EXPECT_EQ(s.lengths[0], kClear.size());
    EXPECT_EQ(s.lengths[1], kBinary.size());
    EXPECT_EQ(s.lengths[2], kTrailer.size());
    for (size_t n = 0; n < pfb.size(); ++n) {
        Type1Sections t;
        EXPECT_FALSE(Type1FontFile::splitPfb(bytes(pfb), n, &t)) << n;
    }
    const std::string wrongOrder = segment(2, kBinary) + segment(1, kClear) + segment(1, kTrailer) +
                                   std::string("\x80\x03", 2);
    EXPECT_FALSE(Type1FontFile::splitPfb(bytes(wrongOrder), wrongOrder.size(), &s));
}

TEST(Type1FontFile, SplitsAPfaAndDecodesItsBinaryPart) {
    const std::string pfa = "%!PS-AdobeFont-1.0: X\r\ncurrentfile eexec\r0102 ff\n0a\n" +
                            std::string("0000\r\ncleartomark");
    Type1Sections s;
    ASSERT_TRUE(Type1FontFile::splitPfa(bytes(pfa), pfa.size(), &s));
    EXPECT_EQ(s.data, "%!PS-AdobeFont-1.0: X\ncurrentfile eexec\n" +
                          std::string("\x01\x02\xff\x0a", 4) + "0000\ncleartomark");
    EXPECT_EQ(s.lengths[0], 40u);
    EXPECT_EQ(s.lengths[1], 4u);
    EXPECT_EQ(s.lengths[2], 16u);
    const std::string bad = "currentfile eexec\n0102\n01zz\n";  // hexadecimal, then not
    EXPECT_FALSE(Type1FontFile::splitPfa(bytes(bad), bad.size(), &s));
}

// The encrypted part may follow "eexec" as binary bytes (the form of URW's .t1 files): it
// runs up to the zeros before "cleartomark", even when they follow it without a line end.
TEST(Type1FontFile, SplitsAPfaWithABinaryPart) {
    const std::string zeros = std::string(64, '0') + "\r";
    std::string trailer;
    for (int i = 0; i < 8; ++i) trailer += zeros;
    trailer += "cleartomark\n";
    // The binary part ends in a '0' and in white space: both belong to it.
    const std::string binary = std::string("\xe9\x8d\t\xd7\r\n\x00\xff 0", 10);
    const std::string pfa = kClear + "\r\n" + binary + trailer;
    Type1Sections s;
    ASSERT_TRUE(Type1FontFile::splitPfa(bytes(pfa), pfa.size(), &s));
    EXPECT_EQ(s.lengths[0], kClear.size());
    EXPECT_EQ(s.lengths[1], binary.size());
    EXPECT_EQ(s.data.substr(kClear.size(), binary.size()), binary);
    std::string lf = trailer;
    for (char& c : lf) c = c == '\r' ? '\n' : c;
    EXPECT_EQ(s.data.substr(kClear.size() + binary.size()), lf);
    EXPECT_EQ(s.lengths[2], lf.size());
    // No eexec line, nothing after it, or an encrypted part cut before its zeros and
    // "cleartomark" (binary or hexadecimal): no Type 1 program.
    const std::string hex = kClear + "0102ff0a\n";
    for (const std::string& bad :
         {std::string("%!PS-AdobeFont-1.0: X\n/a 1 def\n"), kClear, kClear + binary,
          kClear + binary + zeros, kClear + std::string("\xe9\x8d\x01", 3) + "cleartomark\n",
          pfa.substr(0, pfa.size() - 6), hex, hex + zeros, hex + "cleartomark\n"}) {
        Type1Sections u;
        EXPECT_FALSE(Type1FontFile::splitPfa(bytes(bad), bad.size(), &u)) << bad;
    }
}

TEST(Type1FontFile, JoinsTheLeadingSegmentsLeniently) {
    const std::string pfb =
        segment(1, "abc") + segment(2, "de") + std::string("\x80\x03", 2) + segment(1, "ignored");
    std::string out;
    ASSERT_TRUE(Type1FontFile::joinSegments(bytes(pfb), pfb.size(), &out));
    EXPECT_EQ(out, "abcde");
    // A body that runs past the data ends the walk.
    ASSERT_TRUE(Type1FontFile::joinSegments(bytes(pfb), 12, &out));
    EXPECT_EQ(out, "abc");
    const std::string pfa = "%!FontType1";
    EXPECT_FALSE(Type1FontFile::joinSegments(bytes(pfa), pfa.size(), &out));
}

}  // namespace
