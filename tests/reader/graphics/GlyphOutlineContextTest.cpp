// The outline callbacks driven by FreeType's outline decomposition over real fonts: the events
// and their scaled points must come out of the RasterPath as FreeType produced them.
#include <ft2build.h>

#include "reader/graphics/GlyphOutlineContext.h"
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

// These asserts pin OutlineVector and OutlineCallbacks to the layout of FreeType's FT_Vector and
// FT_Outline_Funcs (16-byte vectors, a 48-byte table, the same field offsets), so a change to
// either struct fails the build.
static_assert(sizeof(FT_Vector) == sizeof(OutlineVector) && sizeof(FT_Vector) == 16);
static_assert(offsetof(FT_Vector, x) == offsetof(OutlineVector, x));
static_assert(offsetof(FT_Vector, y) == offsetof(OutlineVector, y));
static_assert(sizeof(FT_Outline_Funcs) == sizeof(OutlineCallbacks) &&
              sizeof(FT_Outline_Funcs) == 48);
static_assert(offsetof(FT_Outline_Funcs, move_to) == offsetof(OutlineCallbacks, moveTo));
static_assert(offsetof(FT_Outline_Funcs, line_to) == offsetof(OutlineCallbacks, lineTo));
static_assert(offsetof(FT_Outline_Funcs, conic_to) == offsetof(OutlineCallbacks, conicTo));
static_assert(offsetof(FT_Outline_Funcs, cubic_to) == offsetof(OutlineCallbacks, cubicTo));
static_assert(offsetof(FT_Outline_Funcs, shift) == offsetof(OutlineCallbacks, shift));
static_assert(offsetof(FT_Outline_Funcs, delta) == offsetof(OutlineCallbacks, delta));

namespace {

enum EventKind { kMove, kLine, kConic, kCubic };

// Move and line events hold one point, conics two and cubics three; the end point is always last,
// which compare reads with back().
struct Event {
    EventKind kind;
    std::vector<FT_Vector> points;  // control points, then the end point
};

// Records FreeType's events and forwards each to our callback table.
struct Recorder {
    GlyphOutlineContext ctx;
    std::vector<Event> events;
};

// Copies x and y field by field into our vector type.
OutlineVector ours(const FT_Vector* v) { return {v->x, v->y}; }

// Each rec* callback logs FreeType's raw event, then passes converted copies to the matching
// kOutlineCallbacks entry. It returns that entry's status, so a nonzero result stops
// FT_Outline_Decompose.
int recMove(const FT_Vector* to, void* user) {
    auto* r = static_cast<Recorder*>(user);
    r->events.push_back({kMove, {*to}});
    OutlineVector p = ours(to);
    return kOutlineCallbacks.moveTo(&p, &r->ctx);
}
int recLine(const FT_Vector* to, void* user) {
    auto* r = static_cast<Recorder*>(user);
    r->events.push_back({kLine, {*to}});
    OutlineVector p = ours(to);
    return kOutlineCallbacks.lineTo(&p, &r->ctx);
}
int recConic(const FT_Vector* c, const FT_Vector* to, void* user) {
    auto* r = static_cast<Recorder*>(user);
    r->events.push_back({kConic, {*c, *to}});
    OutlineVector pc = ours(c), p = ours(to);
    return kOutlineCallbacks.conicTo(&pc, &p, &r->ctx);
}
int recCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* r = static_cast<Recorder*>(user);
    r->events.push_back({kCubic, {*c1, *c2, *to}});
    OutlineVector p1 = ours(c1), p2 = ours(c2), p = ours(to);
    return kOutlineCallbacks.cubicTo(&p1, &p2, &p, &r->ctx);
}

// With shift and delta both zero, FreeType hands the outline coordinates to the callbacks
// untransformed.
constexpr FT_Outline_Funcs kRecorderFuncs = {recMove, recLine, recConic, recCubic, 0, 0};
// This must match the scale given to the context in checkFont, so that compare can predict every
// point.
constexpr double kScale = 0.37;

