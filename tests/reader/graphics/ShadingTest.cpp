// Patterns and shadings: parsing, colour evaluation, mesh data and the bit reader.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "reader/PdfObject.h"
#include "reader/graphics/AxialShading.h"
#include "reader/graphics/FunctionBasedShading.h"
#include "reader/graphics/FunctionType0Sampled.h"
#include "reader/graphics/GraphicsResourceCache.h"
#include "reader/graphics/MeshBitReader.h"
#include "reader/graphics/PatchMeshShading.h"
#include "reader/graphics/Pattern.h"
#include "reader/graphics/RadialShading.h"
#include "reader/graphics/ResourceSet.h"
#include "reader/graphics/SeparationColorSpace.h"
#include "reader/graphics/ShadingPattern.h"
#include "reader/graphics/TilingPattern.h"
#include "reader/graphics/TriangleMeshShading.h"
#include "tests/reader/graphics/GraphicsTestUtil.h"

using gfxtest::DiagCapture;
using gfxtest::streamText;
using gfxtest::TestDoc;

namespace {

// The colour component value that stands for 1.0: 0x10000 in fixed point.
constexpr ColorComponent kOne = 0x10000;

std::unique_ptr<Shading> makeShading(const PdfObject& o) {
    // Takes ownership of the returned pointer, so a refused dictionary gives an empty unique_ptr.
    return std::unique_ptr<Shading>(Shading::fromObject(o));
}

std::string bytes(std::initializer_list<int> v) {
    std::string s;
    // Each int is converted to char, so values 0 to 255 give those byte values.
    for (int b : v) s += static_cast<char>(b);
    return s;
}

std::vector<std::string> messages(const DiagCapture& d) {
    // Keeps only the message texts, in the order they were captured.
    std::vector<std::string> out;
    for (const auto& x : d.list) out.push_back(x.msg);
    return out;
}

// An exponential function with N 1, so the output moves linearly from C0 (red) at 0 to C1 (blue)
// at 1.
const char* kRedToBlue = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";

}  // namespace

