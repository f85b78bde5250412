/*
 * Adds a font engine's glyph outline to a RasterPath through the callbacks in kOutlineCallbacks,
 * which share one GlyphOutlineContext. Each point is changed from 26.6 fixed point to path units.
 * Each segment sets needsClose. The next move closes the contour first, so each contour is closed
 * before another begins.
 */
#include "reader/graphics/GlyphOutlineContext.h"

namespace {

GlyphOutlineContext& contextOf(void* context) {
    return *static_cast<GlyphOutlineContext*>(context);
}

double scaled(int64_t v, const GlyphOutlineContext& ctx) {
    // 26.6 fixed point has 64 units per unit. With a text scale of 0.5, a value of 128 gives 1.0.
    return static_cast<double>(v) * ctx.textScale / 64.0;
}

}  // namespace

int outlineMoveTo(const OutlineVector* point, void* context) {
    GlyphOutlineContext& ctx = contextOf(context);
    // Closes the previous contour only if it drew a segment, so two moves in a row add no empty
    // close.
    if (ctx.needsClose) {
        ctx.path->close(false);
        ctx.needsClose = false;
    }
    ctx.path->moveTo(scaled(point->x, ctx), scaled(point->y, ctx));
    return 0;
}

int outlineLineTo(const OutlineVector* point, void* context) {
    GlyphOutlineContext& ctx = contextOf(context);
    ctx.path->lineTo(scaled(point->x, ctx), scaled(point->y, ctx));
    ctx.needsClose = true;
    return 0;
}

int outlineConicTo(const OutlineVector* control, const OutlineVector* point, void* context) {
    GlyphOutlineContext& ctx = contextOf(context);
    double x0, y0;
    // With no current point there is no start for the curve. The segment is skipped and 0 is still
    // returned, so decomposition goes on.
    if (!ctx.path->currentPoint(&x0, &y0)) return 0;
    double xc = scaled(control->x, ctx), yc = scaled(control->y, ctx);
    double x3 = scaled(point->x, ctx), y3 = scaled(point->y, ctx);
    // Each cubic control point lies two thirds of the way from an end point toward the quadratic
    // control. With x0 0, xc 3 and x3 6, the controls are at 2 and 4.
    ctx.path->curveTo((x0 + 2 * xc) / 3, (y0 + 2 * yc) / 3, (x3 + 2 * xc) / 3, (y3 + 2 * yc) / 3,
                      x3, y3);
    ctx.needsClose = true;
    return 0;
}

int outlineCubicTo(const OutlineVector* control1, const OutlineVector* control2,
                   const OutlineVector* point, void* context) {
    GlyphOutlineContext& ctx = contextOf(context);
    ctx.path->curveTo(scaled(control1->x, ctx), scaled(control1->y, ctx), scaled(control2->x, ctx),
                      scaled(control2->y, ctx), scaled(point->x, ctx), scaled(point->y, ctx));
    ctx.needsClose = true;
    return 0;
}

const OutlineCallbacks kOutlineCallbacks = {
    outlineMoveTo, outlineLineTo, outlineConicTo, outlineCubicTo, 0, 0};
