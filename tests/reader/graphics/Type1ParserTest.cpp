/*
 * Checks how Type1Parser reads a Type 1 font header: the font name, the FontMatrix and the
 * Encoding array, from plain text and from PFB segments. The tests read results through name(),
 * fontMatrix() and encoding() without calling parseHeader first. One test calls parseHeader and
 * then overwrites the input, and the results stay readable. The header cases also fix the limits:
 * a 100-line search bound that encoding lines do not use up, out-of-range codes, and the 0.001
 * default matrix.
 */
#include <gtest/gtest.h>

#include <string>

#include "reader/graphics/CffTables.h"
#include "reader/graphics/Type1Parser.h"

namespace {

// Passes the string's bytes and size to Type1Parser::create; every test here reads from the
// returned parser right away.
std::unique_ptr<Type1Parser> parser(const std::string& s) {
    return Type1Parser::create(reinterpret_cast<const uint8_t*>(s.data()), int64_t(s.size()));
}

// Builds a PFB segment header from the 0x80 marker, the type byte and the body length as four
// little-endian bytes. A 40-byte body gives 80 01 28 00 00 00.
std::string pfbSegment(int type, const std::string& body) {
    std::string s = {'\x80', char(type)};
    for (int i = 0; i < 4; ++i) s += char(body.size() >> (8 * i));
    return s + body;
}

// Mixes \r\n, \r and \n line ends, leading blanks and a tab, and a radix-8 code (8#102 is 66, so B
// lands at 66). It also holds entries the parser must drop. G follows readonly def, so the table
// is already closed when G appears.
const std::string kHeader =
    "%!PS-AdobeFont-1.0: Test 001\r\n"
    "/FontName /Test-Regular def\r"
    "/FontMatrix [0.002 0 0.5e-3 0.001 10 -2] readonly def\n"
    "/Encoding 256 array\n"
    "0 1 255 {1 index exch /.notdef put} for\n"
    "  dup 32 /space put dup 65 /A put\n"
    "\tdup 8#102 /B put dup 300 /toolarge put dup 67 /C put\n"
    "dup 8#400 /octaltoolarge put\n"
    "dup 68 /D put junk dup 69 /E put\n"
    "dup 70/F put\n"
    "readonly def\n"
    "dup 71 /G put\n"
    "currentfile eexec\n";

TEST(Type1Parser, ReadsNameMatrixAndEncodingArray) {
    // Reads the same header twice. The first time it is plain text. The second time it is cut at
    // byte 40, mid-line, into two type-1 segments followed by the two-byte end marker. A segment
    // boundary must not change what is read.
    for (const std::string& data :
         {kHeader, pfbSegment(1, kHeader.substr(0, 40)) + pfbSegment(1, kHeader.substr(40)) +
                       std::string("\x80\x03", 2)}) {
        const std::unique_ptr<Type1Parser> p = parser(data);
        EXPECT_STREQ(p->name(), "Test-Regular");
        const double expected[6] = {0.002, 0, 0.0005, 0.001, 10, -2};
        for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(p->fontMatrix()[i], expected[i]) << i;
        const char* const* enc = p->encoding();
        ASSERT_NE(enc, nullptr);
        EXPECT_STREQ(enc[32], "space");
        EXPECT_STREQ(enc[65], "A");
        EXPECT_STREQ(enc[66], "B");
        EXPECT_STREQ(enc[68], "D");
        int named = 0;
        // Codes that were never named stay null, because the .notdef fill loop assigns nothing.
        // Only space, A, B and D remain.
        for (int c = 0; c < 256; ++c) named += enc[c] != nullptr;
        // 300 and 8#400 are out of range and end their line; "junk" ends its line; "70/F" is
        // not an entry; the table ends at "readonly def".
        EXPECT_EQ(named, 4);
    }
}

TEST(Type1Parser, HeaderCasesAndLimits) {
    struct Case {
        const char* what;
        std::string data;
        const char* name;
        bool standard;
    } cases[] = {
        {"standard encoding", "/FontName /X def\n/Encoding StandardEncoding def\n", "X", true},
        {"short FontName line", "/FontName\n/FontName/Y\n", "Y", false},
        {"FontName without a slash", "/FontName Z def\n", nullptr, false},
        {"nothing", "", nullptr, false},
        {"name after 100 lines", std::string(100, '\n') + "/FontName /Late def\n", nullptr, false},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<Type1Parser> p = parser(c.data);
        if (c.name) {
            EXPECT_STREQ(p->name(), c.name) << c.what;
        } else {
            EXPECT_EQ(p->name(), nullptr) << c.what;
        }
        // StandardEncoding is reported by returning the shared CFF standard table itself, so the
        // pointers are compared, not the contents.
        EXPECT_EQ(p->encoding() == kCffStandardEncodings[0], c.standard) << c.what;
        // With no FontMatrix in the data, the first entry falls back to 0.001 in every case.
        EXPECT_DOUBLE_EQ(p->fontMatrix()[0], 0.001);
    }
}

TEST(Type1Parser, EncodingLinesDoNotCountTowardTheHeaderLimit) {
    std::string data = "%!FontType1\n/Encoding 256 array\n";
    for (int c = 0; c < 256; ++c)
        data += "dup " + std::to_string(c) + " /g" + std::to_string(c) + " put\n";
    data += "readonly def\n/FontName /AfterTheEncoding def\n";
    const std::unique_ptr<Type1Parser> p = parser(data);
    EXPECT_STREQ(p->name(), "AfterTheEncoding");
    ASSERT_NE(p->encoding(), nullptr);
    EXPECT_STREQ(p->encoding()[255], "g255");
}

TEST(Type1Parser, ResultsOutliveTheData) {
    std::string data = kHeader;
    const std::unique_ptr<Type1Parser> p = parser(data);
    p->parseHeader();
    // Every input byte is overwritten after parseHeader, yet the name and glyph names still read
    // correctly.
    data.assign(data.size(), 'x');
    EXPECT_STREQ(p->name(), "Test-Regular");
    EXPECT_STREQ(p->encoding()[65], "A");
}

}  // namespace
