// Colour values of the graphics model: fixed-point components with 16 fraction bits (0x10000
// is 1.0) and the conversions between components and doubles.
#pragma once

#include <cmath>
#include <cstdint>

using ColorComponent = int32_t;

constexpr int kMaxColorComponents = 32;
constexpr ColorComponent kColorComponentOne = 0x10000;

struct Color {
    ColorComponent c[kMaxColorComponents];
};

struct RgbColor {
    ColorComponent r, g, b;
};

struct CmykColor {
    ColorComponent c, m, y, k;
};

// Truncates toward zero, saturating at the int32 range; NaN gives 0.
inline int32_t saturateToInt32(double d) {
    if (!(d == d)) return 0;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(d);
}

// A double as a component: d × 65536 truncated toward zero (saturating, NaN gives 0).
inline ColorComponent doubleToColorComponent(double d) { return saturateToInt32(d * 65536.0); }

inline double colorComponentToDouble(ColorComponent c) { return c / 65536.0; }

// Clamps a component to 0..1.0.
inline ColorComponent clipColorComponent(ColorComponent c) {
    return c < 0 ? 0 : c > kColorComponentOne ? kColorComponentOne : c;
}

// Clamps a double to lo..hi; a NaN gives lo.
inline double clipToInterval(double v, double lo, double hi) {
    if (!(v >= lo)) return lo;
    return v > hi ? hi : v;
}

// 1.0 − c, clipped to 0..1.0 (computed without overflow).
inline ColorComponent invertAndClip(ColorComponent c) {
    int64_t v = int64_t{kColorComponentOne} - c;
    return static_cast<ColorComponent>(v < 0 ? 0 : v > kColorComponentOne ? kColorComponentOne : v);
}
