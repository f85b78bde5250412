#include <gtest/gtest.h>

#include <filesystem>

#include "Jbig2TestSupport.h"
#include "reader/Memory.h"
#include "reader/PdfDict.h"
#include "reader/decoders/Jbig2HuffmanTable.h"

using namespace jbig2test;

namespace {

// Compares our decode of an embedded stream with jbig2dec's, bit for bit.
void expectSameAsOracle(const std::string& data, const std::string* globals,
                        const std::string& what) {
    Page oracle = decodeOracle(data, globals);
    ASSERT_GT(oracle.width, 0) << what << ": jbig2dec produced no page";
    std::string ours = decodeOurs(data, globals);
    ASSERT_EQ(ours.size(), oracle.bits.size()) << what;
    // jbig2dec may leave the padding bits of a row unspecified: compare pixels only.
    const size_t bpr = (static_cast<size_t>(oracle.width) + 7) / 8;
    const uint8_t lastMask = static_cast<uint8_t>(0xFF00 >> (((oracle.width - 1) & 7) + 1));
    for (size_t i = 0; i < ours.size(); ++i) {
        uint8_t mask = (i % bpr == bpr - 1) ? lastMask : 0xFF;
        ASSERT_EQ(ours[i] & mask, oracle.bits[i] & mask)
            << what << ": first difference at row " << i / bpr << ", byte " << i % bpr;
    }
}

TEST(Jbig2Corpus, SamplePdfsMatchOracle) {
    const std::string dir = std::string(QUIRE_CORPUS_DIR) + "/pdfjs";
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "corpus not found at " << dir;
    int found = 0;
    for (const char* name : {"bitmap-symbol.pdf", "bitmap-randomaccess.pdf",
                             "bitmap-symbol-textbottomlefttranspose.pdf"}) {
        for (const PdfJbig2Stream& s : extractJbig2Streams(dir + "/" + name)) {
            ++found;
            expectSameAsOracle(s.data, s.globals.empty() ? nullptr : &s.globals, name);
            const std::string* g = s.globals.empty() ? nullptr : &s.globals;
            std::string ours = decodeOurs(s.data, g);
            EXPECT_EQ(ours.size(), static_cast<size_t>((s.width + 7) / 8 * s.height)) << name;
            // Knowing the image's size changes nothing for a page of that size.
            EXPECT_EQ(decodeOurs(s.data, g, s.width, s.height), ours) << name;
        }
    }
    EXPECT_EQ(found, 3);
}

// A sample's page information patched to declare a 102144 x 102400 page (1.3 GB) in its
// 399 x 400 image: refused with a diagnostic, nothing decoded.
TEST(Jbig2Corpus, PageFarLargerThanItsImageIsRefused) {
    const std::string dir = std::string(QUIRE_CORPUS_DIR) + "/pdfjs";
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "corpus not found at " << dir;
    std::vector<PdfJbig2Stream> found = extractJbig2Streams(dir + "/bitmap-symbol.pdf");
    ASSERT_EQ(found.size(), 1u);
    std::string data = found[0].data;
    ASSERT_EQ(static_cast<uint8_t>(data[4]) & 0x3F, 48);  // the page information comes first
    data.replace(11, 8, Builder().u32(102144).u32(102400).bytes);
    testutil::DiagCapture diags;
    EXPECT_EQ(decodeOurs(data, nullptr, found[0].width, found[0].height), "");
    EXPECT_EQ(diags.count("JBIG2 page is larger than its image"), 1);
}

// Every pdf.js bitmap-* file encodes the same 399 x 400 picture; bitmap-symbol.pdf's
// (decoded by jbig2dec, which reads it right) is the truth for the forms that jbig2dec gets
// wrong or that no other test reaches: halftone regions over pattern dictionaries, with and
// without refinement, composite pages and refinement regions.
TEST(Jbig2Corpus, EveryFormDecodesTheSamePicture) {
    const std::string dir = std::string(QUIRE_CORPUS_DIR) + "/pdfjs";
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "corpus not found at " << dir;
    std::vector<PdfJbig2Stream> truthStreams = extractJbig2Streams(dir + "/bitmap-symbol.pdf");
    ASSERT_EQ(truthStreams.size(), 1u);
    const PdfJbig2Stream& t = truthStreams[0];
    Page truth = decodeOracle(t.data, t.globals.empty() ? nullptr : &t.globals);
    ASSERT_EQ(truth.width, 399);
    ASSERT_EQ(truth.height, 400);
    size_t black = 0;
    for (char c : truth.bits) black += static_cast<size_t>(__builtin_popcount(uint8_t(c)));
    std::printf("the picture has %zu black pixels\n", black);
    ASSERT_GT(black, 1000u);
    const size_t bpr = (399 + 7) / 8;
    for (const char* name : {"bitmap-halftone.pdf", "bitmap-halftone-refine.pdf",
                             "bitmap-halftone-composite.pdf", "bitmap-refine.pdf"}) {
        std::vector<PdfJbig2Stream> found = extractJbig2Streams(dir + "/" + name);
        ASSERT_EQ(found.size(), 1u) << name;
        const PdfJbig2Stream& s = found[0];
        EXPECT_EQ(s.width, 399) << name;
        EXPECT_EQ(s.height, 400) << name;
        std::string ours = decodeOurs(s.data, s.globals.empty() ? nullptr : &s.globals);
        ASSERT_EQ(ours.size(), truth.bits.size()) << name;
        size_t wrong = 0, first = ours.size();
        for (size_t i = 0; i < ours.size(); ++i) {
            const uint8_t mask = i % bpr == bpr - 1 ? 0xFE : 0xFF;  // 399 = 49 * 8 + 7
            if ((ours[i] ^ truth.bits[i]) & mask) {
                ++wrong;
                first = std::min(first, i);
            }
        }
        EXPECT_EQ(wrong, 0u) << name << ": first difference at row " << first / bpr
                             << ", byte " << first % bpr;
    }
}

// A generic region segment with arithmetic data: region info, flags and AT pixels.
std::string genericRegion(uint32_t w, uint32_t h, int32_t x, int32_t y, uint32_t op, int templ,
                          bool tpgdon, const std::vector<int>& at, const std::string& coded) {
    Builder b;
    b.raw(regionInfo(w, h, x, y, op)).u8(static_cast<uint32_t>(templ << 1 | (tpgdon ? 8 : 0)));
    for (int v : at) b.u8(static_cast<uint32_t>(v));
    return b.raw(coded).bytes;
}

std::vector<int> nominalAt(int templ) {
    if (templ == 0) return {3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE};
    return {templ == 1 ? 3 : 2, 0xFF};
}

TEST(Jbig2Generic, RandomArithmeticDataMatchesOracle) {
    struct Case {
        int templ;
        bool tpgdon;
        std::vector<int> at;  // empty: nominal
    };
    const Case cases[] = {
        {0, false, {}}, {0, true, {}}, {1, false, {}}, {1, true, {}}, {2, false, {}},
        {2, true, {}},  {3, false, {}}, {3, true, {}},
        {0, false, {0xEC, 0xFF, 0xFD, 0xFF, 0x14, 0xFE, 0xFE, 0xF8}},  // offsets beyond 8
        {1, false, {0xF9, 0xFD}},
    };
    uint32_t seed = 1;
    for (const Case& c : cases) {
        for (uint32_t w : {1u, 37u, 200u}) {
            const uint32_t h = 45;
            std::string coded = randomBytes(w * h / 3 + 64, seed++);
            Builder s;
            s.segment(0, 48, {}, pageInfo(w + 3, h + 5));
            s.segment(1, 38, {}, genericRegion(w, h, 2, 3, 0, c.templ, c.tpgdon,
                                               c.at.empty() ? nominalAt(c.templ) : c.at, coded));
            expectSameAsOracle(s.bytes, nullptr,
                               "template " + std::to_string(c.templ) + " tpgdon " +
                                   std::to_string(c.tpgdon) + " width " + std::to_string(w));
        }
    }
}

TEST(Jbig2Generic, CombinationOperatorsAndPlacementMatchOracle) {
    uint32_t seed = 100;
    for (uint32_t op = 0; op <= 4; ++op) {
        for (int32_t x : {-13, 0, 29}) {
            Builder s;
            s.segment(0, 48, {}, pageInfo(64, 40));
            s.segment(1, 38, {}, genericRegion(50, 30, 5, 4, 0, 0, false, nominalAt(0),
                                               randomBytes(600, seed++)));
            s.segment(2, 38, {}, genericRegion(45, 33, x, x / 2, op, 1, false, nominalAt(1),
                                               randomBytes(600, seed++)));
            expectSameAsOracle(s.bytes, nullptr, "op " + std::to_string(op) + " x " +
                                                     std::to_string(x));
        }
    }
}

// A page with a generic region and a refinement of it: the generic region is immediate (the
// refinement refers to the page) or intermediate (the refinement refers to it), both at (x, y).
std::string refinementStream(int templ, bool tpgron, bool intermediate, uint32_t x, uint32_t y,
                             uint32_t seed) {
    Builder s;
    s.segment(0, 48, {}, pageInfo(70, 50));
    s.segment(1, intermediate ? 36 : 38, {},
              genericRegion(60, 40, x, y, 0, 0, false, nominalAt(0), randomBytes(700, seed)));
    Builder r;
    // Replace: the page shows the refined bitmap alone.
    r.raw(regionInfo(60, 40, x, y, 4)).u8(static_cast<uint32_t>(templ | (tpgron ? 2 : 0)));
    if (templ == 0) r.u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF);
    r.raw(randomBytes(700, seed + 1));
    s.segment(2, 42, intermediate ? std::vector<uint32_t>{1} : std::vector<uint32_t>{}, r.bytes);
    return s.bytes;
}

