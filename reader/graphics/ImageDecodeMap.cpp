/*
 * Builds lookup tables, once per image, that turn each raw sample value into a colour component,
 * using the Decode array or, when it is Null, the colour space's default ranges. For Indexed and
 * Separation spaces, a second set of tables gives the base or alternate colour that each sample
 * selects, so index lookups and tint evaluations happen once per sample value rather than per
 * pixel. ok is set only after every step succeeds, so any early return leaves isOk false and the
 * tables empty.
 */
#include "reader/graphics/ImageDecodeMap.h"

#include <cmath>

#include "reader/Diagnostics.h"
#include "reader/PdfArray.h"
#include "reader/PdfObject.h"
#include "reader/graphics/ColorSpace.h"
#include "reader/graphics/IndexedColorSpace.h"
#include "reader/graphics/PdfFunction.h"
#include "reader/graphics/SeparationColorSpace.h"

ImageDecodeMap::ImageDecodeMap(int bitsPerComponent, const PdfObject& decode,
                               ColorSpacePtr colorSpace)
    : space(std::move(colorSpace)), bits(bitsPerComponent) {
    if (!space || !validBits(bits)) return;
    components = space->componentCount();
    if (components < 1 || components > kMaxColorComponents) return;
    // bits is one of 1, 2, 4, 8 or 16 here, so maxPixel is at most 65535 and the shift cannot
    // overflow.
    const uint32_t maxPixel = (uint32_t{1} << bits) - 1;
    if (decode.isNull()) {
        space->decodeRanges(low, range, static_cast<int>(maxPixel));
    } else if (!readDecode(decode)) {
        return;
    }
    // Each entry is low + i × range / maxPixel; for example, 8 bits with Decode [1 0] gives low 1
    // and range -1, so sample 0 maps to 1.0 and sample 255 to 0.0.
    for (int k = 0; k < components; ++k) {
        std::vector<ColorComponent>& t = table[k];
        t.resize(size_t{maxPixel} + 1);
        for (uint32_t i = 0; i <= maxPixel; ++i)
            t[i] = doubleToColorComponent(low[k] + i * range[k] / maxPixel);
    }
    if (space->kind() == ColorSpaceKind::Indexed) {
        buildIndexed(maxPixel);
    } else if (space->kind() == ColorSpaceKind::Separation) {
        buildSeparation(maxPixel);
    }
    ok = true;
}

bool ImageDecodeMap::readDecode(const PdfObject& decode) {
    if (!decode.isArray()) return false;
    const PdfArray* arr = decode.getArray();
    // Halving drops an odd trailing element; fewer pairs than components fails, while extra pairs
    // only warn.
    const int32_t pairs = arr->length() / 2;
    if (pairs < components) return false;
    if (pairs > components)
        reportError(ErrorCategory::SyntaxWarning, -1, "Too many elements in Decode array");
    for (int i = 0; i < components; ++i) {
        ScopedObject lo, hi;
        arr->get(2 * i, lo.get());
        arr->get(2 * i + 1, hi.get());
        // A non-number fails the whole map, even though earlier pairs have already been written to
        // low and range.
        if (!lo->isNum() || !hi->isNum()) return false;
        low[i] = lo->getNum();
        range[i] = hi->getNum() - low[i];
    }
    return true;
}

void ImageDecodeMap::buildIndexed(uint32_t maxPixel) {
    const auto* indexed = static_cast<const IndexedColorSpace*>(space.get());
    second = indexed->base();
    secondComponents = second->componentCount();
    // A base with an unusable component count leaves the map valid, just without second tables.
    if (secondComponents < 1 || secondComponents > kMaxColorComponents) {
        second = nullptr;
        secondComponents = 0;
        return;
    }
    double baseLow[kMaxColorComponents] = {}, baseRange[kMaxColorComponents] = {};
    // The highest index is floored at 0 because a short lookup table can leave it at -1; the
    // lookup bytes still hold at least row 0.
    const int high = indexed->indexHigh() > 0 ? indexed->indexHigh() : 0;
    second->decodeRanges(baseLow, baseRange, high);
    const uint8_t* bytes = indexed->lookup();
    for (int k = 0; k < secondComponents; ++k) secondTable[k].resize(size_t{maxPixel} + 1);
    for (uint32_t i = 0; i <= maxPixel; ++i) {
        // Clamp in double first: the truncation of an out-of-range value is undefined.
        const double v = low[0] + i * range[0] / maxPixel + 0.5;
        // The decoded index is rounded to nearest and clamped, and NaN goes to 0; for example,
        // with 8 bits, the default decode and highest index 15, sample 200 gives v = 200.5 and
        // index 15.
        const int index = !(v >= 0) ? 0 : v > high ? high : static_cast<int>(v);
        for (int k = 0; k < secondComponents; ++k) {
            const double byte = bytes[static_cast<size_t>(index) * secondComponents + k];
            // Each lookup byte is scaled by 1/255 into the base space's default range for the
            // highest index.
            secondTable[k][i] =
                doubleToColorComponent(byte * (1 / 255.0) * baseRange[k] + baseLow[k]);
        }
    }
}

void ImageDecodeMap::buildSeparation(uint32_t maxPixel) {
    const auto* sep = static_cast<const SeparationColorSpace*>(space.get());
    second = sep->alternate();
    secondComponents = second ? second->componentCount() : 0;
    const PdfFunction* tint = sep->tintTransform();
    if (!tint || secondComponents < 1 || secondComponents > kMaxColorComponents) {
        second = nullptr;
        secondComponents = 0;
        return;
    }
    for (int k = 0; k < secondComponents; ++k) secondTable[k].resize(size_t{maxPixel} + 1);
    for (uint32_t i = 0; i <= maxPixel; ++i) {
        double in[PdfFunction::kMaxInputs] = {};
        double out[PdfFunction::kMaxOutputs] = {};
        // The tint input is the decoded sample; unused function inputs stay 0, and only the first
        // secondComponents outputs are read.
        in[0] = low[0] + i * range[0] / maxPixel;
        tint->evaluate(in, out);
        for (int k = 0; k < secondComponents; ++k)
            secondTable[k][i] = doubleToColorComponent(out[k]);
    }
}
