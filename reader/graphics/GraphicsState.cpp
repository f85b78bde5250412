/*
 * Holds one level of the graphics state: matrices, colours, line and text parameters, the current
 * path, and a clip kept as an axis-aligned box in device space. Saved levels form a singly linked
 * chain through saved. save and restore take and return the current state as a unique_ptr, and
 * each moves the path to the state that becomes current. Matrix entries are clamped whenever the
 * CTM is set. Clipping only narrows the box, using the device-space bounding box of the path or
 * rectangle.
 */
#include "reader/graphics/GraphicsState.h"

#include <algorithm>
#include <cmath>

#include "reader/graphics/ColorSpace.h"
#include "reader/graphics/DeviceCmykColorSpace.h"
#include "reader/graphics/DeviceGrayColorSpace.h"
#include "reader/graphics/DeviceRgbColorSpace.h"

// The three device spaces are shared objects built on the first call. Component counts other than
// 1, 3 or 4 give null.
ColorSpacePtr deviceColorSpace(int components) {
    static const ColorSpacePtr gray = std::make_shared<const DeviceGrayColorSpace>();
    static const ColorSpacePtr rgb = std::make_shared<const DeviceRgbColorSpace>();
    static const ColorSpacePtr cmyk = std::make_shared<const DeviceCmykColorSpace>();
    switch (components) {
        case 1:
            return gray;
        case 3:
            return rgb;
        case 4:
            return cmyk;
        default:
            return nullptr;
    }
}

namespace {

double clampMatrixEntry(double v) {
    if (v > kMaxMatrixEntry) return kMaxMatrixEntry;
    // The negated test also catches NaN, which becomes -kMaxMatrixEntry.
    if (!(v >= -kMaxMatrixEntry)) return -kMaxMatrixEntry;
    return v;
}

// The matrix (a b c d e f) x o.
void multiplyMatrix(double a, double b, double c, double d, double e, double f, const double* o,
                    double* p) {
    // Computes the given matrix times o, so the new matrix is applied before o. e and f are mapped
    // through o's linear part and then o's translation is added.
    p[0] = a * o[0] + b * o[2];
    p[1] = a * o[1] + b * o[3];
    p[2] = c * o[0] + d * o[2];
    p[3] = c * o[1] + d * o[3];
    p[4] = e * o[0] + f * o[2] + o[4];
    p[5] = e * o[1] + f * o[3] + o[5];
}

}  // namespace

GraphicsState::GraphicsState(const double pageCtm[6], double xMin, double yMin, double xMax,
                             double yMax)
    : path(std::make_unique<GraphicsPath>()),
      clipXMin(xMin),
      clipYMin(yMin),
      clipXMax(xMax),
      clipYMax(yMax) {
    // The clip box starts as the given device-space bounds. Both colour spaces are DeviceGray,
    // with their initial colours.
    setCtm(pageCtm[0], pageCtm[1], pageCtm[2], pageCtm[3], pageCtm[4], pageCtm[5]);
    fillColorSpace = deviceColorSpace(1);
    strokeColorSpace = deviceColorSpace(1);
    fillColorSpace->initialColor(&fillColor);
    strokeColorSpace->initialColor(&strokeColor);
}

GraphicsState::~GraphicsState() {
    // Unlink the chain first so that deleting a deep chain does not recurse.
    GraphicsState* next = saved;
    // Each state is unlinked before it is deleted, so a deleted state never walks the rest of the
    // chain itself.
    saved = nullptr;
    while (next) {
        GraphicsState* after = next->saved;
        next->saved = nullptr;
        delete next;
        next = after;
    }
}

std::unique_ptr<GraphicsState> GraphicsState::copy(bool copyPath) const {
    std::unique_ptr<GraphicsState> s(new GraphicsState());
    std::copy(ctm, ctm + 6, s->ctm);
    s->fillColorSpace = fillColorSpace;
    s->strokeColorSpace = strokeColorSpace;
    s->fillColor = fillColor;
    s->strokeColor = strokeColor;
    s->fillPattern = fillPattern;
    s->strokePattern = strokePattern;
    s->fillPatternKey = fillPatternKey;
    s->strokePatternKey = strokePatternKey;
    s->blendMode = blendMode;
    s->fillOpacity = fillOpacity;
    s->strokeOpacity = strokeOpacity;
    s->fillOverprint = fillOverprint;
    s->strokeOverprint = strokeOverprint;
    s->overprintMode = overprintMode;
    for (int i = 0; i < 4; ++i) s->transfer[i] = transfer[i];
    s->lineWidth = lineWidth;
    s->lineDash = lineDash;
    s->lineDashPhase = lineDashPhase;
    s->flatness = flatness;
    s->lineJoin = lineJoin;
    s->lineCap = lineCap;
    s->miterLimit = miterLimit;
    s->strokeAdjust = strokeAdjust;
    s->font = font;
    s->fontSize = fontSize;
    std::copy(textMatrix, textMatrix + 6, s->textMatrix);
    s->charSpacing = charSpacing;
    s->wordSpacing = wordSpacing;
    s->horizScaling = horizScaling;
    s->leading = leading;
    s->rise = rise;
    s->renderMode = renderMode;
    // Without copyPath, the copy gets a new empty path.
    s->path = copyPath && path ? path->copy() : std::make_unique<GraphicsPath>();
    s->curX = curX;
    s->curY = curY;
    s->lineX = lineX;
    s->lineY = lineY;
    s->clipXMin = clipXMin;
    s->clipYMin = clipYMin;
    s->clipXMax = clipXMax;
    s->clipYMax = clipYMax;
    return s;
}