// Page rows shifted down by dy rows and right by dx pixels (dx a multiple of 8).
std::string shifted(const std::string& page, int bpr, int dx, int dy) {
    std::string out(page.size(), '\0');
    for (size_t i = 0; i + static_cast<size_t>(dy * bpr + dx / 8) < page.size(); ++i)
        if (static_cast<int>(i % bpr) + dx / 8 < bpr)
            out[i + static_cast<size_t>(dy * bpr + dx / 8)] = page[i];
    return out;
}

TEST(Jbig2Refinement, RandomDataMatchesOracle) {
    // jbig2dec decodes intermediate regions not at all, and reads a page reference from the
    // page origin rather than from the region's place; at (0, 0) on the page we agree.
    // With TPGRON, the typical-prediction bit is decoded in the context where only the
    // reference pixel under x is set (as the standard's test streams decode); jbig2dec uses
    // another context for template 1, so that case has no oracle here.
    uint32_t seed = 200;
    for (int templ : {0, 1}) {
        for (bool tpgron : {false, true}) {
            if (templ == 1 && tpgron) continue;
            expectSameAsOracle(refinementStream(templ, tpgron, false, 0, 0, seed += 2), nullptr,
                               "refinement template " + std::to_string(templ) + " tpgron " +
                                   std::to_string(tpgron));
        }
    }
}

