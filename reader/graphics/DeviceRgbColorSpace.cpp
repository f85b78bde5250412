/*
 * Gray is the 0.3/0.59/0.11 weighted sum, RGB clips each channel, CMYK goes through the shared
 * rgbToCmyk helper, and the initial colour is all zero.
 */
#include "reader/graphics/DeviceRgbColorSpace.h"

void DeviceRgbColorSpace::toGray(const Color& color, ColorComponent* gray) const {
    *gray = roundAndClip(0.3 * color.c[0] + 0.59 * color.c[1] + 0.11 * color.c[2]);
}

void DeviceRgbColorSpace::toRgb(const Color& color, RgbColor* rgb) const {
    *rgb = {clipColorComponent(color.c[0]), clipColorComponent(color.c[1]),
            clipColorComponent(color.c[2])};
}

void DeviceRgbColorSpace::toCmyk(const Color& color, CmykColor* cmyk) const {
    rgbToCmyk({color.c[0], color.c[1], color.c[2]}, cmyk);
}

void DeviceRgbColorSpace::initialColor(Color* color) const {
    color->c[0] = color->c[1] = color->c[2] = 0;
}
