/*
 * Tests CID-keyed (Type 0) fonts. Each test builds a few PDF objects with type0, opens them
 * through FontDoc, and checks what walk reports for encoded strings: widths, writing mode, CMap
 * and ToUnicode lookups, and diagnostics caught by DiagCapture. The last tests cover the font
 * resource table's invented references and shared cache. The fixture tests need a configuration
 * that is acquired in SetUp and released in TearDown.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "reader/ConfigTestUtil.h"
#include "reader/EngineConfig.h"
#include "reader/graphics/CidFont.h"
#include "reader/graphics/FontCache.h"
#include "reader/graphics/FontResourceTable.h"
#include "reader/graphics/FontTestUtil.h"

namespace {

using fonttest::FontDoc;
using fonttest::walk;
using gfxtest::streamText;
using testutil::DiagCapture;

// The configuration tests skip themselves when this directory does not exist.
const std::string kCMapData = std::string(QUIRE_DATA_DIR) + "/cmap-resources";

// A Type 0 font (object 4) over a descendant (object 5) with extra entries for each.
std::vector<std::string> type0(const std::string& fontExtra, const std::string& descExtra,
                               const char* ordering = "Identity", int descendant = 5) {
    // The descendant number only changes the DescendantFonts reference. The mutool test passes 6
    // because there objects 1 to 4 are the catalog, pages, page and contents, which puts the Type
    // 0 font at object 5.
    return {"<< /Type /Font /Subtype /Type0 /BaseFont /Foo /DescendantFonts [" +
                std::to_string(descendant) + " 0 R] " + fontExtra + " >>",
            "<< /Type /Font /Subtype /CIDFontType2 /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (" +
                std::string(ordering) + ") /Supplement 0 >> " + descExtra + " >>"};
}

// A non-CID font is recorded as a failure, but the downcast still follows, so callers should only
// pass fonts expected to be CID.
const CidFont& cid(const std::unique_ptr<PdfFont>& f) {
    EXPECT_TRUE(f->isCid());
    return static_cast<const CidFont&>(*f);
}

// Each CID becomes two big-endian bytes, the code length of Identity-H and Identity-V; for example
// 0x263A gives the bytes 0x26 0x3A.
std::string cids(std::initializer_list<int> list) {
    std::string s;
    for (int c : list) {
        s += char(c >> 8);
        s += char(c & 0xFF);
    }
    return s;
}

// Identity-H needs no configuration; without ToUnicode an Adobe-Identity CID is its Unicode.
TEST(CidFont, IdentityWithoutConfiguration) {
    FontDoc doc(type0("/Encoding /Identity-H", "/DW 800"));
    auto f = doc.font();
    ASSERT_TRUE(f->ok());
    EXPECT_EQ(f->programType(), FontProgramType::CidType2);
    EXPECT_EQ(f->writingMode(), 0);
    EXPECT_EQ(cid(f).collection().compareCStr("Adobe-Identity"), 0);
    auto chars = walk(*f, cids({0x41, 0x263A}));
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[0].used, 2);
    EXPECT_EQ(chars[1].unicode, std::vector<uint32_t>{0x263A});
    // DW 800 is in thousandths of text space, so the advance is 0.8.
    EXPECT_DOUBLE_EQ(chars[0].dx, 0.8);
    EXPECT_FALSE(cid(f).unicodeByCharCode());
}

TEST(CidFont, HorizontalWidths) {
    // Widths are in thousandths; CIDs that no entry covers get 1.0 because no DW is given. In "[10
    // 20 250]" the range form gives every CID from 10 to 20 a width of 0.25. In "[1 [500 /x 600]]"
    // the name is reported and skipped without using up a CID, so CID 2 still gets 0.6. A negative
    // first CID is passed over without a report.
    struct Case {
        std::string w;
        std::vector<std::pair<int, double>> widths;  // CID, width
        int bad;                                     // "Bad widths array" reports
    } cases[] = {
        {"[1 [500 /x 600]]", {{1, 0.5}, {2, 0.6}, {3, 1.0}}, 1},
        {"[10 20 250]", {{9, 1.0}, {10, 0.25}, {20, 0.25}, {21, 1.0}}, 0},
        {"[10 20]", {{10, 1.0}}, 1},
        {"[30 [7] 5 [3 4] 40 41 /a]", {{5, 0.003}, {6, 0.004}, {30, 0.007}, {40, 1.0}}, 1},
        {"[]", {{0, 1.0}}, 0},
        {"[-5 [100] 0 [200]]", {{0, 0.2}, {1, 1.0}}, 0},
    };
    for (const Case& c : cases) {
        DiagCapture diags;
        FontDoc doc(type0("/Encoding /Identity-H", "/W " + c.w));
        auto f = doc.font();
        ASSERT_TRUE(f->ok());
        for (auto [id, w] : c.widths)
            EXPECT_DOUBLE_EQ(cid(f).cidWidth(uint32_t(id)), w) << c.w << " CID " << id;
        EXPECT_EQ(diags.count("Bad widths array in Type 0 font"), c.bad) << c.w;
        // The stored widths must come out sorted by CID even when the array lists them out of
        // order, as "[30 [7] 5 [3 4] ...]" does.
        EXPECT_TRUE(std::is_sorted(cid(f).widths().begin(), cid(f).widths().end(),
                                   [](auto& a, auto& b) { return a.first < b.first; }));
    }
}

// Identity-V without W2: advance (0, -1) and origin (width / 2, 0.88) from each glyph's own
// width.
TEST(CidFont, VerticalDefaults) {
    // CID 1 has no W entry, so its width is 1.0 and its origin x is 0.5; CID 2 is 600 wide, giving
    // 0.3.
    FontDoc doc(type0("/Encoding /Identity-V", "/W [2 [600]]"));
    auto f = doc.font();
    ASSERT_TRUE(f->ok());
    EXPECT_EQ(f->writingMode(), 1);
    auto chars = walk(*f, cids({1, 2}));
    EXPECT_DOUBLE_EQ(chars[0].dx, 0);
    EXPECT_DOUBLE_EQ(chars[0].dy, -1.0);
    EXPECT_DOUBLE_EQ(chars[0].ox, 0.5);
    EXPECT_DOUBLE_EQ(chars[0].oy, 0.88);
    EXPECT_DOUBLE_EQ(chars[1].ox, 0.3);
}

// Glyph positions of a vertical string against mutool's trace: origin (x - vx, y - vy) scaled
// by the font size, the pen moving down by the height.
TEST(CidFont, VerticalTextAgreesWithMutool) {
    // The comparison needs an external mutool binary, so without it the test is skipped rather
    // than failed.
    if (!doctest::haveTool("mutool")) GTEST_SKIP() << "mutool not found";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 5 0 "
        "R >> >> /Contents 4 0 R >>",
        streamText("", "BT /F1 20 Tf 100 180 Td <000100020003> Tj ET")};
    // W2 gives CID 1 a vertical advance of -900 and an origin of (500, 880), scaled to (-0.9, 0.5,
    // 0.88). CIDs 2 and 3 fall back to the defaults.
    for (std::string& o :
         type0("/Encoding /Identity-V", "/W [2 [600]] /W2 [1 [-900 500 880]] /FontDescriptor 7 0 R",
               "Identity", 6))
        objects.push_back(o);
    objects.push_back(
        "<< /Type /FontDescriptor /FontName /Foo /Flags 4 /FontBBox [0 0 1000 "
        "1000] /ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 "
        ">>");
    doctest::TempDir dir;
    std::string path = dir.file("v.pdf");
    doctest::writeFile(path, doctest::makePdf(objects));
    std::string trace = doctest::run("mutool trace " + path + " 2>/dev/null").out;
    // Each match captures the x and y attributes of one glyph element in mutool's trace.
    std::regex g("<g [^>]* x=\"([-0-9.]+)\" y=\"([-0-9.]+)\"");
    std::vector<std::pair<double, double>> theirs;
    for (std::sregex_iterator it(trace.begin(), trace.end(), g), end; it != end; ++it)
        theirs.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    ASSERT_EQ(theirs.size(), 3u) << trace;
    EXPECT_NE(trace.find("wmode=\"1\""), std::string::npos);

    auto doc = doctest::openDoc(path);
    auto dict = doctest::fetch(*doc, 5);
    // The font is built straight from the Type 0 dictionary, object 5, rather than through the
    // page's resources.
    auto f = PdfFont::create(doc->xref(), "F1", 5, 0, dict->get()->getDict());
    double x = 100, y = 180, size = 20;
    auto chars = walk(*f, cids({1, 2, 3}));
    ASSERT_EQ(chars.size(), 3u);
    // Worked example: glyph 0 sits at (100 - 0.5 * 20, 180 - 0.88 * 20) = (90, 162.4). The pen
    // then moves by -0.9 * 20 to y = 162, so glyph 1 (CID 2, origin x 0.3) sits at (94, 144.4).
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(x - chars[i].ox * size, theirs[i].first, 1e-3) << i;
        EXPECT_NEAR(y - chars[i].oy * size, theirs[i].second, 1e-3) << i;
        y += chars[i].dy * size;
    }
}

// Each case must fail and emit its own diagnostic exactly once. Some cases are malformed in place:
// "[5]" is a bare integer rather than a reference, and some descendants are written inline.
TEST(CidFont, Failures) {
    struct Case {
        std::vector<std::string> objects;
        const char* message;
    } cases[] = {
        {type0("", ""), "Missing Encoding entry in Type 0 font"},
        {{"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [] >>"},
         "Missing or empty DescendantFonts entry in Type 0 font"},
        {{"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [5] >>"},
         "Bad descendant font in Type 0 font"},
        {{"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /Subtype "
          "/CIDFontType0 >>] >>"},
         "Missing CIDSystemInfo dictionary in Type 0 descendant font"},
        {{"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /Subtype "
          "/CIDFontType0 /CIDSystemInfo << /Registry /Adobe >> >>] >>"},
         "Invalid CIDSystemInfo dictionary in Type 0 descendant font"},
        {type0("/Encoding /NoSuchCMap", ""),
         "Unknown CMap 'NoSuchCMap' for character collection 'Adobe-Identity'"},
    };
    for (const Case& c : cases) {
        DiagCapture diags;
        FontDoc doc(c.objects);
        auto dict = doc.obj(4);
        // The CidFont is constructed directly so that each malformed dictionary reaches the CID
        // font code without going through PdfFont::create.
        CidFont f(doc.xref(), "F1", {4, 0}, nullptr, FontProgramType::CidType0, {-1, -1},
                  dict->get()->getDict());
        EXPECT_FALSE(f.ok()) << c.message;
        EXPECT_EQ(diags.count(c.message), 1) << c.message;
    }
}

// The map is read as two bytes per CID. Five bytes give two entries, so the odd trailing byte is
// dropped and entry 1 is 0x0002. The 140000-byte stream would give 70000 entries but is cut to
// kMaxCidToGid, each entry being 0x0101.
TEST(CidFont, CidToGidMap) {
    struct Case {
        std::string data;
        size_t length;
    } cases[] = {
        {std::string("\x00\x01\x00\x02\x07", 5), 2},
        {std::string(140000, '\x01'), CidFont::kMaxCidToGid},
    };
    for (const Case& c : cases) {
        FontDoc doc({type0("/Encoding /Identity-H", "/CIDToGIDMap 6 0 R")[0],
                     type0("/Encoding /Identity-H", "/CIDToGIDMap 6 0 R")[1],
                     streamText("", c.data)});
        auto f = doc.font();
        ASSERT_EQ(cid(f).cidToGid().size(), c.length);
        EXPECT_EQ(cid(f).cidToGid()[1], c.length == 2 ? 2u : 0x0101u);
    }
    DiagCapture diags;
    // A bare integer is not a usable map: the font still loads, and a single diagnostic is
    // expected.
    FontDoc doc(type0("/Encoding /Identity-H", "/CIDToGIDMap 5"));
    EXPECT_TRUE(doc.font()->ok());
    EXPECT_EQ(diags.count("Invalid CIDToGIDMap entry in CID font"), 1);
}

// ToUnicode by character code; a surrogate pair is one code point.
TEST(CidFont, ToUnicodeStream) {
    // Code 0x939A maps to the UTF-16 pair D83D DE03, which must become the single code point
    // U+1F603. Code 2 has no bfchar entry, and with a ToUnicode present it gets no Unicode at all,
    // unlike the Identity fallback.
    std::string cmap =
        "begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange "
        "2 beginbfchar <939A> <D83DDE03> <0001> <0041> endbfchar endcmap";
    auto objects = type0("/Encoding /Identity-H /ToUnicode 6 0 R", "");
    objects.push_back(streamText("", cmap));
    FontDoc doc(objects);
    auto f = doc.font();
    EXPECT_TRUE(cid(f).unicodeByCharCode());
    auto chars = walk(*f, cids({0x939A, 1, 2}));
    EXPECT_EQ(chars[0].unicode, std::vector<uint32_t>{0x1F603});
    EXPECT_EQ(chars[1].unicode, std::vector<uint32_t>{'A'});
    EXPECT_TRUE(chars[2].unicode.empty());
}

// An embedded CMap whose /UseCMap refers to itself is read once more at most.
TEST(CidFont, SelfReferringUseCMapEnds) {
    // The cidrange covers one-byte codes, so the string "A" decodes as the single code 0x41.
    std::string cmap = "begincmap 1 begincidrange <00> <FF> 1 endcidrange endcmap";
    auto objects = type0("/Encoding 6 0 R", "");
    objects.push_back(streamText("/Type /CMap /UseCMap 6 0 R", cmap));
    DiagCapture diags;
    FontDoc doc(objects);
    auto f = doc.font();
    ASSERT_TRUE(f->ok());
    EXPECT_EQ(walk(*f, "A")[0].code, uint32_t('A'));
    EXPECT_EQ(diags.count("Collision in usecmap"), 1);
}

// Object 4 is the resource dictionary, object 5 another one naming object 6, object 7 a Type 0
// font without Encoding, and object 8 its descendant. E refers to an absent object 9, and F is a
// bare integer.
TEST(FontResourceTable, InventedReferencesCacheAndDroppedFonts) {
    std::vector<std::string> objects = {
        "<< /A << /Subtype /Type1 /BaseFont /Helvetica >> /B << /Subtype /Type1 /BaseFont "
        "/Courier >> /C 6 0 R /D 7 0 R /E 9 0 R /F 5 >>",
        "<< /G 6 0 R >>", "<< /Subtype /TrueType /BaseFont /Arial >>", type0("", "")[0],
        type0("", "")[1]};
    // The Type 0 font is object 7 here, so its descendant reference is moved from object 5, which
    // is a resource dictionary in this document, to object 8.
    objects[3].replace(objects[3].find("5 0 R"), 5, "8 0 R");
    DiagCapture diags;
    FontDoc doc(objects);
    FontCache cache;
    auto res = doc.obj(4), res2 = doc.obj(5);
    ObjectRef ref{4, 0};
    FontResourceTable table(doc.xref(), &ref, res->get()->getDict(), &cache);
    FontResourceTable direct(doc.xref(), nullptr, res->get()->getDict());
    ASSERT_NE(table.lookup("A"), nullptr);
    // Inline fonts get invented references built from their position and the resource reference:
    // with resource {4, 0}, A gets {0, 100004} and B gets {1, 100004}. Without a resource
    // reference, B gets {1, 999999}.
    EXPECT_EQ(table.lookup("A")->reference(), (ObjectRef{0, 100004}));
    EXPECT_EQ(table.lookup("B")->reference(), (ObjectRef{1, 100004}));
    EXPECT_EQ(direct.lookup("B")->reference(), (ObjectRef{1, 999999}));
    EXPECT_EQ(table.lookup("C")->reference(), (ObjectRef{6, 0}));
    EXPECT_EQ(table.lookup("D"), nullptr);  // Type 0 without Encoding
    EXPECT_EQ(table.lookup("F"), nullptr);
    EXPECT_EQ(table.lookup("Z"), nullptr);
    // Both tables read the whole dictionary, so D's missing Encoding is reported twice, and the E
    // and F entries four times.
    EXPECT_EQ(diags.count("Missing Encoding entry in Type 0 font"), 2);
    EXPECT_EQ(diags.count("font resource is not a dictionary"), 4);  // E and F, twice
    // Another resource dictionary naming object 6 gets the same font from the cache.
    FontResourceTable other(doc.xref(), nullptr, res2->get()->getDict(), &cache);
    EXPECT_EQ(other.lookup("G"), table.lookup("C"));
    // The direct table has no cache, so it builds its own font object for C.
    EXPECT_NE(direct.lookup("C"), table.lookup("C"));
    // D is kept in the cache even though it is unusable, so the cache holds two entries, C and D.
    EXPECT_EQ(cache.size(), 2u);  // C and D (unusable, kept)
}

// Named CMaps and collection maps through a test configuration over Adobe's CMap resources.
class CidFontConfigTest : public ::testing::Test {
  protected:
    // HOME is pointed at a fresh directory and the installed-font source is emptied before the
    // configuration is acquired. The cMapDir line is added last, because it needs the acquired
    // configuration.
    void SetUp() override {
        if (!std::filesystem::exists(kCMapData))
            GTEST_SKIP() << "CMap resources not found at " << kCMapData;
        home = std::make_unique<h7test::EnvGuard>("HOME", dir.path().c_str());
        setEngineConfigFontSource([] { return std::vector<InstalledFontInfo>(); });
        config = acquireEngineConfig();
        line("cMapDir Adobe-Japan1 " + kCMapData + "/Adobe-Japan1-7/CMap");
    }
    // GTEST_SKIP in SetUp returns before the acquire, so config is null there and must not be
    // released.
    void TearDown() override {
        if (config) releaseEngineConfig();
        setEngineConfigFontSource({});
    }
    void line(const std::string& text) {
        config->parseConfigLine(text.c_str(), ByteString("t"), 1);
    }
    h7test::TempDir dir;
    std::unique_ptr<h7test::EnvGuard> home;
    EngineConfig* config = nullptr;
};

TEST_F(CidFontConfigTest, NamedCMapAndVerticalWritingMode) {
    // The -V CMap alone sets writing mode 1, and the two-byte code 0x3042 is consumed whole.
    FontDoc doc(type0("/Encoding /UniJIS-UCS2-V", "", "Japan1"));
    auto f = doc.font();
    ASSERT_TRUE(f->ok());
    EXPECT_EQ(f->writingMode(), 1);
    auto chars = walk(*f, cids({0x3042}));  // HIRAGANA LETTER A is CID 842 in Adobe-Japan1
    EXPECT_EQ(chars[0].code, 0x3042u);
    EXPECT_EQ(chars[0].used, 2);
}

// A collection's map is shared through the configuration's cache: a font whose name has a
// unicodeToUnicode map gets its own remapped copy, and the next font sees the original.
TEST_F(CidFontConfigTest, CollectionMapIsNotChangedInPlace) {
    // The cidToUnicode file has one line per CID, so CID 1 maps to U+0041 and CID 2 to U+0042. The
    // u2u file maps only U+0041 to U+0061.
    h7test::writeFile(dir.file("japan.cidToUnicode"), "0000\n0041\n0042\n");
    h7test::writeFile(dir.file("remap.u2u"), "0041 0061\n");
    line("cidToUnicode Adobe-Japan1 " + dir.file("japan.cidToUnicode"));
    line("unicodeToUnicode Remapped " + dir.file("remap.u2u"));
    FontDoc doc(type0("/Encoding /Identity-H", "", "Japan1"));
    auto first = doc.font();
    FontDoc doc2({type0("/Encoding /Identity-H", "", "Japan1")[0],
                  type0("/Encoding /Identity-H", "", "Japan1")[1]});
    auto remapped = [&] {
        auto objects = type0("/Encoding /Identity-H", "", "Japan1");
        objects[0].replace(objects[0].find("/Foo"), 4, "/Remapped");
        return FontDoc(objects);
    };
    FontDoc doc3 = remapped();
    auto r = doc3.font();
    // The second font is created after the remapped one, so it would see the remap if the shared
    // collection map had been changed in place.
    auto second = doc2.font();
    EXPECT_EQ(walk(*first, cids({1}))[0].unicode, std::vector<uint32_t>{'A'});
    // Only the font named Remapped gets 'a' for CID 1; its unmapped U+0042 stays 'B'.
    EXPECT_EQ(walk(*r, cids({1, 2}))[0].unicode, std::vector<uint32_t>{'a'});
    EXPECT_EQ(walk(*r, cids({2}))[0].unicode, std::vector<uint32_t>{'B'});
    EXPECT_EQ(walk(*second, cids({1}))[0].unicode, std::vector<uint32_t>{'A'});
}

}  // namespace
