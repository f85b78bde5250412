// Path construction, painting and clipping operators, and the dispatch of pattern fills.
#include "reader/graphics/ColorSpace.h"
#include "reader/graphics/ContentInterpreter.h"
#include "reader/graphics/GraphicsDevice.h"
#include "reader/graphics/Pattern.h"
#include "reader/graphics/ShadingPattern.h"
#include "reader/graphics/TilingPattern.h"

// Also records the point in curX/curY, because opCurveTo1 reads its first control point from
// there. No current-point check is made, since a moveto is what creates the current point.
void ContentInterpreter::opMoveTo(PdfObject* args, int) {
    const double x = args[0].getNum(), y = args[1].getNum();
    state->curX = x;
    state->curY = y;
    state->path->moveTo(x, y);
}

void ContentInterpreter::opLineTo(PdfObject* args, int) {
    // A lineto or curveto with no current point is reported and ignored, and the path is left as
    // it was.
    if (!state->path->hasCurrentPoint()) {
        syntaxError("No current point in lineto");
        return;
    }
    const double x = args[0].getNum(), y = args[1].getNum();
    state->curX = x;
    state->curY = y;
    state->path->lineTo(x, y);
}

void ContentInterpreter::opCurveTo(PdfObject* args, int) {
    if (!state->path->hasCurrentPoint()) {
        syntaxError("No current point in curveto");
        return;
    }
    double v[6];
    for (int i = 0; i < 6; ++i) v[i] = args[i].getNum();
    state->curX = v[4];
    state->curY = v[5];
    state->path->curveTo(v[0], v[1], v[2], v[3], v[4], v[5]);
}

void ContentInterpreter::opCurveTo1(PdfObject* args, int) {
    if (!state->path->hasCurrentPoint()) {
        syntaxError("No current point in curveto1");
        return;
    }
    double v[4];
    for (int i = 0; i < 4; ++i) v[i] = args[i].getNum();
    // The first control point is the current point, so curX/curY must be read here, before they
    // are overwritten with the end point.
    state->path->curveTo(state->curX, state->curY, v[0], v[1], v[2], v[3]);
    state->curX = v[2];
    state->curY = v[3];
}

void ContentInterpreter::opCurveTo2(PdfObject* args, int) {
    if (!state->path->hasCurrentPoint()) {
        syntaxError("No current point in curveto2");
        return;
    }
    double v[4];
    for (int i = 0; i < 4; ++i) v[i] = args[i].getNum();
    // The second control point is placed on the end point itself.
    state->path->curveTo(v[0], v[1], v[2], v[3], v[2], v[3]);
    state->curX = v[2];
    state->curY = v[3];
}

// Needs no current point, since moveTo starts the subpath. Example: x 10, y 20, w 5, h −3 gives
// corners (10,20), (15,20), (15,17), (10,17), then a close.
void ContentInterpreter::opRectangle(PdfObject* args, int) {
    const double x = args[0].getNum(), y = args[1].getNum();
    const double w = args[2].getNum(), h = args[3].getNum();
    GraphicsPath* path = state->path.get();
    path->moveTo(x, y);
    path->lineTo(x + w, y);
    path->lineTo(x + w, y + h);
    path->lineTo(x, y + h);
    closeCurrentSubpath();
}

// After a close, curX/curY are taken from the closed subpath's last point so that they stay in
// step with the path.
void ContentInterpreter::closeCurrentSubpath() {
    state->path->close();
    const GraphicsSubpath& last = state->path->lastSubpath();
    state->curX = last.lastX();
    state->curY = last.lastY();
}

void ContentInterpreter::opClosePath(PdfObject*, int) {
    if (!state->path->hasCurrentPoint()) {
        syntaxError("No current point in closepath");
        return;
    }
    closeCurrentSubpath();
}

void ContentInterpreter::opEndPath(PdfObject*, int) { endPath(); }

// fillRule 0 means no fill, 1 nonzero, 2 even-odd. With no current point the call returns before
// endPath, so the path and any pending clip are left untouched. A path that holds only a point
// still goes through endPath, so a pending clip is applied.
void ContentInterpreter::paintPath(bool closeFirst, int fillRule, bool doStroke) {
    if (!state->path->hasCurrentPoint()) return;
    if (!state->path->hasSegments()) {
        endPath();
        return;
    }
    if (closeFirst) closeCurrentSubpath();
    // When content is hidden, painting is skipped, but endPath below still applies any pending
    // clip and clears the path.
    if (contentVisible) {
        if (fillRule != 0) {
            // A Pattern fill space goes through the pattern code, which receives the even-odd
            // choice as a flag.
            if (state->fillColorSpace->kind() == ColorSpaceKind::Pattern)
                fillWithPattern(fillRule == 2);
            else if (fillRule == 2)
                device->fillEvenOdd(state.get());
            else
                device->fill(state.get());
        }
        if (doStroke) {
            if (state->strokeColorSpace->kind() == ColorSpaceKind::Pattern)
                strokeWithPattern();
            else
                device->stroke(state.get());
        }
    }
    endPath();
}