TEST(Jbig2Refinement, ReferenceIsTheRegionPlaceOrTheReferredBitmap) {
    for (int templ : {0, 1}) {
        std::string atOrigin = decodeOurs(refinementStream(templ, true, false, 0, 0, 300));
        ASSERT_EQ(atOrigin.size(), 9u * 50);
        // The page slice under the region is the reference, wherever the region lies.
        EXPECT_EQ(decodeOurs(refinementStream(templ, true, false, 8, 6, 300)),
                  shifted(atOrigin, 9, 8, 6));
        // An intermediate region referred to gives the same reference; it is not drawn itself.
        EXPECT_EQ(decodeOurs(refinementStream(templ, true, true, 0, 0, 300)), atOrigin);
    }
}

// Splits a stream of short-form segment headers into its segments (whole, header included).
std::vector<std::string> splitSegments(const std::string& d) {
    std::vector<std::string> out;
    size_t i = 0;
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(d[at]) << 24 |
                                     static_cast<uint8_t>(d[at + 1]) << 16 |
                                     static_cast<uint8_t>(d[at + 2]) << 8 |
                                     static_cast<uint8_t>(d[at + 3]));
    };
    while (i + 11 <= d.size()) {
        size_t start = i;
        uint8_t flags = static_cast<uint8_t>(d[i + 4]);
        size_t refs = static_cast<uint8_t>(d[i + 5]) >> 5;
        i += 6 + refs + ((flags & 0x40) ? 4 : 1);
        i += 4 + u32(i);
        out.push_back(d.substr(start, i - start));
    }
    return out;
}

