// The per-pixel blend functions of the fifteen non-Normal blend modes, on 8-bit colour
// components, and their table indexed by blend-mode code.
#pragma once

#include <cstdint>

// Pixel layout of a raster colour. Any 32-bit value may be passed; the functions below leave
// their result untouched for a value outside 0..3.
enum RasterColorMode : int32_t {
    kRasterMono1 = 0,  // one-bit gray
    kRasterMono8 = 1,  // eight-bit gray
    kRasterRgb8 = 2,   // RGB, 8 bits each
    kRasterBgr8 = 3,   // BGR, 8 bits each
};

// Components per pixel of each colour mode (indexed by the mode's code).
inline constexpr int kRasterComponentsPerMode[4] = {1, 1, 3, 3};

// A blend function: blends source over destination into blended, each holding the colour mode's
// components (0..255) in the mode's order. Results are always 0..255.
using BlendFunction = void (*)(const uint8_t* source, const uint8_t* destination, uint8_t* blended,
                               RasterColorMode mode);

void blendMultiply(const uint8_t* source, const uint8_t* destination, uint8_t* blended,
                   RasterColorMode mode);
void blendScreen(const uint8_t* source, const uint8_t* destination, uint8_t* blended,
                 RasterColorMode mode);
void blendOverlay(const uint8_t* source, const uint8_t* destination, uint8_t* blended,
                  RasterColorMode mode);
void blendDarken(const uint8_t* source, const uint8_t* destination, uint8_t* blended,
                 RasterColorMode mode);
void blendLighten(const uint8_t* source, const uint8_t* destination, uint8_t* blended,
                  RasterColorMode mode);
void blendColorDodge(const uint8_t* source, const uint8_t* destination, uint8_t* blended,
                     RasterColorMode mode);
void blendColorBurn(const uint8_t* source, const uint8_t* destination, uint8_t* blended,
                    RasterColorMode mode);
void blendHardLight(const uint8_t* source, const uint8_t* destination, uint8_t* blended,
                    RasterColorMode mode);
void blendSoftLight(const uint8_t* source, const uint8_t* destination, uint8_t* blended,
                    RasterColorMode mode);
void blendDifference(const uint8_t* source, const uint8_t* destination, uint8_t* blended,
                     RasterColorMode mode);
void blendExclusion(const uint8_t* source, const uint8_t* destination, uint8_t* blended,
                    RasterColorMode mode);
// The non-separable modes combine the three components of modes 2 and 3 (the first stored
// component weighs 0.3); in the gray modes they return the destination.
void blendHue(const uint8_t* source, const uint8_t* destination, uint8_t* blended,
              RasterColorMode mode);
void blendSaturation(const uint8_t* source, const uint8_t* destination, uint8_t* blended,
                     RasterColorMode mode);
void blendColor(const uint8_t* source, const uint8_t* destination, uint8_t* blended,
                RasterColorMode mode);
void blendLuminosity(const uint8_t* source, const uint8_t* destination, uint8_t* blended,
                     RasterColorMode mode);

// The colour operations of the non-separable modes, on three signed components in stored order.
struct BlendTriple {
    int32_t c[3];
};
// truncate(0.3 c0 + 0.59 c1 + 0.11 c2).
int32_t luminosityOf(const BlendTriple& t);
// max − min.
int32_t saturationOf(const BlendTriple& t);
// Pulls components outside 0..255 towards the luminosity; the result is always 0..255.
BlendTriple clipToGamut(const BlendTriple& t);
// Shifts the components to luminosity l, then clips to the gamut.
BlendTriple setLuminosity(const BlendTriple& t, int32_t l);
// Rescales to saturation s: min becomes 0, max s, mid in proportion.
BlendTriple setSaturation(const BlendTriple& t, int32_t s);

constexpr int kBlendFunctionCount = 16;

// Blend functions indexed by BlendMode code; entry 0 (Normal) is null.
extern const BlendFunction kBlendFunctions[kBlendFunctionCount];
