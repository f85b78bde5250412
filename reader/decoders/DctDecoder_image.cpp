// DCT decoder: MCU rows (line mode), scans into frames (frame mode), the inverse transform and
// the colour conversion.
#include <algorithm>
#include <cstring>

#include "reader/decoders/DctDecoder.h"
#include "reader/decoders/DctTables.h"

namespace {

// Dequantised coefficients are held to this magnitude (valid data stays far below it), so the
// 64-bit transform arithmetic cannot overflow.
constexpr int64_t coefLimit = int64_t{1} << 20;

// Halves with rounding toward plus infinity, e.g. half(3) = 2 and half(-3) = -1; every butterfly
// stage below uses it, so each stage halves its sums and differences.
int64_t half(int64_t a) { return (a + 1) >> 1; }

// One 8-point pass of the scaled-integer inverse DCT over v[0], v[stride], ... v[7 * stride].
// Rows: shift 8, rounding 128, odd inputs x3 and x5 scaled by 16; columns: 12, 2048, 1.
template <int Shift, int64_t Round, int OddScale, int ShortShift, int64_t ShortRound>
void idctPass(int64_t* v, int stride) {
    // All eight inputs are read before any output is written, since the results go back into the
    // same slots.
    int64_t x0 = v[0], x1 = v[stride], x2 = v[2 * stride], x3 = v[3 * stride];
    int64_t x4 = v[4 * stride], x5 = v[5 * stride], x6 = v[6 * stride], x7 = v[7 * stride];
    // When every input but x0 is zero, all eight outputs equal one scaled DC value, so the
    // butterflies are skipped; this case uses ShortShift and ShortRound instead of Shift and
    // Round.
    if ((x1 | x2 | x3 | x4 | x5 | x6 | x7) == 0) {
        int64_t dc = (5793 * x0 + ShortRound) >> ShortShift;
        for (int i = 0; i < 8; ++i) v[i * stride] = dc;
        return;
    }
    int64_t t0 = (5793 * x0 + Round) >> Shift, t1 = (5793 * x4 + Round) >> Shift;
    int64_t t2 = x2, t3 = x6;
    int64_t t4 = (2896 * (x1 - x7) + Round) >> Shift, t7 = (2896 * (x1 + x7) + Round) >> Shift;
    int64_t t5 = x3 * OddScale, t6 = x5 * OddScale, a, b;
    a = half(t0 + t1), b = half(t0 - t1), t0 = a, t1 = b;
    a = (1567 * t2 - 3784 * t3 + Round) >> Shift, b = (3784 * t2 + 1567 * t3 + Round) >> Shift;
    t2 = a, t3 = b;
    a = half(t4 + t6), b = half(t4 - t6), t4 = a, t6 = b;
    a = half(t7 - t5), b = half(t7 + t5), t5 = a, t7 = b;
    a = half(t0 + t3), b = half(t0 - t3), t0 = a, t3 = b;
    a = half(t1 + t2), b = half(t1 - t2), t1 = a, t2 = b;
    // These two rotations shift by 12 and round with 2048 in both passes, whatever the template
    // arguments are.
    a = (3406 * t4 - 2276 * t7 + 2048) >> 12, b = (2276 * t4 + 3406 * t7 + 2048) >> 12;
    t4 = a, t7 = b;
    a = (4017 * t5 - 799 * t6 + 2048) >> 12, b = (799 * t5 + 4017 * t6 + 2048) >> 12;
    t5 = a, t6 = b;
    // Each output pair k and 7 - k takes the sum and the difference of the same two values.
    v[0] = t0 + t7, v[7 * stride] = t0 - t7;
    v[stride] = t1 + t6, v[6 * stride] = t1 - t6;
    v[2 * stride] = t2 + t5, v[5 * stride] = t2 - t5;
    v[3 * stride] = t3 + t4, v[4 * stride] = t3 - t4;
}

// Drops the four fraction bits the column pass leaves, with rounding, and re-centres on 128; e.g.
// v = 100 gives (108 >> 4) + 128 = 134, and v = -2100 gives -131 + 128 = -3, clipped to 0.
uint8_t finalSample(int64_t v) { return dctClip(((v + 8) >> 4) + 128); }

// Writes an 8 x 8 block of samples at dst, each repeated hf times across and vf times down.
template <typename T>
void putBlock(const uint8_t samples[64], T* dst, int64_t stride, int hf, int vf) {
    // Sample row r fills output rows r * vf to r * vf + vf - 1; with hf = vf = 2 each sample
    // becomes a 2 x 2 square and the block covers 16 x 16. T lets the same code fill byte row
    // buffers and int32 frame buffers.
    for (int r = 0; r < 8; ++r) {
        for (int dv = 0; dv < vf; ++dv) {
            T* out = dst + (int64_t{r} * vf + dv) * stride;
            for (int c = 0; c < 8; ++c) {
                for (int dh = 0; dh < hf; ++dh) *out++ = samples[r * 8 + c];
            }
        }
    }
}

template <typename T>
void yccToRgb(T& y, T& cb, T& cr) {
    // Works in 16.16 fixed point with chroma centred on 128, so cb = cr = 128 leaves R = G = B =
    // y. The results go back into the same three references: y becomes R, cb G and cr B.
    int64_t yy = int64_t{y} << 16, b = int64_t{cb} - 128, r = int64_t{cr} - 128;
    y = dctClip((yy + 91881 * r + 32768) >> 16);
    cb = dctClip((yy - 22553 * b - 46802 * r + 32768) >> 16);
    cr = dctClip((yy + 116130 * b + 32768) >> 16);
}

// YCbCr -> RGB (3 planes) or YCCK -> CMYK (4 planes) over a w x h area of the planes.
template <typename T>
void convertArea(T* const* planes, int numComps, int64_t stride, int64_t x0, int64_t y0, int w,
                 int h) {
    // Only planes 0 to 2 are touched, so for YCCK the fourth plane (K) passes through unchanged.
    for (int r = 0; r < h; ++r) {
        int64_t at = (y0 + r) * stride + x0;
        T *p0 = planes[0] + at, *p1 = planes[1] + at, *p2 = planes[2] + at;
        for (int c = 0; c < w; ++c) {
            yccToRgb(p0[c], p1[c], p2[c]);
            // For YCCK the converted values are inverted into C, M and Y; e.g. y = 200 with cb =
            // cr = 128 ends as 55 in all three planes.
            if (numComps == 4) {
                p0[c] = static_cast<T>(255 - p0[c]);
                p1[c] = static_cast<T>(255 - p1[c]);
                p2[c] = static_cast<T>(255 - p2[c]);
            }
        }
    }
}

}  // namespace

