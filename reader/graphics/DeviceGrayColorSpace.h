// DeviceGray: one component, gray itself.
#pragma once

#include "reader/graphics/ColorSpace.h"

// A one-component space with no fields, so clone is a plain copy; componentCount of 1 means only
// c[0] of a Color is read.
class DeviceGrayColorSpace : public ColorSpace {
public:
    ColorSpace* clone() const override { return new DeviceGrayColorSpace(*this); }
    ColorSpaceKind kind() const override { return ColorSpaceKind::DeviceGray; }
    void toGray(const Color& color, ColorComponent* gray) const override;
    void toRgb(const Color& color, RgbColor* rgb) const override;
    void toCmyk(const Color& color, CmykColor* cmyk) const override;
    int componentCount() const override { return 1; }
    void initialColor(Color* color) const override;
};
