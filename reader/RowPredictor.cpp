/*
 * Undoes the row prediction of a Flate or LZW stream, one row at a time. The decoder's raw bytes
 * go through nextRow, which reverses the PNG filter named in each row's type byte or, for
 * predictor 2, the TIFF differencing in undoTiff. Each decoded row is kept in row. readByte,
 * peekByte and readBlock hand out its bytes and pull the next row when it is used up. The previous
 * row is kept in prevRow for the PNG filters that look upward. reset must run before the first
 * read, and the constructor calls it once the buffers exist.
 */
#include "reader/RowPredictor.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "reader/Memory.h"
#include "reader/Stream.h"

RowPredictor::RowPredictor(Stream* d, int p, int w, int c, int b)
    : decoder(d), predictor(p), width(w), colors(c), bits(b), valuesPerRow(0), bytesPerPixel(0),
      bytesPerRow(0), row(nullptr), prevRow(nullptr), index(0), atEnd(false), ok(false) {
    // colors is capped at 32 because undoTiff keeps one running sum per component in a 32-entry
    // array. bits is capped at 16 because the 16-bit path and the bit mask assume no wider sample.
    if (width <= 0 || colors <= 0 || bits <= 0 || colors > 32 || bits > 16) return;
    if (width >= INT32_MAX / colors) return;
    valuesPerRow = width * colors;
    // This keeps valuesPerRow * bits + 7 below the int32 limit. The + 7 is the rounding up to
    // whole bytes on the next lines.
    if (valuesPerRow >= 2147483640 / bits) return;
    bytesPerPixel = (colors * bits + 7) / 8;
    // Each row carries bytesPerPixel leading zero bytes, so the first pixel's left and upper-left
    // neighbours read as 0. For example, width 10, 3 colors and 8 bits give 30 data bytes plus 3,
    // so 33.
    int64_t rowBytes = (int64_t{valuesPerRow} * bits + 7) / 8 + bytesPerPixel;
    if (rowBytes > maxRowBytes) return;
    bytesPerRow = static_cast<int32_t>(rowBytes);
    row = static_cast<uint8_t*>(mem_alloc(bytesPerRow));
    prevRow = static_cast<uint8_t*>(mem_alloc(bytesPerRow));
    ok = true;
    // Zeroing both rows makes the first row's upper neighbours 0, as PNG requires.
    reset();
}

RowPredictor::~RowPredictor() {
    mem_free(row);
    mem_free(prevRow);
}

void RowPredictor::reset() {
    if (!ok) return;
    std::memset(row, 0, static_cast<size_t>(bytesPerRow));
    std::memset(prevRow, 0, static_cast<size_t>(bytesPerRow));
    // Setting index past the row makes the next read call nextRow.
    index = bytesPerRow;
    atEnd = false;
}

int RowPredictor::readByte() {
    if (index >= bytesPerRow && !nextRow()) return -1;
    return row[index++];
}

int RowPredictor::peekByte() {
    if (index >= bytesPerRow && !nextRow()) return -1;
    return row[index];
}

int32_t RowPredictor::readBlock(uint8_t* buf, int32_t count) {
    int32_t n = 0;
    // Copies what is left of the current row, then decodes further rows until count bytes are
    // copied or the data ends. The return value may be short.
    while (n < count && (index < bytesPerRow || nextRow())) {
        int32_t k = bytesPerRow - index;
        if (k > count - n) k = count - n;
        std::memcpy(buf + n, row + index, static_cast<size_t>(k));
        index += k;
        n += k;
    }
    return n;
}

namespace {
// This is the PNG Paeth choice, and ties prefer left, then up. For example, left 10, up 20 and
// upLeft 15 give p 15 and distances 5, 5 and 0, so upLeft is returned.
int paeth(int left, int up, int upLeft) {
    int p = left + up - upLeft;
    int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
    if (pa <= pb && pa <= pc) return left;
    if (pb <= pc) return up;
    return upLeft;
}
}  // namespace

