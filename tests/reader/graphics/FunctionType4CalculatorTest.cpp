// The PostScript calculator function: parsing, the operators and the stack's error handling.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "reader/PdfObject.h"
#include "reader/graphics/CalculatorStack.h"
#include "reader/graphics/FunctionType4Calculator.h"
#include "reader/graphics/PdfFunction.h"
#include "tests/reader/graphics/GraphicsTestUtil.h"

using gfxtest::DiagCapture;
using gfxtest::streamText;
using gfxtest::TestDoc;

namespace {

// Each input gets the domain -1000..1000, wide enough that no test value is clipped; the number of
// outputs follows from the pairs in range.
std::string calculator(const std::string& program, int inputs, const std::string& range) {
    std::string domain;
    for (int i = 0; i < inputs; ++i) domain += "-1000 1000 ";
    return streamText("/FunctionType 4 /Domain [" + domain + "] /Range [" + range + "]", program);
}

struct ProgramRun {
    std::string program;
    std::vector<double> in;
    std::string range;
    std::vector<double> out;
};

}  // namespace

TEST(FunctionType4Calculator, Programs) {
    // big spans about ±1e14, so results past 32 bits are not clipped to the range before they are
    // compared.
    const std::string r1 = "-1000 1000";
    const std::string big = "-100000000000000.0 100000000000000.0";
    const std::string big3 = big + " " + big + " " + big;
    const ProgramRun runs[] = {
        {"{ 2 mul }", {3}, "0 10", {6}},
        {"{ 20 mul }", {3}, "0 10", {10}},
        {"{ dup 0.5 gt { pop 1 } { pop 0 } ifelse }", {0.7}, "0 1", {1}},
        {"{ dup 0.5 gt { pop 1 } { pop 0 } ifelse }", {0.3}, "0 1", {0}},
        {"{ pop 7 2 idiv }", {0}, r1, {3}},
        {"{ pop -7 2 mod }", {0}, r1, {-1}},
        {"{ pop 2.5 round -2.5 round }", {0}, r1 + " " + r1, {3, -3}},
        {"{ pop 30 sin 1 1 atan 0 -1 atan }", {0}, r1 + " " + r1 + " " + r1, {0.5, 45, 180}},
        {"{ pop 1 2 3 3 -1 roll }", {0}, r1 + " " + r1 + " " + r1, {2, 3, 1}},
        {"{ pop 1 2 3 3 1 roll }", {0}, r1 + " " + r1 + " " + r1, {3, 1, 2}},
        {"{ pop 3 3.0 eq { 1 } { 0 } ifelse 3 1.0 eq { 1 } { 0 } ifelse }", {0}, "0 1 0 1", {1, 0}},
        {"{ pop 5 3 and 5 3 or 5 3 xor }", {0}, r1 + " " + r1 + " " + r1, {1, 7, 6}},
        {"{ pop 1 4 bitshift -16 -2 bitshift }", {0}, "0 2000000000 0 2000000000", {16, 1073741820}},
        {"{ pop 0 not true not { 1 } { 2 } ifelse }", {0}, r1 + " " + r1, {-1, 2}},
        {"{ pop -3 abs -2.5 abs 4 neg }", {0}, r1 + " " + r1 + " " + r1, {3, 2.5, -4}},
        {"{ pop 2.7 cvi -2.7 cvi 3 cvr }", {0}, r1 + " " + r1 + " " + r1, {2, -2, 3}},
        {"{ pop 1.5 ceiling 1.5 floor -1.5 truncate }", {0}, r1 + " " + r1 + " " + r1,
         {2, 1, -1}},
        {"{ pop 16 sqrt 100 log 2 10 exp }", {0}, r1 + " " + r1 + " " + r1, {4, 2, 1000}},
        {"{ pop 1 ln 0 cos 1 2 div }", {0}, r1 + " " + r1 + " " + r1, {0, 1, 0.5}},
        {"{ pop 1 2 2 copy 3 index }", {0}, "0 9 0 9 0 9 0 9 0 9", {1, 2, 1, 2, 1}},
        {"{ exch }", {1, 2}, r1 + " " + r1, {2, 1}},
        {"{ 2 copy lt { 1 } { 0 } ifelse 3 1 roll ge { 1 } { 0 } ifelse }", {1, 2}, r1 + " " + r1,
         {1, 0}},
        {"{ pop 2 3 le 3 3 ge and 2 3 gt not and 1.5 2 lt and { 1 } { 0 } ifelse }", {0}, "0 1", {1}},
        {"{ pop true 1 }", {0}, "0 1 0 1", {0, 1}},  // a Bool is no output: mismatch gives 0
        {"{ % comment } until the end of the line\n 1 add }", {1}, r1, {2}},
        {"{ 1 { 2 add } if }", {1}, r1, {1}},  // Int on a Bool's place: mismatch, then 1 left
        {"{ 0.5 gt { 10 } if }", {1}, r1, {10}},
        {"{ 0.5 gt { 10 } if }", {0}, r1, {0}},  // nothing left: underflow gives 0
        // Integer results beyond 32 bits become Reals; so do such literals.
        {"{ pop 2147483647 1 add -2147483648 -1 idiv -2147483648 abs }", {0}, big3,
         {2147483648.0, 2147483648.0, 2147483648.0}},
        {"{ pop 65536 65536 mul -2147483648 neg -2147483647 2 sub }", {0}, big3,
         {4294967296.0, 2147483648.0, -2147483649.0}},
        {"{ pop 3000000000 -99999999999 }", {0}, big + " " + big, {3e9, -99999999999.0}},
        {"{ pop 0." + std::string(254, '0') + " 1 add }", {0}, r1, {1}},  // 256 characters
        {"{ pop 5 0 idiv 5 0 mod }", {0}, r1 + " " + r1, {0, 0}},
        {"{ pop 1 0 div 0 0 div }", {0}, "-5 5 -5 5", {5, -5}},  // infinity, NaN clipped
    };
    // All programs share one document; body k becomes object 4 + k, the numbering the loop below
    // relies on.
    std::vector<std::string> bodies;
    for (const ProgramRun& r : runs)
        bodies.push_back(calculator(r.program, static_cast<int>(r.in.size()), r.range));
    TestDoc doc(bodies);
    for (size_t k = 0; k < std::size(runs); ++k) {
        const ProgramRun& r = runs[k];
        // The first captured diagnostic is printed when a program fails to build, showing why it
        // was refused.
        DiagCapture diags;
        std::unique_ptr<PdfFunction> f(PdfFunction::fromObject(**doc.obj(4 + int(k)), 0));
        ASSERT_TRUE(f) << r.program << (diags.list.empty() ? "" : diags.list[0].msg);
        EXPECT_EQ(f->functionType(), 4);
        double in[32] = {}, out[32] = {};
        for (size_t i = 0; i < r.in.size(); ++i) in[i] = r.in[i];
        f->evaluate(in, out);
        // Only the listed outputs are checked, within 1e-9; the rest of the 32-element buffer is
        // ignored.
        for (size_t j = 0; j < r.out.size(); ++j)
            EXPECT_NEAR(out[j], r.out[j], 1e-9) << r.program << " output " << j;
    }
}

