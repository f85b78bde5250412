// Pattern dictionaries and halftone regions.
#include <vector>

#include "reader/decoders/Jbig2Decoder.h"
#include "reader/decoders/Jbig2PatternSet.h"

void Jbig2Decoder::readPatternDictionary(uint32_t number, uint32_t dataLength) {
    uint32_t flags, pw, ph, grayMax;
    // The header is a flag byte, one byte each for pattern width and height, and a 32-bit largest
    // gray value: 7 bytes in all, which is why the MMR length is dataLength - 7.
    if (!readU8(&flags) || !readU8(&pw) || !readU8(&ph) || !readU32(&grayMax)) {
        reportEof();
        return;
    }
    const bool mmrCoded = flags & 1;
    const int templ = static_cast<int>((flags >> 1) & 3);
    if (!mmrCoded) {
        resetGenericContexts(templ, nullptr);
        startArith();
    }
    // There are grayMax + 1 patterns, so grayMax 15 gives 16.
    const int64_t count = int64_t{grayMax} + 1;
    // The first adaptive pixel sits one pattern width to the left, on the same pixel of the
    // previous pattern in the collective bitmap.
    const int32_t atx[4] = {-static_cast<int32_t>(pw), -3, 2, -2};
    const int32_t aty[4] = {0, -1, -2, -2};
    // All patterns are decoded as one bitmap count * pw wide and ph high, then cut into slices pw
    // wide at x = i * pw.
    std::unique_ptr<BilevelBitmap> collective(
        decodeGenericBitmap(mmrCoded, count * pw, ph, templ, false, false, nullptr, atx, aty,
                            int64_t{dataLength} - 7));
    if (!collective) return;
    std::vector<std::unique_ptr<BilevelBitmap>> patterns;
    for (int64_t i = 0; i < count; ++i) {
        BilevelBitmap* b = sliceOf(*collective, i * pw, 0, pw, ph);
        // If a slice fails, the slices made so far are freed by their unique_ptrs and nothing is
        // stored.
        if (!b) return;
        patterns.emplace_back(b);
    }
    // Ownership moves to raw pointers only after every slice exists.
    std::vector<BilevelBitmap*> owned;
    owned.reserve(patterns.size());
    for (auto& b : patterns) owned.push_back(b.release());
    storeSegment(new Jbig2PatternSet(number, std::move(owned)));
}

namespace {

// Grid cell (n, m) in 1/256 pixel units.
struct GridPoint {
    int64_t x, y;
};

inline GridPoint gridPoint(int32_t gx, int32_t gy, uint32_t stepX, uint32_t stepY, int64_t n,
                           int64_t m) {
    // With gx = gy = 0, stepX = 256, stepY = 0, n = 2 and m = 1 this gives (512, 256), which is
    // pixel (2, 1) after >> 8.
    return {gx + m * stepY + n * stepX, gy + m * stepX - n * stepY};
}

}  // namespace

