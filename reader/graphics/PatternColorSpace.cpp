/*
 * Holds an optional underlying space for a Pattern space; parse reads it from the array's second
 * element, and the conversions ignore the colour.
 */
#include "reader/graphics/PatternColorSpace.h"

#include "reader/Diagnostics.h"
#include "reader/PdfArray.h"
#include "reader/PdfObject.h"

PatternColorSpace::PatternColorSpace(ColorSpace* underlying) : under(underlying) {}

// Clones the underlying space so each copy owns its own.
PatternColorSpace::PatternColorSpace(const PatternColorSpace& other)
    : ColorSpace(other), under(other.under ? other.under->clone() : nullptr) {}

PatternColorSpace* PatternColorSpace::parse(const PdfArray* arr, int depth,
                                            FunctionBudget* budget) {
    if (arr->length() != 1 && arr->length() != 2) {
        reportError(ErrorCategory::SyntaxError, -1, "Bad Pattern color space");
        return nullptr;
    }
    ColorSpace* underlying = nullptr;
    if (arr->length() == 2) {
        ScopedObject obj;
        arr->get(1, obj.get());
        // depth + 1 is passed on for the nested space; a failed nested parse fails the whole
        // space.
        underlying = ColorSpace::fromObject(*obj, depth + 1, budget);
        if (!underlying) {
            reportError(ErrorCategory::SyntaxError, -1,
                        "Bad Pattern color space (underlying color space)");
            return nullptr;
        }
    }
    return new PatternColorSpace(underlying);
}

// Pattern colours have no components of their own, so gray, RGB and CMYK all give black.
void PatternColorSpace::toGray(const Color& /*color*/, ColorComponent* gray) const { *gray = 0; }

void PatternColorSpace::toRgb(const Color& /*color*/, RgbColor* rgb) const { *rgb = {0, 0, 0}; }

void PatternColorSpace::toCmyk(const Color& /*color*/, CmykColor* cmyk) const {
    *cmyk = {0, 0, 0, kColorComponentOne};
}

void PatternColorSpace::initialColor(Color* /*color*/) const {}
