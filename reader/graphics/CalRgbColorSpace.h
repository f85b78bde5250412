// CalRGB: three components; its calibration entries are kept but converted as DeviceRGB
// (with its own gray weights).
#pragma once

#include "reader/graphics/ColorSpace.h"

class CalRgbColorSpace : public ColorSpace {
public:
    // A space from [/CalRGB dict], or null after a diagnostic (owned by the caller).
    static CalRgbColorSpace* parse(const PdfArray* arr, int depth);

    ColorSpace* clone() const override { return new CalRgbColorSpace(*this); }
    ColorSpaceKind kind() const override { return ColorSpaceKind::CalRgb; }
    void toGray(const Color& color, ColorComponent* gray) const override;
    void toRgb(const Color& color, RgbColor* rgb) const override;
    void toCmyk(const Color& color, CmykColor* cmyk) const override;
    int componentCount() const override { return 3; }
    void initialColor(Color* color) const override;

    const double* whitePoint() const { return white; }
    const double* blackPoint() const { return black; }
    const double* gammaValues() const { return gamma; }
    const double* matrix() const { return mat; }

private:
    double white[3] = {1, 1, 1};
    double black[3] = {0, 0, 0};
    double gamma[3] = {1, 1, 1};
    double mat[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};
