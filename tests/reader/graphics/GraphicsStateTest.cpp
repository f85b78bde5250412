// Paths, the graphics state and its save chain, matrices, blend-mode names and image decode
// maps.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "reader/graphics/BlendMode.h"
#include "reader/graphics/ColorSpace.h"
#include "reader/graphics/GraphicsState.h"
#include "reader/graphics/GraphicsTestUtil.h"
#include "reader/graphics/ImageDecodeMap.h"
#include "reader/graphics/RecordingDevice.h"

namespace {

// An identity matrix, so user space equals device space.
const double kIdentity[6] = {1, 0, 0, 1, 0, 0};

// The four numbers are the device clip box, as the corner list in
// ConcatAndClipInversusMatrixProduct shows.
std::unique_ptr<GraphicsState> newState() {
    return std::make_unique<GraphicsState>(kIdentity, 0, 0, 100, 100);
}

// RecordingDevice renders a state's path as text such as " M 1 2 Z", so a throwaway state takes a
// copy of the path.
std::string pathText(const GraphicsPath& p) {
    GraphicsState s(kIdentity, 0, 0, 1, 1);
    s.path = p.copy();
    return gfxtest::RecordingDevice::path(&s);
}

ColorSpacePtr space(const std::string& text) {
    auto obj = gfxtest::parse(text);
    return ColorSpacePtr(ColorSpace::fromObject(*obj->get(), 0));
}

}  // namespace

TEST(GraphicsPath, EdgeCases) {
    GraphicsPath a;  // m then h: one closed point
    a.moveTo(1, 2);
    a.close();
    EXPECT_EQ(pathText(a), " M 1 2 Z");

    GraphicsPath b;  // l after h starts at the closed subpath's last point
    b.moveTo(0, 0);
    b.lineTo(5, 0);
    b.close();
    b.lineTo(7, 7);
    EXPECT_EQ(pathText(b), " M 0 0 L 5 0 L 0 0 Z M 0 0 L 7 7");

    GraphicsPath c;  // two moves: only the second counts
    c.moveTo(1, 1);
    c.moveTo(3, 3);
    c.lineTo(4, 4);
    EXPECT_EQ(pathText(c), " M 3 3 L 4 4");

    GraphicsPath d;  // a closed rectangle gets no duplicate closing point
    d.moveTo(0, 0);
    d.lineTo(1, 0);
    d.lineTo(1, 1);
    d.lineTo(0, 0);
    d.close();
    // Unlike b, whose close added "L 0 0", this explicit line already ends at the start, so the
    // count stays at 4.
    EXPECT_EQ(d.lastSubpath().pointCount(), 4u);

    GraphicsPath e;  // curves grow past the initial capacity
    e.moveTo(0, 0);
    for (int i = 0; i < 100; ++i) e.curveTo(i, i, i, i, i, i);
    // One move point plus 100 curves of three points each: 301.
    EXPECT_EQ(e.pointCount(), 301u);
    // Index 1 is the first curve's first control point; index 3 is that curve's end point, which
    // is not a curve point.
    EXPECT_TRUE(e.subpath(0).isCurve(1));
    EXPECT_FALSE(e.subpath(0).isCurve(3));
}

TEST(GraphicsState, SaveClearRestoreHandsOnThePath) {
    auto s = newState();
    s->path->moveTo(0, 0);
    s->path->lineTo(1, 1);
    // save returns a new top state chained to the old one, and the path moves to the new top.
    s = GraphicsState::save(std::move(s));
    EXPECT_NE(s->savedState(), nullptr);
    EXPECT_EQ(s->savedState()->path, nullptr);  // the saved state owns no path
    s->clearPath();
    s->curX = 9;
    s->lineWidth = 5;
    // restore keeps the current path, now cleared, and curX, but brings back saved parameters such
    // as lineWidth 1.
    s = GraphicsState::restore(std::move(s));
    EXPECT_FALSE(s->hasSaved());
    EXPECT_FALSE(s->path->hasCurrentPoint());
    EXPECT_EQ(s->curX, 9);
    EXPECT_EQ(s->lineWidth, 1);
    // Restore without a saved state changes nothing.
    GraphicsState* same = s.get();
    s = GraphicsState::restore(std::move(s));
    EXPECT_EQ(s.get(), same);
}

TEST(GraphicsState, DeepUnbalancedChainIsFreedOnce) {
    auto s = newState();
    s->path->moveTo(0, 0);
    s->path->lineTo(1, 1);
    // Twenty thousand saves build a long chain, whose destruction must not recurse once per level.
    for (int i = 0; i < 20000; ++i) s = GraphicsState::save(std::move(s));
    s.reset();  // iterative: no recursion, no double free (ASan checks)
}