std::unique_ptr<GraphicsState> GraphicsState::save(std::unique_ptr<GraphicsState> current) {
    // The returned copy becomes the current state and takes over the path. The old state is then
    // owned through the copy's saved pointer.
    std::unique_ptr<GraphicsState> s = current->copy(false);
    s->path = std::move(current->path);  // the saved state owns no path
    s->saved = current.release();
    return s;
}

std::unique_ptr<GraphicsState> GraphicsState::restore(std::unique_ptr<GraphicsState> current) {
    // With nothing saved, the state comes back unchanged.
    if (!current->saved) return current;
    std::unique_ptr<GraphicsState> older(current->saved);
    // Cleared first so that the newer state's destructor, which runs at return, does not delete
    // the older chain.
    current->saved = nullptr;
    // The path and the text positions carry over from the level being popped; every other value
    // reverts to the saved level.
    older->path = std::move(current->path);
    older->curX = current->curX;
    older->curY = current->curY;
    older->lineX = current->lineX;
    older->lineY = current->lineY;
    return older;
}

void GraphicsState::setCtm(double a, double b, double c, double d, double e, double f) {
    const double m[6] = {a, b, c, d, e, f};
    // Each entry is clamped into ±kMaxMatrixEntry, and NaN entries become -kMaxMatrixEntry.
    for (int i = 0; i < 6; ++i) ctm[i] = clampMatrixEntry(m[i]);
}

void GraphicsState::concatMatrix(double a, double b, double c, double d, double e, double f) {
    double p[6];
    multiplyMatrix(a, b, c, d, e, f, ctm, p);
    setCtm(p[0], p[1], p[2], p[3], p[4], p[5]);
}

// Unlike concatMatrix, a product with any infinite or NaN entry is rejected and the CTM stays as
// it was.
bool GraphicsState::concatFiniteMatrix(double a, double b, double c, double d, double e, double f) {
    double p[6];
    multiplyMatrix(a, b, c, d, e, f, ctm, p);
    for (double v : p)
        if (!std::isfinite(v)) return false;
    setCtm(p[0], p[1], p[2], p[3], p[4], p[5]);
    return true;
}

void GraphicsState::transform(double x, double y, double* tx, double* ty) const {
    *tx = ctm[0] * x + ctm[2] * y + ctm[4];
    *ty = ctm[1] * x + ctm[3] * y + ctm[5];
}

void GraphicsState::userClipBox(double* xMin, double* yMin, double* xMax, double* yMax) const {
    // Maps the four corners of the device clip box through the inverse CTM and takes their bounds.
    // With CTM (2 0 0 2 0 0) and a clip from 0 to 100, the user box runs from 0 to 50.
    const double det = ctm[0] * ctm[3] - ctm[1] * ctm[2];
    const double inv = 1 / det;
    // A singular or near-singular CTM gives an empty box: min 0 and max -1.
    if (det == 0 || !std::isfinite(inv)) {
        *xMin = *yMin = 0;
        *xMax = *yMax = -1;
        return;
    }
    const double ia = ctm[3] * inv, ib = -ctm[1] * inv, ic = -ctm[2] * inv, id = ctm[0] * inv;
    const double ie = (ctm[2] * ctm[5] - ctm[3] * ctm[4]) * inv;
    const double iff = (ctm[1] * ctm[4] - ctm[0] * ctm[5]) * inv;
    const double xs[4] = {clipXMin, clipXMin, clipXMax, clipXMax};
    const double ys[4] = {clipYMin, clipYMax, clipYMin, clipYMax};
    for (int i = 0; i < 4; ++i) {
        const double ux = xs[i] * ia + ys[i] * ic + ie;
        const double uy = xs[i] * ib + ys[i] * id + iff;
        if (i == 0 || ux < *xMin) *xMin = ux;
        if (i == 0 || ux > *xMax) *xMax = ux;
        if (i == 0 || uy < *yMin) *yMin = uy;
        if (i == 0 || uy > *yMax) *yMax = uy;
    }
}

