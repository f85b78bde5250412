// Quantisation steps, the inverse wavelet transforms (5/3 reversible in integers, 9/7 irreversible
// in fixed point with up to 16 fraction bits) and the inverse component transform with the level
// shift and clipping.
#include <algorithm>
#include <cstdlib>

#include "reader/decoders/JpxDecoder.h"
#include "reader/graphics/Color.h"

namespace {

constexpr int extension = 4;  // samples of symmetric extension at each end of a 1-D signal

// Lifting constants of the irreversible 9/7 filter; liftK and liftInvK are reciprocals, since
// their product is 1 to the precision shown.
constexpr double liftK = 1.230174104914001;
constexpr double liftInvK = 0.812893066115960905;
constexpr double liftDelta = 0.443506852043971;
constexpr double liftGamma = 0.882911075530934;
constexpr double liftBeta = -0.052980118572961;
constexpr double liftAlpha = -1.586134342059924;

// Keeps the low 32 bits of v, so lifting sums that overflow wrap instead of being clamped.
int32_t wrap32(int64_t v) { return static_cast<int32_t>(v); }

// The two values decodeComponent hands to decodeCodeBlock for every code block of one sub-band.
struct BandQuant {
    int shift;
    double mu;  // 0 without quantisation
};

// Style 1 takes every band's entry from index 0. Otherwise level 0 uses entry 0 and level r, band
// b uses 3(r-1)+b, cut to the last entry; for example r=2, band 3 gives index 6. Style 0 takes its
// shift from the exponent bits (entry >> 3). The others build mu from the 11 mantissa bits, so a
// mantissa of 1024 gives 1.5. The 9/7 path adds fracBits so that its coefficients come out in
// fixed point.
BandQuant bandQuant(const JpxTileComponent& tc, int r, int band) {
    int style = tc.quantStyle & 0x1F, guard = (tc.quantStyle >> 5) & 7;
    size_t idx = r == 0 || style == 1 ? 0 : static_cast<size_t>(3 * (r - 1) + band);
    if (!tc.steps.empty()) idx = std::min(idx, tc.steps.size() - 1);
    uint32_t entry = tc.steps.empty() ? 0 : tc.steps[idx];
    BandQuant q;
    if (style == 0) {
        q.shift = static_cast<int>((entry >> 3) & 0x1F) + guard - 1;
        q.mu = 0;
    } else {
        int gain = band == 0 ? 0 : band == 3 ? 2 : 1;
        q.shift = tc.prec + guard - 1 + gain;
        q.mu = (2048 + (entry & 0x7FF)) / 2048.0;
    }
    if (tc.transform == 0) q.shift += tc.fracBits;
    return q;
}

// The index of p in a signal of n samples extended symmetrically at both ends.
int reflect(int p, int n) {
    // Mirrors p about both ends without repeating the end samples. With n=4 the period is 6: p=-1
    // gives 1 and p=4 gives 2. n must be at least 2, or period is 0; inverseWavelet1D returns
    // early for length 1.
    int period = 2 * (n - 1);
    int m = p % period;
    if (m < 0) m += period;
    return m >= n ? period - m : m;
}

// Samples whose coordinate is even (k+p0 even) are low-pass. The update on them is undone first,
// over -3..n+2, so that the prediction on odd samples within 0..n-1 reads finished neighbours at
// -1 and n. Both loops read s[k-1] and s[k+1], so s[-4..n+3] must be filled.
void lift53(int32_t* s, int n, int p0) {
    for (int k = -3; k < n + 3; ++k)
        if (((k + p0) & 1) == 0) s[k] = wrap32(s[k] - ((int64_t{s[k - 1]} + s[k + 1] + 2) >> 2));
    for (int k = 0; k < n; ++k)
        if ((k + p0) & 1) s[k] = wrap32(s[k] + ((int64_t{s[k - 1]} + s[k + 1]) >> 1));
}

void liftStep(int32_t* s, int from, int to, int parity, double c) {
    for (int k = from; k < to; ++k)
        if (((k + parity) & 1) == 0)
            s[k] = wrap32(s[k] - int64_t{saturateToInt32(c * (double(s[k - 1]) + s[k + 1]))});
}

// Scales low-pass samples by K and high-pass ones by 1/K, then undoes the four lifting steps in
// reverse order. Each step's range shrinks by one at each end because it reads neighbours that the
// step before has already updated.
void lift97(int32_t* s, int n, int p0) {
    for (int k = -extension; k < n + extension; ++k)
        s[k] = saturateToInt32((((k + p0) & 1) ? liftInvK : liftK) * s[k]);
    liftStep(s, -3, n + 3, p0, liftDelta);      // even samples
    liftStep(s, -2, n + 2, p0 + 1, liftGamma);  // odd samples
    liftStep(s, -1, n + 1, p0, liftBeta);
    liftStep(s, 0, n, p0 + 1, liftAlpha);
}

}  // namespace