TEST(Jbig2Corpus, GlobalsThroughTheFilterTable) {
    // The sample's symbol dictionary moved into a JBIG2Globals stream: the text region of
    // the page stream finds it by number; the page equals the one-stream decode.
    const std::string dir = std::string(QUIRE_CORPUS_DIR) + "/pdfjs";
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "corpus not found at " << dir;
    std::vector<PdfJbig2Stream> found = extractJbig2Streams(dir + "/bitmap-symbol.pdf");
    ASSERT_EQ(found.size(), 1u) << "corpus missing or changed: " << dir;
    std::vector<std::string> segs = splitSegments(found[0].data);
    ASSERT_EQ(segs.size(), 3u);
    const std::string globals = segs[1], page = segs[0] + segs[2];
    expectSameAsOracle(page, &globals, "globals");

    PdfObject params, globalsObj;
    params.makeDict(nullptr);
    globalsObj.makeStream(testutil::memStream(globals));
    params.getDict()->add(mem_strdup("JBIG2Globals"), globalsObj);
    std::string viaFilter = testutil::decode("JBIG2Decode", page, &params);
    params.release();
    for (char& c : viaFilter) c = static_cast<char>(~c);
    EXPECT_EQ(viaFilter, decodeOurs(found[0].data));
    EXPECT_EQ(decodeOurs(page).size(), viaFilter.size());  // without globals: nothing placed
    EXPECT_NE(decodeOurs(page), viaFilter);
}

// T.6 (MMR) data of a drawing rendered by gs as a one-strip Group 4 TIFF.
std::string groupFourStrip(const testutil::TempDir& dir, int w, int h, const std::string& ps) {
    testutil::writeFile(dir.file("t.ps"), ps);
    EXPECT_EQ(testutil::run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffg4 -dMaxStripSize=0 "
                            "-r72 -g" + std::to_string(w) + "x" + std::to_string(h) +
                            " -sOutputFile=" + dir.file("t.tif") + " " + dir.file("t.ps") +
                            " > /dev/null 2>&1"),
              0) << "gs is missing";
    std::string t = testutil::readFile(dir.file("t.tif"));
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(static_cast<uint8_t>(t[at]) | static_cast<uint8_t>(t[at + 1]) << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (t.size() < 8 || t[0] != 'I') return "";
    size_t ifd = u32(4);
    uint32_t offset = 0, count = 0;
    for (uint32_t i = 0, n = u16(ifd); i < n; ++i) {
        size_t e = ifd + 2 + 12 * i;
        if (u16(e) == 273) offset = u32(e + 8);
        if (u16(e) == 279) count = u32(e + 8);
    }
    return t.substr(offset, count);
}

