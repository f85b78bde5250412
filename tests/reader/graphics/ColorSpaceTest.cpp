// Colour spaces: parsing of names and arrays, nesting limits, and every conversion.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "reader/ByteString.h"
#include "reader/PdfObject.h"
#include "reader/graphics/ColorSpace.h"
#include "reader/graphics/IccBasedColorSpace.h"
#include "reader/graphics/IndexedColorSpace.h"
#include "tests/reader/graphics/GraphicsTestUtil.h"

using gfxtest::DiagCapture;
using gfxtest::streamText;
using gfxtest::TestDoc;

namespace {

// Component value for 1.0. Components are fixed point with 16 fraction bits, so 0x8000 is one half
// and 100 * kOne is L 100 in Lab.
constexpr ColorComponent kOne = 0x10000;

// Takes ownership of the raw pointer from fromObject. A refused space comes back as an empty
// pointer, which the tests check with EXPECT_FALSE. The depth is passed through unchanged.
std::unique_ptr<ColorSpace> make(const PdfObject& o, int depth = 0) {
    return std::unique_ptr<ColorSpace>(ColorSpace::fromObject(o, depth));
}

// The parsed temporary lives until the end of the full expression, so it outlives the fromObject
// call.
std::unique_ptr<ColorSpace> make(const std::string& text) { return make(**gfxtest::parse(text)); }

// Zero-fills first, then copies the listed values in order. Components past the list stay 0, so
// color({kOne}) is a one-component value with the rest zero.
Color color(std::initializer_list<ColorComponent> comps) {
    Color c = {};
    int i = 0;
    for (ColorComponent v : comps) c.c[i++] = v;
    return c;
}

// Holds the results of all three conversions, so that one table row can state the full expected
// output.
struct Converted {
    ColorComponent gray;
    RgbColor rgb;
    CmykColor cmyk;
};

// Runs the three conversions independently on the same input; none feeds another.
Converted convert(const ColorSpace& cs, const Color& c) {
    Converted out;
    cs.toGray(c, &out.gray);
    cs.toRgb(c, &out.rgb);
    cs.toCmyk(c, &out.cmyk);
    return out;
}

// Checks all eight channels within the tolerance. The default of 0 demands exact values, and
// `what` labels each failure with the space text.
void expectConverted(const Converted& got, const Converted& want, const std::string& what,
                     int tolerance = 0) {
    EXPECT_NEAR(got.gray, want.gray, tolerance) << what;
    EXPECT_NEAR(got.rgb.r, want.rgb.r, tolerance) << what;
    EXPECT_NEAR(got.rgb.g, want.rgb.g, tolerance) << what;
    EXPECT_NEAR(got.rgb.b, want.rgb.b, tolerance) << what;
    EXPECT_NEAR(got.cmyk.c, want.cmyk.c, tolerance) << what;
    EXPECT_NEAR(got.cmyk.m, want.cmyk.m, tolerance) << what;
    EXPECT_NEAR(got.cmyk.y, want.cmyk.y, tolerance) << what;
    EXPECT_NEAR(got.cmyk.k, want.cmyk.k, tolerance) << what;
}

// Truncating after adding 0.5 rounds a non-negative sum to nearest. For (0x4000, 0x8000, 0xc000)
// the sum is 4915.2 + 19333.12 + 5406.72 = 29655.04, giving 29655. Pure red gives 19660.8, rounded
// to 19661.
ColorComponent roundGray(double r, double g, double b) {
    return static_cast<ColorComponent>(0.3 * r + 0.59 * g + 0.11 * b + 0.5);
}

}  // namespace

