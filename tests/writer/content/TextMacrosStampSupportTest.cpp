/*
 * Checks the stamp placement helpers and the small conversions around them: preset positions on a
 * page of given size and rotation, offset rotation, rotated extents and points, Base-14 font
 * codes, permission bits and stamp text encoding. The place helper builds a StampPage, seeds x and
 * y with a negative preset code and returns the four values stamp_position writes. The document
 * forms pw_stamp_position and pw_rotate_offset are compared with the direct calls on the same
 * page. Expected numbers come from a 600 by 800 page, a 100 by 50 box and margins of 1.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "writer/PwDocument.h"
#include "writer/content/stamp_support.h"

namespace {

struct Placed {
    int x, y, cx, cy;
};

// Seeds x and y with the code because stamp_position treats a negative coordinate as a preset. cx
// and cy come back as the box centre, and x and y as its corner.
Placed place(int rotation, int code, int W = 600, int H = 800, int a = 100, int b = 50) {
    StampPage page;
    page.width = W;
    page.height = H;
    page.rotation = rotation;
    Placed p{code, code, 0, 0};
    stamp_position(page, a, b, 1, 1, &p.x, &p.y, &p.cx, &p.cy);
    return p;
}

// Example for -3: x = 600 - 100 - 1 = 499 and cx = 499 + 100 / 2 = 549. For -4: cy = 800 / 2 = 400
// and y = 400 - 50 / 2 = 375. -9 combines both middles.
TEST(StampPosition, PresetTable) {
    struct Row {
        int code;
        Placed expected;
    };
    // W 600, H 800, box 100 x 50, margins 1: f = 51, g = 26.
    const Row rows[] = {
        {-1, {1, 1, 51, 26}},       {-2, {250, 1, 300, 26}},    {-3, {499, 1, 549, 26}},
        {-4, {499, 375, 549, 400}}, {-5, {499, 749, 549, 774}}, {-6, {250, 749, 300, 774}},
        {-7, {1, 749, 51, 774}},    {-8, {1, 375, 51, 400}},    {-9, {250, 375, 300, 400}},
    };
    for (const Row& row : rows) {
        // At rotation 0 each code is placed as it stands, so the table holds the unturned
        // positions that the rotation test compares against.
        Placed p = place(0, row.code);
        EXPECT_EQ(p.x, row.expected.x) << row.code;
        EXPECT_EQ(p.y, row.expected.y) << row.code;
        EXPECT_EQ(p.cx, row.expected.cx) << row.code;
        EXPECT_EQ(p.cy, row.expected.cy) << row.code;
    }
}

// Each check compares a turned page with the unturned preset it must match, so the expectations
// need no numbers of their own.
TEST(StampPosition, PresetsTurnWithThePage) {
    // -1 becomes -3 at 270, -7 at 90 and -5 at 180; -9 never turns.
    EXPECT_EQ(place(270, -1).x, place(0, -3).x);
    EXPECT_EQ(place(90, -1).y, place(0, -7).y);
    EXPECT_EQ(place(90, -1).x, place(0, -7).x);
    EXPECT_EQ(place(180, -1).y, place(0, -5).y);
    EXPECT_EQ(place(90, -8).x, place(0, -6).x);
    EXPECT_EQ(place(90, -8).y, place(0, -6).y);
    // The centre preset keeps cx at half the width, 600 / 2 = 300, even at 90 degrees.
    EXPECT_EQ(place(90, -9).cx, 300);
    // A rotation that is not a multiple of 90 snaps; negative rotations are normalised.
    EXPECT_EQ(place(100, -1).y, place(90, -1).y);
    EXPECT_EQ(place(-90, -1).x, place(270, -1).x);
}

// Non-negative x and y are not presets: they stay at 40 and 70. Only the centre is filled, 1 + 100
// / 2 = 51 and 1 + 50 / 2 = 26, from the box and margins alone; the page keeps its default size.
TEST(StampPosition, CoordinatesStayAndCentreFollowsTheMargin) {
    StampPage page;
    page.rotation = 90;
    int x = 40, y = 70, cx = 0, cy = 0;
    stamp_position(page, 100, 50, 1, 1, &x, &y, &cx, &cy);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 70);
    EXPECT_EQ(cx, 51);
    EXPECT_EQ(cy, 26);
}

// With page and box both 2000000000, preset -5 gives x = W - a - 1 = -1 and y = H - b - 1 = -1.
// The intermediate sums would exceed int if added directly.
TEST(StampPosition, HugeBoxesDoNotOverflow) {
    Placed p = place(0, -5, 2000000000, 2000000000, 2000000000, 2000000000);
    EXPECT_EQ(p.x, -1);
    EXPECT_EQ(p.y, -1);
}

// rotate_offset turns (5, 7), writes x and returns y: 0 gives (5, -7), 90 gives (7, 5), 180 gives
// (-5, 7) and 270 gives (-7, -5). 450 and -90 reduce modulo 360, and a rotation snaps to the
// nearest multiple of 90, so 89 acts as 90 and 44 as 0.
TEST(RotateOffset, EveryRotation) {
    struct Row {
        int rotation, x, y;
    };
    const Row rows[] = {{0, 5, -7}, {90, 7, 5}, {180, -5, 7}, {270, -7, -5},
                        {-90, -7, -5}, {450, 7, 5}, {89, 7, 5}, {44, 5, -7}};
    for (const Row& row : rows) {
        int x = 0, y = 0;
        EXPECT_EQ(rotate_offset(row.rotation, 5, 7, &x, &y), row.y) << row.rotation;
        EXPECT_EQ(x, row.x) << row.rotation;
    }
    int x = 0, y = 0;
    // At 0 the result is -dy. -INT32_MIN does not fit in 32 bits, so y is clamped to INT32_MAX.
    rotate_offset(0, INT32_MIN, INT32_MIN, &x, &y);
    EXPECT_EQ(y, INT32_MAX);  // saturated, not wrapped
}

// The document forms read their page from doc->stampPage. Setting it to the size and rotation that
// place uses lets the results be compared field by field.
TEST(StampPosition, ContextFormsUseTheStampPage) {
    PwDocument* doc = pw_create_default();
    ASSERT_NE(doc, nullptr);
    doc->stampPage.width = 600;
    doc->stampPage.height = 800;
    doc->stampPage.rotation = 90;
    Placed viaDoc{-1, -1, 0, 0};
    pw_stamp_position(doc, 100, 50, 1, 1, &viaDoc.x, &viaDoc.y, &viaDoc.cx, &viaDoc.cy);
    Placed direct = place(90, -1);
    EXPECT_EQ(viaDoc.x, direct.x);
    EXPECT_EQ(viaDoc.y, direct.y);
    EXPECT_EQ(viaDoc.cx, direct.cx);
    EXPECT_EQ(viaDoc.cy, direct.cy);
    int x = 0, y = 0;
    // At 90 the offset (5, 7) becomes (7, 5), so the returned y is 5.
    EXPECT_EQ(pw_rotate_offset(doc, 5, 7, &x, &y), 5);  // 90: (dy, dx)
    EXPECT_EQ(x, 7);
    pw_delete_context(doc);
}

// pw_rotated_extent replaces w and h by the bounding box of the turned box: w' = w|cos| + h|sin|
// and h' = w|sin| + h|cos|. Hence 30, -30 and 150 give the same box, and 120 swaps the roles of
// sine and cosine. Quarter turns keep or swap the sides.
TEST(RotatedExtent, SwapsAndBounds) {
    struct Row {
        int degrees;
        double w, h;
    };
    const double c30 = 0.8660254037844387, s30 = 0.5;
    const Row rows[] = {
        {0, 100, 50},     {90, 50, 100},   {180, 100, 50},  {270, 50, 100},
        {-90, 50, 100},   {360, 100, 50},  {-270, 50, 100},
        {30, 100 * c30 + 50 * s30, 100 * s30 + 50 * c30},
        {-30, 100 * c30 + 50 * s30, 100 * s30 + 50 * c30},
        {150, 100 * c30 + 50 * s30, 100 * s30 + 50 * c30},
        {120, 100 * s30 + 50 * c30, 100 * c30 + 50 * s30},
    };
    for (const Row& row : rows) {
        double w = 100, h = 50;
        pw_rotated_extent(&w, &h, row.degrees);
        EXPECT_NEAR(w, row.w, 1e-9) << row.degrees;
        EXPECT_NEAR(h, row.h, 1e-9) << row.degrees;
    }
    // Exact equality, not within 1e-9: a right angle must leave no rounding residue in the swapped
    // sides.
    double w = 100, h = 50;
    pw_rotated_extent(&w, &h, 90);
    EXPECT_EQ(w, 50);  // exact
    EXPECT_EQ(h, 100);
}

// Turning (10, 0) by 90 gives (0, -10), so a positive angle turns clockwise in these axes.
TEST(RotatePoint, ClockwiseByDegrees) {
    double x = 10, y = 0;
    pw_rotate_point(&x, &y, 90);
    EXPECT_NEAR(x, 0, 1e-12);
    EXPECT_NEAR(y, -10, 1e-12);
}

// As the values show, codes are hundreds by family (1 Times, 2 Courier, 3 Helvetica, 5
// ZapfDingbats) plus a style. Names match regardless of case, a partial name gives 0, and a code
// with no name gives an empty string.
TEST(Base14, CodesAndNames) {
    EXPECT_EQ(pw_base14_code("helvetica-bold"), 301);
    EXPECT_EQ(pw_base14_code("Times-Roman"), 100);
    EXPECT_EQ(pw_base14_code("ZAPFDINGBATS"), 500);
    EXPECT_EQ(pw_base14_code("Arial"), 0);
    EXPECT_EQ(pw_base14_code("Helvetica-"), 0);
    EXPECT_EQ(pw_base14_name(203), "Courier-BoldOblique");
    EXPECT_EQ(pw_base14_name(104), "");
    EXPECT_STREQ(pw_textrendering_key(), "textrendering");
}

// Each n in 1..32 sets bit n - 1: 3 sets bit 2, 12 sets bit 11 and 32 sets bit 31. The repeated 3
// changes nothing, and 0 and 33 lie outside the range and are ignored.
TEST(PermissionBits, SetsEachBitOnce) {
    uint32_t word = 0;
    for (int n : {3, 12, 3, 32, 0, 33}) pw_permission_set_bit(&word, n);
    EXPECT_EQ(word, (1u << 2) | (1u << 11) | (1u << 31));
}

// The second argument is a Base-14 code: 100 encodes into WinAnsi and 400 into the Symbol font.
// Characters the target lacks become '?'. A truncated sequence gives one '?' and the following
// ASCII byte survives, while each byte of an overlong form gives its own '?'.
TEST(StampEncodeText, WinAnsiSymbolAndInvalidUtf8) {
    EXPECT_EQ(stamp_encode_text("Caf\xC3\xA9 \xE2\x82\xAC\n", 100), "Caf\xE9 \x80\n");
    EXPECT_EQ(stamp_encode_text("\xE4\xB8\xAD", 100), "?");          // not in WinAnsi
    EXPECT_EQ(stamp_encode_text("a\xC3(b\xFF", 100), "a?(b?");      // invalid sequences
    EXPECT_EQ(stamp_encode_text("\xC0\xAF", 100), "??");             // overlong
    // The same input maps by character, not by byte value, so Symbol places alpha at 'a' and has
    // no slot for Latin A.
    EXPECT_EQ(stamp_encode_text("\xCE\xB1", 400), "a");              // alpha in Symbol
    EXPECT_EQ(stamp_encode_text("A", 400), "?");                     // Symbol has no Latin A
}

}  // namespace