TEST(GraphicsState, CopySharesImmutableObjects) {
    auto s = newState();
    s->setFillColorSpace(
        space("[/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] "
              "/C0 [0 0 0] /C1 [1 0 0] /N 1 >>]"));
    // The copy shares the colour space by pointer and starts with an empty path.
    auto c = s->copy(false);
    EXPECT_EQ(c->fillColorSpace.get(), s->fillColorSpace.get());
    EXPECT_FALSE(c->path->hasCurrentPoint());
}

// An independent product: p' = p * M (row vector), M = [[a b 0] [c d 0] [e f 1]].
static void mul3(const double* m1, const double* m2, double* out) {
    // Row-vector convention: the operand applies first, so concatMatrix must give op × ctm, hence
    // mul3(op, ctm) below.
    double A[3][3] = {{m1[0], m1[1], 0}, {m1[2], m1[3], 0}, {m1[4], m1[5], 1}};
    double B[3][3] = {{m2[0], m2[1], 0}, {m2[2], m2[3], 0}, {m2[4], m2[5], 1}};
    double C[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) C[i][j] += A[i][k] * B[k][j];
    const double r[6] = {C[0][0], C[0][1], C[1][0], C[1][1], C[2][0], C[2][1]};
    for (int i = 0; i < 6; ++i) out[i] = r[i];
}

TEST(GraphicsState, ConcatAndClipInversusMatrixProduct) {
    // A fixed seed keeps the 200 random rounds reproducible.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> d(-5, 5);
    for (int round = 0; round < 200; ++round) {
        double ctm[6], op[6], expect[6];
        for (double& v : ctm) v = d(rng);
        for (double& v : op) v = d(rng);
        GraphicsState s(ctm, -50, -40, 60, 70);
        s.concatMatrix(op[0], op[1], op[2], op[3], op[4], op[5]);
        mul3(op, ctm, expect);
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(s.ctm[i], expect[i], 1e-9);
        // userClipBox: the user-space box maps forward onto a box containing the clip corners.
        double x0, y0, x1, y1;
        // userClipBox maps the device clip into user space; each corner's preimage must fall
        // inside it within 1e-6.
        s.userClipBox(&x0, &y0, &x1, &y1);
        const double corners[4][2] = {{-50, -40}, {-50, 70}, {60, -40}, {60, 70}};
        for (const auto& c : corners) {
            // Solve the user point of corner c independently (Cramer's rule).
            const double* m = s.ctm;
            const double det = m[0] * m[3] - m[1] * m[2];
            const double px = c[0] - m[4], py = c[1] - m[5];
            const double ux = (px * m[3] - py * m[2]) / det;
            const double uy = (m[0] * py - m[1] * px) / det;
            EXPECT_GE(ux, x0 - 1e-6);
            EXPECT_LE(ux, x1 + 1e-6);
            EXPECT_GE(uy, y0 - 1e-6);
            EXPECT_LE(uy, y1 + 1e-6);
        }
    }
}

TEST(GraphicsState, MatrixClampAndSingularClipBox) {
    auto s = newState();
    // Starting from identity, the ctm equals the operand clamped to ±1e10: 1e12 becomes 1e10,
    // -1e30 becomes -1e10, and NaN becomes -1e10.
    s->concatMatrix(1e12, 0, 0, NAN, 0, -1e30);
    EXPECT_EQ(s->ctm[0], 1e10);
    EXPECT_EQ(s->ctm[3], -1e10);
    EXPECT_EQ(s->ctm[5], -1e10);
    // Singular because the determinant is 1·4 − 2·2 = 0.
    s->setCtm(1, 2, 2, 4, 0, 0);  // singular
    double x0, y0, x1, y1;
    s->userClipBox(&x0, &y0, &x1, &y1);
    // A singular matrix yields an inverted box, with the minimum above the maximum.
    EXPECT_GT(x0, x1);
    EXPECT_GT(y0, y1);
}

