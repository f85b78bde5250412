/*
 * Stores a bilevel image as packed rows plus one guard byte, in a buffer from mem_alloc that the
 * destructor frees. create checks the dimensions with validSize before allocating, and copy, slice
 * and growRows go through the same limits. combine is the general pixel operation. It clips the
 * source's placement to this bitmap, then walks each destination byte of every clipped row. For
 * each byte it fetches eight bit-aligned source pixels with sourceByteAt and merges them through
 * applyOp under a mask, so pixels outside the clipped span keep their value. slice is combine with
 * Replace onto a fresh bitmap.
 */
#include "reader/decoders/BilevelBitmap.h"

#include <algorithm>
#include <cstring>

#include "reader/Memory.h"

BilevelBitmap::BilevelBitmap(uint32_t segmentNumber, int32_t width, int32_t height,
                             uint8_t* data)
    : Jbig2StoredSegment(segmentNumber),
      w(width),
      h(height),
      bpr((width + 7) / 8),
      bytes(data) {}

BilevelBitmap::~BilevelBitmap() { mem_free(bytes); }

// The width bound keeps width + 7 inside int32 when the constructor computes bytes per row. The
// height bound keeps height * bpr + 1 below the int32 size that mem_alloc takes.
bool BilevelBitmap::validSize(int64_t width, int64_t height) {
    if (width < 1 || width > 0x7FFFFFF8 || height < 1) return false;
    // Example: width 800 gives 100 bytes per row, so height must stay below 2147483646 / 100 =
    // 21474836.
    return height < 0x7FFFFFFE / ((width + 7) / 8);
}

BilevelBitmap* BilevelBitmap::create(uint32_t segmentNumber, int64_t width, int64_t height) {
    if (!validSize(width, height)) return nullptr;
    // The + 1 is the guard byte: it is zeroed with the rest and is not counted by dataSize.
    int64_t size = height * ((width + 7) / 8) + 1;
    // The narrowing cast relies on validSize having bounded size below 0x7FFFFFFE.
    auto* data = static_cast<uint8_t*>(mem_alloc(static_cast<int32_t>(size)));
    std::memset(data, 0, static_cast<size_t>(size));
    return new BilevelBitmap(segmentNumber, static_cast<int32_t>(width),
                             static_cast<int32_t>(height), data);
}

BilevelBitmap* BilevelBitmap::copy(uint32_t segmentNumber, const BilevelBitmap& source) {
    BilevelBitmap* b = create(segmentNumber, source.w, source.h);
    // Only the rows are copied; dataSize leaves out the guard byte, which create already set to 0.
    if (b) std::memcpy(b->bytes, source.bytes, static_cast<size_t>(source.dataSize()));
    return b;
}

BilevelBitmap* BilevelBitmap::slice(int64_t x, int64_t y, int64_t sw, int64_t sh) const {
    BilevelBitmap* b = create(0, sw, sh);
    if (!b) return nullptr;
    // Pixel (i, j) of the slice is this bitmap's (x + i, y + j): Replace onto an empty bitmap
    // placed at (-x, -y).
    if (x > -0x7FFFFFFFLL && y > -0x7FFFFFFFLL) b->combine(*this, -x, -y, Jbig2CombineOp::Replace);
    return b;
}

void BilevelBitmap::fillZero() { std::memset(bytes, 0, static_cast<size_t>(dataSize())); }

void BilevelBitmap::fillOne() { std::memset(bytes, 0xFF, static_cast<size_t>(dataSize())); }

void BilevelBitmap::copyRow(int32_t destRow, int32_t sourceRow) {
    std::memcpy(row(destRow), row(sourceRow), static_cast<size_t>(bpr));
}

