// Pattern and shading fills: tiling cells played as forms, shading patterns and the sh operator,
// and the subdivision of each shading type into small paths filled in solid colours.
#include <algorithm>
#include <cmath>

#include "reader/PdfObject.h"
#include "reader/graphics/AxialShading.h"
#include "reader/graphics/ColorSpace.h"
#include "reader/graphics/ContentInterpreter.h"
#include "reader/graphics/FunctionBasedShading.h"
#include "reader/graphics/GraphicsDevice.h"
#include "reader/graphics/PatchMeshShading.h"
#include "reader/graphics/PatternColorSpace.h"
#include "reader/graphics/PdfFunction.h"
#include "reader/graphics/RadialShading.h"
#include "reader/graphics/ResourceSet.h"
#include "reader/graphics/ShadingPattern.h"
#include "reader/graphics/TilingPattern.h"
#include "reader/graphics/TriangleMeshShading.h"

namespace {

// Limit for function, triangle and patch subdivision. Each level quarters a piece, so depth 6
// allows up to 4^6 = 4096 pieces from one starting rectangle, triangle or patch.
constexpr int kMaxSubdivisionDepth = 6;
constexpr double kPi = 3.14159265358979323846;

// The inverse of a 2×3 matrix; false when it is singular or not finite.
bool invertMatrix(const double* m, double* inv) {
    // Matrices are [a b c d e f], mapping (x, y) to (a·x + c·y + e, b·x + d·y + f). Example: [2 0
    // 0 4 6 8] has det 8 and inverse [0.5 0 0 0.25 −3 −2].
    const double det = m[0] * m[3] - m[1] * m[2];
    if (det == 0 || !std::isfinite(det)) return false;
    const double k = 1 / det;
    inv[0] = m[3] * k;
    inv[1] = -m[1] * k;
    inv[2] = -m[2] * k;
    inv[3] = m[0] * k;
    inv[4] = (m[2] * m[5] - m[3] * m[4]) * k;
    inv[5] = (m[1] * m[4] - m[0] * m[5]) * k;
    // A tiny but nonzero determinant can still push entries to infinity, so every entry is
    // checked.
    for (int i = 0; i < 6; ++i) {
        if (!std::isfinite(inv[i])) return false;
    }
    return true;
}

// out = p × b (p applied first).
void multiplyMatrix(const double* p, const double* b, double* out) {
    // Composes as point transforms. Example: translate p = [1 0 0 1 5 0] then scale b = [2 0 0 2 0
    // 0] gives [2 0 0 2 10 0].
    out[0] = p[0] * b[0] + p[1] * b[2];
    out[1] = p[0] * b[1] + p[1] * b[3];
    out[2] = p[2] * b[0] + p[3] * b[2];
    out[3] = p[2] * b[1] + p[3] * b[3];
    out[4] = p[4] * b[0] + p[5] * b[2] + b[4];
    out[5] = p[4] * b[1] + p[5] * b[3] + b[5];
}

// The pattern matrices: m1 (pattern space to device space) and m (pattern space to the current
// user space); false when the CTM is singular.
bool patternMatrices(const double* ptm, const double* base, const double* ctm, double* m1,
                     double* m) {
    // m = pattern matrix × base × CTM⁻¹, so m × CTM = m1. Callers can therefore concat m onto the
    // current state to reach pattern space.
    double ictm[6];
    if (!invertMatrix(ctm, ictm)) return false;
    multiplyMatrix(ptm, base, m1);
    multiplyMatrix(m1, ictm, m);
    return true;
}

// True when every one of the first n components differs by at most 1/256.
bool colorsClose(const Color& a, const Color& b, int n) {
    for (int i = 0; i < n; ++i) {
        // The difference is taken in int64_t so it cannot overflow. The limit is 256 units: 1000
        // and 1256 are close, but 1000 and 1257 are not.
        const int64_t d = int64_t{a.c[i]} - b.c[i];
        if (d > 256 || d < -256) return false;
    }
    return true;
}

Color averageColor(const Color& a, const Color& b) {
    Color r;
    for (int i = 0; i < kMaxColorComponents; ++i) {
        // Summed in int64_t before halving so that two large components cannot overflow. The
        // division truncates toward zero. All kMaxColorComponents slots are averaged, not only
        // those in use.
        r.c[i] = static_cast<ColorComponent>((int64_t{a.c[i]} + b.c[i]) / 2);
    }
    return r;
}

struct Point {
    double x, y;
};

Point mid(const Point& a, const Point& b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// Splits a cubic Bézier at its middle into two curves of four points.
void splitCubic(const Point* p, Point* left, Point* right) {
    // This is de Casteljau at t = 1/2. The shared point c lies on the curve, and each half keeps
    // the original tangent at its outer end.
    const Point m01 = mid(p[0], p[1]), m12 = mid(p[1], p[2]), m23 = mid(p[2], p[3]);
    const Point a = mid(m01, m12), b = mid(m12, m23), c = mid(a, b);
    left[0] = p[0], left[1] = m01, left[2] = a, left[3] = c;
    right[0] = c, right[1] = b, right[2] = m23, right[3] = p[3];
}

// The four quarters of a patch, split at the middle of both parameters: 00, 01, 10, 11.
void splitPatch(const MeshPatch& p, MeshPatch q[2][2]) {
    // rows[i][h][j] is control point j of the low (h = 0) or high (h = 1) half of row i after the
    // split along j.
    Point rows[4][2][4];  // each row split into its low-j and high-j halves
    for (int i = 0; i < 4; ++i) {
        Point row[4];
        for (int j = 0; j < 4; ++j) row[j] = {p.x[i][j], p.y[i][j]};
        splitCubic(row, rows[i][0], rows[i][1]);
    }
    // Each half is then split along i, column by column. So q[a][b] is the a-th half along i and
    // the b-th half along j.
    for (int half = 0; half < 2; ++half) {
        for (int j = 0; j < 4; ++j) {
            Point col[4], top[4], bottom[4];
            for (int i = 0; i < 4; ++i) col[i] = rows[i][half][j];
            splitCubic(col, top, bottom);
            for (int i = 0; i < 4; ++i) {
                q[0][half].x[i][j] = top[i].x, q[0][half].y[i][j] = top[i].y;
                q[1][half].x[i][j] = bottom[i].x, q[1][half].y[i][j] = bottom[i].y;
            }
        }
    }
    // Only the four corner colours exist. The new corners get averages: edge midpoints come from
    // their two ends, and the centre comes from the left and right midpoints, which is the
    // bilinear value at the middle.
    const Color& c00 = p.color[0][0];
    const Color& c01 = p.color[0][1];
    const Color& c10 = p.color[1][0];
    const Color& c11 = p.color[1][1];
    const Color top = averageColor(c00, c01), left = averageColor(c00, c10);
    const Color right = averageColor(c01, c11), bottom = averageColor(c10, c11);
    const Color centre = averageColor(left, right);
    q[0][0].color[0][0] = c00, q[0][0].color[0][1] = top;
    q[0][0].color[1][0] = left, q[0][0].color[1][1] = centre;
    q[0][1].color[0][0] = top, q[0][1].color[0][1] = c01;
    q[0][1].color[1][0] = centre, q[0][1].color[1][1] = right;
    q[1][0].color[0][0] = left, q[1][0].color[0][1] = centre;
    q[1][0].color[1][0] = c10, q[1][0].color[1][1] = bottom;
    q[1][1].color[0][0] = centre, q[1][1].color[0][1] = right;
    q[1][1].color[1][0] = bottom, q[1][1].color[1][1] = c11;
}

// The colour of a mesh whose colours hold the parameter t in component 0: each function i
// evaluated at t, its outputs from output i on.
Color colorOfParameter(const Shading& shading, const Color& parameter) {
    // Sized at twice the component count so that a function writing several outputs from offset i
    // stays in bounds. Unwritten entries stay 0. One function fills all components from out[0],
    // while n one-output functions fill one component each.
    double out[2 * kMaxColorComponents] = {};
    double in[2] = {colorComponentToDouble(parameter.c[0]), 0};
    for (int i = 0; i < shading.functionCount() && i < kMaxColorComponents; ++i) {
        shading.function(i)->evaluate(in, out + i);
    }
    Color c;
    for (int i = 0; i < kMaxColorComponents; ++i) c.c[i] = doubleToColorComponent(out[i]);
    return c;
}

// The number of polygon segments for circles of radius r under a CTM.
int circleSegments(const double* ctm, double r) {
    // The largest absolute linear entry of the CTM bounds how far a user-space length can grow in
    // device space. So big overestimates the device radius.
    const double t =
        std::max({std::fabs(ctm[0]), std::fabs(ctm[1]), std::fabs(ctm[2]), std::fabs(ctm[3])});
    const double big = t * r;
    // The negated test also catches NaN.
    if (!(big >= 1)) return 3;
    // Picks n so that each chord strays at most 0.1 device units from the circle: the sagitta r(1
    // − cos(π/n)) = 0.1 gives π/n = acos(1 − 0.1/r). Example: big 10 gives acos(0.99) ≈ 0.1415 and
    // n ≈ 22.2, so 22 segments.
    const double n = kPi / std::acos(1 - 0.1 / big);
    if (!(n >= 3)) return 3;
    // Capped at 200 segments; smaller values are truncated toward zero.
    return n > 200 ? 200 : static_cast<int>(n);
}

}  // namespace

// ---------------------------------------------------------------- paths and colours

namespace {

// Fills through the interpreter's state: builds the polygon, closes, fills, clears.
struct PolygonFill {
    // Neither pointer is owned. Each caller builds the struct on its stack, and it draws through
    // the state and device it was given.
    GraphicsState* state;
    GraphicsDevice* device;

