// The operator table, the loop and dispatch: operand counts and kinds, unknown operators,
// leftovers, the abort poll, the work budget (operators and bytes read) and the contents forms
// a page can have, with streams of image data read as empty.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "reader/graphics/ContentInterpreter.h"
#include "reader/graphics/InterpreterTestSupport.h"
#include "reader/graphics/TraceTestUtil.h"

using gfxtest::ContentOptions;
using gfxtest::runContent;

TEST(ContentOperators, FindsEveryRowAndNothingElse) {
    for (int i = 0; i < kContentOperatorCount; ++i) {
        const char* name = kContentOperators[i].name;
        EXPECT_EQ(findOperator(name), &kContentOperators[i]) << name;
        EXPECT_NE(kContentOperatorHandlers[i], nullptr) << name;
    }
    for (const char* bad : {"tj", "", "a", "zz", "BDCX", "\x01", "\xff"})
        EXPECT_EQ(findOperator(bad), nullptr) << bad;
    EXPECT_NE(findOperator("TJ"), findOperator("Tj"));
}

TEST(ContentOperators, ArgKinds) {
    PdfObject i, r, n;
    i.makeInt(1);
    r.makeReal(1.5);
    n.makeName("x");
    using C = ContentInterpreter;
    EXPECT_TRUE(C::argMatches(i, ArgCheck::Number));
    EXPECT_TRUE(C::argMatches(r, ArgCheck::Number));
    EXPECT_FALSE(C::argMatches(r, ArgCheck::Int));
    EXPECT_TRUE(C::argMatches(n, ArgCheck::ColorArg));
    EXPECT_TRUE(C::argMatches(n, ArgCheck::Properties));
    EXPECT_FALSE(C::argMatches(n, ArgCheck::None));
    n.release();
}

TEST(ContentLoop, OperandRules) {
    struct Case {
        const char* content;
        const char* message;   // expected diagnostic, or "" for none
        const char* traceHas;  // expected in the trace, or ""
    };
    const Case cases[] = {
        // The leading extra operand is dropped silently.
        {"5 10 20 30 40 re f", "", "fill DeviceGray(0) ctm=[1 0 0 -1 0 100] M 10 20 L 40 20"},
        {"1 2 3 4 5 sc", "Too many (5) args to 'sc' operator", ""},
        {"/F1 Tf", "Too few (1) args to 'Tf' operator", ""},
        {"(x) w", "Arg #0 to 'w' operator is wrong type (string)", ""},
        {"foo", "Unknown operator 'foo'", ""},
        {"BX foo EX", "", ""},
        {"0 0 m 1 1 l S 1 2", "Leftover args in content stream", "stroke"},
        {"tj", "Unknown operator 'tj'", ""},
        // Signed operands: "+1" is the number 1, not an operator.
        {"+1 +2 m -3 +.5e1 l S", "", "stroke DeviceGray(0) w=1 ctm=[1 0 0 -1 0 100] M 1 2 L -3 5"},
        // Values out of range skip the operator like operands of the wrong kind.
        {"5000000000 J 0 0 m 1 1 l S", "Arg #0 to 'J' operator is out of range (integer)",
         "stroke DeviceGray(0) w=1 ctm=[1 0 0 -1 0 100] M 0 0 L 1 1"},
        {"1e400 w 0 0 m 1 1 l S", "Arg #0 to 'w' operator is out of range (real)",
         "stroke DeviceGray(0) w=1 ctm=[1 0 0 -1 0 100] M 0 0 L 1 1"},
        {"0 0 m 1e400 1 l", "Arg #0 to 'l' operator is out of range (real)", ""},
        {"1 -1e400 0 rg", "Arg #1 to 'rg' operator is out of range (real)", ""},
        {"/DeviceGray cs 1e400 scn", "Arg #0 to 'scn' operator is out of range (real)", ""},
        {"/DeviceGray cs -1e400 scn", "Arg #0 to 'scn' operator is out of range (real)", ""},
        {"-1e400 w", "Arg #0 to 'w' operator is out of range (real)", ""},
        // An integer past 32 bits is a number where a number is wanted.
        {"5000000000 w", "", "width 5000000000"},
    };
    for (const Case& c : cases) {
        auto run = runContent(c.content);
        if (*c.message)
            EXPECT_TRUE(run.has(c.message)) << c.content;
        else
            EXPECT_TRUE(run.diags.empty()) << c.content << ": " << run.diags[0];
        if (*c.traceHas) {
            EXPECT_NE(run.trace.find(c.traceHas), std::string::npos) << run.trace;
        }
    }
}

TEST(ContentLoop, ThirtyFourthOperandDropped) {
    std::string content;
    for (int i = 0; i < 34; ++i) content += "1 ";
    content += "0 0 m 5 5 l S";
    auto run = runContent(content);
    EXPECT_TRUE(run.has("Too many args in content stream"));
    // m took its two operands from the last two of the 33 kept.
    EXPECT_NE(run.trace.find("stroke DeviceGray(0) w=1 ctm=[1 0 0 -1 0 100] M 1 1 L 5 5"),
              std::string::npos)
        << run.trace;
}

