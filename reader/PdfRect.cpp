/*
 * Clips one rectangle's coordinates into another rectangle's ranges.
 */
#include "reader/PdfRect.h"

namespace {
double clampTo(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
}  // namespace

// Each coordinate is clamped on its own, so x 10..700 inside 0..612 becomes 10..612.
void PdfRect::limitTo(const PdfRect& other) {
    x1 = clampTo(x1, other.x1, other.x2);
    x2 = clampTo(x2, other.x1, other.x2);
    y1 = clampTo(y1, other.y1, other.y2);
    y2 = clampTo(y2, other.y1, other.y2);
}
