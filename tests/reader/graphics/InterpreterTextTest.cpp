// Text operators traced through the recording device: text state, positioning, showing with a
// standard font (per string and per character), Type 3 glyph procedures and pattern text.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "reader/graphics/InterpreterTestSupport.h"
#include "reader/graphics/TraceTestUtil.h"

using gfxtest::ContentOptions;
using gfxtest::ContentRun;
using gfxtest::countOf;
using gfxtest::runContent;
using gfxtest::streamObj;

namespace {

// /F1 is Helvetica (a = 556, space = 278); /T3 a Type 3 font whose "a" (object 8) draws a
// line and whose "b" has no procedure.
ContentRun runText(const std::string& content, bool charByChar = false, bool type3 = false,
                   const std::string& glyph = "1000 0 d0 0 0 m 100 100 l S", int64_t budget = 0) {
    ContentOptions opt;
    opt.resources = "<< /Font << /F1 6 0 R /T3 7 0 R >> /Pattern << /P 9 0 R >> >>";
    opt.objects = {
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 "
        "0 0] /CharProcs << /a 8 0 R >> /Encoding << /Differences [97 /a /b] >> /FirstChar 97 "
        "/LastChar 98 /Widths [1000 500] /Resources << /Font << /T3 7 0 R >> >> >>",
        streamObj("", glyph),
        streamObj("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 100 100] /XStep 100 "
                  "/YStep 100 /Resources << >>",
                  "0 0 m 1 1 l S")};
    opt.recordState = false;
    opt.budget = budget;
    opt.setup = [charByChar, type3](gfxtest::RecordingDevice& d) {
        d.charByChar = charByChar;
        d.type3 = type3;
        d.recordState = true;
    };
    return runContent(content, opt);
}

TEST(InterpreterText, ShowingPerString) {
    EXPECT_EQ(runText("BT /F1 10 Tf 10 20 Td (ab) Tj ET").trace,
              "tm 1 0 0 1 0 0\n"
              "textpos 0 0\n"
              "textpos 10 20\n"
              "font 10\n"
              "begintext\n"
              "string ab at 10 20\n"
              "endtext\n"
              "endtextobject\n");
    struct Case {
        const char* content;
        const char* expected;
    };
    const Case cases[] = {
        // Pen after the string: 10 + 2 × 5.56.
        {"BT /F1 10 Tf 10 20 Td (aa) Tj (a) Tj ET", "string a at 21.12 20"},
        // Character and word spacing; only the single byte 32 takes word spacing.
        {"BT /F1 10 Tf 2 Tc 5 Tw ( ) Tj (a) Tj ET", "string a at 9.78 0"},
        // Horizontal scaling scales the whole advance; the device hears of the font again.
        {"BT /F1 10 Tf (a) Tj 50 Tz (a) Tj (a) Tj ET",
         "tz 0.5\nfont 10\nbegintext\nstring a at "
         "5.56 0\nendtext\nbegintext\nstring a at "
         "8.34 0"},
        // TJ: 1000 moves left by one font size times the scaling.
        {"BT /F1 10 Tf [(a) 1000 (a)] TJ (a) Tj ET",
         "string a at 0 0\ntextshift 1000\nstring a at -4.44 0\nendtext\nbegintext\nstring a at "
         "1.12 0"},
        {"BT /F1 -10 Tf [1000 (a)] TJ ET", "textshift 1000\nstring a at 10 0"},
        {"BT /F1 10 Tf 5 TL (a) ' ET", "textpos 0 -5\nfont 10\nbegintext\nstring a at 0 -5"},
        {"BT /F1 10 Tf 5 TL 1 2 (a) \" ET",
         "tw 1\ntc 2\ntextpos 0 -5\nfont 10\nbegintext\nstring a"},
        {"BT /F1 10 Tf 3 -4 TD T* ET", "textpos 3 -4\ntextpos 3 -8"},
        {"BT /F1 10 Tf 2 0 0 2 5 5 Tm 1 1 Td (a) Tj ET", "textpos 7 7\nfont 10"},
        {"BT 3 Tr 2 Ts ET", "tr 3\nts 2"},
        // Numbers with an exponent.
        {"BT /F1 1e2 Tf 5E-1 0 Td (a) Tj ET",
         "textpos 0.5 0\nfont 100\nbegintext\nstring a at 0.5 0"},
    };
    for (const Case& c : cases) {
        ContentRun run = runText(c.content);
        EXPECT_NE(run.trace.find(c.expected), std::string::npos) << c.content << "\n" << run.trace;
    }
}

TEST(InterpreterText, ShowingPerCharacter) {
    ContentRun run = runText("BT /F1 10 Tf 2 Tw 0 0 1 rg 1 2 Td (a ) Tj ET", true);
    EXPECT_NE(run.trace.find("beginstring a \n"
                             "char 97/1 at 1 2 adv 5.56 0 origin 0 0 u=97 DeviceRGB(0 0 1)\n"
                             "char 32/1 at 6.56 2 adv 4.78 0 origin 0 0 u=32 DeviceRGB(0 0 1)\n"
                             "endstring\n"),
              std::string::npos)
        << run.trace;
    ContentRun rise = runText("BT /F1 10 Tf 3 Ts (a) Tj ET", true);
    EXPECT_NE(rise.trace.find("char 97/1 at 0 3 adv"), std::string::npos) << rise.trace;
}

// A number past the range of a double is a bad operand: the operator is skipped with its
// diagnostic, and the glyphs stand where they would without it.
TEST(InterpreterText, NumbersThatAreNotFiniteSkipTheOperator) {
    const char* expected = "char 97/1 at 11.34 3 adv 5.56 0 origin 0 0 u=97";
    ContentRun plain = runText("BT /F1 10 Tf 1 2 Td 1 Ts 2 Tw (a a) Tj ET", true);
    ASSERT_NE(plain.trace.find(expected), std::string::npos) << plain.trace;
    struct Case {
        const char* bad;
        const char* message;
    };
    const Case cases[] = {
        {"1e400 Tz", "Arg #0 to 'Tz' operator is out of range (real)"},
        {"-1e400 Tc", "Arg #0 to 'Tc' operator is out of range (real)"},
        {"/F1 1e400 Tf", "Arg #1 to 'Tf' operator is out of range (real)"},
        {"1e400 Tw", "Arg #0 to 'Tw' operator is out of range (real)"},
        {"1e999 Ts", "Arg #0 to 'Ts' operator is out of range (real)"},
        {"1e400 0 Td", "Arg #0 to 'Td' operator is out of range (real)"},
        {"1 0 0 1 0 -1e400 Tm", "Arg #5 to 'Tm' operator is out of range (real)"},
        {"1e400 0 0 1 0 0 cm", "Arg #0 to 'cm' operator is out of range (real)"},
    };
    for (const Case& c : cases) {
        const std::string content =
            std::string("BT /F1 10 Tf 1 2 Td 1 Ts 2 Tw ") + c.bad + " (a a) Tj ET";
        ContentRun run = runText(content, true);
        EXPECT_NE(run.trace.find(expected), std::string::npos) << content << "\n" << run.trace;
        EXPECT_EQ(run.diags, std::vector<std::string>{c.message}) << content;
        EXPECT_EQ(run.trace.find("nan"), std::string::npos) << content;
        EXPECT_EQ(run.trace.find("inf"), std::string::npos) << content;
    }
}

// Finite operands whose products overflow: the operator that would compute a position or matrix
// that is not finite is skipped (a show stops before the glyph), so that nothing reaches the
// device that is not finite; per string, per character and through Type 3 glyph procedures.
TEST(InterpreterText, ResultsThatAreNotFiniteSkipTheOperator) {
    struct Case {
        const char* ops;
        const char* op;  // the operator reported
    };
    const Case cases[] = {
        {"1e308 Tz 1e308 Tc", "Tj"},
        {"1.7e308 Tc", "Tj"},
        {"-1.7e308 Tw 1.7e308 Tc", "Tj"},
        {"1e308 0 0 1 0 0 Tm", "Tj"},
        {"10 0 0 10 0 0 Tm 1e308 Ts", "Tj"},
        {"1e308 0 Td 1e308 0 Td", "Td"},
        {"0 -1e308 TD 0 -1e308 TD", "TD"},
        {"1e308 TL T* T*", "T*"},
        {"1e308 TL (a) ' (a) '", "'"},
        {"1e308 TL 0 0 (a) \" 0 0 (a) \"", "\""},
        {"1e308 Tz [-1e308 (a)] TJ", "TJ"},
        {"1e308 0 0 1e308 0 0 cm 1e300 0 0 1e300 0 0 cm", "cm"},
    };
    struct Mode {
        const char* font;
        const char* text;  // the Type 3 font has no space
        bool charByChar, type3;
    };
    const Mode modes[] = {{"/F1", "(a a)", false, false},
                          {"/F1", "(a a)", true, false},
                          {"/T3", "(aa)", false, true}};
    for (const Mode& m : modes) {
        for (const Case& c : cases) {
            const std::string content = std::string("BT ") + m.font + " 10 Tf 1 2 Td 1 Ts 2 Tw " +
                                        c.ops + " " + m.text + " Tj ET";
            ContentRun run = runText(content, m.charByChar, m.type3);
            EXPECT_EQ(run.diags, std::vector<std::string>{std::string("Result of '") + c.op +
                                                          "' operator is out of range"})
                << content << " " << m.charByChar << m.type3;
            EXPECT_EQ(run.trace.find("nan"), std::string::npos) << content << "\n" << run.trace;
            EXPECT_EQ(run.trace.find("inf"), std::string::npos) << content << "\n" << run.trace;
        }
    }
    // A show stops before the first glyph whose advance would end past the range; the glyphs
    // before it are drawn.
    ContentRun run = runText("BT /F1 10 Tf 1.7e308 Tc (aaa) Tj ET", true);
    EXPECT_EQ(countOf(run.trace, "char 97/1"), 1u) << run.trace;
    run = runText("BT /T3 10 Tf 1.7e308 Tc (aa) Tj ET", false, true);
    EXPECT_EQ(countOf(run.trace, "type3 97"), 1u) << run.trace;
    // A skipped TD leaves the leading as it was (T* then stays in range).
    run = runText("BT /F1 10 Tf 5 TL 0 -1e308 Td 0 -1e308 TD T* ET");
    EXPECT_EQ(run.diags, std::vector<std::string>{"Result of 'TD' operator is out of range"});
}

namespace {

// Where each character is drawn, and its first Unicode value.
class CharPositions : public GraphicsDevice {
  public:
    struct Drawn {
        double x, y;
        uint32_t unicode;
    };
    std::vector<Drawn> chars;
    bool drawsCharByChar() override { return true; }
    void drawChar(GraphicsState*, double x, double y, double, double, double, double, uint32_t, int,
                  const uint32_t* u, int un) override {
        chars.push_back({x, y, un > 0 ? u[0] : 0});
    }
};

}  // namespace

// WinAnsi's unused codes are bullets (width and U+2022), and the standard ZapfDingbats font's
// glyphs take the Unicode of the Zapf Dingbats glyph list. The positions are compared with
// mutool's trace (whose Unicode for the Dingbats names is not from that list).
TEST(InterpreterText, WinAnsiBulletsAndDingbatsPlacedAsMutoolHasThem) {
    // Split where a hex escape would swallow the next letter.
    const std::string bytes = std::string("BT /F1 12 Tf 10 50 Td (A\x81") + "B\x7f" +
                              "C\x8d\x8f\x90\x9d" + "D) Tj /F2 12 Tf 0 -30 Td (!\"#+) Tj ET";
    doctest::TempDir dir;
    const std::string file = dir.file("glyphs.pdf");
    doctest::writeFile(
        file, doctest::makePdf(
                  {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /Font << "
                   "/F1 5 0 R /F2 6 0 R >> >> /Contents 4 0 R >>",
                   streamObj("", bytes),
                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
                   "/WinAnsiEncoding >>",
                   "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"}));
    CharPositions device;
    {
        auto doc = doctest::openDoc(file);
        PageContentRunner runner(doc.get(), 1, 72);
        runner.run(&device);
    }
    // Helvetica: A 667, bullet 350, B 667, C 722; ZapfDingbats: a1 974, a2 961, a202 974.
    const std::vector<CharPositions::Drawn> expected = {
        {10, 50, 'A'},        {18.004, 50, 0x2022}, {22.204, 50, 'B'},    {30.208, 50, 0x2022},
        {34.408, 50, 'C'},    {43.072, 50, 0x2022}, {47.272, 50, 0x2022}, {51.472, 50, 0x2022},
        {55.672, 50, 0x2022}, {59.872, 50, 'D'},    {10, 20, 0x2701},     {21.688, 20, 0x2702},
        {33.22, 20, 0x2703},  {44.908, 20, 0x261E}};
    ASSERT_EQ(device.chars.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(device.chars[i].x, expected[i].x, 1e-3) << i;
        EXPECT_NEAR(device.chars[i].y, expected[i].y, 1e-3) << i;
        EXPECT_EQ(device.chars[i].unicode, expected[i].unicode) << i;
    }

    if (!doctest::toolPresent("mutool"))
        GTEST_SKIP() << "mutool not installed (scripts/setup installs it): comparison skipped";
    const std::string trace = doctest::run("mutool trace " + doctest::shellQuote(file)).out;
    const std::regex g(
        "<g unicode=\"[^\"]*\" glyph=\"([^\"]*)\" x=\"([-0-9.]+)\" "
        "y=\"([-0-9.]+)\"");
    std::vector<std::string> glyphs;
    size_t i = 0;
    for (std::sregex_iterator it(trace.begin(), trace.end(), g), end; it != end; ++it, ++i) {
        glyphs.push_back((*it)[1]);
        if (i >= device.chars.size()) continue;
        EXPECT_NEAR(device.chars[i].x, std::stod((*it)[2]), 1e-3) << i << "\n" << trace;
        EXPECT_NEAR(device.chars[i].y, std::stod((*it)[3]), 1e-3) << i;
    }
    EXPECT_EQ(glyphs.size(), expected.size()) << trace;
    EXPECT_EQ(glyphs[1], "bullet");
    EXPECT_EQ(glyphs[10], "a1");
}

TEST(InterpreterText, Errors) {
    struct Case {
        const char* content;
        const char* message;
    };
    const Case cases[] = {
        {"BT (a) Tj ET", "No font in show"},
        {"BT (a) ' ET", "No font in move/show"},
        {"BT 1 2 (a) \" ET", "No font in move/set/show"},
        {"BT [(a)] TJ ET", "No font in show/space"},
        {"BT /F1 10 Tf [(a) /x] TJ ET", "Element of show/space array must be number or string"},
        {"BT /Nope 10 Tf ET", "Unknown font tag 'Nope'"},
    };
    for (const Case& c : cases) {
        ContentRun run = runText(c.content);
        EXPECT_TRUE(run.has(c.message)) << c.content;
        if (std::string(c.content).find("Tj") != std::string::npos) {
            EXPECT_EQ(run.trace.find("string"), std::string::npos);
        }
    }
}

TEST(InterpreterText, PatternTextIsAClip) {
    ContentRun run = runText("BT /F1 10 Tf /Pattern cs /P scn 10 20 Td (a) Tj ET");
    EXPECT_NE(run.trace.find("begintext\nsave\ntr 7\nstring a at 10 20\nsavetextpos\n"
                             "endtextobject\ntr 0\n"),
              std::string::npos)
        << run.trace;
    // The pattern fills the string's box widened by twice the font size (10 - 20 .. 15.56 + 20),
    // within the page.
    EXPECT_NE(run.trace.find("clip box=0 60 35.56 100 M 0 0 L 100 0"), std::string::npos)
        << run.trace;
    EXPECT_NE(run.trace.find("restore\nrestoretextpos\nendtext"), std::string::npos);
}

TEST(InterpreterText, Type3Glyphs) {
    ContentRun run = runText("BT /T3 10 Tf 5 5 Td (ab) Tj ET", false, true);
    EXPECT_NE(run.trace.find("type3 97 at 5 5 adv 10 0 ctm=[0.01 0 0 -0.01 5 95]\n"
                             "d0 1000 0\n"
                             "stroke DeviceGray(0) w=1 ctm=[0.01 0 0 -0.01 5 95] M 0 0 L 100 100\n"
                             "endtype3\n"),
              std::string::npos)
        << run.trace;
    // "b" has no procedure: reported, the glyph still ends and the pen still advances.
    EXPECT_NE(run.trace.find("type3 98 at 15 5 adv 5 0"), std::string::npos) << run.trace;
    EXPECT_TRUE(run.has("Missing or bad Type3 CharProc entry"));
    EXPECT_EQ(countOf(run.trace, "endtype3"), 2u);
    // Without the device's consent the glyphs are one string.
    EXPECT_NE(runText("BT /T3 10 Tf (ab) Tj ET").trace.find("string ab at 0 0"), std::string::npos);
}

TEST(InterpreterText, Type3GlyphShowingItsOwnFontTerminates) {
    // Each "a" shows 200 more "a"s in the same font: nesting stops at the depth limit and the
    // work budget ends the rest.
    const std::string glyph =
        "1000 0 d0 BT /T3 1 Tf (" + std::string(200, 'a') + ") Tj ET 0 0 m 1 1 l S";
    ContentRun run = runText("BT /T3 10 Tf (aaaa) Tj ET", false, true, glyph, 50000);
    EXPECT_TRUE(run.has("Too much work in content stream; drawing stopped"));
    EXPECT_LE(run.work, 50000 + 2500);
    // Nesting alone stops it too: each glyph shows two more.
    const std::string small = "1000 0 d0 BT /T3 1 Tf (aa) Tj ET 0 0 m 1 1 l S";
    ContentRun nested = runText("BT /T3 10 Tf (a) Tj ET", false, true, small);
    // 1 + 2 + 4 + ... + 2^7 glyph procedures run (depth 8), each stroking once.
    EXPECT_EQ(countOf(nested.trace, "stroke"), 255u);
    EXPECT_TRUE(nested.diags.empty());
}

}  // namespace