bool BilevelBitmap::growRows(int64_t newHeight, int defaultPixel) {
    // The checks come before mem_realloc, so a false return leaves the rows and the guard byte as
    // they were.
    if (newHeight <= h || !validSize(w, newHeight)) return false;
    int64_t oldSize = dataSize();
    int64_t size = newHeight * bpr + 1;
    bytes = static_cast<uint8_t*>(mem_realloc(bytes, static_cast<int32_t>(size)));
    std::memset(bytes + oldSize, defaultPixel ? 0xFF : 0x00, static_cast<size_t>(size - oldSize));
    bytes[size - 1] = 0;
    h = static_cast<int32_t>(newHeight);
    return true;
}

namespace {

// Eight source bits starting at bit position pos of a row of bpr bytes (0 outside it).
inline uint32_t sourceByteAt(const uint8_t* row, int32_t bpr, int64_t pos) {
    // Floor division keeps negative positions correct. pos -3 gives k = -1 and shift 5, so hi is
    // 0, lo is row[0], and the result is three 0 bits followed by the row's first five pixels.
    int64_t k = pos >> 3;  // floor division
    int shift = static_cast<int>(pos & 7);
    uint32_t hi = (k >= 0 && k < bpr) ? row[k] : 0;
    uint32_t lo = (k + 1 >= 0 && k + 1 < bpr) ? row[k + 1] : 0;
    // hi and lo form a 16-bit window, and shifting right by 8 - shift leaves the byte that starts
    // shift bits into hi. With shift 0 the result is just hi.
    return ((hi << 8 | lo) >> (8 - shift)) & 0xFF;
}

inline uint8_t applyOp(uint32_t d, uint32_t s, uint32_t mask, Jbig2CombineOp op) {
    uint32_t r;
    switch (op) {
        case Jbig2CombineOp::Or: r = d | s; break;
        case Jbig2CombineOp::And: r = d & s; break;
        case Jbig2CombineOp::Xor: r = d ^ s; break;
        case Jbig2CombineOp::Xnor: r = ~(d ^ s); break;
        default: r = s; break;
    }
    // Only bits set in mask take the result; the others keep d. mask never exceeds 0xFF, which
    // also drops the high bits that Xnor's ~ sets.
    return static_cast<uint8_t>((d & ~mask) | (r & mask));
}

}  // namespace

void BilevelBitmap::combine(const BilevelBitmap& source, int64_t x, int64_t y, Jbig2CombineOp op) {
    if (y == INT32_MIN) return;
    // x0..x1 and y0..y1 are the destination area actually covered by the source, clipped to this
    // bitmap.
    int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(x + source.w, w);
    int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(y + source.h, h);
    if (x0 >= x1 || y0 >= y1) return;
    int64_t firstByte = x0 >> 3, lastByte = (x1 - 1) >> 3;
    // Example: x0 = 3, x1 = 13 gives bytes 0 to 1. firstMask is 0x1F (columns 3 to 7), and
    // lastMask is 0x7F8 & 0xFF = 0xF8 (columns 8 to 12).
    uint32_t firstMask = 0xFFu >> (x0 & 7);
    uint32_t lastMask = (0xFF00u >> (((x1 - 1) & 7) + 1)) & 0xFF;
    for (int64_t dy = y0; dy < y1; ++dy) {
        // dy - y stays within 0..source.h - 1 because of the clipping above.
        const uint8_t* srow = source.row(static_cast<int32_t>(dy - y));
        uint8_t* drow = row(static_cast<int32_t>(dy));
        for (int64_t k = firstByte; k <= lastByte; ++k) {
            uint32_t mask = 0xFF;
            if (k == firstByte) mask &= firstMask;
            if (k == lastByte) mask &= lastMask;
            // k * 8 - x is the source column under the destination byte's first pixel. It can fall
            // before or past the source row; sourceByteAt returns 0 bits there, and the edge masks
            // keep those bits out.
            uint32_t s = sourceByteAt(srow, source.bpr, k * 8 - x);
            drow[k] = applyOp(drow[k], s, mask, op);
        }
    }
}
