// DeviceN: up to 32 named colourants, turned by the tint transform into the alternate space.
#pragma once

#include <memory>
#include <vector>

#include "reader/ByteString.h"
#include "reader/graphics/ColorSpace.h"
#include "reader/graphics/PdfFunction.h"

class DeviceNColorSpace : public ColorSpace {
public:
    // Takes ownership of alternate and tintTransform; derives the non-marking flag and the
    // overprint mask from the names (at most kMaxColorComponents).
    DeviceNColorSpace(std::vector<ByteString> names, ColorSpace* alternate,
                      PdfFunction* tintTransform);
    DeviceNColorSpace(const DeviceNColorSpace& other);

    // A space from [/DeviceN names alternate tintTransform attributes?], or null after a
    // diagnostic (owned by the caller).
    static DeviceNColorSpace* parse(const PdfArray* arr, int depth, FunctionBudget* budget);

    ColorSpace* clone() const override { return new DeviceNColorSpace(*this); }
    ColorSpaceKind kind() const override { return ColorSpaceKind::DeviceN; }
    void toGray(const Color& color, ColorComponent* gray) const override;
    void toRgb(const Color& color, RgbColor* rgb) const override;
    void toCmyk(const Color& color, CmykColor* cmyk) const override;
    int componentCount() const override { return static_cast<int>(colorants.size()); }
    void initialColor(Color* color) const override;
    bool marksNothing() const override { return nonMarking; }

    const ByteString& name(int i) const { return colorants[static_cast<size_t>(i)]; }
    const ColorSpace* alternate() const { return alt.get(); }
    const PdfFunction* tintTransform() const { return func.get(); }

private:
    void toAlternate(const Color& color, Color* altColor) const;

    std::vector<ByteString> colorants;
    std::unique_ptr<ColorSpace> alt;
    std::unique_ptr<PdfFunction> func;
    bool nonMarking;
};