// The kind values match ColorSpaceKind as numbers: 0 DeviceGray, 1 CalGray, 2 DeviceRGB, 3 CalRGB,
// 4 DeviceCMYK, 5 Lab, 7 Indexed, 9 DeviceN, 10 Pattern. The abbreviations /G, /RGB and /CMYK are
// accepted as bare names, but a bare /I or /Indexed is refused. Names are case-sensitive. A nested
// failure reports the inner message first and the outer one after it.
TEST(ColorSpace, NamesAndFamilies) {
    struct Case {
        std::string text;
        int kind;  // -1: refused
        // Pattern spaces report 0 components. Refused cases leave this at 0 and it is not checked.
        int comps;
        std::vector<std::string> msgs;
    } cases[] = {
        {"/DeviceGray", 0, 1, {}},
        {"/G", 0, 1, {}},
        {"/RGB", 2, 3, {}},
        {"/CMYK", 4, 4, {}},
        {"/Pattern", 10, 0, {}},
        {"/I", -1, 0, {"Bad color space 'I'"}},
        {"/Indexed", -1, 0, {"Bad color space 'Indexed'"}},
        {"/devicergb", -1, 0, {"Bad color space 'devicergb'"}},
        {"[/DeviceCMYK 1 2]", 4, 4, {}},
        {"[/CalGray << /Gamma 2.2 >>]", 1, 1, {}},
        {"[/CalRGB << /WhitePoint [1 2] /Matrix [1 2 3] >>]", 3, 3, {}},
        {"[/Lab << >>]", 5, 3, {}},
        {"[/I /RGB 0 <FF0000>]", 7, 1, {}},
        {"[/Pattern]", 10, 0, {}},
        {"[/Pattern /DeviceRGB]", 10, 0, {}},
        {"[]", -1, 0, {"Bad color space - expected name or array"}},
        {"42", -1, 0, {"Bad color space - expected name or array"}},
        {"[42]", -1, 0, {"Bad color space"}},
        {"[/Foo]", -1, 0, {"Bad color space"}},
        {"[/CalGray]", -1, 0, {"Bad CalGray color space"}},
        {"[/CalRGB 5]", -1, 0, {"Bad CalRGB color space"}},
        {"[/Lab]", -1, 0, {"Bad Lab color space"}},
        {"[/Pattern /RGB /RGB]", -1, 0, {"Bad Pattern color space"}},
        {"[/Pattern /Foo]", -1, 0,
         {"Bad color space 'Foo'", "Bad Pattern color space (underlying color space)"}},
        {"[/Indexed /Foo 1 <00>]", -1, 0,
         {"Bad color space 'Foo'", "Bad Indexed color space (base color space)"}},
        {"[/Indexed /RGB 1]", -1, 0, {"Bad Indexed color space"}},
        {"[/Indexed /RGB 1.0 <00>]", -1, 0, {"Bad Indexed color space (hival)"}},
        {"[/Indexed /RGB -1 <00>]", -1, 0, {"Bad Indexed color space (invalid indexHigh value)"}},
        {"[/Indexed /RGB 256 <00>]", -1, 0, {"Bad Indexed color space (invalid indexHigh value)"}},
        {"[/Indexed /RGB 1 5]", -1, 0, {"Bad Indexed color space (lookup table)"}},
        {"[/Separation /A /RGB]", -1, 0, {"Bad Separation color space"}},
        {"[/Separation (A) /RGB /Identity]", -1, 0, {"Bad Separation color space (name)"}},
        {"[/Separation /A /Foo /Identity]", -1, 0,
         {"Bad color space 'Foo'", "Bad Separation color space (alternate color space)"}},
        {"[/Separation /A /RGB 5]", -1, 0, {"Expected function dictionary or stream"}},
        {"[/DeviceN [/A] /RGB]", -1, 0, {"Bad DeviceN color space"}},
        {"[/DeviceN /A /RGB /Identity]", -1, 0, {"Bad DeviceN color space (names)"}},
        {"[/DeviceN [/A 1] /RGB /Identity]", -1, 0, {"Bad DeviceN color space (names)"}},
        {"[/DeviceN [/A] /Foo /Identity]", -1, 0,
         {"Bad color space 'Foo'", "Bad DeviceN color space (alternate color space)"}},
        {"[/DeviceN [/A /B] /RGB /Identity << >>]", 9, 2, {}},
        {"[/ICCBased]", -1, 0, {"Bad ICCBased color space"}},
        {"[/ICCBased << /N 3 >>]", -1, 0, {"Bad ICCBased color space (stream)"}},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case keeps one case's diagnostics out of the next.
        DiagCapture diags;
        auto cs = make(c.text);
        std::vector<std::string> msgs;
        for (const auto& d : diags.list) msgs.push_back(d.msg);
        // The whole list is compared, so the order and count matter. An empty expectation means
        // the case must produce no diagnostic at all.
        EXPECT_EQ(msgs, c.msgs) << c.text;
        if (c.kind < 0) {
            EXPECT_FALSE(cs) << c.text;
            continue;
        }
        // Uses ASSERT rather than EXPECT because the next lines dereference cs.
        ASSERT_TRUE(cs) << c.text;
        EXPECT_EQ(static_cast<int>(cs->kind()), c.kind) << c.text;
        EXPECT_EQ(cs->componentCount(), c.comps) << c.text;
        // The clone must keep the kind. Its ownership passes to a unique_ptr, so it is freed at
        // the end of the iteration.
        std::unique_ptr<ColorSpace> copy(cs->clone());
        EXPECT_EQ(copy->kind(), cs->kind());
    }
}

