// ICCBased: N components converted through the alternate space (the profile is not read).
#pragma once

#include <memory>

#include "reader/PdfObject.h"
#include "reader/graphics/ColorSpace.h"

class IccBasedColorSpace : public ColorSpace {
public:
    static constexpr int kMaxComponents = 4;

    // Takes ownership of alternate. profileRef is {0, 0} when the stream was direct.
    IccBasedColorSpace(int n, ColorSpace* alternate, ObjectRef profileRef);
    IccBasedColorSpace(const IccBasedColorSpace& other);

    // A space from [/ICCBased stream], or null after a diagnostic (owned by the caller).
    static IccBasedColorSpace* parse(const PdfArray* arr, int depth, FunctionBudget* budget);

    ColorSpace* clone() const override { return new IccBasedColorSpace(*this); }
    ColorSpaceKind kind() const override { return ColorSpaceKind::IccBased; }
    void toGray(const Color& color, ColorComponent* gray) const override;
    void toRgb(const Color& color, RgbColor* rgb) const override;
    void toCmyk(const Color& color, CmykColor* cmyk) const override;
    int componentCount() const override { return nComps; }
    void initialColor(Color* color) const override;
    void decodeRanges(double* lows, double* ranges, int maxSample) const override;

    const ColorSpace* alternate() const { return alt.get(); }
    ObjectRef profileRef() const { return ref; }
    double rangeMin(int i) const { return rangeLo[i]; }
    double rangeMax(int i) const { return rangeHi[i]; }

private:
    int32_t nComps;
    std::unique_ptr<ColorSpace> alt;
    ObjectRef ref;
    double rangeLo[kMaxComponents] = {0, 0, 0, 0};
    double rangeHi[kMaxComponents] = {1, 1, 1, 1};
};
