// Blend functions against double-precision references of the same formulas, over every pair of
// 8-bit components (separable modes) and a grid of colours (non-separable modes).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "reader/graphics/BlendFunctions.h"

namespace {

// For s below 128 the result darkens d; otherwise d moves toward x, which is a cubic in d below 64
// and sqrt(255·d) above it. Example: s 200 and d 100 give x ≈ 159.7, so 100 + 145·59.7/255 ≈
// 133.9.
double softLightReference(double s, double d) {
    if (s < 128) return d - (255 - 2 * s) * (255 - d) * d / 65025;
    double x = d < 64 ? ((16 * d - 3060) * d / 255 + 1020) * d / 255 : std::sqrt(d * 255);
    return d + (2 * s - 255) * (x - d) / 255;
}

// The argument a picks the branch, so HardLight passes (s, d) and Overlay passes (d, s).
double overlayReference(double a, double b) {
    return a < 128 ? 2 * a * b / 255 : 255 - 2 * (255 - a) * (255 - b) / 255;
}

// One separable mode: a name for messages, its slot in kBlendFunctions, a double reference and the
// largest allowed difference from it.
struct SeparableCase {
    const char* name;
    int code;
    std::function<double(double, double)> reference;
    double tolerance;
};

// Darken, Lighten and Difference must match exactly; the others allow 1, and SoftLight allows 2,
// for integer rounding.
const std::array<SeparableCase, 11> kSeparable = {{
    {"Multiply", 1, [](double s, double d) { return s * d / 255; }, 1},
    {"Screen", 2, [](double s, double d) { return s + d - s * d / 255; }, 1},
    {"Overlay", 3, [](double s, double d) { return overlayReference(d, s); }, 1},
    {"Darken", 4, [](double s, double d) { return std::min(s, d); }, 0},
    {"Lighten", 5, [](double s, double d) { return std::max(s, d); }, 0},
    {"ColorDodge", 6,
     [](double s, double d) { return s == 255 ? 255 : std::min(255.0, d * 255 / (255 - s)); }, 1},
    {"ColorBurn", 7,
     [](double s, double d) {
         // s = 0 is handled first so the reference never divides by zero, and a quotient above 255
         // also gives 0.
         if (s == 0) return 0.0;
         double x = (255 - d) * 255 / s;
         return x > 255 ? 0 : 255 - x;
     },
     1},
    {"HardLight", 8, [](double s, double d) { return overlayReference(s, d); }, 1},
    {"SoftLight", 9, softLightReference, 2},
    {"Difference", 10, [](double s, double d) { return std::fabs(s - d); }, 0},
    {"Exclusion", 11, [](double s, double d) { return s + d - 2 * s * d / 255; }, 1},
}};

TEST(BlendFunctions, SeparableModesMatchReferenceForEveryComponentPair) {
    for (const SeparableCase& c : kSeparable) {
        BlendFunction f = kBlendFunctions[c.code];
        ASSERT_NE(f, nullptr) << c.name;
        int failures = 0;
        // The loops stop after five failures per mode, which keeps the report short.
        for (int s = 0; s < 256 && failures < 5; ++s) {
            for (int d = 0; d < 256 && failures < 5; ++d) {
                // RGB with the pair in each position, and one-component gray.
                uint8_t src[3] = {uint8_t(s), uint8_t(255 - s), uint8_t(s)};
                uint8_t dst[3] = {uint8_t(d), uint8_t(d), uint8_t(255 - d)};
                uint8_t out[3] = {};
                f(src, dst, out, kRasterRgb8);
                uint8_t gray = 0;
                f(src, dst, &gray, kRasterMono8);
                const double refs[3] = {c.reference(s, d), c.reference(255 - s, d),
                                        c.reference(s, 255 - d)};
                // The gray result must equal channel 0 of the RGB result for the same pair.
                bool ok = gray == out[0];
                for (int i = 0; i < 3; ++i) {
                    // The 1e-9 absorbs floating error in the reference when the tolerance is 0.
                    ok = ok && std::fabs(out[i] - refs[i]) <= c.tolerance + 1e-9;
                }
                if (!ok) {
                    ++failures;
                    ADD_FAILURE() << c.name << " s=" << s << " d=" << d << " got " << int(out[0])
                                  << "," << int(out[1]) << "," << int(out[2]) << " reference "
                                  << refs[0] << "," << refs[1] << "," << refs[2];
                }
            }
        }
    }
}

TEST(BlendFunctions, PartEdgeCases) {
    auto one = [](int code, int s, int d) {
        uint8_t src = uint8_t(s), dst = uint8_t(d), out = 0;
        kBlendFunctions[code](&src, &dst, &out, kRasterMono8);
        return int(out);
    };
    // Each line is a fixed point of its mode: multiplying by 255 and screening with 0 both keep d,
    // dodge with 255 gives 255, and burn with 0 gives 0.
    EXPECT_EQ(one(1, 255, 128), 128);
    EXPECT_EQ(one(2, 0, 77), 77);
    EXPECT_EQ(one(6, 255, 0), 255);
    EXPECT_EQ(one(7, 0, 255), 0);
    // Square-root branch: 100 + 145 × (159 − 100) / 255.
    EXPECT_EQ(one(9, 200, 100), 133);
    EXPECT_EQ(kBlendFunctions[0], nullptr);
}

// The output is preset to 7, 7, 7 (sum 21), so any write by an unknown colour mode shows up in the
// sum.
TEST(BlendFunctions, ColourModeOutsideRangeLeavesResultUntouched) {
    for (int code = 1; code < kBlendFunctionCount; ++code) {
        for (int32_t mode : {4, -1, INT32_MAX, INT32_MIN}) {
            uint8_t src[3] = {10, 20, 30}, dst[3] = {200, 100, 50}, out[3] = {7, 7, 7};
            kBlendFunctions[code](src, dst, out, static_cast<RasterColorMode>(mode));
            EXPECT_EQ(out[0] + out[1] + out[2], 21) << code << " mode " << mode;
        }
    }
}

// Codes 12 to 15 are the non-separable modes; in both gray modes they must copy the destination
// byte.
TEST(BlendFunctions, NonSeparableModesInGrayReturnTheDestination) {
    for (int code = 12; code <= 15; ++code) {
        for (RasterColorMode mode : {kRasterMono1, kRasterMono8}) {
            uint8_t src = 10, dst = 200, out = 0;
            kBlendFunctions[code](&src, &dst, &out, mode);
            EXPECT_EQ(out, 200) << code;
        }
    }
}

TEST(BlendFunctions, ColourOperations) {
    // The minimum becomes 0 and the maximum 60, and the middle component scales to (100 −
    // 50)·60/100 = 30.
    BlendTriple t = setSaturation({{50, 150, 100}}, 60);
    EXPECT_EQ(t.c[0], 0);
    EXPECT_EQ(t.c[1], 60);
    EXPECT_EQ(t.c[2], 30);
    // Equal components: no divisor; everything clamps into the gamut.
    for (int32_t v : {-300, -1, 256, 600}) {
        // Equal components have zero saturation, so the luminosity is v itself and clipping must
        // clamp it to 0 or 255.
        BlendTriple c = clipToGamut({{v, v, v}});
        EXPECT_EQ(c.c[0], v < 0 ? 0 : 255);
    }
    // The formulas reach 264 here (which used to wrap to 8 as a byte).
    uint8_t src[3] = {101, 101, 1}, white[3] = {255, 255, 255}, out[3] = {};
    blendColor(src, white, out, kRasterRgb8);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 255);
    EXPECT_EQ(out[2], 255);
}