    void moveTo(double x, double y) { state->path->moveTo(x, y); }
    void lineTo(double x, double y) { state->path->lineTo(x, y); }
    // Skipped when the path has no current point, so closing an empty path does nothing.
    void close() {
        if (state->path->hasCurrentPoint()) state->path->close();
    }
    // An empty path fills nothing but is still cleared. curX/curY follow the last subpath, as
    // closeCurrentSubpath does for content operators.
    void fill() {
        if (state->path->hasSegments()) {
            const GraphicsSubpath& last = state->path->lastSubpath();
            state->curX = last.lastX();
            state->curY = last.lastY();
            device->fill(state);
        }
        state->clearPath();
    }
    // The device is told of each colour change before the next fill uses it.
    void setColor(const Color& c) {
        state->fillColor = c;
        device->fillColorChanged(state);
    }
    // Each quad is its own path, filled and cleared at once, so successive quads never merge.
    void quad(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
              double y3) {
        moveTo(x0, y0);
        lineTo(x1, y1);
        lineTo(x2, y2);
        lineTo(x3, y3);
        close();
        fill();
    }
};

// Clips the state to a rectangle (corners in the order the fills use).
void clipToBox(GraphicsState* state, GraphicsDevice* device, double x0, double y0, double x1,
               double y1) {
    // The corners are in the current user space. The state is clipped before the device, and the
    // path is cleared afterwards so the box does not reach the next fill.
    state->path->moveTo(x0, y0);
    state->path->lineTo(x1, y0);
    state->path->lineTo(x1, y1);
    state->path->lineTo(x0, y1);
    state->path->close();
    state->clip();
    device->clip(state);
    state->clearPath();
}

}  // namespace

// ---------------------------------------------------------------- tiling patterns

namespace {

// The fill and stroke spaces of a tiling cell: the Pattern space's underlying space for an
// uncoloured pattern (with the fill colour for both), DeviceGray otherwise.
void setTilingColorSpaces(GraphicsState* state, GraphicsDevice* device,
                          const ColorSpacePtr& patternSpace, int paintType) {
    // under stays null when the space is missing or is not a Pattern space; then even paintType 2
    // falls back to the one-component device space.
    const ColorSpace* under = nullptr;
    if (patternSpace && patternSpace->kind() == ColorSpaceKind::Pattern) {
        under = static_cast<const PatternColorSpace&>(*patternSpace).underlying();
    }
    // paintType 2 is an uncoloured pattern, whose cell paints in the current fill colour.
    const bool uncoloured = paintType == 2 && under;
    // The underlying space is shared with the (immutable) Pattern space that holds it.
    ColorSpacePtr space = uncoloured ? ColorSpacePtr(patternSpace, under) : deviceColorSpace(1);
    state->setFillColorSpace(space);
    state->setStrokeColorSpace(space);
    device->fillColorSpaceChanged(state);
    device->strokeColorSpaceChanged(state);
    // The stroke colour is copied from the fill colour, so strokes and fills in the cell paint
    // alike.
    if (uncoloured) {
        state->strokeColor = state->fillColor;
        device->fillColorChanged(state);
        device->strokeColorChanged(state);
    }
}

// Clips to the path being filled or stroked with a pattern (a text clip is already set), then
// clears the path.
void clipToPatternArea(GraphicsState* state, GraphicsDevice* device, bool stroke, bool evenOdd,
                       bool text, bool zeroLineWidth) {
    // For a stroke, the painted area is the stroked outline, so the clip is to that outline rather
    // than to the path's interior.
    if (stroke) {
        state->clipToStrokePath();
        device->clipToStrokePath(state);
    } else {
        // Only fillTilingPattern asks for this; fillShadingPattern leaves the line width as it is.
        if (zeroLineWidth) {
            state->lineWidth = 0;
            device->lineWidthChanged(state);
        }
        // Text skips the path clip; the path is still cleared below.
        if (!text) {
            state->clip();
            if (evenOdd)
                device->clipEvenOdd(state);
            else
                device->clip(state);
        }
    }
    // Clearing here keeps the painted path out of the cell content or shading fill that runs next.
    state->clearPath();
}

// The cells that cover the clip box, in 32-bit ints; false when the steps are unusable, the
// range does not fit or it holds more than maxCells cells.
bool tilingCellRange(const GraphicsState& state, const TilingPattern& pattern, const double* imb,
                     int64_t maxCells, int* cells) {
    // The steps are used by magnitude, so a negative step behaves like the positive one.
    const double xStep = std::fabs(pattern.xStep()), yStep = std::fabs(pattern.yStep());
    if (!std::isfinite(xStep) || !std::isfinite(yStep) || xStep == 0 || yStep == 0) return false;
    // The device-space clip corners are mapped to pattern space through imb. Their bounding box
    // covers the clip however the pattern is rotated or skewed.
    const double cx[4] = {state.clipXMin, state.clipXMin, state.clipXMax, state.clipXMax};
    const double cy[4] = {state.clipYMin, state.clipYMax, state.clipYMin, state.clipYMax};
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    for (int i = 0; i < 4; ++i) {
        const double x = cx[i] * imb[0] + cy[i] * imb[2] + imb[4];
        const double y = cx[i] * imb[1] + cy[i] * imb[3] + imb[5];
        xMin = i == 0 ? x : std::min(xMin, x), xMax = i == 0 ? x : std::max(xMax, x);
        yMin = i == 0 ? y : std::min(yMin, y), yMax = i == 0 ? y : std::max(yMax, y);
    }
    const double* b = pattern.bbox();
    // Cell i spans i·xStep + bbox[0] to i·xStep + bbox[2]. The first cell is the smallest i whose
    // right edge reaches xMin, and the end is one past the last cell whose left edge stays within
    // xMax. Example: xMin 0, xMax 100, bbox 0..10, step 10 gives columns −1 to 10, with end 11.
    const double range[4] = {std::ceil((xMin - b[2]) / xStep), std::ceil((yMin - b[3]) / yStep),
                             std::floor((xMax - b[0]) / xStep) + 1,
                             std::floor((yMax - b[1]) / yStep) + 1};
    // Checked in double before the int casts; the negated test also rejects NaN.
    for (double v : range) {
        if (!(v >= -2147483647.0 && v <= 2147483647.0)) return false;
    }
    // Counted in double so a wide range cannot overflow. An empty or reversed range counts as 0
    // cells and passes.
    const double count = std::max(0.0, range[2] - range[0]) * std::max(0.0, range[3] - range[1]);
    if (count > static_cast<double>(maxCells)) return false;
    for (int i = 0; i < 4; ++i) cells[i] = static_cast<int>(range[i]);
    return true;
}

}  // namespace

// The pattern stays alive while the slots are cleared below, because dispatchPatternFill holds its
// own reference.
void ContentInterpreter::fillTilingPattern(const TilingPattern& pattern, ObjectRef key, bool stroke,
                                           bool evenOdd, bool text) {
    // m1 maps pattern space to device space, m maps pattern space to user space, and imb maps
    // device space back to pattern space for the clip box.
    double m1[6], m[6], imb[6];
    if (!patternMatrices(pattern.matrix(), baseMatrix, state->ctm, m1, m) ||
        !invertMatrix(m1, imb)) {
        return;
    }
    // Read before the state changes, because setTilingColorSpaces needs the Pattern space the
    // operator used.
    const ColorSpacePtr patternSpace = stroke ? state->strokeColorSpace : state->fillColorSpace;
    // Every return path restores this saved state, so the clip, colour spaces and line width set
    // here stay local.
    std::unique_ptr<GraphicsState> saved = saveStateStack();
    // The cell content starts with no pattern in either slot.
    state->setFillPattern(nullptr);
    state->setStrokePattern(nullptr);
    setTilingColorSpaces(state.get(), device, patternSpace, pattern.paintType());
    clipToPatternArea(state.get(), device, stroke, evenOdd, text, true);
    int cells[4];  // first column, first row, end column, end row
    // Checked after clipping, because the cell range is computed from the new clip box.
    if (state->clipBoxIsEmpty() || !tilingCellRange(*state, pattern, imb, kMaxTilingCells, cells)) {
        restoreStateStack(std::move(saved));
        return;
    }
    const double xStep = std::fabs(pattern.xStep()), yStep = std::fabs(pattern.yStep());
    // m2 keeps m's linear part; only its translation changes from cell to cell.
    double m2[6] = {m[0], m[1], m[2], m[3], m[4], m[5]};
    // A device that tiles patterns itself gets the whole range in one call. Otherwise each cell is
    // played as a form, and only below the form-nesting limit, so a cell that uses its own pattern
    // stops recursing.
    if (device->fillsTilingPatterns()) {
        device->fillTilingPattern(state.get(), this, pattern.contentStream(), pattern.paintType(),
                                  pattern.resources(), m2, pattern.bbox(), cells[0], cells[1],
                                  cells[2], cells[3], xStep, yStep);
    } else if (formDepth < kMaxFormDepth) {
        // Resources that are not a dictionary are passed as null.
        const PdfObject* res = pattern.resources().isDict() ? &pattern.resources() : nullptr;
        ++formDepth;
        // Stops between cells once stopRequested is set.
        for (int yi = cells[1]; yi < cells[3] && !stopRequested; ++yi) {
            for (int xi = cells[0]; xi < cells[2] && !stopRequested; ++xi) {
                const double x = xi * xStep, y = yi * yStep;
                // The cell origin (xi·xStep, yi·yStep) is mapped through m. Example: with m = [2 0
                // 0 2 5 5], xStep 10 and cell (2, 0), the translation becomes (45, 5).
                m2[4] = x * m[0] + y * m[2] + m[4];
                m2[5] = x * m[1] + y * m[3] + m[5];
                playForm(pattern.contentStream(), key, res, m2, pattern.bbox(), false, false,
                         nullptr, false, false, false, nullptr, nullptr);
            }
        }
        --formDepth;
    }
    restoreStateStack(std::move(saved));
}

// ---------------------------------------------------------------- shading patterns and sh

void ContentInterpreter::fillShadingPattern(const ShadingPattern& pattern, bool stroke,
                                            bool evenOdd, bool text) {
    // Draws under a saved state: first clipped to the painted area, then with m concatenated so
    // that the shading's coordinates, BBox and background are in pattern space.
    double m1[6], m[6];
    const Shading* shading = pattern.shading();
    if (!shading || !patternMatrices(pattern.matrix(), baseMatrix, state->ctm, m1, m)) return;
    // The pattern lives in the state's pattern slot; the fill space shares it.
    const PatternPtr& holder = stroke ? state->strokePattern : state->fillPattern;
    // The match is by address. When the slot holds this pattern, the colour space shares the
    // slot's ownership of the shading's space; otherwise the space is cloned and owns itself.
    ColorSpacePtr space = holder.get() == &pattern ? ColorSpacePtr(holder, shading->colorSpace())
                                                   : ColorSpacePtr(shading->colorSpace()->clone());
    std::unique_ptr<GraphicsState> saved = saveStateStack();
    clipToPatternArea(state.get(), device, stroke, evenOdd, text, false);
    // Since m × CTM = m1, concatenating m turns user space into pattern space. The device gets the
    // same matrix.
    state->concatMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
    device->ctmChanged(state.get(), m[0], m[1], m[2], m[3], m[4], m[5]);
    // The BBox is in pattern space, so it is clipped after the concat.
    if (shading->hasBBox()) {
        clipToBox(state.get(), device, shading->bboxXMin(), shading->bboxYMin(),
                  shading->bboxXMax(), shading->bboxYMax());
    }
    state->setFillColorSpace(std::move(space));
    device->fillColorSpaceChanged(state.get());
    // The background covers the whole clip box in pattern space before any shading piece. It is
    // skipped when the box is reversed.
    if (shading->hasBackground()) {
        PolygonFill poly{state.get(), device};
        poly.setColor(shading->background());
        double x0, y0, x1, y1;
        state->userClipBox(&x0, &y0, &x1, &y1);
        if (x0 <= x1 && y0 <= y1) poly.quad(x0, y0, x1, y0, x1, y1, x0, y1);
    }
    // The flag brackets only the shading fills; the background above is drawn before it is set.
    device->setShadingFillActive(true);
    fillShadingByType(*shading);
    device->setShadingFillActive(false);
    restoreStateStack(std::move(saved));
}

void ContentInterpreter::opShFill(PdfObject* args, int) { paintShading(args[0].getName()); }

// Unlike a pattern fill, sh paints in the current user space with no pattern matrix, limited only
// by the clip and the shading's BBox.
void ContentInterpreter::paintShading(const char* name) {
    if (!contentVisible) return;
    ShadingPtr shading = resources->lookupShading(name);
    double inverse[6];
    // The inverse is not used further; the call only rejects a singular or non-finite CTM. An
    // unknown name also paints nothing.
    if (!shading || !invertMatrix(state->ctm, inverse)) return;
    std::unique_ptr<GraphicsState> saved = saveStateStack();
    if (shading->hasBBox()) {
        clipToBox(state.get(), device, shading->bboxXMin(), shading->bboxYMin(),
                  shading->bboxXMax(), shading->bboxYMax());
    }
    // The colour space shares ownership with the shading, so it remains valid for as long as the
    // state holds it.
    state->setFillColorSpace(ColorSpacePtr(shading, shading->colorSpace()));
    device->fillColorSpaceChanged(state.get());
    device->setShadingFillActive(true);
    fillShadingByType(*shading);
    device->setShadingFillActive(false);
    restoreStateStack(std::move(saved));
}

// Types 4 and 5 share the triangle path, and types 6 and 7 the patch path.
void ContentInterpreter::fillShadingByType(const Shading& shading) {
    switch (shading.type()) {
        case 1:
            fillFunctionShading(static_cast<const FunctionBasedShading&>(shading));
            break;
        case 2:
            fillAxialShading(static_cast<const AxialShading&>(shading));
            break;
        case 3:
            fillRadialShading(static_cast<const RadialShading&>(shading));
            break;
        case 4:
        case 5:
            fillTriangleMesh(static_cast<const TriangleMeshShading&>(shading));
            break;
        case 6:
        case 7:
            fillPatchMesh(static_cast<const PatchMeshShading&>(shading));
            break;
        // Any other type paints nothing.
        default:
            break;
    }
}

// ---------------------------------------------------------------- function-based shadings

void ContentInterpreter::fillFunctionShading(const FunctionBasedShading& shading) {
    // A device that fills shadings natively may do the whole job. When its call returns false, the
    // subdivision below runs instead.
    if (device->fillsShadings() && device->fillFunctionShading(state.get(), &shading)) return;
    const double x0 = shading.domainX0(), x1 = shading.domainX1();
    const double y0 = shading.domainY0(), y1 = shading.domainY1();
    // Corner order is (x0,y0), (x0,y1), (x1,y0), (x1,y1), the order fillFunctionRect expects in c.
    Color corners[4];
    shading.colorAt(x0, y0, &corners[0]);
    shading.colorAt(x0, y1, &corners[1]);
    shading.colorAt(x1, y0, &corners[2]);
    shading.colorAt(x1, y1, &corners[3]);
    fillFunctionRect(shading, x0, y0, x1, y1, corners, 0);
}

// Recursively quarters the domain rectangle until the corner colours agree or the depth limit is
// reached. Each piece is filled in the colour at its centre, with its corners mapped through the
// shading's matrix.
void ContentInterpreter::fillFunctionRect(const FunctionBasedShading& shading, double x0, double y0,
                                          double x1, double y1, const Color* c, int depth) {
    if (stopRequested) return;
    const int n = shading.colorSpace()->componentCount();
    // The corners are compared around the cycle, using only the components of the shading's space.
    const bool agree = colorsClose(c[0], c[1], n) && colorsClose(c[1], c[2], n) &&
                       colorsClose(c[2], c[3], n) && colorsClose(c[3], c[0], n);
    const double xm = (x0 + x1) / 2, ym = (y0 + y1) / 2;
    // Depth 0 always splits, so any domain is filled as at least four pieces.
    if ((agree && depth > 0) || depth == kMaxSubdivisionDepth) {
        // When chargeWork refuses, this piece is skipped.
        if (!chargeWork(1)) return;
        PolygonFill poly{state.get(), device};
        Color centre;
        shading.colorAt(xm, ym, &centre);
        poly.setColor(centre);
        // Maps domain points into the current user space, which is pattern space during a pattern
        // fill.
        const double* mt = shading.matrix();
        auto px = [&](double x, double y) { return x * mt[0] + y * mt[2] + mt[4]; };
        auto py = [&](double x, double y) { return x * mt[1] + y * mt[3] + mt[5]; };
        poly.quad(px(x0, y0), py(x0, y0), px(x1, y0), py(x1, y0), px(x1, y1), py(x1, y1),
                  px(x0, y1), py(x0, y1));
        return;
    }
    Color l, r, b, t, m;  // (x0, yM), (x1, yM), (xM, y0), (xM, y1), (xM, yM)
    shading.colorAt(x0, ym, &l);
    shading.colorAt(x1, ym, &r);
    shading.colorAt(xm, y0, &b);
    shading.colorAt(xm, y1, &t);
    shading.colorAt(xm, ym, &m);
    // Each quarter's corners follow the same order as c. For example, q0 covers (x0,y0) to (xm,ym)
    // and gets c[0], l, b, m.
    const Color q0[4] = {c[0], l, b, m}, q1[4] = {l, c[1], m, t};
    const Color q2[4] = {b, m, c[2], r}, q3[4] = {m, t, r, c[3]};
    fillFunctionRect(shading, x0, y0, xm, ym, q0, depth + 1);
    fillFunctionRect(shading, x0, ym, xm, y1, q1, depth + 1);
    fillFunctionRect(shading, xm, y0, x1, ym, q2, depth + 1);
    fillFunctionRect(shading, xm, ym, x1, y1, q3, depth + 1);
}

// ---------------------------------------------------------------- axial shadings

namespace {

// The axis of an axial shading and the cross lines through it, clipped to a box.
struct AxialGeometry {
    // The axis starts at (x0, y0) with direction (dx, dy). The box is the user-space clip box.
    double x0, y0, dx, dy;
    bool degenerate, xDominant;
    double xMin, yMin, xMax, yMax;

