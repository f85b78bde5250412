// Functions of types 0, 2 and 3, the Identity name and the factory's checks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "reader/PdfObject.h"
#include "reader/graphics/FunctionType0Sampled.h"
#include "reader/graphics/PdfFunction.h"
#include "tests/reader/graphics/GraphicsTestUtil.h"

using gfxtest::DiagCapture;
using gfxtest::streamText;
using gfxtest::TestDoc;

namespace {

// Wraps the factory at nesting depth 0 and takes ownership of what it returns. The factory returns
// null for every malformed input below, so each test can check the result for truth.
std::unique_ptr<PdfFunction> make(const PdfObject& o) {
    return std::unique_ptr<PdfFunction>(PdfFunction::fromObject(o, 0));
}

// Evaluates f at one input; returns output j.
double eval1(const PdfFunction& f, double x, int j = 0) {
    // The buffers hold 32 values because the factory rejects functions with more than 32 inputs or
    // outputs. Every input after the first is 0, and every output the function does not write
    // stays 0.
    double in[32] = {x}, out[32] = {};
    f.evaluate(in, out);
    return out[j];
}

// Builds raw sample data byte by byte. Each int is cut to a char, so 0xff gives the byte 255.
std::string bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s += static_cast<char>(b);
    return s;
}

// Used to push array lengths just past a limit. For example, 33 copies of "0 1 " give 33 Domain or
// Range pairs, one more than the 32 allowed.
std::string repeat(const std::string& s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += s;
    return out;
}

}  // namespace