// The standard's non-separable formulas in real arithmetic.
struct Rgb {
    // Doubles, so the references carry no byte rounding.
    double c[3];
};
double lumOf(const Rgb& t) { return 0.3 * t.c[0] + 0.59 * t.c[1] + 0.11 * t.c[2]; }
double satOf(const Rgb& t) {
    return std::max({t.c[0], t.c[1], t.c[2]}) - std::min({t.c[0], t.c[1], t.c[2]});
}
// Moves each component toward the luminosity until the minimum is 0 or the maximum is 255, leaving
// the luminosity unchanged; the n < 0 case is checked first.
Rgb clipColor(Rgb t) {
    double l = lumOf(t), n = std::min({t.c[0], t.c[1], t.c[2]}),
           x = std::max({t.c[0], t.c[1], t.c[2]});
    for (double& c : t.c) {
        if (n < 0)
            c = l + (c - l) * l / (l - n);
        else if (x > 255)
            c = l + (c - l) * (255 - l) / (x - l);
    }
    return t;
}
// Shifts all components by the same amount to reach luminosity l, then clips.
Rgb setLum(Rgb t, double l) {
    double d = l - lumOf(t);
    for (double& c : t.c) c += d;
    return clipColor(t);
}
// Sorts the component indices by value, puts the minimum at 0 and the maximum at s, and scales the
// middle one proportionally; a zero range leaves all three at 0.
Rgb setSat(const Rgb& t, double s) {
    std::array<int, 3> idx = {0, 1, 2};
    std::sort(idx.begin(), idx.end(), [&](int a, int b) { return t.c[a] < t.c[b]; });
    Rgb r{};
    double range = t.c[idx[2]] - t.c[idx[0]];
    if (range > 0) {
        r.c[idx[1]] = (t.c[idx[1]] - t.c[idx[0]]) * s / range;
        r.c[idx[2]] = s;
    }
    return r;
}

