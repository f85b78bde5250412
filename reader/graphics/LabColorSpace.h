// Lab: L*, a*, b* components converted through CIE XYZ to RGB.
#pragma once

#include "reader/graphics/ColorSpace.h"

// Rows give red, green and blue from X, Y, Z.
extern const double kXyzToRgbMatrix[3][3];

class LabColorSpace : public ColorSpace {
public:
    // A space from [/Lab dict], or null after a diagnostic (owned by the caller).
    static LabColorSpace* parse(const PdfArray* arr, int depth);

    ColorSpace* clone() const override { return new LabColorSpace(*this); }
    ColorSpaceKind kind() const override { return ColorSpaceKind::Lab; }
    void toGray(const Color& color, ColorComponent* gray) const override;
    void toRgb(const Color& color, RgbColor* rgb) const override;
    void toCmyk(const Color& color, CmykColor* cmyk) const override;
    int componentCount() const override { return 3; }
    void initialColor(Color* color) const override;
    // L from 0 by 100; a and b over their ranges.
    void decodeRanges(double* lows, double* ranges, int maxSample) const override;

    const double* whitePoint() const { return white; }
    const double* blackPoint() const { return black; }
    // aMin, aMax, bMin, bMax.
    const double* abRange() const { return range; }

private:
    double white[3] = {1, 1, 1};
    double black[3] = {0, 0, 0};
    double range[4] = {-100, 100, -100, 100};
    double k[3] = {0, 0, 0};  // normalisers of the three channels
};