// Each level wraps the previous string as the base of an Indexed space with hival 0 and a one-byte
// table. With n levels, the innermost DeviceGray is parsed at depth n.
TEST(ColorSpace, NestingDepthIsLimited) {
    auto chain = [](int levels) {
        std::string s = "/DeviceGray";
        for (int i = 0; i < levels; ++i) s = "[/Indexed " + s + " 0 <00>]";
        return s;
    };
    EXPECT_TRUE(make(chain(8)));  // the innermost space is parsed at depth 8
    DiagCapture diags;
    // At nine levels the innermost parse exceeds the limit and reports the loop once. Each of the
    // nine Indexed layers then reports that its base failed, hence the count of 9.
    EXPECT_FALSE(make(chain(9)));
    EXPECT_EQ(diags.count("Loop detected in color space objects"), 1);
    EXPECT_EQ(diags.count("Bad Indexed color space (base color space)"), 9);
    // A space that names itself through a reference ends at the same limit.
    TestDoc doc({"[/Indexed 4 0 R 0 <00>]"});
    DiagCapture loop;
    // TestDoc numbers its first object 4, so this Indexed space names itself as its base.
    // Recursion through the reference stops at the same depth limit, with one loop message.
    EXPECT_FALSE(make(**doc.obj(4)));
    EXPECT_EQ(loop.count("Loop detected in color space objects"), 1);
}