TEST(Pattern, FromObject) {
    // The five bodies become objects 4 to 8 in order, as the obj calls below use them.
    TestDoc doc({streamText("/PatternType 1", "0 0 m"),
                 streamText("/PatternType 2 /Shading << /ShadingType 2 /ColorSpace /RGB "
                            "/Coords [0 0 1 0] /Function " + std::string(kRedToBlue) + " >>",
                            ""),
                 "<< /PatternType 3 >>",
                 "<< /PatternType 2 /Matrix [2 0 0 2 5 (x)] /Shading << /ShadingType 2 "
                 "/ColorSpace /RGB /Coords [0 0 1 0] /Function " + std::string(kRedToBlue) + " >> >>",
                 streamText("/PatternType 1 /PaintType 2 /TilingType 3 /BBox [0 0 10 /x] "
                            "/XStep 5 /YStep 6.5 /Resources << >> /Matrix [1 0 0 1 7 8]",
                            "")});
    {
        DiagCapture diags;
        // A stream holding only PatternType 1. Each missing entry is reported in turn and
        // defaulted: paint and tiling type 1, steps 1 and null resources.
        std::unique_ptr<Pattern> tiling(Pattern::fromObject(**doc.obj(4)));
        ASSERT_TRUE(tiling);
        auto* t = static_cast<TilingPattern*>(tiling.get());
        EXPECT_EQ(t->type(), 1);
        EXPECT_EQ(t->paintType(), 1);
        EXPECT_EQ(t->tilingType(), 1);
        EXPECT_EQ(t->xStep(), 1);
        EXPECT_EQ(t->yStep(), 1);
        EXPECT_TRUE(t->resources().isNull());
        EXPECT_TRUE(t->contentStream().isStream());
        EXPECT_EQ(messages(diags), (std::vector<std::string>{
                                       "Invalid or missing PaintType in pattern",
                                       "Invalid or missing TilingType in pattern",
                                       "Invalid or missing BBox in pattern",
                                       "Invalid or missing XStep in pattern",
                                       "Invalid or missing YStep in pattern",
                                       "Invalid or missing Resources in pattern"}));
    }
    DiagCapture diags;
    EXPECT_FALSE(Pattern::fromObject(**doc.obj(5)));  // PatternType 2 given as a stream
    // PatternType 3 and a non-numeric PatternType are refused just as silently as the stream
    // above.
    EXPECT_FALSE(Pattern::fromObject(**doc.obj(6)));
    EXPECT_FALSE(Pattern::fromObject(**gfxtest::parse("<< /PatternType /A >>")));
    EXPECT_TRUE(diags.list.empty());

    // The matrix's last element is a string, yet the pattern is built with 0 in that slot.
    std::unique_ptr<Pattern> sp(Pattern::fromObject(**doc.obj(7)));
    ASSERT_TRUE(sp);
    EXPECT_EQ(sp->type(), 2);
    std::unique_ptr<Pattern> copy(sp->clone());
    // The original is destroyed before the copy is read, so the clone must stand on its own.
    sp.reset();
    auto* shp = static_cast<ShadingPattern*>(copy.get());
    EXPECT_EQ(std::vector<double>(shp->matrix(), shp->matrix() + 6),
              (std::vector<double>{2, 0, 0, 2, 5, 0}));
    EXPECT_EQ(shp->shading()->type(), 2);

    std::unique_ptr<Pattern> full(Pattern::fromObject(**doc.obj(8)));
    ASSERT_TRUE(full);
    std::unique_ptr<Pattern> fullCopy(full->clone());
    full.reset();
    auto* t = static_cast<TilingPattern*>(fullCopy.get());
    EXPECT_EQ(t->paintType(), 2);
    EXPECT_EQ(t->tilingType(), 3);
    // The non-numeric fourth BBox entry comes back as 1.
    EXPECT_EQ(std::vector<double>(t->bbox(), t->bbox() + 4), (std::vector<double>{0, 0, 10, 1}));
    EXPECT_EQ(t->yStep(), 6.5);
    EXPECT_TRUE(t->resources().isDict());
    EXPECT_EQ(t->matrix()[5], 8);
}

TEST(Shading, DictionaryErrors) {
    std::string f33;
    // An array of 33 functions, which is refused.
    for (int i = 0; i < 33; ++i) f33 += "/Identity ";
    // Each case gives the dictionary text, whether a shading is built, and every expected
    // diagnostic in order. The last case, a plain number, is refused with no message.
    struct Case {
        std::string text;
        bool built;
        std::vector<std::string> msgs;
    } cases[] = {
        {"<< /ColorSpace /RGB >>", false, {"Invalid ShadingType in shading dictionary"}},
        {"<< /ShadingType 8 >>", false, {"Unknown shading type 8"}},
        {"<< /ShadingType 4 /ColorSpace /G >>", false, {"Invalid Type 4 shading object"}},
        {"<< /ShadingType 5 >>", false, {"Invalid Type 5 shading object"}},
        {"<< /ShadingType 6 >>", false, {"Invalid Type 6 shading object"}},
        {"<< /ShadingType 7 >>", false, {"Invalid Type 7 shading object"}},
        {"<< /ShadingType 2 /ColorSpace /RGB /Coords [0 0 1] /Function /Identity >>", false,
         {"Missing or invalid Coords in shading dictionary"}},
        {"<< /ShadingType 3 /ColorSpace /RGB /Coords [0 0 1 0 0] /Function /Identity >>", false,
         {"Missing or invalid Coords in shading dictionary"}},
        {"<< /ShadingType 2 /ColorSpace /Foo /Coords [0 0 1 0] /Function /Identity >>", false,
         {"Bad color space 'Foo'", "Bad color space in shading dictionary"}},
        {"<< /ShadingType 2 /ColorSpace /RGB /Coords [0 0 1 0] /Function [" + f33 + "] >>", false,
         {"Invalid Function array in shading dictionary"}},
        {"<< /ShadingType 2 /ColorSpace /RGB /Coords [0 0 1 0] >>", false,
         {"Expected function dictionary or stream"}},
        {"<< /ShadingType 2 /ColorSpace /RGB /Coords [0 0 1 0] /Function /Identity "
         "/Background [1 0] /BBox [0 0 1] >>",
         true,
         {"Bad Background in shading dictionary", "Bad BBox in shading dictionary"}},
        {"42", false, {}},
    };
    for (const Case& c : cases) {
        DiagCapture diags;
        auto sh = makeShading(**gfxtest::parse(c.text));
        EXPECT_EQ(bool(sh), c.built) << c.text;
        EXPECT_EQ(messages(diags), c.msgs) << c.text;
        // The one built case had a bad Background and a bad BBox, and both are dropped rather than
        // kept partially.
        if (sh) {
            EXPECT_FALSE(sh->hasBackground());
            EXPECT_FALSE(sh->hasBBox());
        }
    }
}

