/*
 * Builds small in-memory PDF documents with FontDoc, loads the simple (non-CID) font in each one
 * and checks what the font reports. Each test writes a font dictionary as object 4, and sometimes
 * a descriptor or stream as object 5. Most checks go through walk, which decodes a byte string
 * into per-character advances and Unicode values, so widths, encodings, glyph-name rules and
 * ToUnicode merging are seen the way text extraction sees them. A DiagCapture is created before
 * the document whose warnings it counts. One test also checks the same names against an external
 * text extractor and skips that part when the tool is not installed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <regex>
#include <sstream>

#include "reader/BuiltinEncodings.h"
#include "reader/ConfigTestUtil.h"
#include "reader/graphics/Base14Substitutes.h"
#include "reader/graphics/FontTestUtil.h"
#include "reader/graphics/SimpleFont.h"

namespace {

using fonttest::FontDoc;
using fonttest::walk;
using gfxtest::streamText;
using testutil::DiagCapture;

// Records a failure when the font reports itself as CID, then downcasts anyway, because
// EXPECT_FALSE does not return from the function.
const SimpleFont& simple(const std::unique_ptr<PdfFont>& f) {
    EXPECT_FALSE(f->isCid());
    return static_cast<const SimpleFont&>(*f);
}

// Passes one byte (the low 8 bits of code, through char) to walk and returns the first Unicode
// value of the first character, or 0 when the font gives none; code 0x41 in a font using standard
// names gives 0x41.
uint32_t unicodeOf(const PdfFont& font, int code) {
    auto chars = walk(font, std::string(1, char(code)));
    return chars[0].unicode.empty() ? 0 : chars[0].unicode[0];
}

TEST(Base14Substitutes, SortedAndNamingStandardFonts) {
    // Each alternative name must compare strictly greater than the one before it under strcmp, so
    // the table is in ascending byte order with no name repeated.
    for (int i = 1; i < kBase14SubstituteCount; ++i)
        EXPECT_LT(
            std::strcmp(kBase14Substitutes[i - 1].alternative, kBase14Substitutes[i].alternative),
            0)
            << kBase14Substitutes[i].alternative;
    // Every substitute must point at a standard name that has built-in metrics.
    for (const Base14Substitute& s : kBase14Substitutes)
        EXPECT_NE(BuiltinFontMetrics::find(s.standard), nullptr) << s.standard;
    // The first twelve substitute fonts resolve to built-in fonts whose names match the listed
    // names.
    for (int i = 0; i < 12; ++i) {
        ASSERT_NE(base14SubstituteFont(i), nullptr);
        EXPECT_STREQ(base14SubstituteFont(i)->name, kBase14SubstituteFonts[i]);
    }
    // Index 11, the last of the twelve, must be Times-BoldItalic.
    EXPECT_STREQ(kBase14SubstituteFonts[8 + 2 + 1], "Times-BoldItalic");
}

TEST(SimpleFont, StandardFontNamesWithoutConfiguration) {
    // The substitute is chosen from the base name alone; "arial" in lower case, "AAA" and "Zzz"
    // find none.
    struct Case {
        const char* baseFont;
        const char* standard;  // null: no substitute
    } cases[] = {
        {"Arial,Bold", "Helvetica-Bold"},
        {"Times New Roman", "Times-Roman"},
        {"arial", nullptr},
        {"CourierNewPS-BoldItalicMT", "Courier-BoldOblique"},
        {"ZapfDingbats", "ZapfDingbats"},
        {"AAA", nullptr},
        {"Zzz", nullptr},
    };
    for (const Case& c : cases) {
        std::string pdfName;
        // A raw space would end the PDF name token, so each space is written as #20: "Times New
        // Roman" becomes Times#20New#20Roman.
        for (char ch : std::string(c.baseFont))
            pdfName += ch == ' ' ? std::string("#20") : std::string(1, ch);
        FontDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /" + pdfName + " >>"});
        auto f = doc.font();
        ASSERT_TRUE(f && f->ok());
        const Base14Substitute* sub = simple(f).base14Substitute();
        if (!c.standard) {
            EXPECT_EQ(sub, nullptr) << c.baseFont;
            continue;
        }
        ASSERT_NE(sub, nullptr) << c.baseFont;
        EXPECT_STREQ(sub->standard, c.standard);
    }
}

// A standard font that is not embedded takes the built-in widths, encoding and metrics (the
// descriptor's ascent is not trusted); no configuration exists in this test.
TEST(SimpleFont, BuiltinMetricsWithoutConfiguration) {
    FontDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 5 0 R >>",
                 "<< /Type /FontDescriptor /Ascent 100 /Descent -100 /Flags 32 >>"});
    auto f = doc.font();
    ASSERT_TRUE(f->ok());
    EXPECT_EQ(f->programType(), FontProgramType::Type1);
    // Built-in widths are per 1000 units: A 667, space 278 and z 500 in Helvetica give advances of
    // 0.667, 0.278 and 0.5.
    auto chars = walk(*f, "A z");
    ASSERT_EQ(chars.size(), 3u);
    EXPECT_DOUBLE_EQ(chars[0].dx, 0.667);
    EXPECT_DOUBLE_EQ(chars[1].dx, 0.278);
    EXPECT_DOUBLE_EQ(chars[2].dx, 0.5);
    EXPECT_EQ(chars[0].unicode, std::vector<uint32_t>{'A'});
    EXPECT_DOUBLE_EQ(f->ascent(), 0.718);
    EXPECT_DOUBLE_EQ(f->descent(), -0.207);
    // The descriptor still supplies the flags (32), even though ascent and descent come from the
    // built-in metrics.
    EXPECT_EQ(f->flags(), 32u);
    EXPECT_TRUE(simple(f).hasEncoding());
}

// Without widths or a standard name the descriptor flags choose a Latin standard font.
TEST(SimpleFont, FlagsChooseSubstituteWidths) {
    struct Case {
        int flags;
        double widthOfA;  // A in Courier, Times-Bold, Helvetica-Oblique
    } cases[] = {{1, 0.6}, {2 | 0x40000, 0.722}, {0x40, 0.667}};
    for (const Case& c : cases) {
        FontDoc doc(
            {"<< /Type /Font /Subtype /TrueType /BaseFont /Unknown /FontDescriptor 5 0 R >>",
             "<< /Type /FontDescriptor /Flags " + std::to_string(c.flags) + " >>"});
        auto f = doc.font();
        EXPECT_DOUBLE_EQ(walk(*f, "A")[0].dx, c.widthOfA) << c.flags;
    }
}

TEST(SimpleFont, DeclaredProgramTypes) {
    struct Case {
        std::string dict;
        FontProgramType type;
        const char* warning;
    } cases[] = {
        {"/Subtype /Type1", FontProgramType::Type1, nullptr},
        {"/Subtype /MMType1", FontProgramType::Type1, nullptr},
        {"/Subtype /Type1C", FontProgramType::Type1C, nullptr},
        {"/Subtype /Type3 /CharProcs << >>", FontProgramType::Type3, nullptr},
        {"/Subtype /TrueType", FontProgramType::TrueType, nullptr},
        {"/Subtype /Foo", FontProgramType::Unknown, "Unknown font type: 'Foo'"},
        {"/Subtype 5", FontProgramType::Unknown, "Unknown font type: '??" "?'"},
        {"/Subtype /Type1 /DescendantFonts [<< /Subtype /CIDFontType2 >>]", FontProgramType::Type1,
         "Non-CID font with DescendantFonts array"},
        {"/Subtype /Type0 /DescendantFonts []", FontProgramType::Unknown,
         "Empty DescendantFonts array in font"},
    };
    for (const Case& c : cases) {
        DiagCapture diags;
        FontDoc doc({"<< /Type /Font " + c.dict + " >>"});
        auto dict = doc.obj(4);
        ObjectRef emb;
        // Object 4 is the font dictionary. None of these dictionaries has a descriptor, so the
        // embedded-program reference must stay at num -1.
        EXPECT_EQ(PdfFont::detectProgramType(doc.xref(), dict->get()->getDict(), &emb), c.type)
            << c.dict;
        EXPECT_EQ(emb.num, -1);
        // Only cases that name a warning check it, and they expect it exactly once.
        if (c.warning) {
            EXPECT_EQ(diags.count(c.warning), 1) << c.dict;
        }
    }
}

TEST(SimpleFont, DifferencesAndEncodings) {
    DiagCapture diags;
    FontDoc doc(
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Foo /Encoding << /BaseEncoding "
         "/MacRomanEncoding /Differences [10 /a /b 300 /c /d (x) -1 /e /f] >> >>"});
    auto f = doc.font();
    const SimpleFont& s = simple(f);
    // A number in Differences sets the next code and each following name takes the next code: /a
    // and /b take 10 and 11, and /e /f follow -1. Code 12 stays unnamed because neither the
    // Differences nor the MacRoman base fill it.
    EXPECT_STREQ(s.glyphName(10), "a");
    EXPECT_STREQ(s.glyphName(11), "b");
    EXPECT_STREQ(s.glyphName(0), "f");  // -1 is skipped, 0 gets /f
    EXPECT_STREQ(s.glyphName(12), nullptr);
    EXPECT_STREQ(s.glyphName(0xDB), "currency");  // MacRoman base
    EXPECT_TRUE(s.usesMacRoman());
    EXPECT_EQ(diags.count("Wrong type in font encoding resource differences (string)"), 1);
    // A name set by Differences also decides the Unicode value: /a at code 10 gives 'a'.
    EXPECT_EQ(unicodeOf(*f, 10), uint32_t('a'));
}

// The three base encodings a font dictionary can name, checked code by code against reportlab's
// data files; TrueType fonts without one use WinAnsi, other fonts Standard.
TEST(SimpleFont, BaseEncodingsMatchReportlab) {
    // out holds lines of the form "stem code name" for four encodings. Each font reads only the
    // lines of its own stem, and a code its encoding leaves unnamed must match "-".
    std::string out = h7test::reportlabEncodingLines("standard macroman winansi macexpert");
    struct Font {
        const char* stem;
        std::string dict;
    } fonts[] = {
        {"standard", "/Subtype /Type1 /BaseFont /Foo"},
        {"winansi", "/Subtype /TrueType /BaseFont /Foo"},
        {"macroman", "/Subtype /Type1 /Encoding /MacRomanEncoding"},
        {"winansi", "/Subtype /Type1 /Encoding << /BaseEncoding /WinAnsiEncoding >>"},
        {"macexpert", "/Subtype /Type1 /Encoding /MacExpertEncoding"},
    };
    int compared = 0;
    for (const Font& font : fonts) {
        FontDoc doc({"<< /Type /Font " + font.dict + " >>"});
        auto f = doc.font();
        std::istringstream in(out);
        std::string stem, name;
        int code;
        while (in >> stem >> code >> name) {
            if (stem != font.stem) continue;
            const char* ours = simple(f).glyphName(code);
            EXPECT_EQ(ours ? ours : "-", name) << font.dict << " " << code;
            ++compared;
        }
    }
    // Five fonts times 256 codes each, so a short or missing data file fails here instead of
    // passing with fewer comparisons.
    EXPECT_EQ(compared, 5 * 256);
}

// As the expected values show, names outside the glyph list fall back to number forms: g65 and 65
// read as decimal, uni0041 and G41 as hex, and ab and a1 as two hex digits. .notdef and xyzzy give
// 0.
TEST(SimpleFont, NumericGlyphNames) {
    struct Case {
        std::string names;  // Differences from code 1
        std::vector<uint32_t> unicode;
    } cases[] = {
        {"/g65 /65 /uni0041 /.notdef /xyzzy", {0x41, 0x41, 0x41, 0, 0}},
        {"/G41 /Gab /.notdef", {0x41, 0xAB, 0}},
        {"/ab /a1", {0xAB, 0xA1}},
    };
    for (const Case& c : cases) {
        FontDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /Foo /Encoding << /Differences [1 " +
                     c.names + "] >> >>"});
        auto f = doc.font();
        for (size_t i = 0; i < c.unicode.size(); ++i)
            EXPECT_EQ(unicodeOf(*f, int(i + 1)), c.unicode[i]) << c.names << " #" << i;
    }
}

// Dingbats fonts name their glyphs a1, a2 ... after the Zapf Dingbats glyph list, never after
// the hexadecimal or numeric rules; other fonts keep those rules for such names.
TEST(SimpleFont, DingbatsGlyphNamesMapThroughTheirList) {
    struct Case {
        std::string dict;
        std::vector<uint32_t> unicode;  // codes 0x21 to 0x24
    } cases[] = {
        // The standard font's built-in encoding: a1 a2 a202 a3.
        {"/BaseFont /ZapfDingbats", {0x2701, 0x2702, 0x2703, 0x2704}},
        {"/BaseFont /ZapfDingbats /Encoding << /Differences [33 /a12 /a2 /a202 /space] >>",
         {0x261E, 0x2702, 0x2703, 0x20}},
        {"/BaseFont /ABCDEF+ZapfDingbats /Encoding << /Differences [33 /a1 /a12 /a202 /a191] >>",
         {0x2701, 0x261E, 0x2703, 0x27BE}},
        {"/BaseFont /ZapfDingbatsITC /Encoding << /Differences [33 /a1 /a2] >>",
         {0x2701, 0x2702, 0x23, 0x24}},
        // Other fonts keep the numeric rule for such names (a65 in a bitmap font is "A").
        {"/BaseFont /Foo /Encoding << /Differences [33 /a65] >>", {0x41, 0x22, 0x23, 0x24}},
        {"/BaseFont /abcdef+ZapfDingbats /Encoding << /Differences [33 /a65] >>",
         {0x41, 0x22, 0x23, 0x24}},
    };
    // Only the upper-case ABCDEF+ prefix is taken off. With abcdef+, a65 gets the numeric value,
    // as it does in Foo. In the ITC font, codes 0x23 and 0x24 keep their base-encoding values.
    for (const Case& c : cases) {
        FontDoc doc({"<< /Type /Font /Subtype /Type1 " + c.dict + " >>"});
        auto f = doc.font();
        for (size_t i = 0; i < c.unicode.size(); ++i)
            EXPECT_EQ(unicodeOf(*f, int(0x21 + i)), c.unicode[i]) << c.dict << " #" << i;
    }
}

// In a Dingbats font a name takes the Zapf Dingbats list's value, else the glyph list's, else
// none; other fonts keep the hexadecimal and numeric rules. The other font's values are those of
// mutool's text extraction but for g12 (mutool: none) and u2702 (mutool: U+2702, read as "u" and
// hex digits). mutool gives the Dingbats font the other font's values: it does not map a
// Dingbats font's names through the Dingbats list.
TEST(SimpleFont, DingbatsFontsTakeNoNumericValues) {
    struct Name {
        const char* name;
        uint32_t dingbats, other;  // 0: none
        bool mutoolDiffers;
    };
    // Two columns per name: the value expected in a Dingbats font and in Foo, where 0 means no
    // value.
    const Name names[] = {
        {"a300", 0, 0x12C, false},    {"g12", 0, 0x0C, true},
        {"a3000", 0, 0xBB8, false},   {"uni2701", 0, 0x2701, false},
        {"A", 0x41, 0x41, false},     {"bullet", 0x2022, 0x2022, false},
        {"a20", 0x2714, 0x14, false}, {"a12", 0x261E, 0x0C, false},
        {"65", 0, 0x41, false},       {"space", 0x20, 0x20, false},
        {"u2702", 0, 0xA8E, true},    {"a191", 0x27BE, 0xBF, false},
        {"xyzzy", 0, 0, false},
    };
    // Differences start at code 33, so row i of names is code 33 + i.
    std::string differences = "33";
    for (const Name& n : names) differences += std::string(" /") + n.name;
    const auto fontDict = [&](const char* baseFont) {
        return std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + baseFont +
               " /Encoding << /Differences [" + differences + "] >> >>";
    };
    // Both Dingbats spellings must give the dingbats column and Foo the other column.
    for (const char* baseFont : {"ZapfDingbats", "ABCDEF+ZapfDingbats", "Foo"}) {
        FontDoc doc({fontDict(baseFont)});
        auto f = doc.font();
        const bool dingbats = std::strcmp(baseFont, "Foo") != 0;
        for (size_t i = 0; i < std::size(names); ++i)
            EXPECT_EQ(unicodeOf(*f, int(33 + i)), dingbats ? names[i].dingbats : names[i].other)
                << baseFont << " /" << names[i].name;
    }

    if (!doctest::toolPresent("mutool"))
        GTEST_SKIP() << "mutool not installed (scripts/setup installs it): comparison skipped";
    // One hex string holding every code in order, so a single Tj shows them all.
    std::string shown;  // codes 33 ... in hexadecimal
    for (size_t i = 0; i < std::size(names); ++i) {
        char digits[3];
        // Three bytes hold two hex digits and the terminator; the highest code, 33 + 12 = 45,
        // still needs only two digits.
        std::snprintf(digits, sizeof digits, "%02X", unsigned(33 + i));
        shown += digits;
    }
    const std::string content = "BT /F1 12 Tf 10 50 Td <" + shown + "> Tj ET";
    doctest::TempDir dir;
    const std::string file = dir.file("names.pdf");
    // The catalog, pages and page are objects 1 to 3, the content stream is 4 and the Foo font is
    // 5, matching the page's references.
    doctest::writeFile(
        file, doctest::makePdf(
                  {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Resources << /Font << "
                   "/F1 5 0 R >> >> /Contents 4 0 R >>",
                   gfxtest::streamText("", content), fontDict("Foo")}));
    const std::string stext =
        doctest::run("mutool draw -q -F stext -o - " + doctest::shellQuote(file)).out;
    std::vector<uint32_t> mutool;
    // Each character in the structured text carries c="...", holding either a hex character
    // reference such as &#x2701; (group 2) or one literal character (group 1).
    const std::regex c(" c=\"(&#x([0-9a-f]+);|[^\"&])\"");
    for (std::sregex_iterator it(stext.begin(), stext.end(), c), end; it != end; ++it) {
        const std::string hexValue = (*it)[2];
        const uint32_t u = hexValue.empty() ? uint32_t((*it)[1].str()[0])
                                            : uint32_t(std::stoul(hexValue, nullptr, 16));
        // U+FFFD, the replacement character, counts as no value so it can match a table entry of
        // 0.
        mutool.push_back(u == 0xFFFD ? 0 : u);
    }
    // Exactly one extracted character per code is needed, or the rows compared below would not
    // line up.
    ASSERT_EQ(mutool.size(), std::size(names)) << stext;
    // Rows where mutool is known to read the name otherwise (see above) are not compared: what
    // mutool makes of them is its own behaviour, not ours.
    for (size_t i = 0; i < std::size(names); ++i)
        if (!names[i].mutoolDiffers) EXPECT_EQ(mutool[i], names[i].other) << names[i].name;
}

TEST(SimpleFont, WidthsArray) {
    // Widths are divided by 1000. Flags bit 1 is expected only in the first case, where both kept
    // widths are 500.
    struct Case {
        std::string entries;
        std::vector<double> widths;  // codes 65, 66, 67
        bool fixed;
    } cases[] = {
        // Shorter than LastChar - FirstChar + 1: LastChar falls to 66.
        {"/FirstChar 65 /LastChar 67 /Widths [500 500]", {0.5, 0.5, 0.0}, true},
        {"/FirstChar 65 /LastChar 67 /Widths [500 600 500]", {0.5, 0.6, 0.5}, false},
        {"/FirstChar 65 /Widths [500 /x 700]", {0.5, 0.0, 0.7}, false},
        {"/FirstChar 300 /LastChar 67 /Widths [1 2 3]", {0, 0, 0}, false},  // FirstChar 0
    };
    for (const Case& c : cases) {
        FontDoc doc({"<< /Type /Font /Subtype /TrueType /BaseFont /Foo " + c.entries + " >>"});
        auto f = doc.font();
        auto chars = walk(*f, "ABC");
        for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(chars[size_t(i)].dx, c.widths[size_t(i)]) << c.entries << " " << i;
        EXPECT_EQ((f->flags() & 1) != 0, c.fixed) << c.entries;
    }
}

TEST(SimpleFont, Type3Entries) {
    FontDoc doc(
        {"<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 0 "
         "100 100] /CharProcs << /a 5 0 R >> /Resources << /Foo 1 >> /Encoding "
         "<< /Differences [65 /a /b] >> /FirstChar 65 /LastChar 66 /Widths [50 70] >>",
         streamText("", "0 0 m")});
    auto f = doc.font();
    const SimpleFont& s = simple(f);
    EXPECT_EQ(f->programType(), FontProgramType::Type3);
    // FontMatrix 0.01 scales Type 3 widths: 50 and 70 give 0.5 and 0.7 instead of being divided by
    // 1000.
    EXPECT_DOUBLE_EQ(s.width('A'), 0.5);
    EXPECT_DOUBLE_EQ(s.width('B'), 0.7);
    EXPECT_DOUBLE_EQ(f->fontBBox()[2], 100);
    EXPECT_DOUBLE_EQ(f->fontMatrix()[0], 0.01);
    ScopedObject proc;
    // charProc fills the caller's ScopedObject. It is reset before the second lookup, and /b has
    // no CharProcs entry, so the result is null.
    EXPECT_TRUE(s.charProc('A', proc.get())->isStream());
    EXPECT_TRUE(s.charProc('B', proc.reset())->isNull());
    ASSERT_NE(s.resources(), nullptr);

    // A CharProcs value that is not a dictionary is reported once, but the font still loads, with
    // no resources.
    DiagCapture diags;
    FontDoc bad({"<< /Type /Font /Subtype /Type3 /CharProcs 7 >>"});
    auto g = bad.font();
    EXPECT_TRUE(g->ok());
    EXPECT_EQ(diags.count("Missing or invalid CharProcs dictionary in Type 3 font"), 1);
    EXPECT_EQ(simple(g).resources(), nullptr);
}

// ToUnicode values are merged over the glyph names; UTF-16 surrogate pairs become one code
// point.
TEST(SimpleFont, ToUnicodeMergesAndJoinsSurrogates) {
    // <41> maps to the surrogate pair D83D DE03, which is joined into U+1F603; <42> maps to two
    // UTF-16 units, f and i; C has no entry and keeps its glyph-name value.
    std::string cmap = "begincmap 2 beginbfchar <41> <D83DDE03> <42> <00660069> endbfchar endcmap";
    FontDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /Foo /ToUnicode 5 0 R >>",
                 streamText("", cmap)});
    auto f = doc.font();
    auto chars = walk(*f, "ABC");
    EXPECT_EQ(chars[0].unicode, std::vector<uint32_t>{0x1F603});
    EXPECT_EQ(chars[1].unicode, (std::vector<uint32_t>{'f', 'i'}));
    EXPECT_EQ(chars[2].unicode, std::vector<uint32_t>{'C'});
}

// A ToUnicode stream that decodes beyond the cap is reported and ignored.
TEST(SimpleFont, ToUnicodeOverCapIgnored) {
    std::string cmap = "begincmap 1 beginbfchar <41> <0042> endbfchar endcmap";
    cmap += std::string(5000, ' ');
    // The cap is shared by all fonts. setStreamByteCap returns the previous value, which is put
    // back once the font is built.
    int64_t old = PdfFont::setStreamByteCap(1024);
    DiagCapture diags;
    FontDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /Foo /ToUnicode 5 0 R >>",
                 streamText("", cmap)});
    auto f = doc.font();
    PdfFont::setStreamByteCap(old);
    EXPECT_EQ(diags.count("ToUnicode stream is too large"), 1);
    // With the stream ignored, A falls back to the value of its glyph name.
    EXPECT_EQ(unicodeOf(*f, 'A'), uint32_t('A'));
}

TEST(SimpleFont, NextCharOfEmptyString) {
    FontDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
    auto f = doc.font();
    // Outputs start non-zero so the checks show that an input length of 0 writes zeros to all of
    // them and consumes nothing, even though the buffer holds "A".
    uint32_t code = 7, u[2] = {9, 9};
    int n = 5;
    double dx = 1, dy = 1, ox = 1, oy = 1;
    EXPECT_EQ(f->nextChar("A", 0, &code, u, 2, &n, &dx, &dy, &ox, &oy), 0);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(dx + dy + ox + oy, 0.0);
}

}  // namespace