    // End points P and Q of the cross line at parameter s.
    void crossLine(double s, Point* p, Point* q) const {
        // The axis point at s is the centre of the cross line, which runs along (−dy, dx). a and b
        // are the offsets along that line where it meets the box.
        const double tx = x0 + s * dx, ty = y0 + s * dy;
        double a = 0, b = 0;
        // On a degenerate axis both ends collapse to the axis point.
        if (!degenerate) {
            // A mostly horizontal axis has a mostly vertical cross line, so the line is cut at
            // yMax and yMin. Otherwise it is cut at xMax and xMin.
            if (xDominant) {
                a = (yMax - ty) / dx, b = (yMin - ty) / dx;
            } else {
                a = -((xMax - tx) / dy), b = -((xMin - tx) / dy);
            }
        }
        // P always takes the smaller offset, so successive cross lines run the same way.
        const double sMin = std::min(a, b), sMax = std::max(a, b);
        *p = {tx - sMin * dy, ty + sMin * dx};
        *q = {tx - sMax * dy, ty + sMax * dx};
    }
};

}  // namespace

// Cuts the axis into up to 256 bands between cross lines and fills each band as a quad.
void ContentInterpreter::fillAxialShading(const AxialShading& shading) {
    if (device->fillsShadings() && device->fillAxialShading(state.get(), &shading)) return;
    const double* co = shading.coords();
    AxialGeometry g{co[0], co[1], co[2] - co[0], co[3] - co[1], false, false, 0, 0, 0, 0};
    state->userClipBox(&g.xMin, &g.yMin, &g.xMax, &g.yMax);
    // When both components are below 0.01, the t range stays [0, 0] and every cross line collapses
    // to the start point.
    g.degenerate = std::fabs(g.dx) < 0.01 && std::fabs(g.dy) < 0.01;
    g.xDominant = std::fabs(g.dx) > std::fabs(g.dy);
    double tMin = 0, tMax = 0;
    if (!g.degenerate) {
        const double mul = 1 / (g.dx * g.dx + g.dy * g.dy);
        const double cx[4] = {g.xMin, g.xMin, g.xMax, g.xMax};
        const double cy[4] = {g.yMin, g.yMax, g.yMin, g.yMax};
        for (int i = 0; i < 4; ++i) {
            // Projects each corner onto the axis: t = ((c − P0)·D)/|D|². Example: for axis
            // (0,0)→(10,0) and corner (15,3), t = 150/100 = 1.5.
            const double t = ((cx[i] - g.x0) * g.dx + (cy[i] - g.y0) * g.dy) * mul;
            tMin = i == 0 ? t : std::min(tMin, t);
            tMax = i == 0 ? t : std::max(tMax, t);
        }
        // Without Extend the range stops at the axis ends; with it, the bands reach the farthest
        // box corner.
        if (tMin < 0 && !shading.extendStart()) tMin = 0;
        if (tMax > 1 && !shading.extendEnd()) tMax = 1;
    }
    const double t0 = shading.t0(), t1 = shading.t1();
    // Beyond the ends the colour is the end colour t0 or t1; inside, s maps linearly onto the
    // Domain.
    auto colorAt = [&](double s, Color* c) {
        shading.colorAt(s < 0 ? t0 : s > 1 ? t1 : t0 + (t1 - t0) * s, c);
    };
    const int n = shading.colorSpace()->componentCount();
    // ta holds parameters at 257 slots, and next links each band start to its end. It starts as
    // one band from slot 0 to slot 256, and splits insert midpoints.
    double ta[257];
    int next[257];
    ta[0] = tMin, ta[256] = tMax, next[0] = 256;
    Color ca, cb;
    colorAt(tMin, &ca);
    cb = ca;
    Point p0, q0, p1, q1;
    g.crossLine(tMin, &p0, &q0);
    PolygonFill poly{state.get(), device};
    // i is a band's start slot. After filling, i jumps to the band's end through next, which an
    // earlier split may already have set.
    for (int i = 0; i < 256 && !stopRequested;) {
        int j = next[i];
        // Halves the band toward i until its end colours are close or it is one slot wide. Colours
        // are compared only once a band is at most 64 slots, so there are at least four bands.
        while (j > i + 1) {
            if (j - i <= 64) {
                colorAt(ta[j], &cb);
                if (colorsClose(ca, cb, n)) break;
            }
            const int k = (i + j) / 2;
            ta[k] = (ta[i] + ta[j]) / 2;
            // The right half stays linked in next and is tried as the following band.
            next[i] = k, next[k] = j, j = k;
        }
        if (!chargeWork(1)) return;
        // The band is filled in the average of its end colours. Then ca takes cb, so the next band
        // starts from this band's end colour.
        ca = averageColor(ca, cb);
        poly.setColor(ca);
        g.crossLine(ta[j], &p1, &q1);
        poly.quad(p0.x, p0.y, q0.x, q0.y, q1.x, q1.y, p1.x, p1.y);
        // The end edge becomes the next start edge, so adjacent quads share an edge.
        p0 = p1, q0 = q1, ca = cb, i = next[i];
    }
}

// ---------------------------------------------------------------- radial shadings

namespace {

struct Circle {
    double x, y, r;
    // Angle w is in radians, measured anticlockwise from +x.
    Point at(double w) const { return {x + r * std::cos(w), y + r * std::sin(w)}; }
};

// The parameter range of a radial shading inside the clip box (candidates computed only when
// their divisors exceed 1e-6).
void radialRange(const double* c, bool extendStart, bool extendEnd, const double* box, double* sMin,
                 double* sMax) {
    // The circle at s has centre P0 + s(P1 − P0) and radius r0 + s(r1 − r0). Candidates are the s
    // values where the circle clears a box edge, where its radius reaches zero, or where it
    // reaches the box diagonal.
    const double x0 = c[0], y0 = c[1], r0 = c[2], x1 = c[3], y1 = c[4], r1 = c[5];
    const double xMin = box[0], yMin = box[1], xMax = box[2], yMax = box[3];
    // Divisors at or below 1e-6 in magnitude give no candidate.
    auto quotient = [](double num, double den, double* out) {
        if (std::fabs(den) <= 1e-6) return false;
        *out = num / den;
        return true;
    };
    double sa1 = 0, sb1 = 0, sa2 = 0, sb2 = 0, sz = 0, sd = 0;
    // sa1 is where the circle's rightmost point reaches xMin, which puts the circle wholly left of
    // the box. The others do the same for the right, bottom and top edges.
    const bool hasA1 = quotient(xMin - (x0 + r0), (x1 + r1) - (x0 + r0), &sa1);
    const bool hasB1 = quotient(xMax - (x0 - r0), (x1 - r1) - (x0 - r0), &sb1);
    const bool hasA2 = quotient(yMin - (y0 + r0), (y1 + r1) - (y0 + r0), &sa2);
    const bool hasB2 = quotient(yMax - (y0 - r0), (y1 - r1) - (y0 - r0), &sb2);
    // Example: r0 10 and r1 20 give sz = −1.
    const bool hasZ = quotient(-r0, r1 - r0, &sz);
    const double diag = std::sqrt((yMax - yMin) * (yMax - yMin) + (xMax - xMin) * (xMax - xMin));
    const bool hasD = quotient(diag - r0, r1 - r0, &sd);
    *sMin = 0, *sMax = 1;
    // Only negative values lower the start and only values above 1 raise the end. The first value
    // taken is any, and later ones win only when nearer to [0, 1].
    auto lower = [&](bool applies, bool has, double v) {
        if (applies && has && v < 0 && (*sMin == 0 || v > *sMin)) *sMin = v;
    };
    auto upper = [&](bool applies, bool has, double v) {
        if (applies && has && v > 1 && (*sMax == 1 || v < *sMax)) *sMax = v;
    };
    if (extendStart) {
        // Going below s = 0 moves the centre away from P1. So when x0 < x1 the circle drifts left
        // and the xMin candidate applies; the other pairs follow the same rule.
        lower(x0 < x1, hasA1, sa1), lower(x0 > x1, hasB1, sb1);
        lower(y0 < y1, hasA2, sa2), lower(y0 > y1, hasB2, sb2);
        lower(true, hasZ, sz);
    }
    if (extendEnd) {
        upper(x1 < x0, hasA1, sa1), upper(x1 > x0, hasB1, sb1);
        upper(y1 < y0, hasA2, sa2), upper(y1 > y0, hasB2, sb2);
        upper(true, hasD, sd);
    }
}

// Traces n vertices from angle 0. Sign −1 traces the circle clockwise, the opposite way to sign 1.
void addCirclePolygon(PolygonFill& poly, const Circle& c, int n, double sign) {
    poly.moveTo(c.x + c.r, c.y);
    for (int k = 1; k < n; ++k) {
        const Point p = c.at(sign * (static_cast<double>(k) / n) * 2 * kPi);
        poly.lineTo(p.x, p.y);
    }
    poly.close();
}

// The band between circles a and b of a shading whose circles do not enclose each other.
void addRadialBand(PolygonFill& poly, const Circle& a, const Circle& b, int n, double alpha,
                   double theta) {
    // The tangent points of the outer common tangents lie at alpha ± (π/2 + θ), and w0 and w1 are
    // those two angles.
    const double w0 = alpha + theta + kPi / 2, w1 = alpha - theta - kPi / 2;
    auto frac = [n](int k) { return static_cast<double>(k) / n; };
    Point p = a.at(w0);
    poly.moveTo(p.x, p.y);
    // Both polygons start at a's point at w0. This one runs n points along b with the angle
    // falling through π + 2θ, then n points back along a from w1.
    for (int k = 0; k < n; ++k) p = b.at(w0 - frac(k) * (2 * theta + kPi)), poly.lineTo(p.x, p.y);
    for (int k = 0; k < n; ++k) p = a.at(w1 + frac(k) * (2 * theta - kPi)), poly.lineTo(p.x, p.y);
    poly.close();
    p = a.at(w0);
    poly.moveTo(p.x, p.y);
    // This polygon runs along b with the angle rising through π − 2θ. Together the two b arcs make
    // a full turn.
    for (int k = 0; k < n; ++k) p = b.at(w0 + frac(k) * (kPi - 2 * theta)), poly.lineTo(p.x, p.y);
    for (int k = 0; k < n; ++k) p = a.at(w1 + frac(k) * (2 * theta + kPi)), poly.lineTo(p.x, p.y);
    poly.close();
}

// The circles beyond the ends of an enclosed radial shading: the smaller one filled, the area
// outside the larger one filled up to the clip box.
void fillRadialExtensions(PolygonFill& poly, const RadialShading& shading, int n,
                          const double* box) {
    const double* c = shading.coords();
    const Circle start{c[0], c[1], c[2]}, end{c[3], c[4], c[5]};
    const bool es = shading.extendStart(), ee = shading.extendEnd();
    Color col;
    // The smaller end circle is filled solid only when its own end is extended. Example: r0 5 and
    // r1 20, both extended: the start circle is filled in the t0 colour, and the area outside the
    // end circle in the t1 colour.
    const Circle* smaller = es && start.r <= end.r  ? &start
                            : ee && start.r > end.r ? &end
                                                    : nullptr;
    if (smaller) {
        shading.colorAt(smaller == &start ? shading.t0() : shading.t1(), &col);
        poly.setColor(col);
        addCirclePolygon(poly, *smaller, n, 1);
        poly.fill();
    }
    const Circle* larger = es && end.r < start.r ? &start : ee && start.r <= end.r ? &end : nullptr;
    if (larger) {
        shading.colorAt(larger == &start ? shading.t0() : shading.t1(), &col);
        poly.setColor(col);
        // The box and the circle are traced in opposite directions, so under either fill rule the
        // inside of the circle is left unpainted.
        poly.moveTo(box[0], box[1]);
        poly.lineTo(box[0], box[3]);
        poly.lineTo(box[2], box[3]);
        poly.lineTo(box[2], box[1]);
        poly.close();
        addCirclePolygon(poly, *larger, n, 1);
        poly.fill();
    }
}

}  // namespace

void ContentInterpreter::fillRadialShading(const RadialShading& shading) {
    if (device->fillsShadings() && device->fillRadialShading(state.get(), &shading)) return;
    const double* c = shading.coords();
    const double x0 = c[0], y0 = c[1], r0 = c[2], x1 = c[3], y1 = c[4], r1 = c[5];
    const double d = std::hypot(x1 - x0, y1 - y0);
    // The shading is enclosed when the centres coincide or one circle lies inside the other. Then
    // each band is a ring; otherwise addRadialBand builds tangent-bounded bands.
    const bool enclosed = d == 0 || (r1 != r0 && d <= std::fabs(r1 - r0));
    double theta = 0, alpha = 0;
    if (!enclosed) {
        // The clamp keeps asin defined when rounding pushes the ratio just past ±1.
        theta = r1 == r0 ? 0 : std::asin(std::clamp((r1 - r0) / d, -1.0, 1.0));
        alpha = std::atan2(y1 - y0, x1 - x0);
    }
    double box[4];
    state->userClipBox(&box[0], &box[1], &box[2], &box[3]);
    double sMin = 0, sMax = 1;
    // Enclosed shadings keep s in [0, 1], and their extensions are drawn after the loop.
    if (!enclosed) radialRange(c, shading.extendStart(), shading.extendEnd(), box, &sMin, &sMax);
    // One segment count, sized for the larger radius, serves every circle.
    const int n = circleSegments(state->ctm, std::max(r0, r1));
    const double t0 = shading.t0(), t1 = shading.t1();
    auto circleAt = [&](double s) {
        return Circle{x0 + s * (x1 - x0), y0 + s * (y1 - y0), r0 + s * (r1 - r0)};
    };
    // s is clamped first, so a reversed Domain still gives colours inside it.
    auto colorAt = [&](double s, Color* col) {
        shading.colorAt(t0 + (t1 - t0) * std::clamp(s, 0.0, 1.0), col);
    };
    const int comps = shading.colorSpace()->componentCount();
    PolygonFill poly{state.get(), device};
    Circle ca = circleAt(sMin);
    Color colA, colB;
    colorAt(sMin, &colA);
    // ia is a band's start slot among 256 equal steps across [sMin, sMax].
    for (int ia = 0; ia < 256 && !stopRequested;) {
        int ib = 256;
        double sb = sMax;
        colorAt(sMax, &colB);
        while (ib - ia > 1) {
            // A band ending at slot 256 is accepted untested only when it is one slot wide. So
            // every other band covers at most half the remaining range.
            if (colorsClose(colA, colB, comps) && ib < 256) break;
            ib = (ia + ib) / 2;
            // Example: sMin −1, sMax 2 and ib 64 give sb = −1 + 0.25·3 = −0.25.
            sb = sMin + (static_cast<double>(ib) / 256) * (sMax - sMin);
            colorAt(sb, &colB);
        }
        if (!chargeWork(1)) return;
        const Circle cb = circleAt(sb);
        colA = averageColor(colA, colB);
        poly.setColor(colA);
        // The second circle is traced the other way, so under either fill rule only the ring
        // between the two circles is painted.
        if (enclosed) {
            addCirclePolygon(poly, ca, n, 1);
            addCirclePolygon(poly, cb, n, -1);
        } else {
            addRadialBand(poly, ca, cb, n, alpha, theta);
        }
        poly.fill();
        ia = ib, ca = cb, colA = colB;
    }
    // The extensions are drawn only when the band loop was not stopped.
    if (enclosed && !stopRequested) fillRadialExtensions(poly, shading, n, box);
}

// ---------------------------------------------------------------- meshes

void ContentInterpreter::fillTriangleMesh(const TriangleMeshShading& shading) {
    // When functions are present, colours hold the parameter t in component 0, so only that
    // component is compared.
    const int comps = shading.functionCount() > 0 ? 1 : shading.colorSpace()->componentCount();
    for (int i = 0; i < shading.triangleCount() && !stopRequested; ++i) {
        MeshVertex v[3];
        shading.triangle(i, &v[0].x, &v[0].y, &v[0].color, &v[1].x, &v[1].y, &v[1].color, &v[2].x,
                         &v[2].y, &v[2].color);
        fillTriangle(v[0], v[1], v[2], comps, 0);
    }
}

void ContentInterpreter::fillTriangle(const MeshVertex& v0, const MeshVertex& v1,
                                      const MeshVertex& v2, int comps, int depth) {
    if (stopRequested) return;
    // Accepted when v0–v1 and v1–v2 are close, and filled in v0's colour.
    if ((colorsClose(v0.color, v1.color, comps) && colorsClose(v1.color, v2.color, comps)) ||
        depth == kMaxSubdivisionDepth) {
        if (!chargeWork(1)) return;
        PolygonFill poly{state.get(), device};
        poly.setColor(v0.color);
        poly.moveTo(v0.x, v0.y);
        poly.lineTo(v1.x, v1.y);
        poly.lineTo(v2.x, v2.y);
        poly.close();
        poly.fill();
        return;
    }
    auto midpoint = [](const MeshVertex& a, const MeshVertex& b) {
        return MeshVertex{(a.x + b.x) / 2, (a.y + b.y) / 2, averageColor(a.color, b.color)};
    };
    const MeshVertex m01 = midpoint(v0, v1), m12 = midpoint(v1, v2), m20 = midpoint(v2, v0);
    // Three corner triangles and the middle one, so each level quarters the area.
    fillTriangle(v0, m01, m20, comps, depth + 1);
    fillTriangle(m01, v1, m12, comps, depth + 1);
    fillTriangle(m01, m12, m20, comps, depth + 1);
    fillTriangle(m20, m12, v2, comps, depth + 1);
}

namespace {

// Subdivides patches and fills the pieces through the interpreter's state and device. With a
// shading that has functions, colours hold the parameter t, which the functions turn into the
// fill colour.
struct PatchFiller {
    ContentInterpreter* interp;
    const Shading* functions;  // null when the colours are colours already
    int comps;

