// Generic regions (arithmetic and MMR coded) and generic refinement regions.
#include <algorithm>
#include <vector>

#include "reader/Diagnostics.h"
#include "reader/decoders/Jbig2Decoder.h"

namespace {

// Work units charged per decoded row on top of its pixels.
constexpr int64_t kRowCost = 64;

// The work of decoding a region of the given size; 0 for a size no bitmap can have (the
// allocation then reports it), so the products below stay within 64 bits.
int64_t regionWork(int64_t width, int64_t height, bool mmrCoded) {
    if (!BilevelBitmap::validSize(width, height)) return 0;
    // MMR regions cost an eighth of a unit per pixel plus 16 per row, arithmetic ones a unit per
    // pixel plus kRowCost per row: 100 by 10 pixels costs 1000 / 8 + 160 = 285 MMR-coded, or (100
    // + 64) * 10 = 1640 otherwise.
    return mmrCoded ? width * height / 8 + height * 16 : (width + kRowCost) * height;
}

// Pixel x of a row of width w (0 outside the row or for a missing row).
inline uint32_t rowPixel(const uint8_t* row, int64_t x, int64_t w) {
    // The unsigned casts turn a negative x into a huge value, so one comparison rejects both x < 0
    // and x >= w.
    if (!row || static_cast<uint64_t>(x) >= static_cast<uint64_t>(w)) return 0;
    // Pixels are packed most significant bit first: x = 10 lies in byte 1 at shift 7 - 2 = 5.
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// Context layout of a generic template: bits of the row two above (count and how far right
// of x they reach), of the row above, of the current row left of x, and the adaptive pixels.
struct GenericLayout {
    // A context number is n2 + n1 + n0 + atCount bits wide, with the row windows above the
    // adaptive pixels; template 0 gives 3 + 5 + 4 + 4 = 16 bits, and templates 2 and 3 give 10.
    int n2, right2, n1, right1, n0, atCount;
    // The fixed context number under which each row's typical-prediction toggle bit is decoded.
    uint32_t tpContext;
};

// Indexed by template 0 to 3; only template 0 has four adaptive pixels, matching the four pairs
// readGenericRegion reads for it and the single pair it reads otherwise.
constexpr GenericLayout genericLayouts[4] = {
    {3, 1, 5, 2, 4, 4, 0x3953},
    {4, 2, 5, 2, 3, 1, 0x079A},
    {3, 1, 4, 1, 2, 1, 0x00E3},
    {0, 0, 5, 1, 4, 1, 0x018B},
};

// The first bits of a window for x = 0: pixels 0..right of the row.
inline uint32_t initialWindow(const uint8_t* row, int right, int64_t w) {
    // Bits for pixels left of x = 0 stay 0 because the window starts empty; with right = 2 the
    // result holds pixels 0, 1 and 2 from high bit to low.
    uint32_t v = 0;
    for (int k = 0; k <= right; ++k) v = (v << 1) | rowPixel(row, k, w);
    return v;
}

template <int templ>
void decodeGenericRows(ArithDecoder& arith, ArithContextTable* cx, BilevelBitmap* b, bool tpgdon,
                       const BilevelBitmap* skip, const int32_t* atx, const int32_t* aty) {
    constexpr GenericLayout L = genericLayouts[templ];
    constexpr uint32_t mask2 = (1u << L.n2) - 1, mask1 = (1u << L.n1) - 1, mask0 = (1u << L.n0) - 1;
    // The low bits hold the adaptive pixels, then the current row, the row above and the row two
    // above; for template 0 the shifts are 4, 8 and 13.
    constexpr int shift0 = L.atCount, shift1 = shift0 + L.n0, shift2 = shift1 + L.n1;
    const int64_t w = b->width(), h = b->height();
    // ltp carries across rows: each decoded typical-prediction bit toggles it rather than setting
    // it.
    int ltp = 0;
    for (int64_t y = 0; y < h; ++y) {
        if (tpgdon) {
            ltp ^= arith.decodeBit(L.tpContext, cx);
            if (ltp) {
                // A typical row repeats the one above it; row 0 is never copied into and keeps its
                // allocated contents.
                if (y > 0) b->copyRow(static_cast<int32_t>(y), static_cast<int32_t>(y - 1));
                // A typical row's pixels consume no arithmetic-coded bits.
                continue;
            }
        }
        uint8_t* r0 = b->row(static_cast<int32_t>(y));
        const uint8_t* r1 = y >= 1 ? b->row(static_cast<int32_t>(y - 1)) : nullptr;
        // Rows above the top are null, and rowPixel reads null rows as 0.
        const uint8_t* r2 = y >= 2 ? b->row(static_cast<int32_t>(y - 2)) : nullptr;
        const uint8_t* atRow[4];
        for (int i = 0; i < L.atCount; ++i) {
            int64_t ay = y + aty[i];
            // An adaptive row outside the bitmap reads as all 0. An aty of 0 selects the current
            // row, whose pixels left of x are already decoded.
            atRow[i] = ay >= 0 && ay < h ? b->row(static_cast<int32_t>(ay)) : nullptr;
        }
        uint32_t w2 = L.n2 ? initialWindow(r2, L.right2, w) : 0;
        uint32_t w1 = initialWindow(r1, L.right1, w);
        uint32_t w0 = 0;
        for (int64_t x = 0; x < w; ++x) {
            uint32_t bit = 0;
            // A pixel marked in skip stays 0 without decoding a bit, but the windows below still
            // slide, so later contexts see it as 0.
            if (!skip || !skip->pixel(x, y)) {
                uint32_t c = (w2 << shift2) | (w1 << shift1) | (w0 << shift0);
                for (int i = 0; i < L.atCount; ++i)
                    c |= rowPixel(atRow[i], x + atx[i], w) << (L.atCount - 1 - i);
                bit = static_cast<uint32_t>(arith.decodeBit(c, cx));
                if (bit) r0[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            }
            // Each window takes in the pixel right + 1 past x, the rightmost one it needs for x +
            // 1, and the mask drops the oldest bit.
            if (L.n2) w2 = ((w2 << 1) | rowPixel(r2, x + L.right2 + 1, w)) & mask2;
            w1 = ((w1 << 1) | rowPixel(r1, x + L.right1 + 1, w)) & mask1;
            // The current-row window takes the pixel just decided, which is 0 for skipped pixels.
            w0 = ((w0 << 1) | bit) & mask0;
        }
    }
}

// Sets pixels [start, end) of a row.
void fillRun(uint8_t* row, int64_t start, int64_t end) {
    // Bits are set one by one up to a byte boundary, then whole bytes, then the tail: start 5, end
    // 20 sets bits 5 to 7 singly, byte 1 to 0xFF, then bits 16 to 19.
    while (start < end && (start & 7)) {
        row[start >> 3] |= static_cast<uint8_t>(0x80 >> (start & 7));
        ++start;
    }
    while (start + 8 <= end) {
        row[start >> 3] = 0xFF;
        start += 8;
    }
    while (start < end) {
        row[start >> 3] |= static_cast<uint8_t>(0x80 >> (start & 7));
        ++start;
    }
}

}  // namespace

BilevelBitmap* Jbig2Decoder::decodeGenericBitmap(bool mmrCoded, int64_t width, int64_t height,
                                                 int templ, bool tpgdon, bool useSkip,
                                                 const BilevelBitmap* skip, const int32_t* atx,
                                                 const int32_t* aty, int64_t mmrDataLength) {
    // Each row has a fixed cost of its own (contexts, the typical-prediction bit), so a tall,
    // narrow region is charged for its rows as well as its pixels.
    BilevelBitmap* b = newBitmap(width, height, regionWork(width, height, mmrCoded));
    // Returns null when newBitmap refuses the size or the work, before any coded data is read.
    if (!b) return nullptr;
    // templ & 3 keeps the template within 0..3; with useSkip false no skip bitmap is passed on.
    if (mmrCoded)
        decodeGenericMmr(b, mmrDataLength);
    else
        decodeGenericArith(b, templ & 3, tpgdon, useSkip ? skip : nullptr, atx, aty);
    return b;
}

void Jbig2Decoder::decodeGenericArith(BilevelBitmap* b, int templ, bool tpgdon,
                                      const BilevelBitmap* skip, const int32_t* atx,
                                      const int32_t* aty) {
    ArithContextTable* cx = genericContexts.get();
    // Decoding needs at least 2^genericContextBits(templ) context entries; with fewer, the bitmap
    // is returned undecoded.
    if (cx->size() < (int32_t{1} << genericContextBits(templ))) return;
    // Each template has its own instantiation, so its layout is a compile-time constant; any value
    // above 2 takes template 3.
    switch (templ) {
        case 0: decodeGenericRows<0>(arith, cx, b, tpgdon, skip, atx, aty); break;
        case 1: decodeGenericRows<1>(arith, cx, b, tpgdon, skip, atx, aty); break;
        case 2: decodeGenericRows<2>(arith, cx, b, tpgdon, skip, atx, aty); break;
        default: decodeGenericRows<3>(arith, cx, b, tpgdon, skip, atx, aty); break;
    }
}

namespace {

// The changing-element state of one MMR row (T.6 coding against the reference row).
struct MmrRow {
    // coding holds the changes of the row being decoded and ref those of the row above. Even
    // entries end a white run and odd ones end a black run, so the row is black over [coding[i],
    // coding[i + 1]) for each even i.
    std::vector<int32_t> coding, ref;
    int32_t w;
    size_t a0 = 0;
    void addPixels(int32_t a1, int colour) {
        // Positions at or left of the current change are ignored, so here coding only grows to the
        // right.
        if (a1 <= coding[a0]) return;
        // A position past the row end is reported and clamped to w.
        if (a1 > w) {
            reportError(ErrorCategory::SyntaxError, -1, "JBIG2 MMR row is wrong length ({0:d})",
                        a1);
            a1 = w;
        }
        // a0's parity tracks colour: a run in the same colour extends the current entry, and
        // otherwise a0 moves on. White to 5 sets coding[0] = 5; black to 9 then sets a0 = 1 and
        // coding[1] = 9.
        if (static_cast<int>(a0 & 1) != colour) ++a0;
        coding[a0] = a1;
    }
    // Unlike addPixels, this accepts a position left of the current change: the position is
    // clamped at 0, and a0 backs up past every entry at or right of it so coding stays ascending.
    void addPixelsNeg(int32_t a1, int colour) {
        if (a1 > coding[a0]) {
            addPixels(a1, colour);
        } else if (a1 < coding[a0]) {
            if (a1 < 0) {
                reportError(ErrorCategory::SyntaxError, -1, "Invalid JBIG2 MMR code");
                a1 = 0;
            }
            while (a0 > 0 && a1 <= coding[a0 - 1]) --a0;
            coding[a0] = a1;
        }
    }
};

// Codes are summed while each one is 64 or more, so a run of 128 then 5 gives 133. A negative code
// adds nothing and ends the loop, and the sum is held at cap.
int64_t readRun(Jbig2MmrReader& mmr, bool white, int64_t cap) {
    int64_t run = 0;
    int code;
    do {
        code = white ? mmr.getWhiteCode() : mmr.getBlackCode();
        if (code > 0) run += code;
        if (run > cap) run = cap;
    } while (code >= 64);
    return run;
}

}  // namespace

void Jbig2Decoder::decodeGenericMmr(BilevelBitmap* b, int64_t mmrDataLength) {
    const int32_t w = b->width();
    mmr.reset();
    MmrRow m;
    m.w = w;
    // Unused entries hold w, which the loops below read as the row end.
    m.coding.assign(static_cast<size_t>(w) + 2, w);
    m.ref.assign(static_cast<size_t>(w) + 8, w);
    const size_t bMax = m.ref.size() - 2;  // beyond it the reference row holds only w
    for (int32_t y = 0; y < b->height(); ++y) {
        size_t n = 0;
        // The reference takes the previous row's changes up to a0, stopping at the first that
        // reaches w, and the rest is filled with w. For the first row coding is still all w, so
        // the reference is an all-white row.
        for (; m.coding[n] < w && n <= m.a0; ++n) m.ref[n] = m.coding[n];
        std::fill(m.ref.begin() + static_cast<std::ptrdiff_t>(n), m.ref.end(), w);
        // Each row starts white at position 0.
        m.coding[0] = 0;
        m.a0 = 0;
        int colour = 0;
        size_t b1 = 0;
        // walk moves b1 in steps of two, keeping its parity, until it passes the current position
        // or reaches w or bMax.
        auto walk = [&] {
            while (b1 < bMax && m.ref[b1] <= m.coding[m.a0] && m.ref[b1] < w) b1 += 2;
            b1 = std::min(b1, bMax);
        };
        // The row ends once its current change reaches w.
        while (m.coding[m.a0] < w) {
            int code = mmr.get2DCode();
            switch (code) {
                case 0:
                    // Code 0 moves to ref[b1 + 1] in the current colour without switching colour,
                    // then moves b1 two entries on while that position is inside the row.
                    m.addPixels(m.ref[b1 + 1], colour);
                    if (m.ref[b1 + 1] < w) b1 = std::min(b1 + 2, bMax);
                    break;
                case 1: {
                    // Runs are capped at w + 1 so sums stay small, and a run past the end still
                    // exceeds w, which addPixels reports and clamps.
                    int64_t cap = int64_t{w} + 1;
                    // The first run is in the current colour and the second in the other one, so
                    // the colour is unchanged afterwards.
                    int64_t r1 = readRun(mmr, colour == 0, cap), r2 = readRun(mmr, colour != 0, cap);
                    m.addPixels(static_cast<int32_t>(std::min<int64_t>(m.coding[m.a0] + r1, cap)),
                                colour);
                    if (m.coding[m.a0] < w)
                        m.addPixels(
                            static_cast<int32_t>(std::min<int64_t>(m.coding[m.a0] + r2, cap)),
                            colour ^ 1);
                    walk();
                    break;
                }
                case 2: case 3: case 5: case 7: {
                    // Codes 2, 3, 5 and 7 place the change d = 0, 1, 2 or 3 pixels right of
                    // ref[b1] and then switch colour.
                    int d = code == 2 ? 0 : code == 3 ? 1 : code == 5 ? 2 : 3;
                    m.addPixels(m.ref[b1] + d, colour);
                    colour ^= 1;
                    if (m.coding[m.a0] < w) {
                        // After a colour switch, b1 + 1 has the parity of the new colour; walk
                        // then moves it past the position.
                        b1 = std::min(b1 + 1, bMax);
                        walk();
                    }
                    break;
                }
                case 4: case 6: case 8: {
                    // Codes 4, 6 and 8 place the change 1, 2 or 3 pixels left of ref[b1], which
                    // may move back past an earlier change.
                    int d = code == 4 ? 1 : code == 6 ? 2 : 3;
                    m.addPixelsNeg(m.ref[b1] - d, colour);
                    colour ^= 1;
                    if (m.coding[m.a0] < w) {
                        // b1 steps back one entry; at 0 it takes 1 instead, the first entry of the
                        // other parity.
                        b1 = b1 > 0 ? b1 - 1 : std::min<size_t>(1, bMax);
                        walk();
                    }
                    break;
                }
                // Code -1 and any unknown code finish the row white from the current position to
                // w.
                case -1:
                    m.addPixels(w, 0);
                    break;
                default:
                    reportSyntax("Illegal code in JBIG2 MMR bitmap data");
                    m.addPixels(w, 0);
                    break;
            }
        }
        uint8_t* row = b->row(y);
        // Only entries written in this row are read; i + 1 <= a0 keeps the end of each black run
        // among them.
        for (size_t i = 0; i + 1 <= m.a0; i += 2) {
            if (m.coding[i] >= w) break;
            fillRun(row, m.coding[i], std::min(m.coding[i + 1], w));
        }
    }
    // A non-negative length skips to that byte count, capped at UINT32_MAX. A negative one, which
    // halftone planes pass, instead requires the end marker that the message names.
    if (mmrDataLength >= 0) {
        mmr.skipTo(static_cast<uint32_t>(std::min<int64_t>(mmrDataLength, UINT32_MAX)));
    } else if (mmr.get24Bits() != 0x001001) {
        reportSyntax("Missing EOFB in JBIG2 MMR bitmap data");
    }
}

BilevelBitmap* Jbig2Decoder::decodeRefinementBitmap(int64_t width, int64_t height, int templ,
                                                    bool tpgron, const BilevelBitmap& reference,
                                                    int64_t dx, int64_t dy, const int32_t* atx,
                                                    const int32_t* aty) {
    BilevelBitmap* b = newBitmap(width, height, regionWork(width, height, false));
    if (!b) return nullptr;
    // Template 0 contexts are 13 bits and template 1 contexts 10, matching the packing below.
    const int32_t bits = templ == 0 ? 13 : 10;
    if (refinementContexts->size() < (int32_t{1} << bits)) {
        delete b;
        return nullptr;
    }
    ArithContextTable* cx = refinementContexts.get();
    // The typical-prediction context: only the reference pixel under x is set.
    const uint32_t tpContext = templ == 0 ? 0x0040 : 0x0008;
    const int64_t w = width, rw = reference.width(), rh = reference.height();
    int ltp = 0;
    for (int64_t y = 0; y < height; ++y) {
        if (tpgron) ltp ^= arith.decodeBit(tpContext, cx);
        const uint8_t* above = y > 0 ? b->row(static_cast<int32_t>(y - 1)) : nullptr;
        uint8_t* cur = b->row(static_cast<int32_t>(y));
        // yr is the reference row aligned with y after the dy shift; xr below applies dx to
        // columns the same way.
        const int64_t yr = y - dy;
        auto refRow = [&](int64_t ry) -> const uint8_t* {
            return ry >= 0 && ry < rh ? reference.row(static_cast<int32_t>(ry)) : nullptr;
        };
        const uint8_t* ra = refRow(yr - 1);
        const uint8_t* rc = refRow(yr);
        const uint8_t* rb = refRow(yr + 1);
        const uint8_t* atNewRow = nullptr;
        const uint8_t* atRefRow = nullptr;
        if (templ == 0) {
            int64_t ny = y + aty[0];
            atNewRow = ny >= 0 && ny < height ? b->row(static_cast<int32_t>(ny)) : nullptr;
            // Template 0 has one adaptive pixel in the new bitmap (atx[0], aty[0]) and one in the
            // reference (atx[1], aty[1]).
            atRefRow = refRow(yr + aty[1]);
        }
        // Windows of three pixels (x - 1, x, x + 1) of the row above and the reference rows.
        int64_t xr = -dx;  // reference column of x = 0
        // The above window starts with pixels 0 and 1; its x - 1 bit lies off the left edge and
        // stays 0.
        uint32_t na = rowPixel(above, 0, w) << 1 | rowPixel(above, 1, w);
        uint32_t wa = rowPixel(ra, xr - 1, rw) << 2 | rowPixel(ra, xr, rw) << 1 | rowPixel(ra, xr + 1, rw);
        uint32_t wc = rowPixel(rc, xr - 1, rw) << 2 | rowPixel(rc, xr, rw) << 1 | rowPixel(rc, xr + 1, rw);
        uint32_t wb = rowPixel(rb, xr - 1, rw) << 2 | rowPixel(rb, xr, rw) << 1 | rowPixel(rb, xr + 1, rw);
        uint32_t left = 0;
        for (int64_t x = 0; x < width; ++x, ++xr) {
            uint32_t bit;
            // With typical prediction on, a pixel whose 3 by 3 reference neighbourhood is all 1 or
            // all 0 takes that value without decoding.
            if (ltp && (wa & wc & wb) == 7) {
                bit = 1;
            } else if (ltp && (wa | wc | wb) == 0) {
                bit = 0;
            } else {
                uint32_t c;
                if (templ == 0) {
                    // Bits 12-11 hold the above pixels x and x + 1, bit 10 the left pixel, bits
                    // 9-8 reference-above x and x + 1, bits 7-5 the reference row, bits 4-2
                    // reference-below, and bits 1 and 0 the adaptive pixels.
                    c = (na & 3) << 11 | left << 10 | (wa & 3) << 8 | wc << 5 | wb << 2 |
                        rowPixel(atNewRow, x + atx[0], w) << 1 |
                        rowPixel(atRefRow, xr + atx[1], rw);
                } else {
                    // Bits 9-7 hold the three above pixels, bit 6 the left pixel, bit 5 only
                    // reference-above x, bits 4-2 the reference row, and bits 1-0 reference-below
                    // x and x + 1.
                    c = na << 7 | left << 6 | (wa & 2) << 4 | wc << 2 | (wb & 3);
                }
                bit = static_cast<uint32_t>(arith.decodeBit(c, cx));
            }
            if (bit) cur[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            left = bit;
            // Each window shifts in column x + 2, which becomes x + 1 for the next pixel.
            na = ((na << 1) | rowPixel(above, x + 2, w)) & 7;
            wa = ((wa << 1) | rowPixel(ra, xr + 2, rw)) & 7;
            wc = ((wc << 1) | rowPixel(rc, xr + 2, rw)) & 7;
            wb = ((wb << 1) | rowPixel(rb, xr + 2, rw)) & 7;
        }
    }
    return b;
}

void Jbig2Decoder::readGenericRegion(uint32_t number, bool immediate, uint32_t dataLength) {
    RegionInfo info;
    uint32_t flags;
    if (!readRegionInfo(&info) || !readU8(&flags)) {
        reportEof();
        return;
    }
    // Flag bit 0 selects MMR, bits 1-2 the template and bit 3 typical prediction.
    const bool mmrCoded = flags & 1;
    const int templ = static_cast<int>((flags >> 1) & 3);
    const bool tpgdon = (flags >> 3) & 1;
    int32_t atx[4] = {0, 0, 0, 0}, aty[4] = {0, 0, 0, 0};
    // The MMR data is taken as dataLength less 18 bytes; a negative result makes decodeGenericMmr
    // check for the end marker instead.
    int64_t mmrLength = static_cast<int64_t>(dataLength) - 18;
    if (!mmrCoded) {
        // Template 0 reads four adaptive pixels and the others read one; MMR reads none and needs
        // no contexts.
        if (!readAtPixels(templ == 0 ? 4 : 1, atx, aty)) {
            reportEof();
            return;
        }
        resetGenericContexts(templ, nullptr);
        startArith();
    }
    std::unique_ptr<BilevelBitmap> bitmap(decodeGenericBitmap(
        mmrCoded, info.width, info.height, templ, tpgdon, false, nullptr, atx, aty, mmrLength));
    if (!bitmap) return;
    if (immediate) {
        placeOnPage(bitmap.get(), info);
        // When dataLength is 0xFFFFFFFF, a further 32-bit value is read after the region data.
        if (dataLength == 0xFFFFFFFFu) {
            uint32_t rows;
            readU32(&rows);
        }
    } else {
        bitmap->setSegmentNumber(number);
        storeSegment(bitmap.release());
    }
}

void Jbig2Decoder::readRefinementRegion(uint32_t number, bool immediate, const RefList& refs) {
    RegionInfo info;
    uint32_t flags;
    if (!readRegionInfo(&info) || !readU8(&flags)) {
        reportEof();
        return;
    }
    // Flag bit 0 is the template and bit 1 typical prediction; only template 0 has adaptive
    // pixels.
    const int templ = static_cast<int>(flags & 1);
    const bool tpgron = (flags >> 1) & 1;
    int32_t atx[2] = {0, 0}, aty[2] = {0, 0};
    if (templ == 0 && !readAtPixels(2, atx, aty)) {
        reportEof();
        return;
    }
    // The page is grown when the region refines the page itself or is drawn at once.
    if (refs.empty() || immediate) growPageFor(info.y, info.height);
    if (refs.size() > 1) {
        reportSyntax("Bad reference in JBIG2 generic refinement segment");
        return;
    }
    std::unique_ptr<BilevelBitmap> pageSlice;
    const BilevelBitmap* reference;
    // A single reference must be a stored bitmap (type 0); with no reference, the page area under
    // the region is sliced out and refined.
    if (refs.size() == 1) {
        Jbig2StoredSegment* seg = storedSegment(refs[0]);
        if (!seg || seg->segmentType() != 0) {
            reportSyntax("Bad bitmap reference in JBIG2 generic refinement segment");
            return;
        }
        reference = static_cast<BilevelBitmap*>(seg);
    } else {
        if (!page) return;
        pageSlice.reset(sliceOf(*page, info.x, info.y, info.width, info.height));
        if (!pageSlice) return;
        reference = pageSlice.get();
    }
    resetRefinementContexts(templ, nullptr);
    startArith();
    std::unique_ptr<BilevelBitmap> bitmap(decodeRefinementBitmap(
        info.width, info.height, templ, tpgron, *reference, 0, 0, atx, aty));
    if (bitmap) {
        if (immediate) {
            placeOnPage(bitmap.get(), info);
        } else {
            bitmap->setSegmentNumber(number);
            storeSegment(bitmap.release());
        }
    }
    // The referenced bitmap is dropped once used, whether or not decoding succeeded.
    if (refs.size() == 1) dropStoredSegment(refs[0]);
}
