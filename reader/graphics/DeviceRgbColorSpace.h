// DeviceRGB: red, green and blue components.
#pragma once

#include "reader/graphics/ColorSpace.h"

// A three-component space with no fields, so clone is a plain copy; componentCount of 3 means only
// c[0..2] of a Color are read.
class DeviceRgbColorSpace : public ColorSpace {
public:
    ColorSpace* clone() const override { return new DeviceRgbColorSpace(*this); }
    ColorSpaceKind kind() const override { return ColorSpaceKind::DeviceRgb; }
    void toGray(const Color& color, ColorComponent* gray) const override;
    void toRgb(const Color& color, RgbColor* rgb) const override;
    void toCmyk(const Color& color, CmykColor* cmyk) const override;
    int componentCount() const override { return 3; }
    void initialColor(Color* color) const override;
};