void DctDecoder::inverseTransformBlock(const uint16_t quant[64], const int32_t coef[64],
                                       uint8_t samples[64]) const {
    int64_t v[64];
    bool acZero = true;
    for (int i = 0; i < 64; ++i) {
        // Each coefficient is multiplied by its quantiser entry and then clamped, so a corrupt
        // value cannot overflow the transform.
        v[i] = std::clamp<int64_t>(int64_t{coef[i]} * quant[i], -coefLimit, coefLimit);
        if (i > 0 && v[i] != 0) acZero = false;
    }
    // Example: coef[0] = 10 with quant 16 gives v[0] = 160, rowDc = (926880 + 512) >> 10 = 905,
    // then (5242665 + 8192) >> 14 = 320, and finalSample gives (328 >> 4) + 128 = 148 for all 64
    // samples.
    if (acZero) {
        // Both passes take their short cut: one value for the whole block.
        int64_t rowDc = (5793 * v[0] + 512) >> 10;
        std::memset(samples, finalSample((5793 * rowDc + 8192) >> 14), 64);
        return;
    }
    // Rows go first and columns then work on the row results; each pass's shift and rounding
    // assume this order.
    for (int r = 0; r < 8; ++r) idctPass<8, 128, 16, 10, 512>(v + r * 8, 1);
    for (int c = 0; c < 8; ++c) idctPass<12, 2048, 1, 14, 8192>(v + c, 8);
    for (int i = 0; i < 64; ++i) samples[i] = finalSample(v[i]);
}

bool DctDecoder::checkRestartMarker() {
    // Only when an interval is in use and its counter has reached zero must the next marker be the
    // expected one, which cycles 0xD0 to 0xD7 and then back to 0xD0. Callers check before a unit
    // and decrement restartCtr after it, so the marker is read between intervals.
    if (restartInterval > 0 && restartCtr == 0) {
        if (nextMarker() != restartMarker) return false;
        restartMarker = restartMarker == 0xD7 ? 0xD0 : restartMarker + 1;
        startScanState();
    }
    return true;
}

// ---- Line mode ----

bool DctDecoder::decodeMcuRow() {
    // x is in buffer pixels, so each step covers one MCU of every component, mcuWidth columns
    // wide.
    for (int32_t x = 0; x < width; x += mcuWidth) {
        if (!checkRestartMarker()) return false;
        for (int c = 0; c < numComps; ++c) {
            DctComponent& comp = comps[c];
            // A component's block covers its share of the MCU; e.g. mcuWidth 16 with hSample 1
            // gives hStep 16, and putBlock doubles each column, while hSample 2 gives hStep 8 and
            // no repetition.
            int hStep = mcuWidth / comp.hSample, vStep = mcuHeight / comp.vSample;
            for (int by = 0; by < comp.vSample; ++by) {
                for (int bx = 0; bx < comp.hSample; ++bx) {
                    int32_t coef[64];
                    uint8_t samples[64];
                    if (!decodeBaselineBlock(dcHuffTables[scan.dcTable[c]],
                                             acHuffTables[scan.acTable[c]], comp.prevDc, coef))
                        return false;
                    inverseTransformBlock(quantTables[comp.quantIndex], coef, samples);
                    // Rows by * vStep and columns x + bx * hStep place the block within this MCU
                    // of the component's row buffer.
                    uint8_t* dst = rowBuf[c].get() + int64_t{by} * vStep * bufWidth + x +
                                   int64_t{bx} * hStep;
                    putBlock(samples, dst, bufWidth, hStep / 8, vStep / 8);
                }
            }
        }
        // Conversion runs on each finished MCU, over its full mcuWidth x mcuHeight area at column
        // x.
        if (colorTransform != 0 && numComps >= 3) {
            uint8_t* planes[4] = {rowBuf[0].get(), rowBuf[1].get(), rowBuf[2].get(),
                                  rowBuf[3].get()};
            convertArea(planes, numComps, bufWidth, x, 0, mcuWidth, mcuHeight);
        }
        if (restartInterval > 0) --restartCtr;
    }
    return true;
}