TEST(ContentLoop, PageContentsForms) {
    const std::string draw = "0 0 m 10 10 l S";
    // An array of references, a reference, null, and an array with a non-stream element.
    ContentOptions arr;
    arr.contentsEntry = "[5 0 R 6 0 R]";
    arr.objects = {"<< /Length 3 >>\nstream\n1 w\nendstream"};
    auto run = runContent(draw, arr);
    EXPECT_NE(run.trace.find("stroke"), std::string::npos);
    EXPECT_NE(run.trace.find("width 1"), std::string::npos);

    ContentOptions none;
    none.contentsEntry = "null";
    run = runContent(draw, none);
    EXPECT_EQ(run.trace, "");
    EXPECT_TRUE(run.diags.empty());

    ContentOptions weird;
    weird.contentsEntry = "[5 0 R 4]";
    run = runContent(draw, weird);
    EXPECT_EQ(run.trace, "");
    EXPECT_TRUE(run.has("Weird page contents"));
}

namespace {

struct AbortCounter {
    int calls = 0;
};

int alwaysAbort(void* data) {
    ++static_cast<AbortCounter*>(data)->calls;
    return 1;
}

// A device that counts paints only.
struct CountingDevice : GraphicsDevice {
    int64_t strokes = 0, flushes = 0;
    void stroke(GraphicsState*) override { ++strokes; }
    void flush() override { ++flushes; }
};

}  // namespace

TEST(ContentLoop, AbortPollAfterTenthOperator) {
    std::string content;
    for (int i = 0; i < 30; ++i) content += "0 0 m 1 1 l S\n";
    doctest::TempDir dir;
    auto doc = doctest::openBytes(
        dir, doctest::makePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                               "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents "
                               "4 0 R >>",
                               "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
                                   content + "\nendstream"}));
    PageContentRunner runner(doc.get(), 1, 72);
    CountingDevice device;
    auto interp = runner.makeInterpreter(&device);
    AbortCounter counter;
    interp->setAbortCheck(alwaysAbort, &counter);
    ScopedObject contents;
    doc->xref()->loadObjectByNumber(4, contents.get());
    interp->run(*contents, true);
    EXPECT_EQ(counter.calls, 1);
    // The first poll follows more than ten units of work: the bytes read count too (a unit
    // for each 8), so seven operators ran: m l S twice and one m.
    static_assert(ContentInterpreter::kLexerBytesPerUnit == 8);
    EXPECT_EQ(device.strokes, 2);
    EXPECT_TRUE(interp->stopped());
}

TEST(ContentLoop, WorkBudgetStopsTheRunOnce) {
    std::string content;
    for (int i = 0; i < 2000; ++i) content += "0 0 m 1 1 l S\n";
    ContentOptions opt;
    opt.budget = 300;
    opt.recordState = false;
    auto run = runContent(content, opt);
    EXPECT_EQ(run.diags.size(), 1u);
    EXPECT_TRUE(run.has("Too much work in content stream; drawing stopped"));
    // Each line costs its three operators and its 14 bytes; the line that spends the budget
    // is the last to run anything.
    const double perLine = 3 + 14.0 / ContentInterpreter::kLexerBytesPerUnit;
    EXPECT_NEAR(static_cast<double>(gfxtest::countOf(run.trace, "stroke")), 300 / perLine, 1.0);
}

TEST(ContentLoop, HugeOperatorCountWithinBudget) {
    // 120,000 operators (q/Q pairs and paths, past several flush intervals) run to the end
    // under the default budget.
    std::string content;
    for (int i = 0; i < 20000; ++i) content += "q 1 0 0 1 1 1 cm 0 0 m 1 1 l S Q\n";
    ContentOptions opt;
    opt.recordState = false;
    auto run = runContent(content, opt);
    EXPECT_TRUE(run.diags.empty());
    EXPECT_EQ(run.work, 120000 + static_cast<int64_t>(content.size()) /
                                     ContentInterpreter::kLexerBytesPerUnit);
}

namespace {

// A JBIG2 stream (embedded form) of one page-information segment declaring a 100000 x 100000
// page: decoding it allocates 1.25 GB.
std::string jbig2Bomb() {
    std::string s;
    auto u32 = [&s](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
    };
    u32(0);                               // segment number
    s += std::string("\x30\x00\x01", 3);  // page information, no referred segments, page 1
    u32(19);                              // data length
    u32(100000);                          // width
    u32(100000);                          // height
    u32(0);                               // resolutions
    u32(0);
    s += std::string(3, '\0');  // flags, striping
    return s;
}

std::string imageContentMessage(const std::string& filter) {
    return "Content stream with image filter '" + filter + "' read as empty";
}

}  // namespace

