// Graphics-state and colour operators: golden traces of the RecordingDevice.
#include <gtest/gtest.h>

#include <string>

#include "reader/graphics/InterpreterTestSupport.h"

using gfxtest::checkTraces;
using gfxtest::ContentOptions;
using gfxtest::runContent;
using gfxtest::TraceCase;

namespace {

// Resources made to reach edge cases: alphas outside 0..1, a dash array with an extra element, a
// blend-mode array whose first name is unknown, an ExtGState that is a number, a soft mask whose
// group names itself, and an indexed space whose highest index is 2.
const char* const kResources =
    "<< /ExtGState << /A << /ca 1.5 /CA -0.2 >> /O << /OP true >> /T << /TR /Identity >> "
    "/T2 << /TR2 null /TR 7 0 R >> /D << /D [[3 2] 1] >> /D3 << /D [[3 2] 1 2] >> "
    "/B << /BM [/Nope /Multiply] >> /BB << /BM 5 >> /W 3 /L << /LW 4 /LC 1 /LJ 2 /ML 3 "
    "/FL 7 /SA true /OPM 1 >> /S << /SMask /None >> /Self << /SMask << /G 8 0 R >> >> >> "
    "/ColorSpace << /RGB /DeviceRGB /P [/Pattern /DeviceRGB] /P0 /Pattern "
    "/Sep [/Separation /Spot /DeviceCMYK 6 0 R] "
    "/I [/Indexed /DeviceRGB 2 <ff0000 00ff00 0000ff>] >> "
    "/Pattern << /P1 9 0 R >> >>";

// Appended after the content objects as numbers 6 to 9, the numbers kResources refers to.
const std::vector<std::string> kObjects = {
    // 6: tint transform; 7: a transfer function; 8: a soft-mask group that names itself.
    "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>",
    "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >>",
    "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency >> "
    "/Resources << /ExtGState << /Self << /SMask << /G 8 0 R >> >> >> >> /Length 8 >>\nstream\n"
    "/Self gs\nendstream",
    // 9: a shading pattern.
    "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] "
    "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> >>",
};

// Cases that use named resources need both the dictionary and the objects it refers to.
ContentOptions withResources() {
    ContentOptions opt;
    opt.resources = kResources;
    opt.objects = kObjects;
    return opt;
}

}  // namespace

TEST(StateOperators, SaveRestoreAndMatrix) {
    // The traces show the base matrix flipping y on a page 100 units high, so ty 20 becomes 100 -
    // 20 = 80. A scale of 1e12 appears as 1e10. All-zero or negative dash arrays are traced as [].
    // 2.7 i is traced as flat 2, and ri adds no trace line.
    const TraceCase cases[] = {
        {"q 2 w Q", "save\nwidth 2\nrestore\n"},
        {"Q", "restore\n"},  // no saved state: still told
        {"1 0 0 1 10 20 cm", "cm 1 0 0 1 10 20 ctm=[1 0 0 -1 10 80]\n"},
        {"1000000000000.0 0 0 1 0 0 cm",
         "cm 1000000000000 0 0 1 0 0 ctm=[10000000000 0 0 -1 0 100]\n"},
        {"[3 2] 1 d [] 0 d", "dash [3 2] 1\ndash [] 0\n"},
        {"[0 0] 5 d [1 -1] 0 d", "dash [] 5\ndash [] 0\n"},
        {"[1 /x] 0 d", ""},  // a non-number: ignored whole
        {"2.7 i 1 j 2 J 4.5 M 0.5 w /Perceptual ri",
         "flat 2\njoin 1\ncap 2\nmiter 4.5\nwidth 0.5\n"},
    };
    checkTraces(cases, std::size(cases));
}

TEST(StateOperators, ExtGState) {
    // ca 1.5 is traced as 1 and CA -0.2 as 0. OP alone also sets op. /T2 uses TR because TR2 is
    // null. /D3's three-element array adds no dash line. From [/Nope /Multiply] the known name is
    // taken.
    const TraceCase cases[] = {
        {"/A gs", "ca 1\nCA 0\n"},
        {"/O gs", "OP 1\nop 1\n"},
        {"/T gs", "transfer 0\n"},
        {"/T2 gs", "transfer 1\n"},
        {"/D gs /D3 gs", "dash [3 2] 1\n"},
        {"/B gs", "blend 1\n"},
        {"/BB gs", "", "Invalid blend mode in ExtGState"},
        {"/L gs", "width 4\ncap 1\njoin 2\nmiter 3\nflat 7\nopm 1\nsa 1\n"},
        {"/S gs", "clearsoftmask\n"},
        {"/W gs", "", "ExtGState 'W' is wrong type"},
        {"/Missing gs", "", "ExtGState 'Missing' is unknown"},
    };
    checkTraces(cases, std::size(cases), withResources());
}

