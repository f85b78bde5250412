// DCT decoder: entropy-coded data, block decoding and the walks over scans.
//
// Entropy bits are read ahead up to 64 at a time so that Huffman codes of up to 9 bits take one
// table look-up. The read-ahead stops in front of a marker: its 0xFF is taken, its code is left
// in the source (markerPending) and consumed only when a bit beyond it is asked for, exactly
// as a byte-at-a-time reader would; nextMarker() then starts from the pending code.
#include <cstdint>

#include "reader/decoders/DctDecoder.h"
#include "reader/decoders/DctTables.h"

namespace {

constexpr int failed = 9999;  // Huffman and amplitude failures

// Adds with 32-bit wrap-around: hostile data may push predictors and coefficients anywhere.
int32_t wrapAdd(int32_t a, int64_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t wrapShift(int32_t v, int al) {
    return static_cast<int32_t>(static_cast<uint32_t>(v) << al);
}

}  // namespace

void DctDecoder::startScanState() {
    restartCtr = restartInterval;
    for (DctComponent& c : comps) c.prevDc = 0;
    eobRun = 0;
    bitBuf = 0;
    bitCount = 0;
}

void DctDecoder::fillBits() {
    while (bitCount <= 56 && !markerPending) {
        int c = src->readByteFast();
        if (c < 0) return;
        if (c == 0xFF) {
            int next = src->peekByteFast();
            while (next == 0xFF) {
                src->readByteFast();
                next = src->peekByteFast();
            }
            if (next != 0) {
                markerPending = true;
                return;
            }
            src->readByteFast();
        }
        bitBuf = (bitBuf << 8) | static_cast<uint32_t>(c);
        bitCount += 8;
    }
}

// The next bit, or -1 at the end of the data or at a marker (which is then consumed).
int DctDecoder::readEntropyBit() {
    if (bitCount == 0) {
        fillBits();
        if (bitCount == 0) {
            if (markerPending) {
                markerPending = false;
                src->readByteFast();
            }
            return -1;
        }
    }
    --bitCount;
    return static_cast<int>((bitBuf >> bitCount) & 1);
}

// n (0..16) bits most significant first, or -1 when they run out.
int DctDecoder::readRawBits(int n) {
    if (bitCount < n) fillBits();
    if (bitCount >= n) {
        bitCount -= n;
        return static_cast<int>((bitBuf >> bitCount) & ((1u << n) - 1));
    }
    int v = 0;
    for (int i = 0; i < n; ++i) {
        int bit = readEntropyBit();
        if (bit < 0) return -1;
        v = v * 2 + bit;
    }
    return v;
}

int DctDecoder::decodeHuffmanSymbol(const DctHuffmanTable& t) {
    if (bitCount < 9) fillBits();
    if (bitCount >= 9) {
        const DctHuffmanTable::Fast& f = t.fast[(bitBuf >> (bitCount - 9)) & 0x1FF];
        if (f.len != 0) {
            bitCount -= f.len & 0x0F;
            return (f.len & 0x80) ? failed : f.sym;
        }
    }
    int32_t code = 0;
    for (int len = 1; len <= 16; ++len) {
        int bit = readEntropyBit();
        if (bit < 0) return failed;
        code = code * 2 + bit;
        if (code < t.firstCode[len]) return failed;
        if (code - t.firstCode[len] < t.numCodes[len])
            return t.sym[t.firstSym[len] + code - t.firstCode[len]];
    }
    return failed;
}

// n bits as a signed amplitude (T.81 EXTEND); sizes above 16 fail.
int DctDecoder::readAmplitude(int n) {
    if (n == 0) return 0;
    if (n > 16) return failed;
    int v = readRawBits(n);
    if (v < 0) return failed;
    if (v < (1 << (n - 1))) v = v - (1 << n) + 1;
    return v;
}

bool DctDecoder::decodeBaselineBlock(const DctHuffmanTable& dc, const DctHuffmanTable& ac,
                                     int32_t& predictor, int32_t coef[64]) {
    int size = decodeHuffmanSymbol(dc);
    if (size == failed) return false;
    int diff = 0;
    if (size > 0) {
        diff = readAmplitude(size);
        if (diff == failed) return false;
    }
    predictor = wrapAdd(predictor, diff);
    coef[0] = predictor;
    for (int i = 1; i < 64; ++i) coef[i] = 0;
    for (int k = 1; k < 64;) {
        int run = 0, zeroRuns = 0, sym;
        while ((sym = decodeHuffmanSymbol(ac)) == 0xF0 && zeroRuns < 3) {
            run += 16;
            ++zeroRuns;
        }
        if (sym == failed) return false;
        if (sym == 0) break;
        run += sym >> 4;
        int amp = readAmplitude(sym & 0x0F);
        if (amp == failed) return false;
        k += run;
        if (k < 64) coef[dctZigZag[k++]] = amp;
    }
    return true;
}

// A correction bit of a refinement scan moves a non-zero coefficient away from zero by 1 << Al.
bool DctDecoder::refineCoefficient(int32_t& c) {
    int bit = readEntropyBit();
    if (bit < 0) return false;
    if (bit) c = wrapAdd(c, c >= 0 ? (int64_t{1} << scan.al) : -(int64_t{1} << scan.al));
    return true;
}

bool DctDecoder::refineBand(int k, int32_t coef[64]) {
    for (; k <= scan.lastCoeff; ++k) {
        int32_t& c = coef[dctZigZag[k]];
        if (c != 0 && !refineCoefficient(c)) return false;
    }
    return true;
}

// The DC coefficient of a progressive scan: a first scan adds the predicted value, a
// refinement scan one bit, both at bit position Al.
bool DctDecoder::decodeProgressiveDc(int comp, int32_t coef[64]) {
    if (scan.ah > 0) {
        int bit = readEntropyBit();
        if (bit < 0) return false;
        coef[0] = wrapAdd(coef[0], wrapShift(bit, scan.al));
        return true;
    }
    int size = decodeHuffmanSymbol(dcHuffTables[scan.dcTable[comp]]);
    if (size == failed) return false;
    int diff = 0;
    if (size > 0) {
        diff = readAmplitude(size);
        if (diff == failed) return false;
    }
    comps[comp].prevDc = wrapAdd(comps[comp].prevDc, diff);
    coef[0] = wrapAdd(coef[0], wrapShift(comps[comp].prevDc, scan.al));
    return true;
}

// One procedure for DC and AC, first and refinement scans (T.81 G.1.2).
bool DctDecoder::decodeProgressiveBlock(int comp, int32_t coef[64]) {
    int k = scan.firstCoeff;
    if (k == 0) {
        if (!decodeProgressiveDc(comp, coef)) return false;
        k = 1;
    }
    if (scan.lastCoeff == 0) return true;
    if (eobRun > 0) {
        --eobRun;
        return refineBand(k, coef);
    }
    const DctHuffmanTable& ac = acHuffTables[scan.acTable[comp]];
    while (k <= scan.lastCoeff) {
        int sym = decodeHuffmanSymbol(ac);
        if (sym == failed) return false;
        int run = sym >> 4, size = sym & 0x0F;
        if (size == 0 && run < 15) {
            int extra = readRawBits(run);
            if (extra < 0) return false;
            eobRun = (1 << run) + extra - 1;
            return refineBand(k, coef);
        }
        int value = 0;
        if (size > 0) {
            value = readAmplitude(size);
            if (value == failed) return false;
        }
        // Walk over `run` zero coefficients, refining the non-zero ones passed; the next zero
        // one receives the value (ZRL: it is the sixteenth zero, which stays 0).
        int zeros = run;
        for (; k <= scan.lastCoeff; ++k) {
            int32_t& c = coef[dctZigZag[k]];
            if (c != 0) {
                if (!refineCoefficient(c)) return false;
            } else if (zeros-- == 0) {
                if (sym != 0xF0) c = wrapShift(value, scan.al);
                ++k;
                break;
            }
        }
    }
    return true;
}