// The name /Identity gives a function whose type reports as -1. It copies all 32 input slots
// unchanged, including negative and fractional values.
TEST(PdfFunction, IdentityPassesAllValues) {
    auto f = make(**gfxtest::parse("/Identity"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->functionType(), -1);
    double in[32], out[32];
    for (int i = 0; i < 32; ++i) in[i] = i * 0.25 - 3;
    f->evaluate(in, out);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(out[i], in[i]);
}

// Each malformed object must yield a null function and exactly one diagnostic, always a
// SyntaxError with position -1. The order of the cases follows the checks: the object kind comes
// first, then FunctionType, Domain and Range, then the type-specific entries.
TEST(PdfFunction, FactoryErrors) {
    struct Case {
        std::string text;
        std::string msg;
    } cases[] = {
        {"42", "Expected function dictionary or stream"},
        {"/Foo", "Expected function dictionary or stream"},
        {"<< /Domain [0 1] >>", "Function type is missing or wrong type"},
        {"<< /FunctionType 1 /Domain [0 1] >>", "Unimplemented function type (1)"},
        {"<< /FunctionType 2 /N 1 >>", "Function is missing domain"},
        {"<< /FunctionType 2 /Domain [0 (a)] /N 1 >>", "Illegal value in function domain array"},
        {"<< /FunctionType 2 /Domain [0 1] /Range [0 /x] /N 1 >>",
         "Illegal value in function range array"},
        {"<< /FunctionType 2 /Domain [" + repeat("0 1 ", 33) + "] /N 1 >>",
         "Functions with more than 32 inputs are unsupported"},
        {"<< /FunctionType 2 /Domain [0 1] /Range [" + repeat("0 1 ", 33) + "] /N 1 >>",
         "Functions with more than 32 outputs are unsupported"},
        {"<< /FunctionType 2 /Domain [0 1 0 1] /N 1 >>",
         "Exponential function with more than one input"},
        {"<< /FunctionType 2 /Domain [0 1] /Range [0 1 0 1] /N 1 >>",
         "Function's C0 array is wrong length"},
        {"<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /N 1 >>", "Function's C1 array is wrong length"},
        {"<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1] /N 1 >>",
         "Function's C1 array is wrong length"},
        {"<< /FunctionType 2 /Domain [0 1] /C0 [/a] /N 1 >>", "Illegal value in function C0 array"},
        {"<< /FunctionType 2 /Domain [0 1] /C1 [true] /N 1 >>",
         "Illegal value in function C1 array"},
        {"<< /FunctionType 2 /Domain [0 1] >>", "Function has missing or invalid N"},
        {"<< /FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 8 >>",
         "Type 0 function is missing range"},
        {"<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>",
         "Type 0 function isn't a stream"},
        {"<< /FunctionType 3 /Domain [0 1 0 1] /Functions [] >>",
         "Stitching function with more than one input"},
        {"<< /FunctionType 3 /Domain [0 1] >>", "Missing 'Functions' entry in stitching function"},
        {"<< /FunctionType 4 /Domain [0 1] >>", "Type 4 function is missing range"},
        {"<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", "Type 4 function isn't a stream"},
    };
    // A fresh DiagCapture per case keeps one case's messages from counting toward the next.
    for (const Case& c : cases) {
        DiagCapture diags;
        auto f = make(**gfxtest::parse(c.text));
        EXPECT_FALSE(f) << c.text;
        ASSERT_EQ(diags.list.size(), 1u) << c.text;
        EXPECT_EQ(diags.list[0].msg, c.msg) << c.text;
        EXPECT_EQ(diags.list[0].category, ErrorCategory::SyntaxError);
        EXPECT_EQ(diags.list[0].pos, -1);
    }
}

// The depth argument bounds nesting: depth 8 still builds the function, while depth 9 is rejected
// with the same message a real loop gives.
TEST(PdfFunction, DepthLimit) {
    std::string exp = "<< /FunctionType 2 /Domain [0 1] /N 1 >>";
    {
        DiagCapture diags;
        EXPECT_FALSE(PdfFunction::fromObject(**gfxtest::parse(exp), 9));
        EXPECT_EQ(diags.count("Loop detected in function objects"), 1);
    }
    // Depth 8 is the deepest accepted level, so this marks the boundary exactly.
    std::unique_ptr<PdfFunction> f(PdfFunction::fromObject(**gfxtest::parse(exp), 8));
    EXPECT_TRUE(f);
    // Stitching functions nested 9 deep (the innermost at depth 8) still parse; 10 do not.
    auto nest = [&](int levels) {
        // Each pass wraps the current text as the only piece of a new stitching function, with no
        // Bounds and one Encode pair. That adds one level of depth per pass.
        std::string s = exp;
        for (int i = 0; i < levels; ++i)
            s = "<< /FunctionType 3 /Domain [0 1] /Functions [" + s +
                "] /Bounds [] /Encode [0 1] >>";
        return s;
    };
    EXPECT_TRUE(make(**gfxtest::parse(nest(8))));
    DiagCapture diags;
    // Nine wrappers put the exponential leaf at depth 9, one past the limit, so the whole chain
    // fails and reports once.
    EXPECT_FALSE(make(**gfxtest::parse(nest(9))));
    EXPECT_EQ(diags.count("Loop detected in function objects"), 1);
}

TEST(PdfFunction, SelfReferenceAndFanOutAreBounded) {
    // Object 4 refers to itself. Objects 5 to 12 each refer 64 times to the next one and 13 is
    // a leaf: 64^8 functions if shared sub-functions were built without a budget.
    std::vector<std::string> bodies = {
        "<< /FunctionType 3 /Domain [0 1] /Functions [4 0 R] /Bounds [] /Encode [0 1] >>"};
    // Objects 5 to 12 each list 64 references to the next object. The Bounds are i/64 for i from 1
    // to 63, which gives 63 rising bounds for 64 pieces, plus one Encode pair per piece. Every
    // object is therefore well formed, and only the size of the tree can stop it.
    for (int num = 5; num <= 12; ++num) {
        std::string funcs, bounds, encode;
        for (int i = 0; i < 64; ++i) {
            funcs += std::to_string(num + 1) + " 0 R ";
            encode += "0 1 ";
            if (i > 0) bounds += std::to_string(i / 64.0) + " ";
        }
        bodies.push_back("<< /FunctionType 3 /Domain [0 1] /Functions [" + funcs + "] /Bounds [" +
                         bounds + "] /Encode [" + encode + "] >>");
    }
    bodies.push_back("<< /FunctionType 2 /Domain [0 1] /N 1 >>");
    TestDoc doc(bodies);
    {
        DiagCapture diags;
        // Object 4 lists itself as its only sub-function, so building it recurses until the depth
        // limit fires.
        EXPECT_FALSE(make(**doc.obj(4)));
        EXPECT_EQ(diags.count("Loop detected in function objects"), 1);
    }
    DiagCapture diags;
    // From object 5 the chain is only 9 levels deep, inside the depth limit. The failure therefore
    // comes from the count of built functions, not from depth.
    EXPECT_FALSE(make(**doc.obj(5)));
    EXPECT_EQ(diags.count("Too many functions in function object"), 1);
    // One level of the same fan-out (65 functions) is well within it.
    EXPECT_TRUE(make(**doc.obj(12)));
}

// Worked example for the Size 3 case at 0.25: the input maps to 0.25 × (3 − 1) = 0.5, halfway
// between the samples 0 and 51, which gives 25.5/255 = 0.1. For the 4-bit data 0x0f 0x50, the
// nibbles are 0, 15 and 5. The input 0.5 lands on sample 1 and gives 15/15 = 1, and the input 1
// gives 5/15. With Encode [1 2], the input 0.5 maps to 1.5, between 51 and 255, which gives 153.
TEST(PdfFunction, SampledInterpolates) {
    struct Case {
        std::string entries;
        std::string data;
        std::vector<double> in;
        std::vector<double> out;
    } cases[] = {
        // Two 8-bit samples: the midpoint, the ends, inputs clipped to the Domain.
        {"/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8", bytes({0, 255}), {0.5}, {0.5}},
        {"/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8", bytes({0, 255}), {2}, {1}},
        {"/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8", bytes({0, 255}), {-1}, {0}},
        // The Domain max uses the last interval with fraction 1.
        {"/Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 8", bytes({0, 51, 255}), {1}, {1}},
        {"/Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 8", bytes({0, 51, 255}), {0.25},
         {0.1}},
        // Two outputs, Decode applied, Range clipping.
        {"/Domain [0 1] /Range [0 10 0 1] /Decode [0 20 1 0] /Size [2] /BitsPerSample 8",
         bytes({0, 0, 255, 255}), {0.25}, {5, 0.75}},
        // 16-bit big-endian and 4-bit packed samples.
        {"/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 16", bytes({0, 0, 0xff, 0xff}),
         {0.75}, {0.75}},
        {"/Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 4", bytes({0x0f, 0x50}), {0.5}, {1}},
        {"/Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 4", bytes({0x0f, 0x50}), {1},
         {1.0 / 3}},
        // 12-bit samples straddling bytes: 0x000 and 0xfff.
        {"/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 12", bytes({0x00, 0x0f, 0xff}),
         {0.5}, {0.5}},
        // Encode maps the domain onto part of the table.
        {"/Domain [0 1] /Range [0 1] /Encode [1 2] /Size [3] /BitsPerSample 8",
         bytes({0, 51, 255}), {0.5}, {153 / 255.0}},
        // A 2 x 2 grid, input 0 varying fastest: bilinear interpolation.
        {"/Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8", bytes({0, 255, 51, 102}),
         {0.5, 0.5}, {(0 + 255 + 51 + 102) / 4.0 / 255}},
        {"/Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8", bytes({0, 255, 51, 102}),
         {1, 0.5}, {(255 + 102) / 2.0 / 255}},
        // A Size of 1 along an input.
        {"/Domain [0 1 0 1] /Range [0 1] /Size [2 1] /BitsPerSample 8", bytes({0, 255}),
         {0.5, 0.7}, {0.5}},
        // Data ending early: missing samples are 0.
        {"/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8", bytes({255}), {1}, {0}},
    };
    // Object 4 is the first object TestDoc adds, so each case's stream is always object 4.
    for (const Case& c : cases) {
        TestDoc doc({streamText("/FunctionType 0 " + c.entries, c.data)});
        auto f = make(**doc.obj(4));
        ASSERT_TRUE(f) << c.entries;
        // Inputs past the case's own count stay 0. The Size [2 1] case ignores its second input
        // because that axis has one sample.
        double in[32] = {}, out[32] = {};
        for (size_t i = 0; i < c.in.size(); ++i) in[i] = c.in[i];
        f->evaluate(in, out);
        for (size_t j = 0; j < c.out.size(); ++j)
            EXPECT_NEAR(out[j], c.out[j], 1e-9) << c.entries << " output " << j;
        // The cache returns the same outputs for the same input, also through a clone.
        double again[32] = {};
        // The clone is evaluated at the same input, so it must give bit-identical outputs whether
        // or not it shares cached results with the original.
        std::unique_ptr<PdfFunction> copy(f->clone());
        copy->evaluate(in, again);
        for (size_t j = 0; j < c.out.size(); ++j) EXPECT_EQ(again[j], out[j]);
    }
}

TEST(PdfFunction, CacheHoldsOnlyEvaluatedInputs) {
    // At |min| >= 2^53, min - 1 == min: a cache primed with "min - 1" would answer the first
    // call at the Domain minimum with outputs never written.
    TestDoc doc({streamText("/FunctionType 4 /Domain [-100000000000000000000.0 1] /Range [0 1]",
                            "{ pop 0.7 }"),
                 streamText("/FunctionType 0 /Domain [-100000000000000000000.0 1] /Range [0 0.7] "
                            "/Size [2] /BitsPerSample 8",
                            bytes({255, 255}))});
    // Object 4 is a type 4 calculator and object 5 a sampled function. Both give 0.7 everywhere:
    // the two 255 samples decode to the top of Range [0 0.7].
    for (int num : {4, 5}) {
        auto f = make(**doc.obj(num));
        ASSERT_TRUE(f) << num;
        std::unique_ptr<const PdfFunction> copy(f->clone());
        // Both the original and its clone start with an untouched cache. The very first call of
        // each is at the Domain minimum, which is the input a primed cache would wrongly match.
        for (const PdfFunction* g : {static_cast<const PdfFunction*>(f.get()), copy.get()}) {
            EXPECT_NEAR(eval1(*g, -1e20), 0.7, 1e-9) << num;
            EXPECT_NEAR(eval1(*g, 0.5), 0.7, 1e-9) << num;
        }
    }
}

// Each case is a type 0 stream with the same two data bytes and one fault. Examples: a Size array
// longer than the one-input Domain, a non-integer 2.0, BitsPerSample of 0 or 64, and 17 Domain
// pairs, which exceeds the 16-input limit for sampled functions. The last case, 65536 × 65536, is
// 2^32 samples.
TEST(PdfFunction, SampledErrors) {
    struct Case {
        std::string entries;
        std::string msg;
    } cases[] = {
        {"/Domain [0 1] /Range [0 1] /BitsPerSample 8", "Function has missing or invalid size array"},
        {"/Domain [0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8",
         "Function has missing or invalid size array"},
        {"/Domain [0 1] /Range [0 1] /Size [2.0] /BitsPerSample 8",
         "Illegal value in function size array"},
        {"/Domain [0 1] /Range [0 1] /Size [0] /BitsPerSample 8",
         "Illegal non-positive value in function size array"},
        {"/Domain [0 1] /Range [0 1] /Size [2]", "Function has missing or invalid BitsPerSample"},
        {"/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 0",
         "Function has missing or invalid BitsPerSample"},
        {"/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 64",
         "Function has missing or invalid BitsPerSample"},
        {"/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Encode [0 /a]",
         "Illegal value in function encode array"},
        {"/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Decode [(x) 1]",
         "Illegal value in function decode array"},
        {"/Domain [0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1] "
         "/Range [0 1] /Size [2] /BitsPerSample 8",
         "Sampled functions with more than 16 inputs are unsupported"},
        // Sizes whose product overflows 32 bits, and a grid beyond the sample budget.
        {"/Domain [0 1 0 1 0 1] /Range [0 1] /Size [2000000000 2000000000 2000000000] "
         "/BitsPerSample 8",
         "Sampled function is too large"},
        {"/Domain [0 1 0 1] /Range [0 1 0 1] /Size [65536 65536] /BitsPerSample 8",
         "Sampled function is too large"},
    };
    for (const Case& c : cases) {
        // The two bytes would be valid data for Size [2], so only the dictionary entries can cause
        // the error.
        TestDoc doc({streamText("/FunctionType 0 " + c.entries, bytes({0, 255}))});
        DiagCapture diags;
        EXPECT_FALSE(make(**doc.obj(4))) << c.entries;
        ASSERT_EQ(diags.list.size(), 1u) << c.entries;
        EXPECT_EQ(diags.list[0].msg, c.msg);
    }
}

// With 16 two-sample inputs, the table has 2^16 = 65536 samples of one byte each. Only the last
// one, the corner where every input is 1, holds 255.
TEST(PdfFunction, SampledWithManyInputsStaysCheap) {
    // 16 inputs of size 2: 65536 corners per output, all from 65536 one-byte samples.
    std::string domain;
    std::string size;
    for (int i = 0; i < 16; ++i) domain += "0 1 ", size += "2 ";
    std::string data(65536, '\0');
    // With input 0 varying fastest, the last sample sits where all 16 indices are 1.
    data[65535] = static_cast<char>(255);
    TestDoc doc({streamText("/FunctionType 0 /Domain [" + domain + "] /Range [0 1] /Size [" +
                                size + "] /BitsPerSample 8",
                            data)});
    auto f = make(**doc.obj(4));
    ASSERT_TRUE(f);
    double in[32], out[32];
    for (int i = 0; i < 16; ++i) in[i] = 1;
    // When all inputs are 1, the corner with all indices 1 is hit exactly, so the output is
    // 255/255 = 1.
    f->evaluate(in, out);
    EXPECT_NEAR(out[0], 1, 1e-12);
    for (int i = 0; i < 16; ++i) in[i] = 0.5;
    // When all inputs are 0.5, every corner has weight (1/2)^16. Only one corner is non-zero, so
    // the output is 1/65536.
    f->evaluate(in, out);
    EXPECT_NEAR(out[0], 1.0 / 65536, 1e-12);
}

// An output is C0 + x^N × (C1 − C0), and outputCount follows the length of C0. Worked example for
// C0 [1 0 0.5], C1 [0 1 0.5] at 0.25 with N 1: the outputs are 1 − 0.25, 0.25 and 0.5. For Domain
// [0 4] at x = 3, output 0 is 3, clipped to Range [0 1] to give 1, while output 1 keeps 3 within
// [0 10].
TEST(PdfFunction, Exponential) {
    struct Case {
        std::string entries;
        double x;
        std::vector<double> out;
    } cases[] = {
        {"/Domain [0 1] /N 2", 0.5, {0.25}},
        {"/Domain [0 1] /N 2", 3, {1}},  // input clipped to the Domain
        {"/Domain [0 1] /C0 [1 0 0.5] /C1 [0 1 0.5] /N 1", 0.25, {0.75, 0.25, 0.5}},
        {"/Domain [0 4] /Range [0 1 0 10] /C0 [0 0] /C1 [1 1] /N 1", 3, {1, 3}},
        {"/Domain [0 1] /Range [0 1] /N 0.5", 0.25, {0.5}},
    };
    for (const Case& c : cases) {
        auto f = make(**gfxtest::parse("<< /FunctionType 2 " + c.entries + " >>"));
        ASSERT_TRUE(f) << c.entries;
        EXPECT_EQ(f->outputCount(), static_cast<int>(c.out.size()));
        for (size_t j = 0; j < c.out.size(); ++j)
            EXPECT_NEAR(eval1(*f, c.x, static_cast<int>(j)), c.out[j], 1e-12) << c.entries;
    }
}

// lo covers [0, 0.5) and hi covers [0.5, 1], each encoded onto [0, 1]. Worked example at 0.25: the
// input is half of lo's interval, so lo sees 0.5 and returns 0.5. At 0.75, hi sees 0.5 and returns
// 10 + 0.5 × 10 = 15.
TEST(PdfFunction, Stitching) {
    std::string lo = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
    std::string hi = "<< /FunctionType 2 /Domain [0 1] /C0 [10] /C1 [20] /N 1 >>";
    auto f = make(**gfxtest::parse("<< /FunctionType 3 /Domain [0 1] /Functions [" + lo + hi +
                                   "] /Bounds [0.5] /Encode [0 1 0 1] >>"));
    ASSERT_TRUE(f);
    EXPECT_NEAR(eval1(*f, 0.25), 0.5, 1e-12);
    EXPECT_NEAR(eval1(*f, 0.5), 10, 1e-12);  // a bound belongs to the next piece
    EXPECT_NEAR(eval1(*f, 0.75), 15, 1e-12);
    // An input of 2 is clipped to the Domain maximum 1, which hi maps to 20.
    EXPECT_NEAR(eval1(*f, 2), 20, 1e-12);
    std::unique_ptr<PdfFunction> copy(f->clone());
    // Destroying the original before evaluating the clone checks that the clone still works
    // without it.
    f.reset();
    EXPECT_NEAR(eval1(*copy, 0.75), 15, 1e-12);

    // Equal bounds give the piece scale 0: it is evaluated at its Encode start.
    auto g = make(**gfxtest::parse("<< /FunctionType 3 /Domain [0 1] /Functions [" + lo + hi +
                                   hi + "] /Bounds [0.5 0.5] /Encode [0 1 0.5 1 0 1] >>"));
    ASSERT_TRUE(g);
    EXPECT_NEAR(eval1(*g, 0.5), 10, 1e-12);  // the third piece at 0.5 maps to 0
    // At 0.49, the input falls in the first piece and is encoded to 0.98, which lo returns
    // unchanged.
    EXPECT_NEAR(eval1(*g, 0.49), 0.98, 1e-12);
}

// e1 has one output and e2 has two, so mixing them gives pieces of differing output counts.
// /Identity is rejected as a piece as well.
TEST(PdfFunction, StitchingErrors) {
    std::string e1 = "<< /FunctionType 2 /Domain [0 1] /N 1 >>";
    std::string e2 = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 1] /N 1 >>";
    struct Case {
        std::string rest;
        std::string msg;
    } cases[] = {
        {"/Functions [" + e1 + e2 + "] /Bounds [0.5] /Encode [0 1 0 1]",
         "Incompatible subfunctions in stitching function"},
        {"/Functions [/Identity] /Bounds [] /Encode [0 1]",
         "Incompatible subfunctions in stitching function"},
        {"/Functions [" + e1 + e1 + "] /Encode [0 1 0 1]",
         "Missing or invalid 'Bounds' entry in stitching function"},
        {"/Functions [" + e1 + e1 + "] /Bounds [/x] /Encode [0 1 0 1]",
         "Invalid type in 'Bounds' array in stitching function"},
        {"/Functions [" + e1 + e1 + "] /Bounds [0.5] /Encode [0 1 0]",
         "Missing or invalid 'Encode' entry in stitching function"},
        {"/Functions [" + e1 + e1 + "] /Bounds [0.5] /Encode [0 1 0 null]",
         "Invalid type in 'Encode' array in stitching function"},
        {"/Functions [5] /Bounds [] /Encode [0 1]", "Expected function dictionary or stream"},
    };
    for (const Case& c : cases) {
        DiagCapture diags;
        // Every case shares a one-input Domain [0 1], so only the entries in rest differ.
        EXPECT_FALSE(make(**gfxtest::parse("<< /FunctionType 3 /Domain [0 1] " + c.rest + " >>")));
        ASSERT_EQ(diags.list.size(), 1u) << c.rest;
        EXPECT_EQ(diags.list[0].msg, c.msg);
    }
}

