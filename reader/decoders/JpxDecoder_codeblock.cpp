// Code-block decoding: the three coding passes over stripes of four rows, then dequantisation.
// A bordered flag map holds each coefficient's state and also which of its eight neighbours
// are significant and the signs of the four direct ones, so that contexts come from table
// lookups.
#include <algorithm>
#include <cstdlib>

#include "reader/Diagnostics.h"
#include "reader/MemoryStream.h"
#include "reader/decoders/ArithContextTable.h"
#include "reader/decoders/ArithDecoder.h"
#include "reader/decoders/JpxDecoder.h"
#include "reader/graphics/Color.h"

namespace {

constexpr uint32_t fNW = 1u << 0, fN = 1u << 1, fNE = 1u << 2, fW = 1u << 3, fE = 1u << 4;
constexpr uint32_t fSW = 1u << 5, fS = 1u << 6, fSE = 1u << 7, fNeighbours = 0xFF;
constexpr uint32_t fNegN = 1u << 8, fNegS = 1u << 9, fNegW = 1u << 10, fNegE = 1u << 11;
constexpr uint32_t fSig = 1u << 12, fNeg = 1u << 13, fVisit = 1u << 14, fRefined = 1u << 15;
constexpr uint32_t fBelow = fSW | fS | fSE | fNegS;  // neighbours in the next stripe

constexpr uint32_t ctxRunLength = 17, ctxUniform = 18, numContexts = 19;

// Coefficients stop gaining bit-planes here, so that magnitudes stay within 31 bits.
constexpr int maxBitPlanes = 30;

int zeroCodingLL(int h, int v, int d) {
    if (h == 2) return 8;
    if (h == 1) return v >= 1 ? 7 : d >= 1 ? 6 : 5;
    if (v == 2) return 4;
    if (v == 1) return 3;
    return d >= 2 ? 2 : d;
}

int zeroCodingHH(int hv, int d) {
    if (d >= 3) return 8;
    if (d == 2) return hv >= 1 ? 7 : 6;
    if (d == 1) return hv >= 2 ? 5 : hv == 1 ? 4 : 3;
    return hv >= 2 ? 2 : hv;
}

struct Tables {
    uint8_t zeroCoding[4][256];  // per band (LL, HL, LH, HH) and neighbour bits
    uint8_t sign[256];           // context | XOR bit << 7, by direct neighbours and signs
    Tables() {
        for (int m = 0; m < 256; ++m) {
            int h = !!(m & fW) + !!(m & fE), v = !!(m & fN) + !!(m & fS);
            int d = !!(m & fNW) + !!(m & fNE) + !!(m & fSW) + !!(m & fSE);
            zeroCoding[0][m] = zeroCoding[2][m] = static_cast<uint8_t>(zeroCodingLL(h, v, d));
            zeroCoding[1][m] = static_cast<uint8_t>(zeroCodingLL(v, h, d));
            zeroCoding[3][m] = static_cast<uint8_t>(zeroCodingHH(h + v, d));
            auto part = [m](int sig, int neg) {
                return (m >> sig & 1) ? ((m >> neg & 1) ? -1 : 1) : 0;
            };
            int hc = std::clamp(part(2, 6) + part(3, 7), -1, 1);
            int vc = std::clamp(part(0, 4) + part(1, 5), -1, 1);
            if (hc < 0 || (hc == 0 && vc < 0))
                hc = -hc, vc = -vc, sign[m] = 0x80;
            else
                sign[m] = 0;
            sign[m] |= static_cast<uint8_t>(hc == 0 ? 9 + vc : 12 + vc);
        }
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

// The sign table's index: significance of N, S, W, E, then their signs.
uint32_t signIndex(uint32_t f) {
    return (f >> 1 & 1) | (f >> 5 & 2) | (f >> 1 & 4) | (f >> 1 & 8) | (f >> 4 & 0xF0);
}

bool segmentationSymbol(ArithDecoder* mq, ArithContextTable* cx) {
    int v = 0;
    for (int i = 0; i < 4; ++i) v = v << 1 | mq->decodeBit(ctxUniform, cx);
    return v == 0xA;
}

// base: the shift of coefficients that were not touched in the last, unfinished bit-plane.
void dequantise(const uint32_t* flags, int64_t stride, int32_t* coeffs, int64_t rowLength, int w,
                int h, int base, double mu, bool irreversible, int fracBits) {
    for (int y = 0; y < h; ++y) {
        int32_t* row = coeffs + y * rowLength;
        const uint32_t* f = flags + y * stride;
        for (int x = 0; x < w; ++x) {
            if (row[x] == 0) continue;
            int d = base - ((f[x] & fVisit) ? 1 : 0);
            int64_t v = row[x];
            if (d >= 1) {
                d = std::min(d, 32);
                int64_t m = (std::abs(v) << d) + (int64_t{1} << (d - 1));
                v = v < 0 ? -m : m;
            } else {
                v >>= std::min(-d, 31);
            }
            if (mu != 0)
                v = saturateToInt32(mu * static_cast<double>(v));
            else if (irreversible)
                v &= ~((int64_t{1} << fracBits) - 1);
            row[x] = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        }
    }
}

void resetContexts(ArithContextTable* cx) {
    cx->clear();
    cx->setEntry(0, 4, 0);
    cx->setEntry(ctxRunLength, 3, 0);
    cx->setEntry(ctxUniform, 46, 0);
}

// One code block's pass state; Causal: the vertically causal context mode.
template <bool Causal>
struct PassState {
    ArithDecoder* mq;
    ArithContextTable* cx;
    uint32_t* flags;  // first coefficient, rows of stride
    int64_t stride;
    int32_t* coeffs;  // first coefficient, rows of rowLength
    int64_t rowLength;
    int w, h;
    const uint8_t* zeroCoding;

    // The flags of a coefficient in row y as seen for its contexts.
    static uint32_t seen(uint32_t f, int y) { return Causal && (y & 3) == 3 ? f & ~fBelow : f; }

    // The four flags of a full stripe column, or-ed (as seen for contexts).
    uint32_t column(const uint32_t* f) const {
        return f[0] | f[stride] | f[2 * stride] | seen(f[3 * stride], 3);
    }

    void becomeSignificant(uint32_t* f, int32_t* c, uint32_t view) {
        uint8_t s = tables().sign[signIndex(view)];
        bool neg = (mq->decodeBit(s & 0x1F, cx) ^ (s >> 7)) != 0;
        *c = neg ? -1 : 1;
        int64_t k = stride;
        f[0] |= fSig | (neg ? fNeg : 0);
        f[-k - 1] |= fSE;
        f[-k] |= fS | (neg ? fNegS : 0);
        f[-k + 1] |= fSW;
        f[-1] |= fE | (neg ? fNegE : 0);
        f[1] |= fW | (neg ? fNegW : 0);
        f[k - 1] |= fNE;
        f[k] |= fN | (neg ? fNegN : 0);
        f[k + 1] |= fNW;
    }

    void significancePass() {
        for (int y0 = 0; y0 < h; y0 += 4) {
            int y1 = std::min(y0 + 4, h);
            for (int x = 0; x < w; ++x) {
                uint32_t* f = flags + y0 * stride + x;
                if (y1 - y0 == 4 && !(column(f) & fNeighbours)) continue;
                int32_t* c = coeffs + y0 * rowLength + x;
                for (int y = y0; y < y1; ++y, f += stride, c += rowLength) {
                    uint32_t view = seen(*f, y);
                    if ((view & (fSig | fVisit)) || !(view & fNeighbours)) continue;
                    if (mq->decodeBit(zeroCoding[view & 0xFF], cx)) becomeSignificant(f, c, view);
                    *f |= fVisit;
                }
            }
        }
    }

    void refinementPass() {
        for (int y0 = 0; y0 < h; y0 += 4) {
            int y1 = std::min(y0 + 4, h);
            for (int x = 0; x < w; ++x) {
                uint32_t* f = flags + y0 * stride + x;
                if (y1 - y0 == 4 && !(column(f) & fSig)) continue;
                int32_t* c = coeffs + y0 * rowLength + x;
                for (int y = y0; y < y1; ++y, f += stride, c += rowLength) {
                    if ((*f & (fSig | fVisit)) != fSig) continue;
                    uint32_t view = seen(*f, y);
                    uint32_t ctx = (view & fRefined) ? 16 : (view & fNeighbours) ? 15 : 14;
                    int32_t m = std::abs(*c) * 2 + mq->decodeBit(ctx, cx);
                    *c = *c < 0 ? -m : m;
                    *f |= fVisit | fRefined;
                }
            }
        }
    }

    void cleanUpPass() {
        for (int y0 = 0; y0 < h; y0 += 4) {
            int y1 = std::min(y0 + 4, h);
            for (int x = 0; x < w; ++x) {
                int y = y0;
                uint32_t* f = flags + y0 * stride + x;
                int32_t* c = coeffs + y0 * rowLength + x;
                if (y1 - y0 == 4 && !(column(f) & (fSig | fVisit | fNeighbours))) {
                    // Run-length mode: one decision for four insignificant coefficients.
                    if (!mq->decodeBit(ctxRunLength, cx)) continue;
                    int r = mq->decodeBit(ctxUniform, cx) << 1;
                    r |= mq->decodeBit(ctxUniform, cx);
                    f += r * stride, c += r * rowLength, y += r;
                    becomeSignificant(f, c, seen(*f, y));
                    f += stride, c += rowLength, ++y;
                }
                for (; y < y1; ++y, f += stride, c += rowLength) {
                    if (*f & fVisit) {
                        *f &= ~fVisit;
                        continue;
                    }
                    if (*f & fSig) continue;
                    uint32_t view = seen(*f, y);
                    if (mq->decodeBit(zeroCoding[view & 0xFF], cx)) becomeSignificant(f, c, view);
                }
            }
        }
    }

    // Runs the passes of the code block's data: returns the bit-planes completed.
    int run(JpxCodeBlock* cb, uint8_t cbStyle, MemoryStream* data, int64_t inPos);
};

}  // namespace

template <bool Causal>
int PassState<Causal>::run(JpxCodeBlock* cb, uint8_t cbStyle, MemoryStream* data, int64_t inPos) {
    bool terminated = (cbStyle & 4) != 0;
    if (!terminated) {
        mq->setStream(data, static_cast<int32_t>(cb->data.size()));
        mq->start();
    }
    int planes = 0, nextPass = 2;
    for (uint32_t k = 0; k < cb->passes && planes < maxBitPlanes; ++k) {
        if (terminated) {
            uint32_t len = k < cb->passLengths.size() ? cb->passLengths[k] : 0;
            mq->setStream(data, static_cast<int32_t>(len));
            mq->start();
        }
        if (nextPass == 0) {
            significancePass();
        } else if (nextPass == 1) {
            refinementPass();
        } else {
            cleanUpPass();
            ++planes;
            if ((cbStyle & 0x20) && !segmentationSymbol(mq, cx))
                reportError(ErrorCategory::SyntaxError, inPos,
                            "Missing or invalid segmentation symbol in JPX stream");
        }
        nextPass = nextPass == 2 ? 0 : nextPass + 1;
        if (cbStyle & 2) resetContexts(cx);
        if (terminated) mq->consumeRest();
    }
    return planes;
}

// Decodes every pass of a code block from its collected data, then dequantises it: a nonzero
// coefficient with n magnitude bits stands for the value v * 2^(shift - zero bit-planes - n)
// plus half of that step, scaled by mu under scalar quantisation.
void JpxDecoder::decodeCodeBlock(JpxTileComponent* tc, int band, JpxCodeBlock* cb, int shift,
                                 double mu) {
    int w = static_cast<int>(cb->x1 - cb->x0), h = static_cast<int>(cb->y1 - cb->y0);
    int64_t stride = w + 2;
    flags.assign(static_cast<size_t>(stride * (h + 2)), 0);
    PdfObject none;
    MemoryStream data(cb->data.data(), 0, static_cast<int64_t>(cb->data.size()), none);
    ArithDecoder mq;
    ArithContextTable contexts(static_cast<int32_t>(numContexts));
    resetContexts(&contexts);
    uint32_t* first = flags.data() + stride + 1;
    const uint8_t* zc = tables().zeroCoding[band & 3];
    int planes;
    if (tc->cbStyle & 8) {
        PassState<true> ps{&mq, &contexts, first, stride, cb->coeffs, tc->width, w, h, zc};
        planes = ps.run(cb, tc->cbStyle, &data, inPos);
    } else {
        PassState<false> ps{&mq, &contexts, first, stride, cb->coeffs, tc->width, w, h, zc};
        planes = ps.run(cb, tc->cbStyle, &data, inPos);
    }
    dequantise(first, stride, cb->coeffs, tc->width, w, h, shift - cb->zeroBitPlanes - planes, mu,
               tc->transform == 0, tc->fracBits);
}
