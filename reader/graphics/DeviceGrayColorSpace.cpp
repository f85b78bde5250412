/*
 * Gray is the one component, clipped; RGB and CMYK come from the shared grayToRgb and grayToCmyk
 * helpers, and the initial gray is 0.
 */
#include "reader/graphics/DeviceGrayColorSpace.h"

void DeviceGrayColorSpace::toGray(const Color& color, ColorComponent* gray) const {
    *gray = clipColorComponent(color.c[0]);
}

void DeviceGrayColorSpace::toRgb(const Color& color, RgbColor* rgb) const {
    grayToRgb(color, rgb);
}

void DeviceGrayColorSpace::toCmyk(const Color& color, CmykColor* cmyk) const {
    grayToCmyk(color, cmyk);
}

void DeviceGrayColorSpace::initialColor(Color* color) const { color->c[0] = 0; }