TEST(PdfFunction, NanAndInfinityInputsStayInRange) {
    // Objects 4 to 7 are a sampled function, a calculator, a stitching function made of those two,
    // and an exponential with N 0.5. All four declare Range [0 1].
    std::string sampled = streamText(
        "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 8", bytes({0, 9, 255}));
    std::string calc =
        streamText("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ 1000 mul cvi 7 mod cvr }");
    TestDoc doc({sampled, calc,
                 "<< /FunctionType 3 /Domain [0 1] /Range [0 1] /Functions [4 0 R 5 0 R] "
                 "/Bounds [0.5] /Encode [0 1 0 1] >>",
                 "<< /FunctionType 2 /Domain [0 1] /Range [0 1] /N 0.5 >>"});
    // Not-a-number, both infinities and extreme finite values must all give an output inside
    // Range. Without clipping, they could reach sample indexing or pow with no finite position in
    // the Domain.
    const double inputs[] = {NAN, INFINITY, -INFINITY, 1e308, -1e308, 0.5};
    for (int num = 4; num <= 7; ++num) {
        auto f = make(**doc.obj(num));
        ASSERT_TRUE(f) << num;
        for (double x : inputs) {
            double in[32] = {x}, out[32] = {};
            f->evaluate(in, out);
            EXPECT_GE(out[0], 0) << num << " at " << x;
            EXPECT_LE(out[0], 1) << num << " at " << x;
        }
    }
}