TEST(Shading, AxialRadialAndFunctionBased) {
    auto axial = makeShading(**gfxtest::parse(
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Domain [0 2] "
        "/Extend [true false] /Background [0 1 0] /BBox [1 2 3 4] /Function " +
        std::string(kRedToBlue) + " >>"));
    ASSERT_TRUE(axial);
    auto* a = static_cast<AxialShading*>(axial.get());
    EXPECT_EQ(a->type(), 2);
    // t1 is the end of the Domain [0 2].
    EXPECT_EQ(a->t1(), 2);
    EXPECT_TRUE(a->extendStart());
    EXPECT_FALSE(a->extendEnd());
    EXPECT_TRUE(a->hasBackground());
    EXPECT_EQ(a->background().c[1], kOne);
    EXPECT_TRUE(a->hasBBox());
    EXPECT_EQ(a->bboxYMax(), 4);
    Color c;
    // colorAt takes the function input: at 0.25 red is 1 - 0.25 = 0.75 (0xc000) and blue is 0.25
    // (0x4000).
    a->colorAt(0.25, &c);
    EXPECT_EQ(c.c[0], 0xc000);
    EXPECT_EQ(c.c[2], 0x4000);

    // Three one-output functions fill one component each.
    std::string one = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
    std::string inv = "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>";
    auto radial = makeShading(**gfxtest::parse(
        "<< /ShadingType 3 /ColorSpace /RGB /Coords [0 0 0 0 0 10] /Function [" + one + inv + one +
        "] >>"));
    ASSERT_TRUE(radial);
    std::unique_ptr<Shading> copy(radial->clone());
    radial.reset();
    auto* r = static_cast<RadialShading*>(copy.get());
    EXPECT_EQ(r->coords()[5], 10);
    EXPECT_EQ(r->functionCount(), 3);
    // At 0.5 both the rising and the falling function give 0.5 (0x8000). At 1 the rising ones give
    // 1 and the falling one gives 0.
    r->colorAt(0.5, &c);
    EXPECT_EQ(c.c[0], 0x8000);
    EXPECT_EQ(c.c[1], 0x8000);
    r->colorAt(1, &c);
    EXPECT_EQ(c.c[0], kOne);
    EXPECT_EQ(c.c[1], 0);
    EXPECT_EQ(c.c[2], kOne);

    // A function-based shading over x 0..2, y 0..3: the PDF order of Domain.
    TestDoc doc({streamText("/FunctionType 4 /Domain [0 2 0 3] /Range [0 10]", "{ add }")});
    // doc.parse resolves "4 0 R" to the PostScript function, which adds its two inputs.
    auto fb = makeShading(**doc.parse(
        "<< /ShadingType 1 /ColorSpace /G /Domain [0 2 0 3] /Matrix [2 0 0 2 0 0] /Function 4 0 R >>"));
    ASSERT_TRUE(fb);
    auto* f = static_cast<FunctionBasedShading*>(fb.get());
    EXPECT_EQ(f->domainX1(), 2);
    EXPECT_EQ(f->domainY1(), 3);
    EXPECT_EQ(f->matrix()[0], 2);
    // Here x + y = 1.5 + 2 = 3.5, which the function's Range [0 10] allows, so the component is
    // 3.5 * kOne.
    f->colorAt(1.5, 2, &c);
    EXPECT_EQ(c.c[0], 3.5 * kOne);  // no clipping
}

