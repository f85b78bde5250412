/*
 * Converts colours of a Lab colour space to RGB, gray and CMYK. parse reads the white point, black
 * point and a/b range, then derives one normaliser per RGB channel from the white point. toRgb
 * goes from L*a*b* through XYZ, scaled by the white point, to RGB using those normalisers; toGray
 * and toCmyk both start from toRgb.
 */
#include "reader/graphics/LabColorSpace.h"

#include <cmath>

#include "reader/Diagnostics.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/PdfObject.h"

const double kXyzToRgbMatrix[3][3] = {{3.240449, -1.537136, -0.498531},
                                      {-0.969265, 1.876011, 0.041556},
                                      {0.055643, -0.204026, 1.057229}};

namespace {

// Inverse of the Lab companding step: a cube at or above 6/29 and a straight line below it, so t =
// 6/29 gives about 0.00886 from either branch.
double labCurve(double t) {
    return t >= 6.0 / 29 ? t * t * t : 108.0 / 841 * (t - 4.0 / 29);
}

}  // namespace

LabColorSpace* LabColorSpace::parse(const PdfArray* arr, int /*depth*/) {
    ScopedObject dict;
    if (arr->length() >= 2) arr->get(1, dict.get());
    if (!dict->isDict()) {
        reportError(ErrorCategory::SyntaxError, -1, "Bad Lab color space");
        return nullptr;
    }
    auto* cs = new LabColorSpace();
    readNumbers(dict->getDict(), "WhitePoint", 3, cs->white);
    readNumbers(dict->getDict(), "BlackPoint", 3, cs->black);
    readNumbers(dict->getDict(), "Range", 4, cs->range);
    for (int i = 0; i < 3; ++i) {
        const double* m = kXyzToRgbMatrix[i];
        // Reciprocal of the channel's response to the white point, so the white point comes out as
        // 1 in every channel; with white {1, 1, 1}, row 0 sums to 1.204782 and k[0] is about 0.83.
        cs->k[i] = 1 / (m[0] * cs->white[0] + m[1] * cs->white[1] + m[2] * cs->white[2]);
    }
    return cs;
}

void LabColorSpace::toRgb(const Color& color, RgbColor* rgb) const {
    double l = colorComponentToDouble(color.c[0]);
    double a = colorComponentToDouble(color.c[1]);
    double b = colorComponentToDouble(color.c[2]);
    double t1 = (l + 16) / 116;
    double xyz[3] = {labCurve(t1 + a / 500) * white[0], labCurve(t1) * white[1],
                     labCurve(t1 - b / 200) * white[2]};
    ColorComponent out[3];
    for (int i = 0; i < 3; ++i) {
        const double* m = kXyzToRgbMatrix[i];
        double v = clipToInterval((m[0] * xyz[0] + m[1] * xyz[1] + m[2] * xyz[2]) * k[i], 0, 1);
        // Clipping first keeps sqrt off negative values; the square root then lifts mid tones, so
        // 0.25 becomes 0.5.
        out[i] = doubleToColorComponent(std::sqrt(v));
    }
    *rgb = {out[0], out[1], out[2]};
}

void LabColorSpace::toGray(const Color& color, ColorComponent* gray) const {
    RgbColor rgb;
    toRgb(color, &rgb);
    *gray = roundAndClip(0.299 * rgb.r + 0.587 * rgb.g + 0.114 * rgb.b);
}

void LabColorSpace::toCmyk(const Color& color, CmykColor* cmyk) const {
    RgbColor rgb;
    toRgb(color, &rgb);
    rgbToCmyk(rgb, cmyk);
}

void LabColorSpace::initialColor(Color* color) const {
    // The value in [lo, hi] closest to 0: [-100, 100] gives 0, [10, 50] gives 10 and [-50, -20]
    // gives -20.
    auto zeroInto = [](double lo, double hi) { return lo > 0 ? lo : hi < 0 ? hi : 0; };
    color->c[0] = 0;
    color->c[1] = doubleToColorComponent(zeroInto(range[0], range[1]));
    color->c[2] = doubleToColorComponent(zeroInto(range[2], range[3]));
}

void LabColorSpace::decodeRanges(double* lows, double* ranges, int /*maxSample*/) const {
    lows[0] = 0;
    ranges[0] = 100;
    lows[1] = range[0];
    ranges[1] = range[1] - range[0];
    lows[2] = range[2];
    ranges[2] = range[3] - range[2];
}