// ---- Frame mode ----

// A block's coefficients are kept in its own pixel area: row r at frame row top + r * vf.
bool DctDecoder::decodeFrameBlock(int c, int32_t left, int32_t top) {
    // vf is the vertical repeat of the component; its coefficient rows sit vf frame rows apart, so
    // the block's coefficients never leave its own area.
    int vf = mcuHeight / comps[c].vSample / 8;
    int32_t* base = frameBuf[c].get() + int64_t{top} * bufWidth + left;
    int32_t coef[64];
    for (int r = 0; r < 8; ++r)
        std::memcpy(coef + r * 8, base + int64_t{r} * vf * bufWidth, 8 * sizeof(int32_t));
    // Progressive scans refine the coefficients already held, so they are read in first and
    // written back afterwards, also when decoding fails, keeping whatever the block decoded.
    bool ok = progressive ? decodeProgressiveBlock(c, coef)
                          : decodeBaselineBlock(dcHuffTables[scan.dcTable[c]],
                                                acHuffTables[scan.acTable[c]], comps[c].prevDc,
                                                coef);
    for (int r = 0; r < 8; ++r)
        std::memcpy(base + int64_t{r} * vf * bufWidth, coef + r * 8, 8 * sizeof(int32_t));
    return ok;
}

// A bad block or a wrong restart marker ends the scan.
void DctDecoder::decodeScanToFrame() {
    // A single-component scan walks that component's blocks in raster order, each block of hStep x
    // vStep pixels counting as one restart unit.
    if (scan.numComps == 1) {
        int c = 0;
        while (c < numComps - 1 && !scan.comp[c]) ++c;
        int hStep = mcuWidth / comps[c].hSample, vStep = mcuHeight / comps[c].vSample;
        for (int32_t top = 0; top < height; top += vStep) {
            for (int32_t left = 0; left < width; left += hStep) {
                if (!checkRestartMarker() || !decodeFrameBlock(c, left, top)) return;
                if (restartInterval > 0) --restartCtr;
            }
        }
        return;
    }
    // An interleaved scan walks MCUs, decoding each included component's blocks in turn; one MCU
    // is one restart unit.
    for (int32_t top = 0; top < height; top += mcuHeight) {
        for (int32_t left = 0; left < width; left += mcuWidth) {
            if (!checkRestartMarker()) return;
            for (int c = 0; c < numComps; ++c) {
                if (!scan.comp[c]) continue;
                int hStep = mcuWidth / comps[c].hSample, vStep = mcuHeight / comps[c].vSample;
                for (int by = 0; by < comps[c].vSample; ++by) {
                    for (int bx = 0; bx < comps[c].hSample; ++bx) {
                        if (!decodeFrameBlock(c, left + bx * hStep, top + by * vStep)) return;
                    }
                }
            }
            if (restartInterval > 0) --restartCtr;
        }
    }
}

void DctDecoder::convertFrame() {
    // Runs once the scans are done, over the whole buffer (bufWidth x bufHeight), not only the
    // image's width x height.
    for (int32_t top = 0; top < bufHeight; top += mcuHeight) {
        for (int32_t left = 0; left < bufWidth; left += mcuWidth) {
            for (int c = 0; c < numComps; ++c) {
                int hStep = mcuWidth / comps[c].hSample, vStep = mcuHeight / comps[c].vSample;
                for (int by = 0; by < comps[c].vSample; ++by) {
                    for (int bx = 0; bx < comps[c].hSample; ++bx) {
                        int32_t* base = frameBuf[c].get() +
                                        (int64_t{top} + by * vStep) * bufWidth + left + bx * hStep;
                        int32_t coef[64];
                        uint8_t samples[64];
                        // The coefficients are copied out before putBlock overwrites the same area
                        // with samples, so the transform works in place.
                        for (int r = 0; r < 8; ++r)
                            std::memcpy(coef + r * 8, base + int64_t{r} * (vStep / 8) * bufWidth,
                                        8 * sizeof(int32_t));
                        inverseTransformBlock(quantTables[comps[c].quantIndex], coef, samples);
                        putBlock(samples, base, bufWidth, hStep / 8, vStep / 8);
                    }
                }
            }
            // Each MCU is converted as soon as all its components have been turned into samples.
            if (colorTransform != 0 && numComps >= 3) {
                int32_t* planes[4] = {frameBuf[0].get(), frameBuf[1].get(), frameBuf[2].get(),
                                      frameBuf[3].get()};
                convertArea(planes, numComps, bufWidth, left, top, mcuWidth, mcuHeight);
            }
        }
    }
}