TEST(MeshBitReader, TakeBits) {
    Stream* s = testutil::memStream(bytes({0xAB, 0xCD, 0xEF}));
    MeshBitReader r(s);
    uint32_t v;
    ASSERT_TRUE(r.takeBits(12, &v));
    // Bits are taken most significant first, so 12 bits of AB CD give 0xABC.
    EXPECT_EQ(v, 0xABCu);
    // A zero-bit read yields 0 and uses up nothing.
    ASSERT_TRUE(r.takeBits(0, &v));
    EXPECT_EQ(v, 0u);
    ASSERT_TRUE(r.takeBits(2, &v));
    EXPECT_EQ(v, 3u);  // the top of D
    // resetBits drops the rest of the partly used byte, so the next 4 bits are the top of EF: 0xE.
    r.resetBits();
    ASSERT_TRUE(r.takeBits(4, &v));
    EXPECT_EQ(v, 0xEu);
    // Only 4 bits remain, so an 8-bit read fails.
    EXPECT_FALSE(r.takeBits(8, &v));
    // The reader is finished before its stream is deleted.
    r.finish();
    delete s;

    s = testutil::memStream(bytes({0x12, 0x34, 0x56, 0x78, 0x9A}));
    MeshBitReader r32(s);
    ASSERT_TRUE(r32.takeBits(4, &v));
    ASSERT_TRUE(r32.takeBits(32, &v));
    // After a 4-bit read, 32 bits span five bytes: the 2 of 12, then 34 56 78, then the 9 of 9A.
    EXPECT_EQ(v, 0x23456789u);
    delete s;
}

TEST(Shading, FreeFormTriangles) {
    // Flag, x, y and one gray value per vertex, one byte each.
    std::string data = bytes({0, 0, 0, 0,   0, 255, 0, 51,   0, 0, 255, 102,
                              1, 255, 255, 153,   2, 128, 64, 255,   7});  // then a partial
    // Decode maps x bytes onto 0..510, y onto 0..255 and gray onto 0..1. The trailing odd value
    // still lets the shading be built.
    TestDoc doc({streamText("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 "
                            "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 510 0 255 0 1 9]",
                            data),
                 streamText("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 "
                            "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 255 0 255 0 1] "
                            "/Function " + std::string(kRedToBlue),
                            data)});
    auto sh = makeShading(**doc.obj(4));
    ASSERT_TRUE(sh);
    auto* t = static_cast<TriangleMeshShading*>(sh.get());
    // The final flag byte 7 has no coordinates after it, so it is not a vertex.
    ASSERT_EQ(t->vertexCount(), 5);
    ASSERT_EQ(t->triangleCount(), 3);
    std::vector<std::array<int32_t, 3>> want = {{0, 1, 2}, {1, 2, 3}, {1, 3, 4}};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t->triangleVertices(i), want[size_t(i)]);
    // Byte 255 decodes to the top of the x range, 510.
    EXPECT_EQ(t->vertex(1).x, 510);
    // Byte 51 decodes to 51 / 255 = 0.2.
    EXPECT_EQ(t->vertex(1).color.c[0], doubleToColorComponent(0.2));
    EXPECT_EQ(t->vertex(1).color.c[1], 0);  // one Decode pair: one colour value
    double x[3], y[3];
    Color c[3];
    t->triangle(2, &x[0], &y[0], &c[0], &x[1], &y[1], &c[1], &x[2], &y[2], &c[2]);
    // Vertex 4's x byte 128 decodes to 128 * 510 / 255 = 256.
    EXPECT_EQ(x[2], 256);
    // Corner 1 of triangle 2 is vertex 3, whose byte 153 decodes to 153 / 255 = 0.6.
    EXPECT_EQ(c[1].c[0], doubleToColorComponent(0.6));

    auto withFunc = makeShading(**doc.obj(5));
    ASSERT_TRUE(withFunc);
    auto* tf = static_cast<TriangleMeshShading*>(withFunc.get());
    tf->triangle(0, &x[0], &y[0], &c[0], &x[1], &y[1], &c[1], &x[2], &y[2], &c[2]);
    // t is the vertex's stored component; red falls as t rises.
    double tv = colorComponentToDouble(doubleToColorComponent(0.2));
    EXPECT_EQ(c[1].c[0], doubleToColorComponent(1 - tv));
    EXPECT_EQ(c[1].c[2], doubleToColorComponent(tv));

    // Outside the mesh: no triangle, every corner 0.
    for (int i : {3, 5, -1}) {
        // Only indices 0 to 2 exist; each miss zeroes the outputs.
        EXPECT_FALSE(t->triangle(i, &x[0], &y[0], &c[0], &x[1], &y[1], &c[1], &x[2], &y[2], &c[2]));
        EXPECT_EQ(x[2], 0);
        EXPECT_EQ(c[1].c[0], 0);
    }
    EXPECT_TRUE(t->triangle(2, &x[0], &y[0], &c[0], &x[1], &y[1], &c[1], &x[2], &y[2], &c[2]));
}

