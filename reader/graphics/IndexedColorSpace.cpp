/*
 * Parses an Indexed colour space and maps its single index component to colours of the owned base
 * space. The mapping goes through a byte table of hival + 1 rows, each holding one byte per base
 * component. parse builds the base, checks hival, sizes and zeroes the table, then fills it from a
 * stream or a string; a short table lowers hival instead of failing. Each conversion first turns
 * the index into a base colour with mapToBase and then hands that colour to the base space.
 */
#include "reader/graphics/IndexedColorSpace.h"

#include <algorithm>
#include <cstring>

#include "reader/ByteString.h"
#include "reader/Diagnostics.h"
#include "reader/PdfArray.h"
#include "reader/PdfObject.h"
#include "reader/Stream.h"

namespace {

void syntaxError(const char* msg) { reportError(ErrorCategory::SyntaxError, -1, msg); }

}  // namespace

IndexedColorSpace::IndexedColorSpace(ColorSpace* base, int indexHigh)
    : baseSpace(base),
      hival(indexHigh),
      table(static_cast<size_t>(indexHigh + 1) * static_cast<size_t>(base->componentCount()), 0) {
    // The overprint mask is taken from the base space.
    overprint = base->overprintMask();
}

IndexedColorSpace::IndexedColorSpace(const IndexedColorSpace& other)
    : ColorSpace(other), baseSpace(other.baseSpace->clone()), hival(other.hival),
      table(other.table) {}

IndexedColorSpace* IndexedColorSpace::parse(const PdfArray* arr, int depth,
                                            FunctionBudget* budget) {
    // Exactly three entries (base, hival and lookup) must follow the name.
    if (arr->length() != 4) {
        syntaxError("Bad Indexed color space");
        return nullptr;
    }
    ScopedObject obj;
    arr->get(1, obj.get());
    std::unique_ptr<ColorSpace> base(ColorSpace::fromObject(*obj, depth + 1, budget));
    if (!base) {
        syntaxError("Bad Indexed color space (base color space)");
        return nullptr;
    }
    arr->get(2, obj.reset());
    if (!obj->isInt()) {
        syntaxError("Bad Indexed color space (hival)");
        return nullptr;
    }
    // A hival outside 0..255 is refused; for example, 256 gives null rather than a clamped table.
    if (obj->getInt() < 0 || obj->getInt() > 255) {
        syntaxError("Bad Indexed color space (invalid indexHigh value)");
        return nullptr;
    }
    std::unique_ptr<IndexedColorSpace> cs(new IndexedColorSpace(base.release(), obj->getInt()));
    arr->get(3, obj.reset());
    bool ok;
    if (obj->isStream()) {
        ok = cs->readLookupStream(obj->getStream());
    } else if (obj->isString()) {
        ok = cs->readLookupString(*obj);
    } else {
        syntaxError("Bad Indexed color space (lookup table)");
        ok = false;
    }
    // Both readers return true as written, so null here comes only from a lookup entry that is
    // neither a stream nor a string.
    return ok ? cs.release() : nullptr;
}

bool IndexedColorSpace::readLookupStream(Stream* s) {
    int n = baseSpace->componentCount();
    s->restart();
    int last = hival;
    for (int i = 0; i <= last; ++i) {
        bool shortened = false;
        for (int j = 0; j < n; ++j) {
            int c = s->readByte();
            // When the stream runs out, the rest of that row is filled with 255 and hival drops to
            // the last complete row. For example, hival 3 with three components needs 12 bytes; if
            // only 7 bytes are present, rows 0 and 1 remain in use and row 2 is partly
            // overwritten.
            if (c < 0) {
                syntaxError("Bad Indexed color space (lookup table stream too short)");
                c = 255;
                hival = i - 1;
                shortened = true;
            }
            table[static_cast<size_t>(i * n + j)] = static_cast<uint8_t>(c);
        }
        if (shortened) break;
    }
    s->finish();
    return true;
}

bool IndexedColorSpace::readLookupString(const PdfObject& str) {
    int n = baseSpace->componentCount();
    const ByteString* bytes = str.getString();
    // A short string lowers hival to its number of complete rows: hival 255, three components and
    // 100 bytes give hival 32 and 99 copied bytes. Fewer than three bytes give -1, nothing is
    // copied, and the table stays zeroed. Extra bytes are ignored.
    if (n > 0 && bytes->length() < (hival + 1) * n) {
        syntaxError("Bad Indexed color space (lookup table string too short)");
        hival = bytes->length() / n - 1;
    }
    if (hival >= 0 && n > 0)
        std::memcpy(table.data(), bytes->data(), static_cast<size_t>((hival + 1) * n));
    return true;
}

void IndexedColorSpace::mapToBase(const Color& color, Color* baseColor) const {
    int n = baseSpace->componentCount();
    // A base may fill fewer entries than it has components (an ICCBased space whose
    // alternate has fewer): the others keep 0 and 1.
    double lows[kMaxColorComponents], ranges[kMaxColorComponents];
    for (int j = 0; j < kMaxColorComponents; ++j) lows[j] = 0, ranges[j] = 1;
    baseSpace->decodeRanges(lows, ranges, hival);
    // The index is rounded to nearest before clamping, so 2.6 becomes 3 and -0.7 ends up as 0.
    int32_t index = saturateToInt32(colorComponentToDouble(color.c[0]) + 0.5);
    int32_t top = std::max(hival, 0);
    index = std::clamp(index, 0, top);
    for (int j = 0; j < n; ++j) {
        // Each byte is scaled by 1/255 into the base's default range; for example, byte 255 with
        // low 0 and range 1 gives 1.0.
        double v = table[static_cast<size_t>(index * n + j)] / 255.0 * ranges[j] + lows[j];
        baseColor->c[j] = doubleToColorComponent(v);
    }
}

void IndexedColorSpace::clampIndex(Color* color) const {
    // Components are fixed-point, so the upper bound is hival × kColorComponentOne; for example,
    // hival 15 allows index 15 at most.
    color->c[0] = std::clamp(color->c[0], 0, std::max(hival, 0) * kColorComponentOne);
}

void IndexedColorSpace::toGray(const Color& color, ColorComponent* gray) const {
    // The base colour starts zeroed, so any component the table row does not fill stays 0.
    Color base = {};
    mapToBase(color, &base);
    baseSpace->toGray(base, gray);
}

void IndexedColorSpace::toRgb(const Color& color, RgbColor* rgb) const {
    Color base = {};
    mapToBase(color, &base);
    baseSpace->toRgb(base, rgb);
}

void IndexedColorSpace::toCmyk(const Color& color, CmykColor* cmyk) const {
    Color base = {};
    mapToBase(color, &base);
    baseSpace->toCmyk(base, cmyk);
}

void IndexedColorSpace::initialColor(Color* color) const { color->c[0] = 0; }

void IndexedColorSpace::decodeRanges(double* lows, double* ranges, int maxSample) const {
    lows[0] = 0;
    // A sample decodes to itself as an index; for example, an 8-bit sample 200 gives index 200
    // before any clamping.
    ranges[0] = maxSample;
}