// FreeType positions are 26.6 fixed point, hence the division by 64; e.g. 640 becomes 10 units,
// then 3.7.
double sc(FT_Pos v) { return static_cast<double>(v) * kScale / 64.0; }

// Equality is exact, with no tolerance, and the length check keeps a short path from being read
// past its end.
bool samePoint(const RasterPath& path, size_t i, double x, double y) {
    return i < path.length() && path.point(i).x == x && path.point(i).y == y;
}

// Walks the path along FreeType's events; returns an empty string when they agree.
std::string compare(const std::vector<Event>& events, const RasterPath& path) {
    // i walks the path; x0,y0 is the previous end point (the conic conversion needs it); sx,sy is
    // the current contour's start; open records whether anything was drawn since the last move.
    size_t i = 0;
    double x0 = 0, y0 = 0, sx = 0, sy = 0;
    bool open = false;
    for (size_t e = 0; e < events.size(); ++e) {
        const Event& ev = events[e];
        const FT_Vector& end = ev.points.back();
        double x = sc(end.x), y = sc(end.y);
        std::string where = "event " + std::to_string(e) + " point " + std::to_string(i);
        if (ev.kind == kMove) {
            if (open) {  // the previous contour was closed, with a line back when needed
                // A closing point is expected only when the contour ended away from its start; a
                // contour that already returned to sx,sy adds none.
                if (x0 != sx || y0 != sy) {
                    if (!samePoint(path, i, sx, sy)) return "closing line at " + where;
                    ++i;
                }
                // The closed flag sits on the contour's last point, whether that is the added
                // closing point or the final drawn one.
                if (!(path.flags(i - 1) & kRasterPathClosed)) return "not closed at " + where;
            }
            // Every move must begin a fresh subpath, marked with kRasterPathFirst.
            if (!samePoint(path, i, x, y) || !(path.flags(i) & kRasterPathFirst))
                return "move at " + where;
            ++i;
            // open is reset, so a move that directly follows another expects no closing for the
            // empty contour.
            sx = x, sy = y, open = false;
        } else if (ev.kind == kLine) {
            if (!samePoint(path, i, x, y) || (path.flags(i) & kRasterPathCurve))
                return "line at " + where;
            ++i;
            open = true;
        } else {
            double c1x, c1y, c2x, c2y;
            if (ev.kind == kConic) {
                double cx = sc(ev.points[0].x), cy = sc(ev.points[0].y);
                // Degree elevation: each cubic control lies two thirds of the way from an end
                // point to the conic control; e.g. start 0, control 1, end 2 give 2/3 and 4/3.
                c1x = (x0 + 2 * cx) / 3, c1y = (y0 + 2 * cy) / 3;
                c2x = (x + 2 * cx) / 3, c2y = (y + 2 * cy) / 3;
            } else {
                c1x = sc(ev.points[0].x), c1y = sc(ev.points[0].y);
                c2x = sc(ev.points[1].x), c2y = sc(ev.points[1].y);
            }
            // A curve takes three path points: two controls, each flagged kRasterPathCurve, then
            // the end point.
            if (!samePoint(path, i, c1x, c1y) || !samePoint(path, i + 1, c2x, c2y) ||
                !samePoint(path, i + 2, x, y) || !(path.flags(i) & kRasterPathCurve) ||
                !(path.flags(i + 1) & kRasterPathCurve))
                return "curve at " + where;
            i += 3;
            open = true;
        }
        x0 = x, y0 = y;
    }
    // Every path point must be consumed; leftovers mean the context emitted points FreeType never
    // produced.
    if (i != path.length()) return "extra points after " + std::to_string(i);
    return "";
}

// glyphs counts glyphs whose path matched; conics and cubics count events over those glyphs, so
// the tests can confirm the font exercised each curve kind.
struct FontStats {
    size_t glyphs = 0, conics = 0, cubics = 0;
};

