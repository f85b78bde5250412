/*
 * Parses a CalRGB space and converts its three components as device RGB. The white point, black
 * point, gamma and matrix are read for the accessors but are not used in conversion.
 */
#include "reader/graphics/CalRgbColorSpace.h"

#include "reader/Diagnostics.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/PdfObject.h"

CalRgbColorSpace* CalRgbColorSpace::parse(const PdfArray* arr, int /*depth*/) {
    ScopedObject dict;
    if (arr->length() >= 2) arr->get(1, dict.get());
    // A missing or non-dictionary second element is reported and yields null.
    if (!dict->isDict()) {
        reportError(ErrorCategory::SyntaxError, -1, "Bad CalRGB color space");
        return nullptr;
    }
    auto* cs = new CalRgbColorSpace();
    readNumbers(dict->getDict(), "WhitePoint", 3, cs->white);
    readNumbers(dict->getDict(), "BlackPoint", 3, cs->black);
    readNumbers(dict->getDict(), "Gamma", 3, cs->gamma);
    readNumbers(dict->getDict(), "Matrix", 9, cs->mat);
    return cs;
}

// Gray is the weighted sum 0.299 R + 0.587 G + 0.114 B, rounded and clipped; for (1, 0, 0) it is
// 0.299.
void CalRgbColorSpace::toGray(const Color& color, ColorComponent* gray) const {
    *gray = roundAndClip(0.299 * color.c[0] + 0.587 * color.c[1] + 0.114 * color.c[2]);
}

void CalRgbColorSpace::toRgb(const Color& color, RgbColor* rgb) const {
    *rgb = {clipColorComponent(color.c[0]), clipColorComponent(color.c[1]),
            clipColorComponent(color.c[2])};
}

void CalRgbColorSpace::toCmyk(const Color& color, CmykColor* cmyk) const {
    // CMYK comes from the unclipped components, while toRgb clips each one.
    rgbToCmyk({color.c[0], color.c[1], color.c[2]}, cmyk);
}

// The initial colour is black, all three components 0.
void CalRgbColorSpace::initialColor(Color* color) const {
    color->c[0] = color->c[1] = color->c[2] = 0;
}