TEST(FunctionType4Calculator, SinAndCosAreExactAtQuarterTurns) {
    const std::string r = "-2 2 -2 2 -2 2 -2 2 -2 2 -2 2";
    // The wide domain lets 1e6 * 360 through unclipped, so large multiples of 360 are tested too.
    TestDoc doc({streamText("/FunctionType 4 /Domain [-1000000000 1000000000] /Range [" + r + "]",
                            "{ dup sin exch dup cos exch dup 90 add sin exch dup 90 add cos exch "
                            "dup 180 add sin exch 270 add cos }")});
    std::unique_ptr<PdfFunction> f(PdfFunction::fromObject(**doc.obj(4), 0));
    ASSERT_TRUE(f);
    for (double deg : {0.0, 360.0, -360.0, 720.0, 90.0, -270.0, 1e6 * 360}) {
        double in[32] = {deg}, out[32] = {};
        f->evaluate(in, out);
        // fmod keeps the sign, so -270 gives -270 and counts as the 90-degree case, where sin is
        // 1, like 90 itself.
        double s = std::fmod(deg, 360) == 0 ? 0 : 1;  // sin of deg (deg is 0 or 90 mod 360)
        double c = 1 - s;
        // The program yields sin x, cos x, sin(x+90) = cos x, cos(x+90) = -sin x, sin(x+180) =
        // -sin x and cos(x+270) = sin x, in that order.
        const double want[6] = {s, c, c, -s, -s, s};
        // Exact equality: a residue such as 6e-17 from sin of 360 degrees would fail, so the
        // quarter turns must come out exact.
        for (int j = 0; j < 6; ++j) EXPECT_EQ(out[j], want[j] + 0.0) << deg << " output " << j;
    }
}

