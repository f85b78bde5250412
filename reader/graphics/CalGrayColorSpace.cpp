/*
 * Parses a CalGray space and converts its single component as plain gray, keeping the calibration
 * values only for the accessors.
 */
#include "reader/graphics/CalGrayColorSpace.h"

#include "reader/Diagnostics.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/PdfObject.h"

CalGrayColorSpace* CalGrayColorSpace::parse(const PdfArray* arr, int /*depth*/) {
    ScopedObject dict;
    if (arr->length() >= 2) arr->get(1, dict.get());
    // A missing or non-dictionary second element is reported and yields null.
    if (!dict->isDict()) {
        reportError(ErrorCategory::SyntaxError, -1, "Bad CalGray color space");
        return nullptr;
    }
    auto* cs = new CalGrayColorSpace();
    readNumbers(dict->getDict(), "WhitePoint", 3, cs->white);
    readNumbers(dict->getDict(), "BlackPoint", 3, cs->black);
    ScopedObject g;
    dict->getDict()->find("Gamma", g.get());
    // A missing or non-numeric Gamma keeps the default of 1.
    if (g->isNum()) cs->gamma = g->getNum();
    return cs;
}

// Calibration is not applied: the component is only clipped.
void CalGrayColorSpace::toGray(const Color& color, ColorComponent* gray) const {
    *gray = clipColorComponent(color.c[0]);
}

void CalGrayColorSpace::toRgb(const Color& color, RgbColor* rgb) const { grayToRgb(color, rgb); }

void CalGrayColorSpace::toCmyk(const Color& color, CmykColor* cmyk) const {
    grayToCmyk(color, cmyk);
}

void CalGrayColorSpace::initialColor(Color* color) const { color->c[0] = 0; }