// DeviceGray clamps before converting: -5 and INT32_MIN become 0, and 0x20000 becomes kOne. Gray
// to CMYK puts kOne minus the gray into k, so 0x4000 gives k 0xc000. RGB to CMYK removes the
// shared black: (0x4000, 0x8000, 0xc000) inverts to (0xc000, 0x8000, 0x4000), k is the minimum
// 0x4000, and subtracting k gives (0x8000, 0x4000, 0, 0x4000).
TEST(ColorSpace, Conversions) {
    struct Case {
        std::string space;
        Color in;
        Converted want;
        int tolerance;
    } cases[] = {
        {"/DeviceGray", color({0x8000}), {0x8000, {0x8000, 0x8000, 0x8000}, {0, 0, 0, 0x8000}}, 0},
        {"/DeviceGray", color({-5}), {0, {0, 0, 0}, {0, 0, 0, kOne}}, 0},
        {"/DeviceGray", color({INT32_MIN}), {0, {0, 0, 0}, {0, 0, 0, kOne}}, 0},
        {"/DeviceGray", color({0x20000}), {kOne, {kOne, kOne, kOne}, {0, 0, 0, 0}}, 0},
        {"[/CalGray << >>]", color({0x4000}),
         {0x4000, {0x4000, 0x4000, 0x4000}, {0, 0, 0, 0xc000}}, 0},
        // Pure red: gray 0.3 of full scale (0.299 for CalRGB), rounded.
        {"/DeviceRGB", color({kOne, 0, 0}), {19661, {kOne, 0, 0}, {0, kOne, kOne, 0}}, 0},
        {"[/CalRGB << >>]", color({kOne, 0, 0}), {19595, {kOne, 0, 0}, {0, kOne, kOne, 0}}, 0},
        {"/DeviceRGB", color({0x8000, 0x8000, 0x20000}),
         {43581, {0x8000, 0x8000, kOne}, {0x8000, 0x8000, 0, 0}}, 0},
        {"/DeviceRGB", color({0x4000, 0x8000, 0xc000}),
         {roundGray(0x4000, 0x8000, 0xc000), {0x4000, 0x8000, 0xc000}, {0x8000, 0x4000, 0, 0x4000}},
         0},
        // CMYK to RGB interpolates the cube's corner colours.
        {"/DeviceCMYK", color({0, 0, 0, 0}), {kOne, {kOne, kOne, kOne}, {0, 0, 0, 0}}, 0},
        {"/DeviceCMYK", color({0, 0, 0, kOne}), {0, {8998, 7969, 8224}, {0, 0, 0, kOne}}, 0},
        {"/DeviceCMYK", color({kOne, 0, 0, 0}), {45875, {0, 44459, 61426}, {kOne, 0, 0, 0}}, 0},
        {"/DeviceCMYK", color({0x4000, 0x8000, 0xc000, 0x2000}),
         {27689, {43704, 29052, 16332}, {0x4000, 0x8000, 0xc000, 0x2000}}, 0},
        {"/DeviceCMYK", color({-1, 0x8000, 0x30000, 0}),
         {24576, {63479, 38548, 0}, {0, 0x8000, kOne, 0}}, 0},
        // Lab under a D65 white point.
        {"[/Lab << /WhitePoint [0.9505 1 1.089] >>]", color({100 * kOne, 0, 0}),
         {kOne, {kOne, kOne, kOne}, {0, 0, 0, 0}}, 1},
        {"[/Lab << /WhitePoint [0.9505 1 1.089] >>]", color({0, 0, 0}),
         {0, {0, 0, 0}, {0, 0, 0, kOne}}, 0},
        {"[/Lab << /WhitePoint [0.9505 1 1.089] >>]", color({50 * kOne, 20 * kOne, -30 * kOne}),
         {28843, {30080, 25743, 41560}, {11480, 15817, 0, 23976}}, 1},
        {"[/Lab << >>]", color({INT32_MIN, INT32_MAX, 0}), {0, {0, 0, 0}, {0, 0, 0, kOne}}, 0},
        // Pattern spaces paint black in every model.
        {"/Pattern", color({kOne}), {0, {0, 0, 0}, {0, 0, 0, kOne}}, 0},
    };
    // The Lab rows allow a tolerance of 1 for rounding in the nonlinear conversion; every other
    // row must match exactly.
    for (const Case& c : cases) {
        auto cs = make(c.space);
        ASSERT_TRUE(cs) << c.space;
        expectConverted(convert(*cs, c.in), c.want, c.space, c.tolerance);
    }
}

// A CMYK initial colour is black: k is kOne and the other components are 0.
TEST(ColorSpace, InitialColorsAndDecodeRanges) {
    Color c = color({7, 7, 7, 7});
    make("/DeviceCMYK")->initialColor(&c);
    EXPECT_EQ(c.c[3], kOne);
    EXPECT_EQ(c.c[0], 0);
    // A Lab initial colour has L 0, with a and b set to 0 clamped into /Range. Here the a range
    // [10 20] gives 10, and the b range [-5 5] keeps 0.
    make("[/Lab << /Range [10 20 -5 5] >>]")->initialColor(&c);
    EXPECT_EQ(c.c[0], 0);
    EXPECT_EQ(c.c[1], 10 * kOne);
    EXPECT_EQ(c.c[2], 0);
    // Here 0 is clamped to the upper bound -10 for a and to the lower bound 3 for b.
    make("[/Lab << /Range [-20 -10 3 5] >>]")->initialColor(&c);
    EXPECT_EQ(c.c[1], -10 * kOne);
    EXPECT_EQ(c.c[2], 3 * kOne);
    c = color({7});
    // A Pattern space leaves the colour untouched, so the 7 survives.
    make("/Pattern")->initialColor(&c);
    EXPECT_EQ(c.c[0], 7);
    // A Separation starts at full tint, kOne.
    make("[/Separation /Spot /RGB /Identity]")->initialColor(&c);
    EXPECT_EQ(c.c[0], kOne);

    // Sized for the 32-component maximum that the DeviceN case shows.
    double lows[32], ranges[32];
    // Lab gives L a low of 0 and a range of 100. The a and b entries come from /Range as its low
    // and width: [-20 -10] becomes low -20, range 10, and [3 5] becomes low 3, range 2.
    make("[/Lab << /Range [-20 -10 3 5] >>]")->decodeRanges(lows, ranges, 255);
    EXPECT_EQ(std::vector<double>(lows, lows + 3), (std::vector<double>{0, -20, 3}));
    EXPECT_EQ(std::vector<double>(ranges, ranges + 3), (std::vector<double>{100, 10, 2}));
    // For Indexed, the range equals the largest sample value passed in, so a 4-bit sample of 15
    // decodes directly to index 15.
    make("[/Indexed /RGB 3 <000000>]")->decodeRanges(lows, ranges, 15);
    EXPECT_EQ(lows[0], 0);
    EXPECT_EQ(ranges[0], 15);
    make("/DeviceRGB")->decodeRanges(lows, ranges, 255);
    EXPECT_EQ(std::vector<double>(ranges, ranges + 3), (std::vector<double>{1, 1, 1}));
}

