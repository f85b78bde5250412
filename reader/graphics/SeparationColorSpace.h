// Separation: one tint component, turned by the tint transform into the alternate space.
#pragma once

#include <memory>

#include "reader/ByteString.h"
#include "reader/graphics/ColorSpace.h"
#include "reader/graphics/PdfFunction.h"

class SeparationColorSpace : public ColorSpace {
public:
    // Takes ownership of name, alternate and tintTransform; derives the non-marking flag and
    // the overprint mask from the name.
    SeparationColorSpace(ByteString* name, ColorSpace* alternate, PdfFunction* tintTransform);
    SeparationColorSpace(const SeparationColorSpace& other);

    // A space from [/Separation name alternate tintTransform], or null after a diagnostic
    // (owned by the caller).
    static SeparationColorSpace* parse(const PdfArray* arr, int depth, FunctionBudget* budget);

    ColorSpace* clone() const override { return new SeparationColorSpace(*this); }
    ColorSpaceKind kind() const override { return ColorSpaceKind::Separation; }
    void toGray(const Color& color, ColorComponent* gray) const override;
    void toRgb(const Color& color, RgbColor* rgb) const override;
    void toCmyk(const Color& color, CmykColor* cmyk) const override;
    int componentCount() const override { return 1; }
    void initialColor(Color* color) const override;
    bool marksNothing() const override { return nonMarking; }

    const ByteString* name() const { return colorant.get(); }
    const ColorSpace* alternate() const { return alt.get(); }
    const PdfFunction* tintTransform() const { return func.get(); }

private:
    // The tint as a colour of the alternate space.
    void toAlternate(const Color& color, Color* altColor) const;

    std::unique_ptr<ByteString> colorant;
    std::unique_ptr<ColorSpace> alt;
    std::unique_ptr<PdfFunction> func;
    bool nonMarking;
};
