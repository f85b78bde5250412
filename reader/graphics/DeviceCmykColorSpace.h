// DeviceCMYK: cyan, magenta, yellow and black components. RGB comes from a multilinear
// interpolation of the colours of the 16 corners of the CMYK cube.
#pragma once

#include "reader/graphics/ColorSpace.h"

// The red, green and blue of each corner of the CMYK cube, indexed by C M Y K as bits 3..0.
extern const double kCmykCornerColors[16][3];

class DeviceCmykColorSpace : public ColorSpace {
public:
    ColorSpace* clone() const override { return new DeviceCmykColorSpace(*this); }
    ColorSpaceKind kind() const override { return ColorSpaceKind::DeviceCmyk; }
    void toGray(const Color& color, ColorComponent* gray) const override;
    void toRgb(const Color& color, RgbColor* rgb) const override;
    void toCmyk(const Color& color, CmykColor* cmyk) const override;
    int componentCount() const override { return 4; }
    void initialColor(Color* color) const override;
};