namespace {

// A Separation whose tint transform is the large object 4.
const std::string kSeparationOverBig = "[/Separation /A /DeviceGray 4 0 R]";

// Object 4, a 2^24-sample function (its data left out: the budget is charged by the declared
// size), and three shadings naming it once (5), twice (6) and in their colour space too (7),
// followed by the given objects.
std::vector<std::string> bigFunctionDoc(const std::vector<std::string>& more) {
    // These four bodies are objects 4 to 7, so the objects passed in become 8, 9 and so on.
    std::vector<std::string> bodies = {
        streamText("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [16777216] /BitsPerSample 8",
                   ""),
        "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function 4 0 R >>",
        "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function [4 0 R 4 0 R] >>",
        "<< /ShadingType 2 /ColorSpace " + kSeparationOverBig +
            " /Coords [0 0 1 0] /Function 4 0 R >>"};
    bodies.insert(bodies.end(), more.begin(), more.end());
    return bodies;
}

}  // namespace

// The big function may appear once in a shading's or colour space's tree; without the
// document's cache each further use is refused instead of multiplying the samples.
TEST(Shading, OneSampleBudgetPerTree) {
    const std::string& sep = kSeparationOverBig;
    TestDoc doc(bigFunctionDoc(
        {"[/DeviceN [/A /B] " + sep + " 4 0 R]", "[/Indexed " + sep + " 1 <0010>]"}));
    // Each case gives the object number, whether it is a shading or a colour space, and whether it
    // should build. Only the single-use objects 5 and 9 succeed.
    struct Case {
        int num;
        bool shading, ok;
    } cases[] = {{5, true, true}, {6, true, false}, {7, true, false}, {8, false, false},
                 {9, false, true}};
    for (const Case& c : cases) {
        DiagCapture diags;
        std::unique_ptr<ColorSpace> space;
        if (!c.shading) space.reset(ColorSpace::fromObject(**doc.obj(c.num), 0));
        bool made = c.shading ? makeShading(**doc.obj(c.num)) != nullptr : space != nullptr;
        EXPECT_EQ(made, c.ok) << c.num;
        // A refused object gives exactly one size message, and a built one gives none.
        EXPECT_EQ(diags.count("Sampled function is too large"), c.ok ? 0 : 1) << c.num;
    }
}