TEST(FunctionType4Calculator, InputsAreClippedToTheDomain) {
    // A tint transform written for inputs in 0..1: below 0 it would pop its own input.
    TestDoc doc({streamText("/FunctionType 4 /Domain [0 1] /Range [-5 5]",
                            "{ dup 0 lt { pop } if 2 mul }")});
    std::unique_ptr<PdfFunction> f(PdfFunction::fromObject(**doc.obj(4), 0));
    ASSERT_TRUE(f);
    DiagCapture diags;
    // -0.1 is clipped to 0 and gives 0, 3.0 to 1 and gives 2, and 0.25 gives 0.5 unchanged.
    for (auto [x, y] : {std::pair{-0.1, 0.0}, {3.0, 2.0}, {0.25, 0.5}}) {
        double in[32] = {x}, out[32] = {};
        f->evaluate(in, out);
        EXPECT_EQ(out[0], y) << x;
    }
    // No diagnostics shows that the pop branch never ran on a clipped input.
    EXPECT_TRUE(diags.list.empty());
}

TEST(FunctionType4Calculator, RuntimeErrorsAreReportedAndPlaceholdersUsed) {
    struct Case {
        std::string program;
        std::string msg;
        double out;
    } cases[] = {
        {"{ pop true 1 eq }", "Type mismatch in PostScript function", 0},
        {"{ pop }", "Stack underflow in PostScript function", 0},
        {"{ pop 5 pop pop }", "Stack underflow in PostScript function", 0},
        {"{ pop 1 -1 copy }", "Stack underflow in PostScript function", 1},
        {"{ pop 1 5 index }", "Stack underflow in PostScript function", 1},
        {"{ pop 1 -1 index }", "Stack underflow in PostScript function", 1},
        // A program that doubles the stack overflows the 100 cells.
        {"{ 1 copy 2 copy 4 copy 8 copy 16 copy 32 copy 64 copy pop }",
         "Stack overflow in PostScript function", 0.5},
    };
    std::vector<std::string> bodies;
    for (const Case& c : cases) bodies.push_back(calculator(c.program, 1, "0 1"));
    TestDoc doc(bodies);
    for (size_t k = 0; k < std::size(cases); ++k) {
        std::unique_ptr<PdfFunction> f(PdfFunction::fromObject(**doc.obj(4 + int(k)), 0));
        ASSERT_TRUE(f) << cases[k].program;
        // Captured only after the function is built, so just the messages from evaluate are
        // counted; the check is at least one, not exactly one.
        DiagCapture diags;
        double in[32] = {0.5}, out[32] = {};
        f->evaluate(in, out);
        EXPECT_GE(diags.count(cases[k].msg), 1) << cases[k].program;
        EXPECT_NEAR(out[0], cases[k].out, 1e-12) << cases[k].program;
    }
}

