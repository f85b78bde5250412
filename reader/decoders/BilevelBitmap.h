// A JBIG2 bitmap: rows top to bottom, pixels most significant bit first, 1 = black; each row
// padded to whole bytes, plus one trailing guard byte that is always 0.
#pragma once

#include <cstdint>

#include "reader/decoders/Jbig2StoredSegment.h"

enum class Jbig2CombineOp : int32_t { Or = 0, And = 1, Xor = 2, Xnor = 3, Replace = 4 };

class BilevelBitmap : public Jbig2StoredSegment {
public:
    // Width 1..0x7FFFFFF8, height >= 1 and height < 0x7FFFFFFE / bytes per row.
    static bool validSize(int64_t width, int64_t height);
    // A new all-0 bitmap (owned by the caller), or null when the size is outside the limits.
    static BilevelBitmap* create(uint32_t segmentNumber, int64_t width, int64_t height);
    ~BilevelBitmap() override;

    int segmentType() const override { return 0; }

    // A copy of source's pixels (owned by the caller); null when it cannot be made.
    static BilevelBitmap* copy(uint32_t segmentNumber, const BilevelBitmap& source);
    // A new w x h bitmap (segment number 0, owned by the caller) holding this bitmap's pixels
    // from (x, y), 0 outside it; null when the size is outside the limits.
    BilevelBitmap* slice(int64_t x, int64_t y, int64_t w, int64_t h) const;

    int32_t width() const { return w; }
    int32_t height() const { return h; }
    int32_t bytesPerRow() const { return bpr; }
    uint8_t* data() { return bytes; }
    const uint8_t* data() const { return bytes; }
    uint8_t* row(int32_t y) { return bytes + static_cast<int64_t>(y) * bpr; }
    const uint8_t* row(int32_t y) const { return bytes + static_cast<int64_t>(y) * bpr; }
    int64_t dataSize() const { return static_cast<int64_t>(h) * bpr; }

    // The pixel at (x, y); 0 outside the bitmap.
    int pixel(int64_t x, int64_t y) const {
        if (x < 0 || x >= w || y < 0 || y >= h) return 0;
        return (bytes[y * bpr + (x >> 3)] >> (7 - (x & 7))) & 1;
    }
    // No bounds check: callers stay inside.
    void setPixel(int32_t x, int32_t y) {
        bytes[static_cast<int64_t>(y) * bpr + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    void clearPixel(int32_t x, int32_t y) {
        bytes[static_cast<int64_t>(y) * bpr + (x >> 3)] &=
            static_cast<uint8_t>(~(0x80 >> (x & 7)));
    }
    void fillZero();
    void fillOne();
    void copyRow(int32_t destRow, int32_t sourceRow);
    // Grows to newHeight rows, the new rows all defaultPixel; nothing happens when newHeight
    // is not larger or would break the size limits. Returns whether the bitmap grew.
    bool growRows(int64_t newHeight, int defaultPixel);
    // dest(x + i, y + j) = dest OP source(i, j) wherever the destination lies inside this
    // bitmap; nothing happens when y is INT32_MIN.
    void combine(const BilevelBitmap& source, int64_t x, int64_t y, Jbig2CombineOp op);

private:
    BilevelBitmap(uint32_t segmentNumber, int32_t width, int32_t height, uint8_t* data);

    int32_t w;
    int32_t h;
    int32_t bpr;
    uint8_t* bytes;
};