// With the document's cache a function object is built once however many shadings, patterns
// and colour spaces name it: each gets a clone sharing its samples, so the per-tree budget is
// not spent again and no second copy is made.
TEST(Shading, FunctionsSharedThroughTheDocumentCache) {
    // The extra objects are 8, a shading over function 10; 9, a pattern over shading 5; 10, a
    // stitching function naming object 4 twice; and 11, a second Separation over object 4.
    TestDoc doc(bigFunctionDoc(
        {"<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function 10 0 R >>",
         "<< /PatternType 2 /Shading 5 0 R >>",
         "<< /FunctionType 3 /Domain [0 1] /Functions [4 0 R 4 0 R] /Bounds [0.5] "
         "/Encode [0 1 0 1] >>",
         "[/Separation /B /DeviceGray 4 0 R]"}));
    GraphicsResourceCache cache;
    DiagCapture diags;
    std::vector<const std::vector<double>*> seen;
    // Checks that the function is sampled and records the address of its sample vector, so equal
    // addresses mean shared samples.
    auto sampled = [&](const PdfFunction* f) {
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->functionType(), 0);
        seen.push_back(static_cast<const FunctionType0Sampled*>(f)->sampleData());
    };
    std::vector<std::unique_ptr<Shading>> kept;
    for (int num : {5, 6, 7, 8}) {
        kept.emplace_back(Shading::fromObject(**doc.obj(num), &cache));
        ASSERT_TRUE(kept.back()) << num;
        for (int i = 0; i < kept.back()->functionCount(); ++i)
            if (num != 8) sampled(kept.back()->function(i));
    }
    sampled(static_cast<const SeparationColorSpace*>(kept[2]->colorSpace())->tintTransform());
    std::unique_ptr<Pattern> pattern(Pattern::fromObject(**doc.obj(9), &cache));
    ASSERT_TRUE(pattern);
    sampled(static_cast<const ShadingPattern&>(*pattern).shading()->function(0));
    EXPECT_EQ(kept[3]->function(0)->functionType(), 3);
    // Colour spaces of a resource dictionary: a tint transform is shared too.
    auto resources = doc.parse("<< /ColorSpace << /A " + kSeparationOverBig + " /B 11 0 R >> >>");
    // Passing the cache to the resource set lets its colour spaces share tint transforms as well.
    ResourceSet set(doc.xref(), resources->get(), nullptr, &cache);
    for (const char* name : {"A", "B"}) {
        ColorSpacePtr space = set.lookupParsedColorSpace(name);
        ASSERT_TRUE(space) << name;
        sampled(static_cast<const SeparationColorSpace&>(*space).tintTransform());
    }
    EXPECT_EQ(diags.count("Sampled function is too large"), 0);
    // Shadings 5, 6 and 7 add 1 + 2 + 1, shading 7's tint transform 1, the pattern 1, and spaces A
    // and B 2, for 8 in all.
    ASSERT_EQ(seen.size(), 8u);
    for (const auto* s : seen) EXPECT_EQ(s, seen[0]);
    // Without a cache each shading builds its own.
    std::unique_ptr<Shading> own(Shading::fromObject(**doc.obj(5)));
    ASSERT_TRUE(own);
    // Without the cache a new sample vector is made, different from the shared one.
    sampled(own->function(0));
    EXPECT_NE(seen.back(), seen[0]);
}