void Jbig2Decoder::readHalftoneRegion(uint32_t number, bool immediate, const RefList& refs) {
    RegionInfo info;
    uint32_t flags, gw, gh, gxU, gyU, stepX, stepY;
    if (!readRegionInfo(&info) || !readU8(&flags) || !readU32(&gw) || !readU32(&gh) ||
        !readU32(&gxU) || !readU32(&gyU) || !readU16(&stepX) || !readU16(&stepY)) {
        reportEof();
        return;
    }
    // The grid origins are reinterpreted as signed.
    const int32_t gx = static_cast<int32_t>(gxU), gy = static_cast<int32_t>(gyU);
    const bool mmrCoded = flags & 1, enableSkip = (flags >> 3) & 1;
    const int templ = static_cast<int>((flags >> 1) & 3);
    const auto op = static_cast<Jbig2CombineOp>((flags >> 4) & 7);
    const int defaultPixel = static_cast<int>((flags >> 7) & 1);
    // Rejects empty regions and any whose pixel count would reach 0x7FFFFFFF; the grid check below
    // does the same for cells.
    if (info.width == 0 || info.height == 0 || info.width >= 0x7FFFFFFFu / info.height) {
        reportSyntax("Bad bitmap size in JBIG2 halftone segment");
        return;
    }
    if (gh == 0 || gw >= 0x7FFFFFFFu / gh) {
        reportSyntax("Bad grid size in JBIG2 halftone segment");
        return;
    }
    // Exactly one reference is required, and it must be a pattern set (type 2).
    Jbig2StoredSegment* seg = refs.size() == 1 ? storedSegment(refs[0]) : nullptr;
    if (!seg || seg->segmentType() != 2) {
        reportSyntax("Bad symbol dictionary reference in JBIG2 halftone segment");
        return;
    }
    const auto* patterns = static_cast<Jbig2PatternSet*>(seg);
    const uint32_t numPatterns = patterns->size();
    // bpp is the bit count for numPatterns gray values: 16 patterns give 4 planes and 17 give 5,
    // while 1 pattern gives none and every gray value stays 0.
    int bpp = 0;
    while (bpp < 32 && (uint64_t{1} << bpp) < numPatterns) ++bpp;
    const int64_t pw = patterns->pattern(0)->width(), ph = patterns->pattern(0)->height();
    if (!mmrCoded) {
        resetGenericContexts(templ, nullptr);
        startArith();
    }
    std::unique_ptr<BilevelBitmap> region(newBitmap(info.width, info.height, 0, defaultPixel));
    if (!region) return;
    const int64_t cells = int64_t{gw} * gh;
    std::unique_ptr<BilevelBitmap> skip;
    // A cell is skipped when the pattern placed there would lie wholly outside the region.
    if (enableSkip) {
        skip.reset(newBitmap(gw, gh));
        if (!skip) return;
        for (int64_t m = 0; m < gh; ++m) {
            for (int64_t n = 0; n < gw; ++n) {
                GridPoint g = gridPoint(gx, gy, stepX, stepY, n, m);
                int64_t x = g.x >> 8, y = g.y >> 8;
                if (x + pw <= 0 || x >= info.width || y + ph <= 0 || y >= info.height)
                    skip->setPixel(static_cast<int32_t>(n), static_cast<int32_t>(m));
            }
        }
    }
    // Gray values: 32 bits a cell.
    if (!spend(cells * 32)) return;
    std::vector<uint32_t> gray(static_cast<size_t>(cells), 0);
    const int32_t atx[4] = {templ <= 1 ? 3 : 2, -3, 2, -2};
    const int32_t aty[4] = {-1, -1, -2, -2};
    // Planes arrive most significant first and are Gray coded, each bit XORed with the previous
    // plane's bit: planes 1 then 1 give 1, then 1 * 2 + (1 ^ 1) = 2.
    for (int plane = bpp - 1; plane >= 0; --plane) {
        std::unique_ptr<BilevelBitmap> bits(decodeGenericBitmap(
            mmrCoded, gw, gh, templ, false, enableSkip, skip.get(), atx, aty, -1));
        if (!bits) return;
        size_t k = 0;
        for (int64_t m = 0; m < gh; ++m)
            for (int64_t n = 0; n < gw; ++n, ++k)
                gray[k] = gray[k] * 2 + (static_cast<uint32_t>(bits->pixel(n, m)) ^ (gray[k] & 1));
    }
    // Each placed pattern is charged a quarter unit per data byte plus 16.
    const int64_t patternCost = patterns->pattern(0)->dataSize() / 4 + 16;
    size_t k = 0;
    for (int64_t m = 0; m < gh; ++m) {
        for (int64_t n = 0; n < gw; ++n, ++k) {
            if (skip && skip->pixel(n, m)) continue;
            if (!spend(patternCost)) return;
            GridPoint g = gridPoint(gx, gy, stepX, stepY, n, m);
            // Gray values past the last pattern use the last one.
            uint32_t v = gray[k] < numPatterns ? gray[k] : numPatterns - 1;
            // >> 8 converts grid positions from 1/256-pixel units to pixels.
            region->combine(*patterns->pattern(v), g.x >> 8, g.y >> 8, op);
        }
    }
    if (immediate) {
        placeOnPage(region.get(), info);
    } else {
        region->setSegmentNumber(number);
        storeSegment(region.release());
    }
}
