// Sample values of an image to colour components: one lookup table per component over every
// sample value, plus the base (Indexed) or alternate (Separation) colours the samples select.
#pragma once

#include <cstdint>
#include <vector>

#include "reader/graphics/Color.h"
#include "reader/graphics/GraphicsTypes.h"

class PdfObject;

class ImageDecodeMap {
  public:
    // Only 1, 2, 4, 8 and 16 bits per component make a usable map.
    static bool validBits(int bits) {
        return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
    }

    // decode is the resolved Decode entry (Null for the colour space's defaults).
    ImageDecodeMap(int bitsPerComponent, const PdfObject& decode, ColorSpacePtr space);

    bool isOk() const { return ok; }
    const ColorSpace* colorSpace() const { return space.get(); }
    const ColorSpacePtr& sharedColorSpace() const { return space; }
    int bitsPerComponent() const { return bits; }
    int componentCount() const { return components; }
    // The Indexed base or Separation alternate space, or null.
    const ColorSpace* secondColorSpace() const { return second; }
    int secondComponentCount() const { return secondComponents; }
    // Component k of sample value v (v below 2^bits).
    ColorComponent lookup(int k, uint32_t v) const { return table[k][v]; }
    // Component k of the second space for sample value v (only with a second space).
    ColorComponent secondLookup(int k, uint32_t v) const { return secondTable[k][v]; }
    double decodeLow(int k) const { return low[k]; }
    double decodeRange(int k) const { return range[k]; }

  private:
    bool readDecode(const PdfObject& decode);
    void buildIndexed(uint32_t maxPixel);
    void buildSeparation(uint32_t maxPixel);

    ColorSpacePtr space;
    int32_t bits = 0;
    int32_t components = 0;
    const ColorSpace* second = nullptr;
    int32_t secondComponents = 0;
    std::vector<ColorComponent> table[kMaxColorComponents];
    std::vector<ColorComponent> secondTable[kMaxColorComponents];
    double low[kMaxColorComponents] = {};
    double range[kMaxColorComponents] = {};
    bool ok = false;
};
