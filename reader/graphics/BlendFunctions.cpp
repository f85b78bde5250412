/*
 * Implements the blend-mode pixel functions in integer arithmetic. Separable modes pass a
 * per-component operator to blendSeparable, which walks the mode's component count. Non-separable
 * modes go through blendNonSeparable, which forms triples from the first three bytes, combines
 * them with setSaturation and setLuminosity (which clips through clipToGamut), and stores bytes.
 * Both templates return without writing when the mode code is outside 0..3. kBlendFunctions binds
 * each function to its BlendMode code, and the static_asserts pin that order.
 */
#include "reader/graphics/BlendFunctions.h"

#include <algorithm>
#include <cmath>

#include "reader/graphics/BlendMode.h"
#include "reader/graphics/Color.h"

namespace {

// Guards the index into kRasterComponentsPerMode, so any other 32-bit value leaves blended
// untouched.
bool validMode(RasterColorMode mode) { return mode >= kRasterMono1 && mode <= kRasterBgr8; }

uint8_t clampToByte(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Applies op(s, d) to each component of the mode; op keeps its results within 0..255.
template <typename Op>
void blendSeparable(const uint8_t* source, const uint8_t* destination, uint8_t* blended,
                    RasterColorMode mode, Op op) {
    if (!validMode(mode)) return;
    for (int i = 0; i < kRasterComponentsPerMode[mode]; ++i) {
        blended[i] = static_cast<uint8_t>(op(int32_t{source[i]}, int32_t{destination[i]}));
    }
}

// Integer form of the overlay curve: a=100, b=200 gives 2*100*200/255 = 156; a=200, b=100 gives
// 255 - 2*55*155/255 = 255 - 66 = 189.
int32_t overlayOf(int32_t a, int32_t b) {
    // "a" decides the branch: the destination for Overlay, the source for HardLight.
    if (a < 128) return 2 * a * b / 255;
    return 255 - 2 * (255 - a) * (255 - b) / 255;
}

int32_t softLight(int32_t s, int32_t d) {
    // 65025 is 255*255, so the product of two byte fractions stays on the byte scale: s=0, d=128
    // gives 128 - 255*127*128/65025 = 128 - 63 = 65.
    if (s < 128) return d - (255 - 2 * s) * (255 - d) * d / 65025;
    // x is 255 times a function of d/255: below 64 it is the cubic 16D³-12D²+4D with D = d/255,
    // else sqrt(d*255), which equals 255*sqrt(d/255). For d=128, x = 180, and s=200 then gives 128
    // + 145*52/255 = 157.
    int32_t x = d < 64 ? ((16 * d - 3060) * d / 255 + 1020) * d / 255
                       : static_cast<int32_t>(std::sqrt(static_cast<double>(d * 255)));
    return d + (2 * s - 255) * (x - d) / 255;
}

// Takes the first three stored components, so in BGR the first weight of luminosityOf applies to
// blue.
BlendTriple tripleOf(const uint8_t* c) { return {{c[0], c[1], c[2]}}; }

// Non-separable modes: gray modes copy the destination; RGB and BGR store the combined triple.
template <typename Op>
void blendNonSeparable(const uint8_t* source, const uint8_t* destination, uint8_t* blended,
                       RasterColorMode mode, Op op) {
    if (!validMode(mode)) return;
    // Gray modes have no hue or saturation to combine, so the destination passes through
    // unchanged.
    if (kRasterComponentsPerMode[mode] == 1) {
        blended[0] = destination[0];
        return;
    }
    BlendTriple r = op(tripleOf(source), tripleOf(destination));
    for (int i = 0; i < 3; ++i) blended[i] = clampToByte(r.c[i]);
}

}  // namespace

int32_t luminosityOf(const BlendTriple& t) {
    return saturateToInt32(0.3 * t.c[0] + 0.59 * t.c[1] + 0.11 * t.c[2]);
}

int32_t saturationOf(const BlendTriple& t) {
    return std::max({t.c[0], t.c[1], t.c[2]}) - std::min({t.c[0], t.c[1], t.c[2]});
}

BlendTriple clipToGamut(const BlendTriple& t) {
    int32_t l = luminosityOf(t);
    int32_t n = std::min({t.c[0], t.c[1], t.c[2]});
    int32_t x = std::max({t.c[0], t.c[1], t.c[2]});
    BlendTriple r = t;
    // The divisors are positive whenever the components differ; equal components only clamp.
    if (n < 0 && l > n) {
        // Scales every component towards l so that the minimum lands on 0: (-20, 100, 200) has l =
        // 75 and becomes (0, 94, 173).
        for (int32_t& c : r.c) c = l + (c - l) * l / (l - n);
    } else if (x > 255 && x > l) {
        // Likewise scales so that the maximum lands on 255 while l stays fixed.
        for (int32_t& c : r.c) c = l + (c - l) * (255 - l) / (x - l);
    }
    // The final clamp also covers equal components and an l that is itself outside 0..255.
    for (int32_t& c : r.c) c = clampToByte(c);
    return r;
}

BlendTriple setLuminosity(const BlendTriple& t, int32_t l) {
    int32_t delta = l - luminosityOf(t);
    BlendTriple r = t;
    for (int32_t& c : r.c) c += delta;
    return clipToGamut(r);
}

BlendTriple setSaturation(const BlendTriple& t, int32_t s) {
    // lo takes the first strict minimum and hi the last maximum, so the two are always distinct
    // and 3 - lo - hi names the third index.
    int lo = 0, hi = 0;
    for (int i = 1; i < 3; ++i) {
        if (t.c[i] < t.c[lo]) lo = i;
        if (t.c[i] >= t.c[hi]) hi = i;
    }
    int mid = 3 - lo - hi;
    BlendTriple r{};
    int32_t range = t.c[hi] - t.c[lo];
    // A flat triple has no hue, so it comes back as all zeros. Example: (10, 50, 30) with s=100
    // gives (0, 100, 50).
    if (range > 0) {
        r.c[mid] = (t.c[mid] - t.c[lo]) * s / range;
        r.c[hi] = s;
    }
    return r;
}

void blendMultiply(const uint8_t* s, const uint8_t* d, uint8_t* b, RasterColorMode m) {
    blendSeparable(s, d, b, m, [](int32_t x, int32_t y) { return x * y / 255; });
}

void blendScreen(const uint8_t* s, const uint8_t* d, uint8_t* b, RasterColorMode m) {
    blendSeparable(s, d, b, m, [](int32_t x, int32_t y) { return x + y - x * y / 255; });
}

void blendOverlay(const uint8_t* s, const uint8_t* d, uint8_t* b, RasterColorMode m) {
    // Operands are swapped so that the destination picks the branch of overlayOf.
    blendSeparable(s, d, b, m, [](int32_t x, int32_t y) { return overlayOf(y, x); });
}

void blendDarken(const uint8_t* s, const uint8_t* d, uint8_t* b, RasterColorMode m) {
    blendSeparable(s, d, b, m, [](int32_t x, int32_t y) { return std::min(x, y); });
}

void blendLighten(const uint8_t* s, const uint8_t* d, uint8_t* b, RasterColorMode m) {
    blendSeparable(s, d, b, m, [](int32_t x, int32_t y) { return std::max(x, y); });
}

void blendColorDodge(const uint8_t* s, const uint8_t* d, uint8_t* b, RasterColorMode m) {
    blendSeparable(s, d, b, m, [](int32_t x, int32_t y) {
        // A full source would divide by zero; it saturates to 255 instead.
        return x == 255 ? 255 : std::min(255, y * 255 / (255 - x));
    });
}

void blendColorBurn(const uint8_t* s, const uint8_t* d, uint8_t* b, RasterColorMode m) {
    blendSeparable(s, d, b, m, [](int32_t x, int32_t y) {
        // A zero source would divide by zero and gives 0. A quotient above 255 also gives 0, which
        // keeps the result non-negative.
        if (x == 0) return 0;
        int32_t v = (255 - y) * 255 / x;
        return v > 255 ? 0 : 255 - v;
    });
}

void blendHardLight(const uint8_t* s, const uint8_t* d, uint8_t* b, RasterColorMode m) {
    blendSeparable(s, d, b, m, [](int32_t x, int32_t y) { return overlayOf(x, y); });
}

void blendSoftLight(const uint8_t* s, const uint8_t* d, uint8_t* b, RasterColorMode m) {
    blendSeparable(s, d, b, m, softLight);
}

void blendDifference(const uint8_t* s, const uint8_t* d, uint8_t* b, RasterColorMode m) {
    blendSeparable(s, d, b, m, [](int32_t x, int32_t y) { return x > y ? x - y : y - x; });
}

void blendExclusion(const uint8_t* s, const uint8_t* d, uint8_t* b, RasterColorMode m) {
    blendSeparable(s, d, b, m, [](int32_t x, int32_t y) { return x + y - 2 * x * y / 255; });
}

void blendHue(const uint8_t* s, const uint8_t* d, uint8_t* b, RasterColorMode m) {
    blendNonSeparable(s, d, b, m, [](const BlendTriple& src, const BlendTriple& dst) {
        // Source hue with the destination's saturation and luminosity.
        return setLuminosity(setSaturation(src, saturationOf(dst)), luminosityOf(dst));
    });
}

void blendSaturation(const uint8_t* s, const uint8_t* d, uint8_t* b, RasterColorMode m) {
    blendNonSeparable(s, d, b, m, [](const BlendTriple& src, const BlendTriple& dst) {
        return setLuminosity(setSaturation(dst, saturationOf(src)), luminosityOf(dst));
    });
}

void blendColor(const uint8_t* s, const uint8_t* d, uint8_t* b, RasterColorMode m) {
    blendNonSeparable(s, d, b, m, [](const BlendTriple& src, const BlendTriple& dst) {
        return setLuminosity(src, luminosityOf(dst));
    });
}

void blendLuminosity(const uint8_t* s, const uint8_t* d, uint8_t* b, RasterColorMode m) {
    blendNonSeparable(s, d, b, m, [](const BlendTriple& src, const BlendTriple& dst) {
        return setLuminosity(dst, luminosityOf(src));
    });
}

// Ties the table below to the enum, so reordering either one stops the build rather than calling
// the wrong function.
static_assert(kBlendFunctionCount == kBlendModeCount);
static_assert(static_cast<int>(BlendMode::Multiply) == 1 &&
              static_cast<int>(BlendMode::SoftLight) == 9 &&
              static_cast<int>(BlendMode::Exclusion) == 11 &&
              static_cast<int>(BlendMode::Luminosity) == 15);

// Normal has no function: callers must test for null before calling entry 0.
const BlendFunction kBlendFunctions[kBlendFunctionCount] = {
    nullptr,        blendMultiply,   blendScreen,     blendOverlay,
    blendDarken,    blendLighten,    blendColorDodge, blendColorBurn,
    blendHardLight, blendSoftLight,  blendDifference, blendExclusion,
    blendHue,       blendSaturation, blendColor,      blendLuminosity,
};