// Decodes and dequantises every code block of the component.
void JpxDecoder::decodeComponent(JpxTileComponent* tc) {
    for (size_t r = 0; r < tc->levels.size(); ++r) {
        for (JpxPrecinct& p : tc->levels[r].precincts) {
            for (size_t b = 0; b < p.subbands.size(); ++b) {
                // Level 0 has only the LL band (0). Higher levels number their three sub-bands 1
                // to 3 in the order setUpPrecinct built them.
                int band = r == 0 ? 0 : static_cast<int>(b) + 1;
                BandQuant q = bandQuant(*tc, static_cast<int>(r), band);
                for (JpxCodeBlock& cb : p.subbands[b].codeBlocks) {
                    if (cb.passes > 0) decodeCodeBlock(tc, band, &cb, q.shift, q.mu);
                    // Swapping with an empty vector frees the buffer's capacity, which clear()
                    // would keep.
                    std::vector<uint8_t>().swap(cb.data);
                }
            }
        }
    }
}

void JpxDecoder::inverseWaveletTileComp(JpxTileComponent* tc) {
    if (tc->samples.empty()) return;
    decodeComponent(tc);
    // Sized for the longer side plus the extension at both ends, since buf starts extension
    // samples into work.
    work.resize(static_cast<size_t>(std::max<int64_t>(tc->width, tc->y1 - tc->y0) + 2 * extension));
    // Levels must run upward: each one reads the previous level's output from the top-left of
    // samples as its low-pass quarter.
    for (int r = 1; r <= tc->decompLevels; ++r) inverseWaveletLevel(tc, r, &tc->levels[r]);
}

// Rows first, then columns: each holds its low-pass half followed by its high-pass half and
// is interleaved by the parity of the level's first coordinate before the 1-D transform.
void JpxDecoder::inverseWaveletLevel(JpxTileComponent* tc, int r, JpxResolutionLevel* rl) {
    int64_t w = rl->x1 - rl->x0, h = rl->y1 - rl->y0;
    if (w <= 0 || h <= 0) return;
    const JpxResolutionLevel& prev = tc->levels[static_cast<size_t>(r - 1)];
    // lowW low-pass values lead each row. For x0=3 and w=5 the previous level spans 2..4, so
    // lowW=2 and the even coordinates 4 and 6 take row[0] and row[1].
    int64_t lowW = prev.x1 - prev.x0, lowH = prev.y1 - prev.y0;
    int32_t* buf = work.data() + extension;
    for (int64_t y = 0; y < h; ++y) {
        int32_t* row = tc->samples.data() + y * tc->width;
        int64_t lo = 0, hi = lowW;
        for (int64_t k = 0; k < w; ++k) buf[k] = ((rl->x0 + k) & 1) ? row[hi++] : row[lo++];
        inverseWavelet1D(tc, buf, static_cast<int32_t>(rl->x0 & 1), static_cast<int32_t>(w));
        std::copy(buf, buf + w, row);
    }
    for (int64_t x = 0; x < w; ++x) {
        int32_t* col = tc->samples.data() + x;
        int64_t lo = 0, hi = lowH;
        for (int64_t k = 0; k < h; ++k)
            buf[k] = col[(((rl->y0 + k) & 1) ? hi++ : lo++) * tc->width];
        inverseWavelet1D(tc, buf, static_cast<int32_t>(rl->y0 & 1), static_cast<int32_t>(h));
        for (int64_t k = 0; k < h; ++k) col[k * tc->width] = buf[k];
    }
}

