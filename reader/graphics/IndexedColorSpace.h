// Indexed: one component, an index into a lookup table of base-space colours.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "reader/graphics/ColorSpace.h"

class Stream;

class IndexedColorSpace : public ColorSpace {
public:
    // Takes ownership of base; the table has (indexHigh + 1) × base components bytes, zeroed.
    IndexedColorSpace(ColorSpace* base, int indexHigh);
    IndexedColorSpace(const IndexedColorSpace& other);

    // A space from [/Indexed base hival lookup], or null after a diagnostic (owned by the
    // caller). A short lookup table lowers the highest index instead of failing.
    static IndexedColorSpace* parse(const PdfArray* arr, int depth, FunctionBudget* budget);

    ColorSpace* clone() const override { return new IndexedColorSpace(*this); }
    ColorSpaceKind kind() const override { return ColorSpaceKind::Indexed; }
    void toGray(const Color& color, ColorComponent* gray) const override;
    void toRgb(const Color& color, RgbColor* rgb) const override;
    void toCmyk(const Color& color, CmykColor* cmyk) const override;
    int componentCount() const override { return 1; }
    void initialColor(Color* color) const override;
    void decodeRanges(double* lows, double* ranges, int maxSample) const override;

    // The base colour of an index colour; indexes outside 0..highest index are clamped.
    void mapToBase(const Color& color, Color* baseColor) const;
    // Clamps an index colour (set by a colour operator) into 0..highest index.
    void clampIndex(Color* color) const;

    const ColorSpace* base() const { return baseSpace.get(); }
    int indexHigh() const { return hival; }
    const uint8_t* lookup() const { return table.data(); }

private:
    bool readLookupStream(Stream* s);
    bool readLookupString(const PdfObject& str);

    std::unique_ptr<ColorSpace> baseSpace;
    int32_t hival;
    std::vector<uint8_t> table;
};
