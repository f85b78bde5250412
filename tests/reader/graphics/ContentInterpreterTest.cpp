// The operator table, the loop and dispatch: operand counts and kinds, unknown operators,
// leftovers, the abort poll, the work budget and the contents forms a page can have.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "reader/graphics/ContentInterpreter.h"
#include "reader/graphics/InterpreterTestSupport.h"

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
    // Ten operators ran: m l S three times and one m.
    EXPECT_EQ(device.strokes, 3);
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
    // The 300th operator (the 100th S) spends the budget; nothing runs after it.
    size_t strokes = 0;
    for (size_t p = run.trace.find("stroke"); p != std::string::npos;
         p = run.trace.find("stroke", p + 1))
        ++strokes;
    EXPECT_EQ(strokes, 100u);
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
    EXPECT_EQ(run.work, 120000);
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
