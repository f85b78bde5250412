// Callbacks that turn a font engine's glyph-outline decomposition (26.6 fixed-point points) into
// a RasterPath. The callback table has the layout of a common outline decomposer's: four
// function pointers, then a shift and a delta, with points as pairs of 64-bit values.
#pragma once

#include <cstdint>

#include "reader/graphics/RasterPath.h"

// A point of a glyph outline, in 26.6 fixed point (64 units per unit).
struct OutlineVector {
    int64_t x, y;
};

// The path being built (borrowed), the text scale, and whether the current contour has a
// segment (and so needs closing before the next contour starts).
struct GlyphOutlineContext {
    RasterPath* path;
    double textScale;
    bool needsClose;
};

// Each callback takes a GlyphOutlineContext as its user pointer, adds the scaled points
// (value × text scale / 64) to the path and returns 0 (continue). They never close the last
// contour: whoever runs the decomposition closes it afterwards when needsClose is set.
int outlineMoveTo(const OutlineVector* point, void* context);
int outlineLineTo(const OutlineVector* point, void* context);
// A quadratic segment, added as the equivalent cubic; nothing is added without a current point.
int outlineConicTo(const OutlineVector* control, const OutlineVector* point, void* context);
int outlineCubicTo(const OutlineVector* control1, const OutlineVector* control2,
                   const OutlineVector* point, void* context);

struct OutlineCallbacks {
    int (*moveTo)(const OutlineVector* point, void* context);
    int (*lineTo)(const OutlineVector* point, void* context);
    int (*conicTo)(const OutlineVector* control, const OutlineVector* point, void* context);
    int (*cubicTo)(const OutlineVector* control1, const OutlineVector* control2,
                   const OutlineVector* point, void* context);
    int32_t shift;
    int64_t delta;
};

extern const OutlineCallbacks kOutlineCallbacks;