FontStats checkFont(const char* file) {
    FontStats stats;
    FT_Library lib;
    EXPECT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face;
    if (FT_New_Face(lib, file, 0, &face) != 0) {
        ADD_FAILURE() << "cannot open " << file;
        FT_Done_FreeType(lib);
        return stats;
    }
    FT_Set_Char_Size(face, 0, 37 * 64, 72, 72);
    for (FT_Long g = 0; g < face->num_glyphs; ++g) {
        // Glyphs that fail to load or are not outlines are skipped and not counted.
        if (FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
            continue;
        if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) continue;
        RasterPath path;
        // needsClose starts false; ConicBecomesCubic shows it turns true once a segment is drawn.
        Recorder rec{{&path, kScale, false}, {}};
        EXPECT_EQ(FT_Outline_Decompose(&face->glyph->outline, &kRecorderFuncs, &rec), 0)
            << file << " glyph " << g;
        // FreeType gives no event for closing the last contour, so it is closed here when
        // something was drawn.
        if (rec.ctx.needsClose) path.close(false);
        // The final contour closes like the others: add a sentinel move for the comparison.
        rec.events.push_back({kMove, {FT_Vector{0, 0}}});
        // The matching sentinel move makes compare check the final contour's closing exactly as it
        // does at every other move.
        path.moveTo(0, 0);
        std::string diff = compare(rec.events, path);
        EXPECT_EQ(diff, "") << file << " glyph " << g;
        // Stopping at the first mismatching glyph avoids a flood of failures from the same cause.
        if (!diff.empty()) break;
        ++stats.glyphs;
        for (const Event& e : rec.events) {
            stats.conics += e.kind == kConic;
            stats.cubics += e.kind == kCubic;
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return stats;
}

TEST(GlyphOutlineContext, QuadraticOutlinesOfDejaVuSans) {
    const char* file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    ASSERT_TRUE(std::filesystem::exists(file)) << "install fonts-dejavu-core (scripts/setup)";
    FontStats s = checkFont(file);
    // The thresholds show that most of the font was walked and that quadratic conic events were
    // exercised.
    EXPECT_GT(s.glyphs, 1000u);
    EXPECT_GT(s.conics, 10000u);
}

// This OpenType font is expected to yield cubic events, covering the other curve path.
TEST(GlyphOutlineContext, CubicOutlinesOfNimbusRoman) {
    const char* file = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf";
    ASSERT_TRUE(std::filesystem::exists(file)) << "install fonts-urw-base35 (scripts/setup)";
    FontStats s = checkFont(file);
    EXPECT_GT(s.glyphs, 500u);
    EXPECT_GT(s.cubics, 1000u);
}

TEST(GlyphOutlineContext, ConicBecomesCubic) {
    RasterPath path;
    GlyphOutlineContext ctx{&path, 1.0, false};
    OutlineVector start{0, 0}, control{64, 64}, end{128, 0};
    // Without a current point nothing is added.
    EXPECT_EQ(outlineConicTo(&control, &end, &ctx), 0);
    EXPECT_EQ(path.length(), 0u);
    EXPECT_FALSE(ctx.needsClose);
    // At scale 1, FreeType units divide by 64: start (0,0), control (1,1), end (2,0). The cubic
    // controls are (2/3,2/3) and (4/3,2/3), and the path holds the move plus three points.
    outlineMoveTo(&start, &ctx);
    EXPECT_EQ(outlineConicTo(&control, &end, &ctx), 0);
    ASSERT_EQ(path.length(), 4u);
    EXPECT_DOUBLE_EQ(path.point(1).x, 2.0 / 3);
    EXPECT_DOUBLE_EQ(path.point(1).y, 2.0 / 3);
    EXPECT_DOUBLE_EQ(path.point(2).x, 4.0 / 3);
    EXPECT_DOUBLE_EQ(path.point(2).y, 2.0 / 3);
    EXPECT_EQ(path.point(3).x, 2.0);
    EXPECT_EQ(path.point(3).y, 0.0);
    EXPECT_TRUE(ctx.needsClose);
    // The real table also leaves shift and delta zero, as the recorder's table does.
    EXPECT_EQ(kOutlineCallbacks.shift, 0);
    EXPECT_EQ(kOutlineCallbacks.delta, 0);
}

}  // namespace