void GraphicsState::setFillPattern(PatternPtr pattern, ObjectRef key) {
    fillPattern = std::move(pattern);
    fillPatternKey = key;
}

void GraphicsState::setStrokePattern(PatternPtr pattern, ObjectRef key) {
    strokePattern = std::move(pattern);
    strokePatternKey = key;
}

void GraphicsState::setTransfer(const FunctionPtr functions[4]) {
    for (int i = 0; i < 4; ++i) transfer[i] = functions[i];
}

void GraphicsState::setLineDash(std::vector<double> dash, double phase) {
    bool anyPositive = false;
    bool usable = true;
    for (double v : dash) {
        // Any negative, NaN or infinite entry makes the dash unusable, and an all-zero dash has no
        // positive entry. Both cases clear the dash to a solid line; for example, [3 -1] and [0 0]
        // both become [].
        if (!(v >= 0) || !std::isfinite(v)) usable = false;
        if (v > 0) anyPositive = true;
    }
    if (!usable || !anyPositive) dash.clear();
    lineDash = std::move(dash);
    lineDashPhase = phase;
}

void GraphicsState::clearPath() { path = std::make_unique<GraphicsPath>(); }

void GraphicsState::pathBounds(double* xMin, double* yMin, double* xMax, double* yMax) const {
    bool first = true;
    *xMin = *yMin = *xMax = *yMax = 0;
    // Control points are included, so for curves the box may be larger than the drawn shape. An
    // empty path gives a box of all zeros.
    for (size_t i = 0; i < path->subpathCount(); ++i) {
        const GraphicsSubpath& sp = path->subpath(i);
        for (size_t j = 0; j < sp.pointCount(); ++j) {
            double tx, ty;
            transform(sp.x(j), sp.y(j), &tx, &ty);
            if (first || tx < *xMin) *xMin = tx;
            if (first || tx > *xMax) *xMax = tx;
            if (first || ty < *yMin) *yMin = ty;
            if (first || ty > *yMax) *yMax = ty;
            first = false;
        }
    }
}

void GraphicsState::intersectClip(double xMin, double yMin, double xMax, double yMax) {
    // If the boxes do not overlap, the result has min greater than max, and it is left that way.
    clipXMin = std::max(clipXMin, xMin);
    clipYMin = std::max(clipYMin, yMin);
    clipXMax = std::min(clipXMax, xMax);
    clipYMax = std::min(clipYMax, yMax);
}

void GraphicsState::clip() {
    double x0, y0, x1, y1;
    // The clip is kept as the path's bounding box in device space.
    pathBounds(&x0, &y0, &x1, &y1);
    intersectClip(x0, y0, x1, y1);
}

void GraphicsState::clipToStrokePath() {
    double x0, y0, x1, y1;
    pathBounds(&x0, &y0, &x1, &y1);
    // The box is widened by half the line width, scaled by the larger CTM entry for each device
    // axis. With width 2 and CTM entries a = 3 and c = 0, wx is 3.
    const double wx = 0.5 * lineWidth * std::max(std::fabs(ctm[0]), std::fabs(ctm[2]));
    const double wy = 0.5 * lineWidth * std::max(std::fabs(ctm[1]), std::fabs(ctm[3]));
    intersectClip(x0 - wx, y0 - wy, x1 + wx, y1 + wy);
}

void GraphicsState::clipToRect(double xMin, double yMin, double xMax, double yMax) {
    // Transforms the rectangle's four corners, so a rotated rectangle clips to the device box
    // around it.
    const double xs[4] = {xMin, xMax, xMax, xMin};
    const double ys[4] = {yMin, yMin, yMax, yMax};
    double bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    for (int i = 0; i < 4; ++i) {
        double tx, ty;
        transform(xs[i], ys[i], &tx, &ty);
        if (i == 0 || tx < bx0) bx0 = tx;
        if (i == 0 || tx > bx1) bx1 = tx;
        if (i == 0 || ty < by0) by0 = ty;
        if (i == 0 || ty > by1) by1 = ty;
    }
    intersectClip(bx0, by0, bx1, by1);
}

void GraphicsState::textShift(double tx, double ty) {
    // The offset is in text space. Only the linear part of the text matrix maps it, with no
    // translation, before it is added to the current point.
    curX += tx * textMatrix[0] + ty * textMatrix[2];
    curY += tx * textMatrix[1] + ty * textMatrix[3];
}

void GraphicsState::shift(double dx, double dy) {
    curX += dx;
    curY += dy;
}