TEST(BlendFunctions, NonSeparableModesFollowTheRealFormulasWithinTheGamut) {
    // Indexed by code − 12; codes 12 and 13 set a saturation and then the destination's
    // luminosity, and codes 14 and 15 only set a luminosity.
    const std::array<std::function<Rgb(const Rgb&, const Rgb&)>, 4> refs = {
        [](const Rgb& s, const Rgb& d) { return setLum(setSat(s, satOf(d)), lumOf(d)); },
        [](const Rgb& s, const Rgb& d) { return setLum(setSat(d, satOf(s)), lumOf(d)); },
        [](const Rgb& s, const Rgb& d) { return setLum(s, lumOf(d)); },
        [](const Rgb& s, const Rgb& d) { return setLum(d, lumOf(s)); },
    };
    // Eight levels for each of six components: 8^6 = 262144 colour pairs for each code.
    const int steps[] = {0, 1, 37, 101, 128, 200, 254, 255};
    double worst = 0;
    for (int code = 12; code <= 15; ++code) {
        for (int a : steps)
            for (int b : steps)
                for (int c : steps) {
                    for (int e : steps)
                        for (int f : steps)
                            for (int g : steps) {
                                uint8_t src[3] = {uint8_t(a), uint8_t(b), uint8_t(c)};
                                uint8_t dst[3] = {uint8_t(e), uint8_t(f), uint8_t(g)};
                                uint8_t out[3] = {};
                                kBlendFunctions[code](src, dst, out, kRasterRgb8);
                                Rgb r = refs[code - 12]({{double(a), double(b), double(c)}},
                                                        {{double(e), double(f), double(g)}});
                                for (int i = 0; i < 3; ++i) {
                                    // The reference is clamped to the byte range, so only the
                                    // difference within the gamut counts toward the worst case.
                                    double ref = std::clamp(r.c[i], 0.0, 255.0);
                                    worst = std::max(worst, std::fabs(out[i] - ref));
                                }
                            }
                }
    }
    // A luminosity truncated by one unit moves a component near the gamut edge by up to about
    // fifteen (the clip divides by max - luminosity); a byte that wrapped would be off by ~250.
    EXPECT_LE(worst, 24.0);
}

}  // namespace