TEST(ColorSpace, Indexed) {
    // The entries are index 0 red, 1 green and 2 blue.
    auto cs = make("[/Indexed /DeviceRGB 2 <FF0000 00FF00 0000FF>]");
    ASSERT_TRUE(cs);
    RgbColor rgb;
    // The component is divided by kOne to get the index: kOne is index 1, which is green.
    cs->toRgb(color({kOne}), &rgb);
    EXPECT_EQ(rgb.g, kOne);
    EXPECT_EQ(rgb.r, 0);
    // 131072 - 28672 = 102400, and 102400 / 65536 = 1.5625.
    cs->toRgb(color({2 * kOne - 0x7000}), &rgb);  // 1.56 rounds to index 2
    EXPECT_EQ(rgb.b, kOne);
    cs->toRgb(color({40 * kOne}), &rgb);  // clamped to the highest index
    EXPECT_EQ(rgb.b, kOne);
    // A negative index clamps to 0, which is red.
    cs->toRgb(color({-kOne}), &rgb);
    EXPECT_EQ(rgb.r, kOne);
    ColorComponent gray;
    cs->toGray(color({0}), &gray);
    // This matches the DeviceRGB red case, 0.3 * 65536 rounded.
    EXPECT_EQ(gray, 19661);

    // The base's decode ranges: a lookup byte of 255 is L 100 in Lab.
    auto lab = make("[/Indexed [/Lab << /WhitePoint [0.9505 1 1.089] >>] 0 <FF8080>]");
    ASSERT_TRUE(lab);
    Color base;
    // Lookup bytes are scaled through the base's decode ranges. L is 0 + 255/255 * 100 = 100. The
    // a byte 0x80 = 128 maps to -100 + 128/255 * 200.
    static_cast<IndexedColorSpace*>(lab.get())->mapToBase(color({0}), &base);
    EXPECT_EQ(base.c[0], 100 * kOne);
    EXPECT_EQ(base.c[1], doubleToColorComponent(128 / 255.0 * 200 - 100));

    // An ICCBased base whose alternate has fewer components: the components it gives no
    // decode range for map with low 0 and range 1.
    TestDoc icc({streamText("/N 3 /Alternate /DeviceGray", ""),
                 "[/Indexed [/ICCBased 4 0 R] 0 <3380FF>]"});
    // Object 4 is the N 3 profile stream with a DeviceGray alternate, and object 5 is the Indexed
    // space that uses it.
    auto fewer = make(**icc.obj(5));
    ASSERT_TRUE(fewer);
    static_cast<IndexedColorSpace*>(fewer.get())->mapToBase(color({0}), &base);
    // 0x33 is 51, and 51/255 = 0.2. Bytes 0x80 and 0xFF map the same way, to 128/255 and 1.0.
    EXPECT_EQ(base.c[0], doubleToColorComponent(0.2));
    EXPECT_EQ(base.c[1], doubleToColorComponent(128 / 255.0));
    EXPECT_EQ(base.c[2], kOne);

    // A short string lowers the highest index.
    {
        DiagCapture diags;
        // hival 255 needs 256 * 3 bytes, but ten bytes hold only three whole RGB entries. The
        // highest index therefore drops to 2, with a single diagnostic.
        auto shortStr = make("[/Indexed /RGB 255 <00112233445566778899>]");
        ASSERT_TRUE(shortStr);
        EXPECT_EQ(diags.count("Bad Indexed color space (lookup table string too short)"), 1);
        EXPECT_EQ(static_cast<IndexedColorSpace*>(shortStr.get())->indexHigh(), 2);
    }
    // A short stream: each missing component of the entry is reported and stored as 255.
    TestDoc doc({streamText("", "\x10\x20\x30\x40"),
                 "[/Indexed /DeviceRGB 255 4 0 R]"});
    DiagCapture diags;
    // Four bytes form one whole entry plus one byte of the next, so indexHigh becomes 0. The
    // partial entry keeps 0x40, and its two missing bytes become 255, with one diagnostic each.
    auto fromStream = make(**doc.obj(5));
    ASSERT_TRUE(fromStream);
    EXPECT_EQ(diags.count("Bad Indexed color space (lookup table stream too short)"), 2);
    auto* indexed = static_cast<IndexedColorSpace*>(fromStream.get());
    EXPECT_EQ(indexed->indexHigh(), 0);
    EXPECT_EQ(indexed->lookup()[3], 0x40);
    EXPECT_EQ(indexed->lookup()[4], 255);
    std::unique_ptr<ColorSpace> copy(indexed->clone());
    // Dropping the original before using the clone shows that the copy's lookup table does not
    // depend on the original.
    fromStream.reset();
    copy->toRgb(color({0}), &rgb);
    EXPECT_EQ(rgb.r, doubleToColorComponent(0x10 / 255.0));
}