TEST(Jbig2Generic, MmrDataMatchesOracle) {
    testutil::TempDir dir;
    const std::string drawing =
        "%!\n0 setgray 5 5 moveto 140 20 lineto 60 3 lineto closepath fill 10 25 moveto 150 "
        "60 lineto 2 setlinewidth stroke 30 15 7 0 360 arc fill 90 40 20 0 360 arc stroke "
        "showpage\n";
    for (int w : {67, 160, 8}) {
        std::string mmrData = groupFourStrip(dir, w, 70, drawing);
        ASSERT_FALSE(mmrData.empty());
        Builder s;
        s.segment(0, 48, {}, pageInfo(static_cast<uint32_t>(w) + 5, 75));
        s.segment(1, 38, {}, Builder().raw(regionInfo(static_cast<uint32_t>(w), 70, 3, 2)).u8(1).raw(mmrData).bytes);
        expectSameAsOracle(s.bytes, nullptr, "MMR width " + std::to_string(w));
        // The page is not blank: the drawing reached it.
        EXPECT_NE(decodeOurs(s.bytes), std::string(decodeOurs(s.bytes).size(), '\0'));
    }
}

}  // namespace

// ----- stream forms met in real files -----

// Writes Huffman codes (with the standard tables' rows) and raw bit fields, most significant
// bit first; finish() pads the last byte with 0 bits.
struct HuffmanWriter {
    std::string bytes;
    uint32_t acc = 0;
    int count = 0;
    void bits(uint32_t v, int n) {
        for (int k = n - 1; k >= 0; --k) {
            acc = acc << 1 | ((v >> k) & 1);
            if (++count == 8) {
                bytes += static_cast<char>(acc);
                acc = 0, count = 0;
            }
        }
    }
    void value(int table, int32_t v) {
        for (const HuffmanTableRow* r = jbig2StandardTable(table);
             r->rangeLength != HuffmanTableRow::endRow; ++r) {
            if (r->rangeLength < 0 || v < r->value ||
                int64_t{v} >= r->value + (int64_t{1} << r->rangeLength))
                continue;
            bits(r->prefixCode, r->prefixLength);
            bits(static_cast<uint32_t>(v - r->value), r->rangeLength);
            return;
        }
        ADD_FAILURE() << "no row for " << v << " in table B." << table;
    }
    void oob(int table) {
        for (const HuffmanTableRow* r = jbig2StandardTable(table);
             r->rangeLength != HuffmanTableRow::endRow; ++r)
            if (r->rangeLength == HuffmanTableRow::oobRow) bits(r->prefixCode, r->prefixLength);
    }
    std::string finish() {
        if (count > 0) bits(0, 8 - count);
        std::string out = bytes;
        bytes.clear();
        return out;
    }
};

// A Huffman symbol dictionary of two symbols (3 and 5 pixels wide, 5 high, stored
// uncompressed) whose export flags end in the middle of a byte, then a Huffman text region
// placing both with a symbol-code table. Every segment starts on a byte boundary: bits left in
// the reader from the dictionary must not be read as the text region's run-code lengths.
// Without run codes the symbol-code table cannot be read.
std::string huffmanSymbolsAndText(bool withRunCodes) {
    Builder s;
    s.segment(0, 48, {}, pageInfo(16, 10));
    HuffmanWriter h;
    h.value(4, 5);  // height class 5
    h.value(2, 3);
    h.value(2, 2);  // widths 3 and 5
    h.oob(2);
    h.value(1, 0);  // BMSIZE 0: the collective bitmap is stored uncompressed
    std::string dict = Builder().u16(1).u32(2).u32(2).bytes + h.finish();
    dict += std::string("\xA5\x5A\xFF\x81\x3C", 5);
    h.value(1, 0);
    h.value(1, 2);  // export flags: none, then both; 10 bits
    dict += h.finish();
    s.segment(1, 0, {}, dict);

    Builder text;
    text.raw(regionInfo(16, 10, 0, 0)).u16(1 | 1 << 4).u16(0).u32(2);
    for (int i = 0; i < 35; ++i) h.bits(i == 1 && withRunCodes ? 1 : 0, 4);  // code 1: "0"
    h.bits(0, 1);
    h.bits(0, 1);  // both symbols get codes of length 1
    text.raw(h.finish());
    h.value(11, 1);  // strip T -1
    h.value(11, 3);  // T 2
    h.value(6, 1);   // first S 1
    h.bits(0, 1);    // symbol 0
    h.value(8, 2);   // S + 2
    h.bits(1, 1);    // symbol 1
    h.oob(8);
    text.raw(h.finish());
    s.segment(2, 6, {1}, text.bytes);
    return s.bytes;
}

