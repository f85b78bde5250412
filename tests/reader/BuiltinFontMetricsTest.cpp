/*
 * Checks the built-in metrics of the standard fonts and the built-in encoding tables. The fixture
 * brackets each of its tests with initAll and freeAll. The width helper finds a font and looks up
 * a glyph, returning 0 when the font, its width table or the glyph is missing. Other tests check
 * record order, encodings and width counts, a few published values, the nested init/free lifetime,
 * and every encoding entry against data files read by an external script.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "ConfigTestUtil.h"
#include "reader/BuiltinEncodings.h"
#include "reader/BuiltinFontData.h"
#include "reader/BuiltinFontMetrics.h"

namespace {

class BuiltinFontMetricsTest : public ::testing::Test {
protected:
    // The width tables exist only between initAll and freeAll, so every fixture test runs inside
    // one such pair.
    void SetUp() override { BuiltinFontMetrics::initAll(); }
    void TearDown() override { BuiltinFontMetrics::freeAll(); }
    static int width(const char* font, const char* glyph)
    {
        int w = -1;
        const BuiltinFontMetrics* m = BuiltinFontMetrics::find(font);
        // The checks short-circuit, so a missing font or table gives 0 instead of a null
        // dereference.
        return m && m->widths && m->widths->lookup(glyph, &w) ? w : 0;
    }
};

TEST_F(BuiltinFontMetricsTest, RecordsInOrderWithTheirEncodings)
{
    const char* names[] = {"Courier", "Courier-Bold", "Courier-BoldOblique", "Courier-Oblique",
                           "Helvetica", "Helvetica-Bold", "Helvetica-BoldOblique",
                           "Helvetica-Oblique", "Symbol", "Times-Bold", "Times-BoldItalic",
                           "Times-Italic", "Times-Roman", "ZapfDingbats"};
    // Index 8 (Symbol) and index 13 (ZapfDingbats) carry their own encodings and width counts of
    // 190 and 202. Every other font uses StandardEncoding with 315 widths.
    for (int i = 0; i < kBuiltinFontMetricsCount; ++i) {
        EXPECT_STREQ(builtinFontMetrics[i].name, names[i]);
        ASSERT_NE(builtinFontMetrics[i].widths, nullptr);
        const char* const* expected = i == 8    ? kSymbolEncoding
                                      : i == 13 ? kZapfDingbatsEncoding
                                                : kStandardEncoding;
        EXPECT_EQ(builtinFontMetrics[i].encoding, expected);
        // Every entry of the generated table is found through the chains.
        for (int k = 0; k < kBuiltinFontData[i].widthCount; ++k)
            EXPECT_EQ(width(names[i], kBuiltinFontData[i].widths[k].name),
                      kBuiltinFontData[i].widths[k].width);
        EXPECT_EQ(kBuiltinFontData[i].widthCount, i == 8 ? 190 : i == 13 ? 202 : 315) << names[i];
    }
}

TEST_F(BuiltinFontMetricsTest, PublishedValues)
{
    const BuiltinFontMetrics* courier = BuiltinFontMetrics::find("Courier");
    EXPECT_EQ(courier->ascent, 629);
    EXPECT_EQ(courier->descent, -157);
    EXPECT_EQ(courier->bbox[0], -23);
    EXPECT_EQ(courier->bbox[1], -250);
    EXPECT_EQ(courier->bbox[2], 715);
    EXPECT_EQ(courier->bbox[3], 805);
    const BuiltinFontMetrics* helv = BuiltinFontMetrics::find("Helvetica");
    EXPECT_EQ(helv->ascent, 718);
    EXPECT_EQ(helv->descent, -207);
    EXPECT_EQ(helv->bbox[0], -166);
    EXPECT_EQ(helv->bbox[3], 931);
    EXPECT_EQ(width("Helvetica", "A"), 667);
    EXPECT_EQ(width("Helvetica", "space"), 278);
    EXPECT_EQ(width("Helvetica", "Euro"), 556);
    EXPECT_EQ(width("Times-Roman", "Euro"), 500);
    // "a1" belongs to ZapfDingbats, so Helvetica has no width for it and the helper returns 0.
    EXPECT_EQ(width("Helvetica", "a1"), 0);
    EXPECT_EQ(width("Courier-Bold", "Aacute"), 600);
    EXPECT_EQ(width("Helvetica-Bold", "dbldaggerumlaut"), 0);  // not in the AFM file
    EXPECT_EQ(BuiltinFontMetrics::find("Arial"), nullptr);
}

TEST(BuiltinFontMetricsLife, TablesExistBetweenInitAndFree)
{
    // This test is not part of the fixture, so nothing has been initialised yet and the tables
    // start out null.
    EXPECT_EQ(builtinFontMetrics[0].widths, nullptr);
    BuiltinFontMetrics::initAll();
    BuiltinFontMetrics::initAll();
    // Two inits followed by one free leave the tables in place; only the matching second free
    // releases them.
    BuiltinFontMetrics::freeAll();
    EXPECT_NE(builtinFontMetrics[0].widths, nullptr);  // nested user still holds them
    BuiltinFontMetrics::freeAll();
    EXPECT_EQ(builtinFontMetrics[0].widths, nullptr);
}

// The pictographic encodings keep exactly 0x20-0x7E and 0xA1-0xFE less 0xF0 (188 codes).
TEST(BuiltinEncodings, PictographicCodeSets)
{
    for (const char* const* enc : {kSymbolEncoding, kZapfDingbatsEncoding}) {
        int defined = 0;
        for (int c = 0; c < 256; ++c) {
            // 0x20-0x7E gives 95 codes and 0xA1-0xFE gives 94; dropping 0xF0 leaves 93, for 188 in
            // total.
            bool expected = (c >= 0x20 && c <= 0x7E) || (c >= 0xA1 && c <= 0xFE && c != 0xF0);
            EXPECT_EQ(enc[c] != nullptr, expected) << c;
            defined += enc[c] != nullptr;
        }
        EXPECT_EQ(defined, 188);
    }
    EXPECT_STREQ(kSymbolEncoding[0x22], "universal");
    EXPECT_STREQ(kSymbolEncoding[0x60], "radicalex");
    EXPECT_STREQ(kSymbolEncoding[0xD2], "registerserif");
    EXPECT_STREQ(kSymbolEncoding[0xFE], "bracerightbt");
    EXPECT_STREQ(kZapfDingbatsEncoding[0x23], "a202");
    EXPECT_STREQ(kZapfDingbatsEncoding[0xD8], "a196");
    EXPECT_STREQ(kZapfDingbatsEncoding[0xFE], "a191");
    // WinAnsi maps these otherwise unused codes to "bullet".
    for (int c : {127, 129, 141, 143, 144, 157})
        EXPECT_STREQ(kWinAnsiEncoding[c], "bullet") << c;
    EXPECT_STREQ(kWinAnsiEncoding[160], "space");
    EXPECT_STREQ(kWinAnsiEncoding[173], "hyphen");
    EXPECT_STREQ(kWinAnsiEncoding[128], "Euro");
}

// Every entry of the six tables against the reportlab data files, read by a script; the
// reader's own change (the pictographic code sets) is the only difference allowed.
TEST(BuiltinEncodings, MatchTheirDataFiles)
{
    // The script writes one line per code in the form "stem code name".
    std::string out =
        h7test::reportlabEncodingLines("standard macroman winansi macexpert symbol zapfdingbats");
    std::istringstream in(out);
    std::string stem, name;
    int code, compared = 0;
    while (in >> stem >> code >> name) {
        const char* const* table = stem == "standard"    ? kStandardEncoding
                                   : stem == "macroman"  ? kMacRomanEncoding
                                   : stem == "winansi"   ? kWinAnsiEncoding
                                   : stem == "macexpert" ? kMacExpertEncoding
                                   : stem == "symbol"    ? kSymbolEncoding
                                                         : kZapfDingbatsEncoding;
        // An undefined code is compared as "-".
        std::string ours = table[code] ? table[code] : "-";
        // These codes are where the built-in tables are allowed to differ from the data files.
        bool exempt = (stem == "symbol" && code == 0xA0) ||
                      (stem == "zapfdingbats" && code >= 0x80 && code <= 0x8D);
        if (!exempt) {
            EXPECT_EQ(ours, name) << stem << " " << code;
        }
        ++compared;
    }
    // Six tables of 256 codes each must all have been read, so a short script output is caught.
    EXPECT_EQ(compared, 6 * 256);
}

}  // namespace