TEST(ColorSpace, IccBased) {
    TestDoc doc({streamText("/N 3", ""), streamText("/N 6", ""), streamText("/N 2", ""),
                 streamText("/N 2 /Alternate /DeviceRGB /Range [0 1 -2 -1]", ""),
                 streamText("/N 1 /Alternate /Foo", ""), streamText("/N 0 /Alternate /G", "")});
    // doc.parse resolves "4 0 R" against the document's objects 4 to 9, which are the six profile
    // streams in order.
    auto rgb = make(**doc.parse("[/ICCBased 4 0 R]"));
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->componentCount(), 3);
    auto* icc = static_cast<IccBasedColorSpace*>(rgb.get());
    // With no /Alternate, N 3 selects DeviceRGB.
    EXPECT_EQ(icc->alternate()->kind(), ColorSpaceKind::DeviceRgb);
    EXPECT_EQ(icc->profileRef(), (ObjectRef{4, 0}));
    {
        DiagCapture diags;
        // N 6 is capped at 4 components with a diagnostic, and the space is still built.
        auto six = make(**doc.parse("[/ICCBased 5 0 R]"));
        ASSERT_TRUE(six);
        EXPECT_EQ(six->componentCount(), 4);
        EXPECT_EQ(diags.count("ICCBased color space with too many (6 > 4) components"), 1);
    }
    {
        DiagCapture diags;
        // N 2 without an alternate is refused, since no device space has two components.
        EXPECT_FALSE(make(**doc.parse("[/ICCBased 6 0 R]")));
        EXPECT_EQ(diags.count("Bad ICCBased color space - invalid N"), 1);
    }
    auto two = make(**doc.parse("[/ICCBased 7 0 R]"));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->componentCount(), 2);
    Color c = color({9, 9});
    // Each component starts at 0 clamped into /Range: [0 1] gives 0, and [-2 -1] gives -1.
    two->initialColor(&c);
    EXPECT_EQ(c.c[0], 0);
    EXPECT_EQ(c.c[1], -kOne);
    {
        DiagCapture diags;  // an unusable Alternate falls back by N
        // Object 8 has an unusable /Foo alternate, so N 1 picks DeviceGray.
        auto gray = make(**doc.parse("[/ICCBased 8 0 R]"));
        ASSERT_TRUE(gray);
        EXPECT_EQ(static_cast<IccBasedColorSpace*>(gray.get())->alternate()->kind(),
                  ColorSpaceKind::DeviceGray);
    }
    DiagCapture diags;
    // N 0 is refused even though /G is a valid alternate.
    EXPECT_FALSE(make(**doc.parse("[/ICCBased 9 0 R]")));
    EXPECT_EQ(diags.count("Bad ICCBased color space (N)"), 1);
}