TEST(Jbig2Forms, HuffmanTextRegionAfterHuffmanDictionaryMatchesOracle) {
    testutil::DiagCapture diags;
    std::string data = huffmanSymbolsAndText(true);
    expectSameAsOracle(data, nullptr, "Huffman symbols and text");
    EXPECT_NE(decodeOurs(data), std::string(20, '\0'));
    EXPECT_TRUE(diags.list.empty());
}

TEST(Jbig2Forms, UnreadableSymbolCodeTableIsReported) {
    testutil::DiagCapture diags;
    EXPECT_EQ(decodeOurs(huffmanSymbolsAndText(false)), std::string(20, '\0'));
    EXPECT_EQ(diags.count("Invalid symbol code table in JBIG2 text region"), 1);
}

TEST(Jbig2Forms, ArithmeticDataEndingAtTheSegmentEnd) {
    // The first region's coded data runs out long before its pixels do: the decoder's
    // read-ahead must see 0xFF past the segment's end (the same as 0xFF bytes in the segment),
    // not the next segment's header, and the second region must still be decoded. (jbig2dec
    // pads ended data otherwise, so only the second region is compared with it.)
    for (uint32_t seed : {7u, 8u, 9u}) {
        std::string shortData = randomBytes(24, seed);
        for (char& c : shortData)
            if (c == '\xFF') c = '\x7F';  // no marker inside
        auto stream = [&](const std::string& first) {
            Builder s;
            s.segment(0, 48, {}, pageInfo(64, 48));
            s.segment(1, 38, {}, genericRegion(64, 20, 0, 0, 0, 0, false, nominalAt(0), first));
            s.segment(2, 38, {}, genericRegion(40, 20, 8, 24, 0, 1, false, nominalAt(1),
                                               randomBytes(400, seed + 100)));
            return s.bytes;
        };
        testutil::DiagCapture diags;
        const std::string ours = decodeOurs(stream(shortData));
        EXPECT_EQ(diags.count("Invalid segment length in JBIG2 stream"), 0);
        EXPECT_EQ(ours, decodeOurs(stream(shortData + std::string(64, '\xFF'))));
        Page oracle = decodeOracle(stream(shortData));
        ASSERT_EQ(oracle.bits.size(), ours.size());
        EXPECT_EQ(ours.substr(24 * 8), oracle.bits.substr(24 * 8)) << seed;
        EXPECT_NE(ours.substr(24 * 8), std::string(24 * 8, '\0')) << seed;
    }
}

TEST(Jbig2Forms, LeadingFileHeaderIsSkipped) {
    const std::string region =
        genericRegion(50, 30, 5, 4, 0, 0, false, nominalAt(0), randomBytes(600, 77));
    Builder s;
    s.segment(0, 48, {}, pageInfo(64, 40)).segment(1, 38, {}, region);
    const std::string magic("\x97\x4A\x42\x32\x0D\x0A\x1A\x0A", 8);
    const std::string plain = decodeOurs(s.bytes);
    ASSERT_EQ(plain.size(), 8u * 40);
    // Sequential organisation with a page count, and with the count left out (flag bit 1).
    EXPECT_EQ(decodeOurs(magic + std::string("\x01\x00\x00\x00\x01", 5) + s.bytes), plain);
    EXPECT_EQ(decodeOurs(magic + "\x03" + s.bytes), plain);
    // A segment number that starts like the header is still a segment number.
    Builder odd;
    odd.segment(0x974A0000u, 48, {}, pageInfo(64, 40)).segment(0x974A0001u, 38, {}, region);
    EXPECT_EQ(decodeOurs(odd.bytes), plain);
}