TEST(Shading, LatticeTriangles) {
    std::string data;
    // Vertex i holds x = i, y = 2i and gray 3i, one byte each.
    for (int i = 0; i < 7; ++i) data += bytes({i, i * 2, i * 3});
    TestDoc doc({streamText("/ShadingType 5 /ColorSpace /G /BitsPerCoordinate 8 "
                            "/BitsPerComponent 8 /VerticesPerRow 3 /Decode [0 255 0 255 0 1]",
                            data),
                 streamText("/ShadingType 5 /ColorSpace /G /BitsPerCoordinate 8 "
                            "/BitsPerComponent 8 /VerticesPerRow 1 /Decode [0 255 0 255 0 1]",
                            data)});
    auto sh = makeShading(**doc.obj(4));
    ASSERT_TRUE(sh);
    auto* t = static_cast<TriangleMeshShading*>(sh.get());
    // All 7 vertices are read, but only two full rows of 3 form triangles: 2 cells of 2 triangles
    // each.
    EXPECT_EQ(t->vertexCount(), 7);
    ASSERT_EQ(t->triangleCount(), 4);
    // The cell at (k, k + 1, k + 3, k + 4) is split into (k, k + 1, k + 3) and (k + 1, k + 3, k +
    // 4).
    std::vector<std::array<int32_t, 3>> want = {{0, 1, 3}, {1, 3, 4}, {1, 2, 4}, {2, 4, 5}};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(t->triangleVertices(i), want[size_t(i)]);
    DiagCapture diags;
    // One vertex per row can form no cell, so it is refused.
    EXPECT_FALSE(makeShading(**doc.obj(5)));
    EXPECT_EQ(diags.count("Missing or invalid VerticesPerRow in shading dictionary"), 1);
}

TEST(Shading, MeshFormatErrors) {
    // Each case has one entry missing or bad. A real 8.0 counts as an invalid BitsPerComponent,
    // and a Decode array of 5 entries or with a name is refused.
    struct Case {
        std::string entries;
        std::string msg;
    } cases[] = {
        {"/ShadingType 4 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 1 0 1 0 1]",
         "Missing or invalid BitsPerCoordinate in shading dictionary"},
        {"/ShadingType 4 /BitsPerCoordinate 0 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode [0 1 0 1 0 1]",
         "Missing or invalid BitsPerCoordinate in shading dictionary"},
        {"/ShadingType 6 /BitsPerCoordinate 8 /BitsPerComponent 8.0 /BitsPerFlag 8 "
         "/Decode [0 1 0 1 0 1]",
         "Missing or invalid BitsPerComponent in shading dictionary"},
        {"/ShadingType 7 /BitsPerCoordinate 8 /BitsPerComponent 8 /Decode [0 1 0 1 0 1]",
         "Missing or invalid BitsPerFlag in shading dictionary"},
        {"/ShadingType 5 /BitsPerCoordinate 8 /BitsPerComponent 8 /Decode [0 1 0 1 0 1]",
         "Missing or invalid VerticesPerRow in shading dictionary"},
        {"/ShadingType 4 /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode [0 1 0 1 0]",
         "Missing or invalid Decode array in shading dictionary"},
        {"/ShadingType 4 /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode [0 1 0 1 0 /x]",
         "Missing or invalid Decode array in shading dictionary"},
    };
    std::vector<std::string> bodies;
    // Every body gets a gray space and three data bytes; case k becomes object 4 + k.
    for (const Case& c : cases) bodies.push_back(streamText("/ColorSpace /G " + c.entries, "abc"));
    TestDoc doc(bodies);
    for (size_t k = 0; k < std::size(cases); ++k) {
        DiagCapture diags;
        EXPECT_FALSE(makeShading(**doc.obj(4 + int(k)))) << cases[k].entries;
        // Each case reports exactly its own message and nothing else.
        EXPECT_EQ(messages(diags), std::vector<std::string>{cases[k].msg}) << cases[k].entries;
    }
}