// A page whose /Contents array holds three JBIG2 streams of a giant page between its content:
// they are read as empty (reported once) and the content runs.
TEST(ContentLoop, ImageDataInContentsIsReadAsEmpty) {
    ContentOptions opt;
    const std::string bomb = gfxtest::streamObj("/Filter /JBIG2Decode", jbig2Bomb());
    opt.objects = {bomb, bomb, bomb};
    opt.contentsEntry = "[6 0 R 5 0 R 7 0 R 8 0 R]";
    gfxtest::ContentRun run = runContent("0 0 m 5 5 l S", opt);
    EXPECT_EQ(gfxtest::countOf(run.trace, "stroke"), 1u) << run.trace;
    EXPECT_EQ(run.diags, std::vector<std::string>{imageContentMessage("JBIG2Decode")});
    EXPECT_LT(run.work, 100);
}

// Each image filter, also inside a chain, a lone content stream and a form.
TEST(ContentLoop, EveryImageFilterMakesContentEmpty) {
    const struct {
        const char* filter;
        const char* name;
    } cases[] = {{"/DCTDecode", "DCTDecode"},
                 {"/JPXDecode", "JPXDecode"},
                 {"/CCITTFaxDecode", "CCITTFaxDecode"},
                 {"/JBIG2Decode", "JBIG2Decode"},
                 {"[/ASCIIHexDecode /DCT]", "DCTDecode"}};
    for (const auto& [filter, name] : cases) {
        const std::vector<std::string> reported = {imageContentMessage(name)};
        const std::string image =
            gfxtest::streamObj(std::string("/Filter ") + filter, "0 0 m 9 9 l S");
        ContentOptions lone;
        lone.objects = {image};
        lone.contentsEntry = "6 0 R";
        gfxtest::ContentRun run = runContent("", lone);
        EXPECT_EQ(run.trace, "") << filter;
        EXPECT_EQ(run.diags, reported) << filter;

        ContentOptions form;
        form.resources = "<< /XObject << /Fm 6 0 R >> >>";
        const std::string formDict =
            std::string("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Filter ") + filter;
        form.objects = {gfxtest::streamObj(formDict, "0 0 m 9 9 l S")};
        run = runContent("/Fm Do /Fm Do 0 0 m 5 5 l S", form);
        EXPECT_EQ(gfxtest::countOf(run.trace, "stroke"), 1u) << filter << "\n" << run.trace;
        EXPECT_EQ(run.diags, reported) << filter;
    }
}

// Operands without operators, and comments, are charged for the bytes read: a small budget
// stops them.
TEST(ContentLoop, BytesReadAreChargedToTheWorkBudget) {
    std::string numbers, comments;
    for (int i = 0; i < 100000; ++i) numbers += "1 ";
    for (int i = 0; i < 10000; ++i) comments += "% a comment line\n";
    for (const std::string* content : {&numbers, &comments}) {
        gfxtest::ContentRun full = runContent(*content);
        const int64_t units =
            static_cast<int64_t>(content->size()) / ContentInterpreter::kLexerBytesPerUnit;
        EXPECT_GE(full.work, units - 1);
        EXPECT_LE(full.work, units + 10);
        ContentOptions small;
        small.budget = units / 2;
        gfxtest::ContentRun cut = runContent(*content, small);
        EXPECT_TRUE(cut.has("Too much work in content stream; drawing stopped"));
        EXPECT_LE(cut.work, units / 2 + 1);
    }
}

TEST(PageContentRunner, RotationAndCropBoxAgreeWithMutool) {
    if (!doctest::haveTool("mutool")) GTEST_SKIP() << "mutool not found";
    const std::string content = "10 20 m 100 50 l S";
    for (int rotate : {0, 90, 180, 270, -90}) {
        doctest::TempDir dir;
        const std::string path = dir.file("rot.pdf");
        doctest::writeFile(
            path, doctest::makePdf(
                      {"<< /Type /Catalog /Pages 2 0 R >>",
                       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /CropBox [10 5 "
                       "190 95] /Rotate " +
                           std::to_string(rotate) + " /Contents 4 0 R >>",
                       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
                           content + "\nendstream"}));
        auto doc = doctest::openDoc(path);
        gfxtest::RecordingDevice device;
        device.recordState = false;
        PageContentRunner runner(doc.get(), 1, 72);
        runner.run(&device);
        // The oracle prints the points in user space with its CTM, as ours does: the CTMs
        // must be equal.
        auto oracle = doctest::run("mutool draw -F trace -o - " + doctest::shellQuote(path) +
                                   " 2>/dev/null");
        const size_t t = oracle.out.find("<stroke_path");
        ASSERT_NE(t, std::string::npos);
        const size_t a = oracle.out.find("transform=\"", t) + 11;
        std::istringstream in(oracle.out.substr(a, oracle.out.find('"', a) - a));
        in.imbue(std::locale::classic());
        std::string expect = "ctm=[";
        for (int i = 0; i < 6; ++i) {
            double v;
            in >> v;
            expect += (i ? " " : "") + gfxtest::num(v);
        }
        EXPECT_NE(device.trace.find(expect + "]"), std::string::npos)
            << rotate << ": " << device.trace << " expected " << expect;
    }
}
