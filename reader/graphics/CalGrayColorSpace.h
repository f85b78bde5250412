// CalGray: one component; its white point, black point and gamma are kept but converted as
// DeviceGray.
#pragma once

#include "reader/graphics/ColorSpace.h"

class CalGrayColorSpace : public ColorSpace {
public:
    // A space from [/CalGray dict], or null after a diagnostic (owned by the caller).
    static CalGrayColorSpace* parse(const PdfArray* arr, int depth);

    ColorSpace* clone() const override { return new CalGrayColorSpace(*this); }
    ColorSpaceKind kind() const override { return ColorSpaceKind::CalGray; }
    void toGray(const Color& color, ColorComponent* gray) const override;
    void toRgb(const Color& color, RgbColor* rgb) const override;
    void toCmyk(const Color& color, CmykColor* cmyk) const override;
    int componentCount() const override { return 1; }
    void initialColor(Color* color) const override;

    const double* whitePoint() const { return white; }
    const double* blackPoint() const { return black; }
    double gammaValue() const { return gamma; }

private:
    double white[3] = {1, 1, 1};
    double black[3] = {0, 0, 0};
    double gamma = 1;
};