// buf holds length samples with room for the extension before and after them; start gives
// the parity of the first sample's coordinate (even samples are low-pass).
void JpxDecoder::inverseWavelet1D(JpxTileComponent* tc, int32_t* buf, int32_t start,
                                  int32_t length) {
    // A single sample at an odd coordinate is high-pass only and is halved; one at an even
    // coordinate is left as it is.
    if (length == 1) {
        if (start & 1) buf[0] >>= 1;
        return;
    }
    for (int j = 1; j <= extension; ++j) {
        buf[-j] = buf[reflect(-j, length)];
        buf[length - 1 + j] = buf[reflect(length - 1 + j, length)];
    }
    if (tc->transform == 0)
        lift97(buf, length, start & 1);
    else
        lift53(buf, length, start & 1);
}

bool JpxDecoder::inverseMultiComponent(JpxTileRecord* tile) {
    std::vector<JpxTileComponent>& comps = tile->comps;
    if (tile->mct) {
        if (comps.size() < 3) return false;
        for (int c = 1; c < 3; ++c) {
            if (comps[c].xrsiz != comps[0].xrsiz || comps[c].yrsiz != comps[0].yrsiz ||
                comps[c].samples.size() != comps[0].samples.size())
                return false;
        }
        int32_t* s0 = comps[0].samples.data();
        int32_t* s1 = comps[1].samples.data();
        int32_t* s2 = comps[2].samples.data();
        size_t n = comps[0].samples.size();
        // Reversible transform, worked through: Y0=100, Y1=8, Y2=-4 gives g=100-(4>>2)=99, R=95
        // and B=107.
        if (comps[0].transform != 0) {
            for (size_t i = 0; i < n; ++i) {
                int64_t g = s0[i] - ((int64_t{s1[i]} + s2[i]) >> 2);
                int64_t rr = s2[i] + g, bb = s1[i] + g;
                s0[i] = wrap32(rr), s1[i] = wrap32(g), s2[i] = wrap32(bb);
            }
        } else {
            for (size_t i = 0; i < n; ++i) {
                double y0 = s0[i], y1 = s1[i], y2 = s2[i];
                s0[i] = saturateToInt32(y0 + 1.402 * y2 + 0.5);
                s1[i] = saturateToInt32(y0 - 0.34413 * y1 - 0.71414 * y2 + 0.5);
                s2[i] = saturateToInt32(y0 + 1.772 * y1 + 0.5);
            }
        }
    }
    // Rounds away the 9/7 fraction bits, adds the level shift and clips to the precision. For
    // unsigned 8-bit samples, fracBits is 16, the shift is 128 and the range is 0..255; signed
    // 8-bit samples take -128..127 with no shift.
    for (JpxTileComponent& tc : comps) {
        int prec = std::min(tc.prec, 31);
        int64_t lo = tc.isSigned ? -(int64_t{1} << (prec - 1)) : 0;
        int64_t hi = tc.isSigned ? (int64_t{1} << (prec - 1)) - 1 : (int64_t{1} << prec) - 1;
        int64_t shift = tc.isSigned ? 0 : int64_t{1} << (prec - 1);
        for (int32_t& v : tc.samples) {
            int64_t x = v;
            if (tc.transform == 0 && tc.fracBits > 0)  // to the nearest integer
                x = (x + (int64_t{1} << (tc.fracBits - 1))) >> tc.fracBits;
            v = static_cast<int32_t>(std::clamp(x + shift, lo, hi));
        }
    }
    return true;
}