TEST(FunctionType4Calculator, ParseErrors) {
    std::string deep;
    // 200 nested if blocks, past the depth the parser allows.
    for (int i = 0; i < 200; ++i) deep += "true { ";
    for (int i = 0; i < 200; ++i) deep += "} if ";
    struct Case {
        std::string program;
        std::string msg;
    } cases[] = {
        {"{ 1 { 2 } { 3 } if }", "Got 'if' operator with two blocks in PostScript function"},
        {"{ true { 2 } ifelse }", "Got 'ifelse' operator with one block in PostScript function"},
        {"{ true { 2 } add }", "Expected if/ifelse operator in PostScript function"},
        {"{ foo }", "Unknown operator 'foo' in PostScript function"},
        {"{ 1 add", "Unexpected end of PostScript function stream"},
        {"{ true { 1 }", "Unexpected end of PostScript function stream"},
        {"1 add }", "Expected '{' at start of PostScript function"},
        {"", "Expected '{' at start of PostScript function"},
        {"{ " + deep + "}", "PostScript function nested too deeply"},
        {"{ " + std::string(257, '1') + " }", "Token too long in PostScript function"},
        {"{ 1 " + std::string(300, 'x') + " }", "Token too long in PostScript function"},
        {"{ true { 1 } " + std::string(300, 'f') + " }", "Token too long in PostScript function"},
    };
    std::vector<std::string> bodies;
    for (const Case& c : cases) bodies.push_back(calculator(c.program, 1, "0 1"));
    TestDoc doc(bodies);
    for (size_t k = 0; k < std::size(cases); ++k) {
        DiagCapture diags;
        // Each bad program must fail to build and leave exactly one diagnostic, not a cascade.
        EXPECT_FALSE(PdfFunction::fromObject(**doc.obj(4 + int(k)), 0)) << cases[k].program;
        ASSERT_EQ(diags.list.size(), 1u) << cases[k].program;
        EXPECT_EQ(diags.list[0].msg, cases[k].msg);
    }
}

TEST(FunctionType4Calculator, HugeProgramIsRefused) {
    std::string program = "{ ";
    // 300000 repetitions of "1 pop " make about 1.8 MB of program text, refused with a single
    // diagnostic.
    for (int i = 0; i < 300000; ++i) program += "1 pop ";
    program += "}";
    TestDoc doc({calculator(program, 1, "0 1")});
    DiagCapture diags;
    EXPECT_FALSE(PdfFunction::fromObject(**doc.obj(4), 0));
    EXPECT_EQ(diags.count("PostScript function is too large"), 1);
}

TEST(FunctionType4Calculator, ClonesShareTheCode) {
    TestDoc doc({calculator("{ 2 mul }", 1, "0 10")});
    std::unique_ptr<PdfFunction> f(PdfFunction::fromObject(**doc.obj(4), 0));
    ASSERT_TRUE(f);
    std::unique_ptr<const PdfFunction> copy(f->clone());
    const auto& a = static_cast<const FunctionType4Calculator&>(*f);
    const auto& b = static_cast<const FunctionType4Calculator&>(*copy);
    // Same address: the clone refers to the original's code object instead of holding a copy of
    // its own.
    EXPECT_EQ(&a.code(), &b.code());
    double in[32] = {3}, out[32] = {};
    copy->evaluate(in, out);
    EXPECT_EQ(out[0], 6);
}

TEST(CalculatorStack, RollCopyIndex) {
    CalculatorStack s;
    for (int i = 1; i <= 4; ++i) s.pushInt(i);
    s.roll(4, -5);  // -5 mod 4: one step towards the top, 2 3 4 1
    s.roll(0, 3);   // no effect
    // A count past the stack depth leaves the stack unchanged, as the final check shows.
    s.roll(200, 1);
    s.copy(2);  // 2 3 4 1 4 1
    // Index 5 counts down from the top, 1 4 1 4 3 2, and pushes a copy of the bottom 2.
    s.index(5);  // 2 3 4 1 4 1 2
    std::vector<int> got;
    while (!s.empty()) got.push_back(s.popInt());
    EXPECT_EQ(got, (std::vector<int>{2, 1, 4, 1, 4, 3, 2}));
}