// Decodes the next row into row (the previous one is kept in prevRow); false at the end.
bool RowPredictor::nextRow() {
    if (atEnd) return false;
    int rowPred = predictor;
    // With PNG prediction each row starts with its own filter type. Types 0 to 4 map to 10 to 14,
    // and any larger type is read as no filter (10). Predictor 2 rows have no type byte, so
    // rowPred stays below 10 and the switch changes nothing.
    if (predictor >= 10) {
        int type = decoder->readRawByte();
        if (type < 0) {
            atEnd = true;
            return false;
        }
        rowPred = type > 4 ? 10 : type + 10;
    }
    // The finished row must become prevRow before it is overwritten. Its lead-in bytes are never
    // written, so they stay zero.
    std::memcpy(prevRow, row, static_cast<size_t>(bytesPerRow));
    const int bpp = bytesPerPixel;
    for (int32_t i = bpp; i < bytesPerRow; ++i) {
        int c = decoder->readRawByte();
        if (c < 0) {
            atEnd = true;
            // If the data ends before the first byte of a row, no row is produced. A row cut later
            // is still returned.
            if (i == bpp) return false;
            break;  // a cut row keeps the previous row's bytes past the cut
        }
        // left comes from the row being decoded, already done up to i - 1. up and upLeft come from
        // the copy of the last row.
        int left = row[i - bpp], up = prevRow[i], upLeft = prevRow[i - bpp];
        switch (rowPred) {
            case 11: c += left; break;
            case 12: c += up; break;
            // The average is taken before the add and rounds down. For example, left 5 and up 8
            // add 6.
            case 13: c += (left + up) / 2; break;
            case 14: c += paeth(left, up, upLeft); break;
            default: break;
        }
        // The sum may exceed 255, and the cast keeps it modulo 256 as the filters define.
        row[i] = static_cast<uint8_t>(c);
    }
    if (predictor == 2) undoTiff();
    // Reading starts after the lead-in bytes, so callers see only the data bytes.
    index = bpp;
    return true;
}

// TIFF horizontal differencing: each sample adds the sample of its component one pixel
// earlier, modulo 2^bits. 16-bit samples are big-endian.
void RowPredictor::undoTiff() {
    // p skips the lead-in, so sample s of the row starts at bit s * bits of p.
    uint8_t* p = row + bytesPerPixel;
    if (bits == 8) {
        // Each byte adds the byte one pixel earlier. For example, with 3 colors p[3] += p[0], and
        // the first pixel stays as read.
        for (int32_t i = colors; i < bytesPerRow - bytesPerPixel; ++i)
            p[i] = static_cast<uint8_t>(p[i] + p[i - colors]);
        return;
    }
    if (bits == 16) {
        for (int32_t s = colors; s < valuesPerRow; ++s) {
            // The two 16-bit samples are added, and the stores keep the low 16 bits of the sum.
            unsigned v = (p[2 * s] << 8 | p[2 * s + 1]) +
                         (p[2 * (s - colors)] << 8 | p[2 * (s - colors) + 1]);
            p[2 * s] = static_cast<uint8_t>(v >> 8);
            p[2 * s + 1] = static_cast<uint8_t>(v);
        }
        return;
    }
    // Any other depth: unpack samples most significant bit first, keep a running sum per
    // component, pack back in place. Bits past the last sample are left alone.
    unsigned sums[32] = {};
    const unsigned mask = (1u << bits) - 1;
    int64_t bitPos = 0;
    for (int32_t s = 0; s < valuesPerRow; ++s, bitPos += bits) {
        unsigned v = 0;
        for (int k = 0; k < bits; ++k) {
            int64_t b = bitPos + k;
            v = v << 1 | ((p[b >> 3] >> (7 - (b & 7))) & 1u);
        }
        unsigned& sum = sums[s % colors];
        // For example, 4-bit samples 3 then 2 of one component become 3 then 5. 15 then 2 become
        // 15 then 1 after the mask.
        sum = (sum + v) & mask;
        for (int k = 0; k < bits; ++k) {
            int64_t b = bitPos + k;
            uint8_t bit = static_cast<uint8_t>(1u << (7 - (b & 7)));
            if ((sum >> (bits - 1 - k)) & 1u) {
                p[b >> 3] |= bit;
            } else {
                p[b >> 3] &= static_cast<uint8_t>(~bit);
            }
        }
    }
}