TEST(StateOperators, SoftMaskNamingItselfTerminates) {
    // Object 8's group runs /Self gs, which names object 8 again; a work count under 1000 shows
    // the nesting stops.
    auto run = runContent("/Self gs", withResources());
    // The group plays once; inside it the same group is refused.
    EXPECT_LT(run.work, 1000);
}

TEST(ColorOperators, Traces) {
    // Selecting a space traces its first colour: black for device spaces, 1 for the Separation and
    // an empty Pattern. Components such as the 2 in k are passed on unchanged, while indexed
    // values are clamped, so -17 gives 0 and 300 gives 2.
    const TraceCase cases[] = {
        {"0.5 g", "fillspace DeviceGray\nfillcolor DeviceGray(0.5)\n"},
        {"1 0 0 RG", "strokespace DeviceRGB\nstrokecolor DeviceRGB(1 0 0)\n"},
        {"0 0 0 2 k", "fillspace DeviceCMYK\nfillcolor DeviceCMYK(0 0 0 2)\n"},
        {"/DeviceRGB cs", "fillspace DeviceRGB\nfillcolor DeviceRGB(0 0 0)\n"},
        {"/RGB CS 0.2 0.4 0.6 SC",
         "strokespace DeviceRGB\nstrokecolor DeviceRGB(0 0 0)\n"
         "strokecolor DeviceRGB(0.2 0.4 0.6)\n"},
        {"/Nope cs", "", "Bad color space (fill)"},
        {"/RGB cs 1 2 sc", "fillspace DeviceRGB\nfillcolor DeviceRGB(0 0 0)\n",
         "Incorrect number of arguments in 'sc' command"},
        {"/Sep cs 0.25 scn",
         "fillspace Separation\nfillcolor Separation(1)\n"
         "fillcolor Separation(0.25)\n"},
        {"/P0 cs /P1 scn", "fillspace Pattern\nfillcolor Pattern()\n"},
        {"/P cs 1 0 0 /P1 scn", "fillspace Pattern\nfillcolor Pattern()\nfillcolor Pattern()\n"},
        {"/P cs 1 0 /P1 scn", "fillspace Pattern\nfillcolor Pattern()\n",
         "Incorrect number of arguments in 'scn' command"},
        {"/P0 CS /Q SCN", "strokespace Pattern\nstrokecolor Pattern()\n", "Unknown pattern 'Q'"},
        {"1 2 SCN", "", "Incorrect number of arguments in 'SCN' command"},
        // An index is kept within 0..highest index.
        {"/I cs -17 sc 300 scn 1.5 sc",
         "fillspace Indexed\nfillcolor Indexed(0)\nfillcolor Indexed(0)\nfillcolor Indexed(2)\n"
         "fillcolor Indexed(1.5)\n"},
    };
    checkTraces(cases, std::size(cases), withResources());
}

TEST(ColorOperators, ManyColorSpaceSelectionsParseOnce) {
    // 20,000 selections of the same Separation space must not parse its tint function each time.
    // The bound allows one unit per operator, the lexer's bytes and a margin of 1000.
    std::string content;
    for (int i = 0; i < 20000; ++i) content += "/Sep cs\n";
    ContentOptions opt = withResources();
    opt.recordState = false;
    auto run = runContent(content, opt);
    // One operator unit each, the bytes read and a single parse.
    const int64_t bytes =
        static_cast<int64_t>(content.size()) / ContentInterpreter::kLexerBytesPerUnit;
    EXPECT_LT(run.work, 20000 + bytes + 1000);
}

TEST(StateOperators, QNestingCap) {
    // 1,500 q: the last 500 are refused and so are their Q's; the rest balance.
    std::string content;
    for (int i = 0; i < 1500; ++i) content += "q ";
    content += "2 w ";
    for (int i = 0; i < 1500; ++i) content += "Q ";
    content += "0 0 m 1 1 l S";
    ContentOptions opt;
    auto run = runContent(content, opt);
    size_t saves = 0, restores = 0;
    for (size_t p = 0; (p = run.trace.find("save\n", p)) != std::string::npos; ++p) ++saves;
    for (size_t p = 0; (p = run.trace.find("restore\n", p)) != std::string::npos; ++p) ++restores;
    EXPECT_EQ(saves, 1000u);
    EXPECT_EQ(restores, 1000u);
    // The 2 w sits inside the accepted saves, so once every Q has run the stroke is back at width
    // 1.
    EXPECT_NE(run.trace.find("stroke DeviceGray(0) w=1 "), std::string::npos);
}

TEST(StateOperators, UnbalancedQ) {
    // Q's beyond the saved depth are ignored, and the q's left open at the end do not change the
    // stroke already drawn with width 1.
    auto run = runContent("q q q 2 w Q Q Q Q Q 0 0 m 1 1 l S q q q");
    EXPECT_NE(run.trace.find("stroke DeviceGray(0) w=1 "), std::string::npos);
}
