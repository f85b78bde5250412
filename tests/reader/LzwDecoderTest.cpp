// LZW decoding against data encoded by Ghostscript's /LZWEncode filter.
#include <gtest/gtest.h>

#include <random>

#include "StreamTestUtil.h"
#include "reader/PdfDict.h"

namespace {

std::string gsLzwEncode(const std::string& data, int earlyChange) {
    testutil::TempDir dir;
    std::string in = dir.file("in.bin"), out = dir.file("out.lzw");
    testutil::writeFile(in, data);
    std::string ps = "/i (" + in + ") (r) file def /o (" + out + ") (w) file << /EarlyChange " +
                     std::to_string(earlyChange) +
                     " >> /LZWEncode filter def {i 4096 string readstring exch o exch "
                     "writestring not {exit} if} loop o closefile quit";
    std::string cmd = "gs -q -dNODISPLAY -dNOSAFER -dBATCH -c \"" + ps + "\"";
    EXPECT_EQ(testutil::run(cmd), 0) << "Ghostscript (gs) is required for this test";
    return testutil::readFile(out);
}

std::string lzw(const std::string& data, int earlyChange, int blockSize = 0) {
    PdfObject parms;
    parms.makeDict(nullptr);
    PdfObject v;
    parms.getDict()->addCopy("EarlyChange", *v.makeInt(earlyChange));
    std::string out = testutil::decode("LZWDecode", data, &parms, blockSize);
    parms.release();
    return out;
}

}  // namespace

TEST(LzwDecoder, MatchesGhostscript) {
    std::mt19937 rng(11);
    std::string text, random;
    while (text.size() < 200000) text += "q 1 0 0 1 " + std::to_string(rng() % 1000) + " cm Q\n";
    for (int i = 0; i < 30000; ++i) random += static_cast<char>(rng());
    for (const std::string& d : {std::string("a"), std::string("abababababababab"), text, random}) {
        for (int early : {0, 1}) {
            std::string enc = gsLzwEncode(d, early);
            EXPECT_EQ(lzw(enc, early), d) << d.size() << " early " << early;
            EXPECT_EQ(lzw(enc, early, 4096), d) << d.size() << " early " << early;
        }
    }
    // EarlyChange other than 0 counts as 1.
    std::string enc = gsLzwEncode(text, 1);
    EXPECT_EQ(lzw(enc, 7), text);
    // The wrong EarlyChange value decodes differently once 10-bit codes begin.
    EXPECT_NE(lzw(gsLzwEncode(text, 0), 1), text);
}

TEST(LzwDecoder, BadCodesEndTheData) {
    // 9-bit codes, most significant bit first: clear (256), then 258 with no previous string.
    EXPECT_EQ(testutil::decode("LZW", std::string("\x80\x40\x80\x00", 4)), "");
    // 'A' (65), then 300 (beyond the next code 258): the data ends after "A".
    EXPECT_EQ(testutil::decode("LZW", std::string("\x20\xc9\x60\x00", 4)), "A");
    EXPECT_EQ(testutil::decode("LZW", ""), "");
}