void ContentInterpreter::opStroke(PdfObject*, int) { paintPath(false, 0, true); }
void ContentInterpreter::opCloseStroke(PdfObject*, int) { paintPath(true, 0, true); }
void ContentInterpreter::opFill(PdfObject*, int) { paintPath(false, 1, false); }
void ContentInterpreter::opEOFill(PdfObject*, int) { paintPath(false, 2, false); }
void ContentInterpreter::opFillStroke(PdfObject*, int) { paintPath(false, 1, true); }
void ContentInterpreter::opEOFillStroke(PdfObject*, int) { paintPath(false, 2, true); }
void ContentInterpreter::opCloseFillStroke(PdfObject*, int) { paintPath(true, 1, true); }
void ContentInterpreter::opCloseEOFillStroke(PdfObject*, int) { paintPath(true, 2, true); }
// W and W* only record the rule. The clip is applied by the next painting operator or n, through
// endPath.
void ContentInterpreter::opClip(PdfObject*, int) { pendingClip = ClipRule::NonZero; }
void ContentInterpreter::opEOClip(PdfObject*, int) { pendingClip = ClipRule::EvenOdd; }

void ContentInterpreter::endPath() {
    // endPath runs after painting, so a clip set on this path never limits its own fill or stroke.
    // The state is clipped before the device is told.
    if (state->path->hasCurrentPoint() && pendingClip != ClipRule::None) {
        state->clip();
        if (pendingClip == ClipRule::EvenOdd)
            device->clipEvenOdd(state.get());
        else
            device->clip(state.get());
    }
    // Reset even when nothing was clipped, so a W cannot carry over to a later path.
    pendingClip = ClipRule::None;
    state->clearPath();
}

// Type 1 is a tiling pattern and type 2 a shading pattern. Any other type is reported, with the
// type number passed to the message as its argument.
void ContentInterpreter::dispatchPatternFill(const PatternPtr& pattern, ObjectRef key, bool stroke,
                                             bool evenOdd, bool text, const char* unknownMessage) {
    // Held here: the fill changes the state that holds the pattern.
    const PatternPtr keep = pattern;
    if (keep->type() == 1) {
        fillTilingPattern(static_cast<const TilingPattern&>(*keep), key, stroke, evenOdd, text);
    } else if (keep->type() == 2) {
        fillShadingPattern(static_cast<const ShadingPattern&>(*keep), stroke, evenOdd, text);
    } else {
        syntaxError(unknownMessage, keep->type());
    }
}

void ContentInterpreter::fillWithPattern(bool evenOdd) {
    // Does nothing when the device does not need non-text output or when no pattern is set in the
    // slot.
    if (!device->needsNonText() || !state->fillPattern) return;
    dispatchPatternFill(state->fillPattern, state->fillPatternKey, false, evenOdd, false,
                        "Unknown pattern type ({0:d}) in fill");
}

void ContentInterpreter::strokeWithPattern() {
    if (!device->needsNonText() || !state->strokePattern) return;
    dispatchPatternFill(state->strokePattern, state->strokePatternKey, true, false, false,
                        "Unknown pattern type ({0:d}) in stroke");
}

void ContentInterpreter::textWithPattern() {
    if (!device->needsNonText() || !state->fillPattern) return;
    dispatchPatternFill(state->fillPattern, state->fillPatternKey, false, false, true,
                        "Unknown pattern type ({0:d}) in fill");
}

// The image mask becomes a soft mask on a pushed state. Then the unit square, which an image
// occupies in user space, is filled with the pattern using the even-odd rule. The pop discards the
// mask.
void ContentInterpreter::fillImageMaskWithPattern(const PdfObject* ref, Stream* stream, int width,
                                                  int height, bool invert, bool inlineImage) {
    pushGraphicsState();
    device->setSoftMaskFromImageMask(state.get(), ref, stream, width, height, invert, inlineImage);
    state->clearPath();
    state->curX = state->curY = 0;
    GraphicsPath* path = state->path.get();
    path->moveTo(0, 0);
    path->lineTo(1, 0);
    path->lineTo(1, 1);
    path->lineTo(0, 1);
    closeCurrentSubpath();
    fillWithPattern(true);
    // The unit square is not the caller's path: clear it before the restore hands the path on.
    state->clearPath();
    popGraphicsState();
}