TEST(ColorSpace, SeparationAndDeviceN) {
    const std::string magentaTint =
        "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>";
    // The Type 2 function with N 1 is linear from C0 to C1, so a tint t becomes magenta t with the
    // other inks at 0.
    auto sep = make("[/Separation /Spot /DeviceCMYK " + magentaTint + "]");
    ASSERT_TRUE(sep);
    // A spot colourant name that is not a process ink sets all four CMYK bits.
    EXPECT_EQ(sep->overprintMask(), 15);
    EXPECT_FALSE(sep->marksNothing());
    CmykColor cmyk;
    sep->toCmyk(color({0x8000}), &cmyk);
    EXPECT_EQ(cmyk.m, 0x8000);
    std::unique_ptr<ColorSpace> copy(sep->clone());
    sep.reset();
    copy->toCmyk(color({kOne}), &cmyk);
    EXPECT_EQ(cmyk.m, kOne);

    // In the masks, Cyan sets bit 1 and Black bit 8. A spot name, or a name list made only of
    // /None, gives 15. marksNothing holds only in the all-/None rows.
    struct Mask {
        std::string names;
        int mask;
        bool none;
    } masks[] = {
        {"/Cyan", 1, false},          {"/Black", 8, false},      {"/None", 15, true},
        {"[/Cyan /Black]", 9, false}, {"[/Cyan /Black /Spot]", 15, false},
        {"[/None /None]", 15, true},  {"[/Yellow /Magenta]", 6, false},
    };
    for (const Mask& m : masks) {
        // A leading bracket marks a name array, which needs DeviceN; a single name builds a
        // Separation.
        std::string text = m.names[0] == '['
                               ? "[/DeviceN " + m.names + " /DeviceCMYK " + magentaTint + "]"
                               : "[/Separation " + m.names + " /DeviceCMYK " + magentaTint + "]";
        auto cs = make(text);
        ASSERT_TRUE(cs) << text;
        EXPECT_EQ(cs->overprintMask(), m.mask) << text;
        EXPECT_EQ(cs->marksNothing(), m.none) << text;
    }

    // Two colourants through a calculator tint transform into RGB.
    TestDoc doc({streamText("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 0 }")});
    // The calculator program pushes 0 onto the two inputs already on the stack. That leaves three
    // outputs, so red is the first colourant, green the second, and blue 0.
    auto devn = make(**doc.parse("[/DeviceN [/A /B] /DeviceRGB 4 0 R]"));
    ASSERT_TRUE(devn);
    RgbColor rgb;
    devn->toRgb(color({0x4000, 0xc000}), &rgb);
    EXPECT_EQ(rgb.r, 0x4000);
    EXPECT_EQ(rgb.g, 0xc000);
    EXPECT_EQ(rgb.b, 0);
    Color init = {};
    devn->initialColor(&init);
    // A DeviceN colour starts at full tint in every component, so the second one is kOne.
    EXPECT_EQ(init.c[1], kOne);

    std::string many = "[";
    // The string is left open here; the "]" in the next make call closes the name array. Forty
    // names exceed the cap, so the space keeps 32 components and reports the excess once.
    for (int i = 0; i < 40; ++i) many += "/C" + std::to_string(i) + " ";
    DiagCapture diags;
    auto wide = make("[/DeviceN " + many + "] /DeviceGray /Identity]");
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->componentCount(), 32);
    EXPECT_EQ(diags.count("DeviceN color space with too many (40 > 32) components"), 1);
}
