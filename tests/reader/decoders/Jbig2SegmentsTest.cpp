// The segment loop, page handling, error paths and limits, on hand-built segment streams.
#include <gtest/gtest.h>

#include <algorithm>

#include "Jbig2TestSupport.h"
#include "reader/decoders/Jbig2HuffmanTable.h"

using namespace jbig2test;

namespace {

// An immediate generic region (template 2) with random coded data.
std::string region(uint32_t w, uint32_t h, int32_t x, int32_t y, uint32_t seed = 1) {
    return Builder()
        .raw(regionInfo(w, h, static_cast<uint32_t>(x), static_cast<uint32_t>(y)))
        .u8(2 << 1)
        .u8(2)
        .u8(0xFF)
        .raw(randomBytes(std::min<size_t>(size_t{w} * h / 4 + 16, 4096), seed))
        .bytes;
}

struct Decoded {
    std::string bytes;
    testutil::DiagCapture diags;
};

void decodeWithDiags(const std::string& data, Decoded* out) { out->bytes = decodeOurs(data); }

TEST(Jbig2Segments, PageBytesAreInvertedAndRowsPadded) {
    Builder s;
    s.segment(0, 48, {}, pageInfo(12, 3));
    Decoded d;
    decodeWithDiags(s.bytes, &d);
    // decodeOurs turns the bytes back; an all-white page is all 0 here, 0xFF in the stream.
    EXPECT_EQ(d.bytes, std::string(6, '\0'));
    Builder black;
    black.segment(0, 48, {}, pageInfo(12, 3, 4));  // default pixel 1
    EXPECT_EQ(decodeOurs(black.bytes), std::string(6, '\xFF'));
}

TEST(Jbig2Segments, ErrorPaths) {
    struct Case {
        const char* name;
        std::string data;
        const char* message;  // expected diagnostic, or null
        size_t outputSize;
    };
    Builder noPage;
    noPage.segment(0, 38, {}, region(8, 8, 0, 0));
    Builder unknown;
    unknown.segment(0, 48, {}, pageInfo(16, 8)).segment(1, 49, {}, "xyz");
    unknown.segment(2, 38, {}, region(16, 8, 0, 0));
    Builder tooLong;
    tooLong.segment(0, 48, {}, pageInfo(16, 8));
    tooLong.u32(1).u8(50).u8(0).u8(1).u32(0x20000).raw(std::string(20, 'a'));
    Builder truncated;
    truncated.segment(0, 48, {}, pageInfo(16, 8));
    truncated.u32(1).u8(38).u8(0);
    Builder huge;
    huge.segment(0, 48, {}, pageInfo(0xFFFFFFF0u, 0x7FFFFFF0u));
    huge.segment(1, 38, {}, region(8, 8, 0, 0));
    const Case cases[] = {
        {"region before page", noPage.bytes,
         "First JBIG2 segment associated with a page must be a page information segment", 0},
        {"end-of-page type 49", unknown.bytes, "Unknown segment type in JBIG2 stream", 16},
        {"length beyond 64 KiB", tooLong.bytes, "Invalid segment length in JBIG2 stream", 16},
        {"truncated header", truncated.bytes, "Unexpected EOF in JBIG2 stream", 16},
        {"page too large", huge.bytes, "JBIG2 bitmap size out of range", 0},
        {"empty stream", "", nullptr, 0},
    };
    for (const Case& c : cases) {
        Decoded d;
        decodeWithDiags(c.data, &d);
        EXPECT_EQ(d.bytes.size(), c.outputSize) << c.name;
        if (c.message) {
            EXPECT_EQ(d.diags.count(c.message), 1) << c.name;
        }
    }
}

TEST(Jbig2Segments, UnknownTypeIsSkippedAndDecodingGoesOn) {
    Builder with, without;
    with.segment(0, 48, {}, pageInfo(16, 8)).segment(1, 49, {}, "xyz");
    with.segment(2, 38, {}, region(16, 8, 0, 0));
    without.segment(0, 48, {}, pageInfo(16, 8)).segment(2, 38, {}, region(16, 8, 0, 0));
    EXPECT_EQ(decodeOurs(with.bytes), decodeOurs(without.bytes));
    EXPECT_NE(decodeOurs(without.bytes), std::string(16, '\0'));
}

TEST(Jbig2Segments, ReferredToSegmentForms) {
    // Segment 300 with refs in 2 bytes; segment 70000 with the long count form (8 refs, 4 bytes
    // each, two retention bytes). Both carry unknown types so their data is skipped; the
    // region after them must still be found where it is.
    Builder s;
    s.segment(0, 48, {}, pageInfo(16, 8));
    s.segment(300, 62, {1, 2}, "ab");
    s.u32(70000).u8(62).u32(0xE0000008).u8(0).u8(0);
    for (uint32_t r = 0; r < 8; ++r) s.u32(r);
    s.u8(1).u32(3).raw("xyz");
    s.segment(70001, 38, {}, region(16, 8, 0, 0));
    Builder plain;
    plain.segment(0, 48, {}, pageInfo(16, 8)).segment(70001, 38, {}, region(16, 8, 0, 0));
    Decoded d;
    decodeWithDiags(s.bytes, &d);
    EXPECT_EQ(d.bytes, decodeOurs(plain.bytes));
    EXPECT_TRUE(d.diags.list.empty());
}

TEST(Jbig2Segments, StripedPageGrowsToTheRegions) {
    Builder s;
    s.segment(0, 48, {}, pageInfo(16, 0xFFFFFFFFu, 0, 0x8010));
    EXPECT_EQ(decodeOurs(s.bytes).size(), 2u * 16);
    s.segment(1, 38, {}, region(16, 10, 0, 30));
    EXPECT_EQ(decodeOurs(s.bytes).size(), 2u * 40);
    // A page of known height never grows.
    Builder fixed;
    fixed.segment(0, 48, {}, pageInfo(16, 16)).segment(1, 38, {}, region(16, 10, 0, 30));
    EXPECT_EQ(decodeOurs(fixed.bytes).size(), 2u * 16);
}

// The image's dictionary gives its size: a page larger than the image is refused with a
// diagnostic before it is allocated; pages of the image's size or smaller decode as without
// it, and a striped page of unknown height grows down to the image's height at most.
TEST(Jbig2Segments, PageLargerThanItsImageIsRefused) {
    const char* larger = "JBIG2 page is larger than its image";
    auto page = [](uint32_t w, uint32_t h, uint32_t striping = 0) {
        Builder s;
        s.segment(0, 48, {}, pageInfo(w, h, 0, striping));
        s.segment(1, 38, {}, region(16, 10, 0, 2));
        return s.bytes;
    };
    struct Case {
        std::string stream;
        int imageWidth, imageHeight;
        size_t bytes;  // decoded
    } cases[] = {
        {page(102144, 102400), 64, 64, 0},
        {page(65, 64), 64, 64, 0},
        {page(64, 65), 64, 64, 0},
        {page(64, 64), 64, 64, 8 * 64},
        {page(16, 20), 64, 64, 2 * 20},
        {page(64, 0xFFFFFFFFu, 0x8004), 64, 64, 8 * 12},  // grown to the region's end
    };
    for (const Case& c : cases) {
        testutil::DiagCapture diags;
        std::string got = decodeOurs(c.stream, nullptr, c.imageWidth, c.imageHeight);
        EXPECT_EQ(got.size(), c.bytes) << c.bytes;
        EXPECT_EQ(diags.count(larger), c.bytes == 0 ? 1 : 0) << c.bytes;
        if (c.bytes) EXPECT_EQ(got, decodeOurs(c.stream)) << c.bytes;
    }
    // Regions below the image's last row do not grow a striped page past it.
    Builder striped;
    striped.segment(0, 48, {}, pageInfo(16, 0xFFFFFFFFu, 0, 0x8010));
    striped.segment(1, 38, {}, region(16, 10, 0, 30)).segment(2, 38, {}, region(16, 10, 0, 900));
    EXPECT_EQ(decodeOurs(striped.bytes).size(), 2u * 910);
    std::string capped = decodeOurs(striped.bytes, nullptr, 16, 36);
    EXPECT_EQ(capped, decodeOurs(striped.bytes).substr(0, 2 * 36));
    // A refused page ends the decode: the segments after it (here a page of the image's
    // size and a region on it) are not read.
    for (uint32_t w : {65u, 0xFFFFFFFFu}) {
        Builder s;
        s.segment(0, 48, {}, pageInfo(w, 0xFFFFFFFEu)).segment(1, 48, {}, pageInfo(64, 64));
        s.segment(2, 38, {}, region(16, 10, 0, 2));
        testutil::DiagCapture diags;
        EXPECT_EQ(decodeOurs(s.bytes, nullptr, 64, 64).size(), 0u) << w;
        EXPECT_EQ(diags.list.size(), 1u) << w;
        EXPECT_EQ(diags.count(larger), 1) << w;
    }
}

TEST(Jbig2Segments, WorkLimitStopsHostileSizes) {
    // A 30000 x 30000 region coded with a few bytes: the default budget still decodes it,
    // a small budget stops it with what the page holds.
    Builder s;
    s.segment(0, 48, {}, pageInfo(64, 64));
    s.segment(1, 38, {}, region(64, 64, 0, 0));
    s.segment(2, 38, {}, region(30000, 30000, 0, 0));
    const int64_t saved = Jbig2Decoder::workLimit();
    Jbig2Decoder::setWorkLimit(1 << 16);
    Decoded d;
    decodeWithDiags(s.bytes, &d);
    Jbig2Decoder::setWorkLimit(saved);
    EXPECT_EQ(d.bytes.size(), 8u * 64);
    EXPECT_EQ(d.diags.count("JBIG2 decode work limit reached"), 1);
    // Allocating a bitmap is charged per pixel, before it is made: a 512 x 512 page is over
    // that budget, as decoding its pixels would be.
    Builder big;
    big.segment(0, 48, {}, pageInfo(512, 512)).segment(1, 38, {}, region(16, 16, 0, 0));
    Jbig2Decoder::setWorkLimit(1 << 16);
    Decoded refused;
    decodeWithDiags(big.bytes, &refused);
    Jbig2Decoder::setWorkLimit(saved);
    EXPECT_EQ(refused.bytes, "");
    EXPECT_EQ(refused.diags.count("JBIG2 decode work limit reached"), 1);
}

TEST(Jbig2Segments, HostileSymbolCountsFailWithoutHugeAllocations) {
    // A symbol dictionary announcing 2^32 - 1 new symbols, and a text region referring to
    // one dictionary many times.
    Builder s;
    s.segment(0, 48, {}, pageInfo(16, 16));
    s.segment(1, 0, {}, Builder().u16(0).u8(3).u8(0xFF).u8(0xFD).u8(0xFF).u8(2).u8(0xFE).u8(0xFE).u8(0xFE).u32(1).u32(0xFFFFFFFFu).raw(randomBytes(64, 3)).bytes);
    Decoded d;
    decodeWithDiags(s.bytes, &d);
    EXPECT_EQ(d.bytes.size(), 32u);
    EXPECT_EQ(d.diags.count("JBIG2 decode work limit reached"), 1);
}

TEST(Jbig2Huffman, TableBuilderAndStandardTables) {
    HuffmanTableRow rows[6] = {{0, 2, 0, 0}, {1, 1, 0, 0}, {2, 3, 0, 0}, {3, 3, 0, 0}, {4, 0, 0, 0}};
    buildHuffmanTable(rows, 5);
    const uint32_t expectValue[] = {1, 0, 2, 3}, expectCode[] = {0b0, 0b10, 0b110, 0b111};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i].value, static_cast<int32_t>(expectValue[i]));
        EXPECT_EQ(rows[i].prefixCode, expectCode[i]);
    }
    EXPECT_EQ(rows[4].rangeLength, HuffmanTableRow::endRow);
    // Every standard table is a complete prefix code ordered by length.
    for (int t = 1; t <= 15; ++t) {
        double kraft = 0;
        int prevLen = 0;
        for (const HuffmanTableRow* r = jbig2StandardTable(t); r->rangeLength != HuffmanTableRow::endRow; ++r) {
            EXPECT_GE(r->prefixLength, prevLen) << "table " << t;
            EXPECT_LT(r->prefixCode, 1u << r->prefixLength) << "table " << t;
            prevLen = r->prefixLength;
            kraft += 1.0 / (1u << r->prefixLength);
        }
        EXPECT_DOUBLE_EQ(kraft, 1.0) << "table " << t;
    }
}

}  // namespace