TEST(GraphicsState, ClipsAndDash) {
    auto s = newState();
    // Scale 2, offset 10: user x 0..10 maps to device 10..30, and user y 20 maps to 50.
    s->setCtm(2, 0, 0, 2, 10, 10);
    s->clipToRect(0, 0, 10, 20);
    EXPECT_EQ(s->clipXMin, 10);
    EXPECT_EQ(s->clipXMax, 30);
    EXPECT_EQ(s->clipYMax, 50);
    s->path->moveTo(0, 0);
    s->path->lineTo(5, 5);
    s->lineWidth = 2;
    s->clipToStrokePath();  // box 10..20 widened by 2
    EXPECT_EQ(s->clipXMin, 10);
    EXPECT_EQ(s->clipXMax, 22);
    s->clearPath();
    s->clip();  // a path without points clips to 0,0,0,0
    EXPECT_TRUE(s->clipBoxIsEmpty());

    // A valid dash is kept; an all-zero array clears the dash but keeps the phase; a negative
    // entry also clears it.
    s->setLineDash({3, 2}, 1);
    EXPECT_EQ(s->lineDash.size(), 2u);
    s->setLineDash({0, 0}, 4);
    EXPECT_TRUE(s->lineDash.empty());
    EXPECT_EQ(s->lineDashPhase, 4);
    s->setLineDash({3, -1}, 0);
    EXPECT_TRUE(s->lineDash.empty());
}

TEST(BlendModes, Names) {
    struct Case {
        const char* text;
        bool ok;
        BlendMode mode;
    };
    // The first known name in an array wins, and an empty array gives Normal. A bad name or a
    // non-name entry fails and leaves m unchanged.
    const Case cases[] = {
        {"/Compatible", true, BlendMode::Normal},
        {"/Luminosity", true, BlendMode::Luminosity},
        {"/Nope", false, BlendMode::Screen},
        {"[/Nope /Multiply]", true, BlendMode::Multiply},
        {"[1 /Multiply]", false, BlendMode::Screen},
        {"[]", true, BlendMode::Normal},
        {"3", false, BlendMode::Screen},
    };
    for (const Case& c : cases) {
        // m is preset to Screen, so the failing cases show it is not written.
        BlendMode m = BlendMode::Screen;
        auto obj = gfxtest::parse(c.text);
        EXPECT_EQ(blendModeFromObject(*obj->get(), &m), c.ok) << c.text;
        EXPECT_EQ(m, c.mode) << c.text;
    }
}

TEST(ImageDecodeMap, DecodeArraysBitsAndIndexes) {
    ScopedObject null;
    null->makeNull();
    auto inverted = gfxtest::parse("[1 0]");
    ImageDecodeMap gray(1, *inverted->get(), space("/DeviceGray"));
    ASSERT_TRUE(gray.isOk());
    // Decode [1 0] inverts: sample 0 maps to 0x10000 (full intensity) and sample 1 to 0.
    EXPECT_EQ(gray.lookup(0, 0), 0x10000);
    EXPECT_EQ(gray.lookup(0, 1), 0);

    // These bit depths are rejected, while 16 is accepted.
    for (int bits : {0, 3, 5, 7, 12, 32})
        EXPECT_FALSE(ImageDecodeMap(bits, *null, space("/DeviceGray")).isOk()) << bits;
    EXPECT_TRUE(ImageDecodeMap(16, *null, space("/DeviceRGB")).isOk());

    auto shortDecode = gfxtest::parse("[0 1 0 1]");
    // RGB needs six Decode numbers, so four are rejected.
    EXPECT_FALSE(ImageDecodeMap(8, *shortDecode->get(), space("/DeviceRGB")).isOk());
    auto nonNumber = gfxtest::parse("[0 /x]");
    EXPECT_FALSE(ImageDecodeMap(8, *nonNumber->get(), space("/DeviceGray")).isOk());

    // Indexed with highest index 3: sample 200 selects entry 3; a huge Decode clamps too.
    auto indexed = space("[/Indexed /DeviceRGB 3 <000000 102030 405060 FF8000>]");
    ImageDecodeMap idx(8, *null, indexed);
    ASSERT_TRUE(idx.isOk());
    // Sample 200 clamps to the highest index 3, entry FF8000: component 0 is full, and component 1
    // is 0x80, that is 128/255.
    EXPECT_EQ(idx.secondLookup(0, 200), 0x10000);
    EXPECT_EQ(idx.secondLookup(1, 200), doubleToColorComponent(128 / 255.0));
    auto huge = gfxtest::parse("[0 99999999999999]");
    // The huge Decode sends sample 255 far above 3, which is clamped to entry 3; sample 0 still
    // selects entry 0.
    ImageDecodeMap clamped(8, *huge->get(), indexed);
    ASSERT_TRUE(clamped.isOk());
    EXPECT_EQ(clamped.secondLookup(0, 255), 0x10000);
    EXPECT_EQ(clamped.secondLookup(0, 0), 0);
}