TEST(Shading, CoonsAndTensorPatches) {
    // A Coons patch over the square 0..3 (a straight-edged boundary at thirds), then one that
    // shares its right edge (flag 1), then a sharing flag 5 patch (dropped) and a partial one.
    auto point = [](int x, int y) { return bytes({x, y}); };
    std::string data = bytes({0});
    // The twelve boundary points in reading order: p00 to p03, p13, p23, p33, p32 to p30, p20,
    // p10. Straight edges put each interior point at x = j, y = i.
    const int own[12][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3},
                            {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}};
    // Point p_ij at x = j, y = i.
    for (const auto& p : own) data += point(p[1], p[0]);
    // The four corner grays land in color[0][0], [0][1], [1][1] and [1][0] in that order, each
    // decoded to value * kOne.
    data += bytes({10, 20, 30, 40});
    // Flag 1 reads 8 new points and 2 colours, taking the shared edge and two colours from the
    // patch before.
    data += bytes({1});
    for (int i = 0; i < 8; ++i) data += point(9, i);
    data += bytes({50, 60});
    data += bytes({5});
    for (int i = 0; i < 8; ++i) data += point(0, 0);
    data += bytes({70, 80});
    // A flag 0 patch with only two more bytes, too short to read.
    data += bytes({0, 1, 2});
    std::string dict = "/ColorSpace /G /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
                       "/Decode [0 255 0 255 0 255]";
    // The tensor patch reads 16 points with x = i and y = 100 + i, then four colours.
    std::string tensorData = bytes({0});
    for (int i = 0; i < 16; ++i) tensorData += point(i, 100 + i);
    tensorData += bytes({1, 2, 3, 4});
    TestDoc doc({streamText("/ShadingType 6 " + dict, data),
                 streamText("/ShadingType 7 " + dict, tensorData),
                 streamText("/ShadingType 6 " + dict, bytes({1}) + std::string(20, '\0'))});
    auto sh = makeShading(**doc.obj(4));
    ASSERT_TRUE(sh);
    auto* m = static_cast<PatchMeshShading*>(sh.get());
    ASSERT_EQ(m->patchCount(), 2);
    const MeshPatch& p = m->patch(0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(p.x[i][j], j, 1e-12) << i << j;
            EXPECT_NEAR(p.y[i][j], i, 1e-12) << i << j;
        }
    EXPECT_EQ(p.color[0][0].c[0], 10 * kOne);
    EXPECT_EQ(p.color[0][1].c[0], 20 * kOne);
    EXPECT_EQ(p.color[1][1].c[0], 30 * kOne);
    EXPECT_EQ(p.color[1][0].c[0], 40 * kOne);
    const MeshPatch& q = m->patch(1);
    for (int j = 0; j < 4; ++j) {  // previous p03, p13, p23, p33
        EXPECT_EQ(q.x[0][j], 3);
        EXPECT_EQ(q.y[0][j], j);
    }
    EXPECT_EQ(q.color[0][0].c[0], 20 * kOne);
    EXPECT_EQ(q.color[0][1].c[0], 30 * kOne);
    // The inherited colours 20 and 30 come from the previous patch's [0][1] and [1][1]; the new 50
    // and 60 fill [1][1] and [1][0].
    EXPECT_EQ(q.color[1][1].c[0], 50 * kOne);
    EXPECT_EQ(q.color[1][0].c[0], 60 * kOne);
    EXPECT_EQ(q.x[1][3], 9);  // p13 is the first point read
    EXPECT_EQ(q.y[1][0], 7);  // p10 the last

    auto tensor = makeShading(**doc.obj(5));
    ASSERT_TRUE(tensor);
    const MeshPatch& t = static_cast<PatchMeshShading*>(tensor.get())->patch(0);
    EXPECT_EQ(t.x[1][3], 4);  // the fifth point
    // The four interior tensor points come after the twelve boundary ones: p11 is the thirteenth
    // (index 12) and p21 the last (index 15, y 115).
    EXPECT_EQ(t.x[1][1], 12);
    EXPECT_EQ(t.x[2][1], 15);
    EXPECT_EQ(t.y[2][1], 115);

    // A first patch that shares an edge has nothing to share: dropped.
    auto orphan = makeShading(**doc.obj(6));
    ASSERT_TRUE(orphan);
    EXPECT_EQ(static_cast<PatchMeshShading*>(orphan.get())->patchCount(), 0);
}