    // Patches are quartered until the corner colours agree around the cycle or the depth limit is
    // reached. The test uses >= because fillPatchMesh may start above 0.
    void fill(const MeshPatch& p, int depth) const {
        if (interp->stopped()) return;
        const Color& c00 = p.color[0][0];
        const Color& c01 = p.color[0][1];
        const Color& c10 = p.color[1][0];
        const Color& c11 = p.color[1][1];
        if ((colorsClose(c00, c01, comps) && colorsClose(c01, c11, comps) &&
             colorsClose(c11, c10, comps) && colorsClose(c10, c00, comps)) ||
            depth >= kMaxSubdivisionDepth) {
            // When chargeWork refuses, this piece is skipped, but its siblings still try.
            if (interp->chargeWork(1)) fillOutline(p);
            return;
        }
        MeshPatch q[2][2];
        splitPatch(p, q);
        fill(q[0][0], depth + 1);
        fill(q[1][0], depth + 1);
        fill(q[0][1], depth + 1);
        fill(q[1][1], depth + 1);
    }

    // The outline is the four boundary curves: row 0, column 3, row 3 reversed and column 0
    // reversed. The inner control points do not change it.
    void fillOutline(const MeshPatch& p) const {
        PolygonFill poly{interp->currentState(), interp->outputDevice()};
        poly.setColor(functions ? colorOfParameter(*functions, p.color[0][0]) : p.color[0][0]);
        GraphicsPath* path = interp->currentState()->path.get();
        path->moveTo(p.x[0][0], p.y[0][0]);
        path->curveTo(p.x[0][1], p.y[0][1], p.x[0][2], p.y[0][2], p.x[0][3], p.y[0][3]);
        path->curveTo(p.x[1][3], p.y[1][3], p.x[2][3], p.y[2][3], p.x[3][3], p.y[3][3]);
        path->curveTo(p.x[3][2], p.y[3][2], p.x[3][1], p.y[3][1], p.x[3][0], p.y[3][0]);
        path->curveTo(p.x[2][0], p.y[2][0], p.x[1][0], p.y[1][0], p.x[0][0], p.y[0][0]);
        poly.close();
        poly.fill();
    }
};

}  // namespace

void ContentInterpreter::fillPatchMesh(const PatchMeshShading& shading) {
    const int count = shading.patchCount();
    // Meshes with many patches start deeper, so each patch is split fewer times. For example, 100
    // patches start at depth 2, allowing up to 4^4 = 256 pieces per patch; more than 128 patches
    // start at depth 3, allowing 64.
    const int start = count > 128 ? 3 : count > 64 ? 2 : count > 16 ? 1 : 0;
    const bool functions = shading.functionCount() > 0;
    // With functions each colour holds the parameter t in component 0.
    const PatchFiller filler{this, functions ? &shading : nullptr,
                             functions ? 1 : shading.colorSpace()->componentCount()};
    for (int i = 0; i < count && !stopRequested; ++i) filler.fill(shading.patch(i), start);
}

// The patch colours are used as they are, with no functions applied.
void ContentInterpreter::fillPatch(const MeshPatch& patch, int comps, int depth) {
    PatchFiller{this, nullptr, comps}.fill(patch, depth);
}
