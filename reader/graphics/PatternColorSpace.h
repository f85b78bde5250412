// Pattern: paint comes from a pattern; an optional underlying space colours uncoloured
// tiling patterns.
#pragma once

#include <memory>

#include "reader/graphics/ColorSpace.h"

class PatternColorSpace : public ColorSpace {
public:
    // Takes ownership of under (may be null).
    explicit PatternColorSpace(ColorSpace* under);
    PatternColorSpace(const PatternColorSpace& other);

    // A space from [/Pattern] or [/Pattern under], or null after a diagnostic (owned by the
    // caller).
    static PatternColorSpace* parse(const PdfArray* arr, int depth, FunctionBudget* budget);

    ColorSpace* clone() const override { return new PatternColorSpace(*this); }
    ColorSpaceKind kind() const override { return ColorSpaceKind::Pattern; }
    void toGray(const Color& color, ColorComponent* gray) const override;
    void toRgb(const Color& color, RgbColor* rgb) const override;
    void toCmyk(const Color& color, CmykColor* cmyk) const override;
    int componentCount() const override { return 0; }
    // Leaves the colour unchanged.
    void initialColor(Color* color) const override;

    const ColorSpace* underlying() const { return under.get(); }

private:
    std::unique_ptr<ColorSpace> under;
};
