/*
 * Converts DeviceCMYK colours. Gray subtracts black and weighted cyan, magenta and yellow from
 * full intensity. RGB blends the RGB of the 16 cube corners with multilinear weights. CMYK only
 * clips each component, and the initial colour has only black set, at full strength.
 */
#include "reader/graphics/DeviceCmykColorSpace.h"

const double kCmykCornerColors[16][3] = {
    {1, 1, 1},                 // 0000
    {0.1373, 0.1216, 0.1255},  // 0001
    {1, 0.9490, 0},            // 0010
    {0.1098, 0.1020, 0},       // 0011
    {0.9255, 0, 0.5490},       // 0100
    {0.1412, 0, 0},            // 0101
    {0.9294, 0.1098, 0.1412},  // 0110
    {0.1333, 0, 0},            // 0111
    {0, 0.6784, 0.9373},       // 1000
    {0, 0.0588, 0.1412},       // 1001
    {0, 0.6510, 0.3137},       // 1010
    {0, 0.0745, 0},            // 1011
    {0.1804, 0.1922, 0.5725},  // 1100
    {0, 0, 0.0078},            // 1101
    {0.2118, 0.2119, 0.2235},  // 1110
    {0, 0, 0},                 // 1111
};

void DeviceCmykColorSpace::toGray(const Color& color, ColorComponent* gray) const {
    const ColorComponent* c = color.c;
    *gray = roundAndClip(kColorComponentOne - static_cast<double>(c[3]) - 0.3 * c[0] - 0.59 * c[1] -
                         0.11 * c[2]);
}

void DeviceCmykColorSpace::toRgb(const Color& color, RgbColor* rgb) const {
    double v[4];
    for (int i = 0; i < 4; ++i) v[i] = colorComponentToDouble(color.c[i]);
    double sum[3] = {0, 0, 0};
    for (int corner = 0; corner < 16; ++corner) {
        double w = 1;
        // Bit 3 - i of corner picks v[i] or 1 - v[i], so the 16 weights always sum to 1. For pure
        // cyan (1,0,0,0) only corner 8 gets weight 1, so the result is row 8 exactly.
        for (int i = 0; i < 4; ++i) w *= (corner >> (3 - i)) & 1 ? v[i] : 1 - v[i];
        for (int ch = 0; ch < 3; ++ch) sum[ch] += w * kCmykCornerColors[corner][ch];
    }
    *rgb = {clipColorComponent(doubleToColorComponent(sum[0])),
            clipColorComponent(doubleToColorComponent(sum[1])),
            clipColorComponent(doubleToColorComponent(sum[2]))};
}

void DeviceCmykColorSpace::toCmyk(const Color& color, CmykColor* cmyk) const {
    *cmyk = {clipColorComponent(color.c[0]), clipColorComponent(color.c[1]),
             clipColorComponent(color.c[2]), clipColorComponent(color.c[3])};
}

void DeviceCmykColorSpace::initialColor(Color* color) const {
    color->c[0] = color->c[1] = color->c[2] = 0;
    color->c[3] = kColorComponentOne;
}
