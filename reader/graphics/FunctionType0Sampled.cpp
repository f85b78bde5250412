/*
 * Builds a sampled function from a stream. The constructor checks Domain, Range and Size, charges
 * the sample count to the shared budget and precomputes the corner offsets of a grid cell. It then
 * reads BitsPerSample, Encode, Decode and the packed samples, and marks itself valid only if every
 * step succeeds. Evaluation maps each input onto the grid, blends the 2^m samples around it one
 * input at a time, applies Decode and clips to Range, caching the last point.
 */
#include "reader/graphics/FunctionType0Sampled.h"

#include <algorithm>
#include <cmath>

#include "reader/Diagnostics.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/PdfObject.h"
#include "reader/Stream.h"
#include "reader/graphics/Color.h"

namespace {

void syntaxError(const char* msg) { reportError(ErrorCategory::SyntaxError, -1, msg); }

// Reads 2 × count numbers of the array held by obj into pairs when it has exactly that many
// elements: 1 done, 0 not such an array, -1 a non-number (after msg).
int readPairArray(const PdfObject& obj, int count, double (*pairs)[2], const char* msg) {
    if (!obj.isArray() || obj.getArray()->length() != 2 * count) return 0;
    for (int i = 0; i < 2 * count; ++i) {
        ScopedObject e;
        obj.getArray()->get(i, e.get());
        if (!e->isNum()) {
            syntaxError(msg);
            return -1;
        }
        pairs[i / 2][i % 2] = e->getNum();
    }
    return 1;
}

// The two values differ as numbers (a NaN on either side counts as equal).
bool differs(double a, double b) { return a < b || a > b; }

}  // namespace

FunctionType0Sampled::FunctionType0Sampled(const PdfObject& funcObj, const PdfDict* dict,
                                           FunctionBudget* budget) {
    if (!readDomainAndRange(dict)) return;
    if (!rangePresent) {
        syntaxError("Type 0 function is missing range");
        return;
    }
    if (m > kMaxSampledInputs) {
        reportError(ErrorCategory::SyntaxError, -1,
                    "Sampled functions with more than {0:d} inputs are unsupported",
                    kMaxSampledInputs);
        return;
    }
    if (!funcObj.isStream()) {
        syntaxError("Type 0 function isn't a stream");
        return;
    }
    if (!readSizes(dict)) return;
    // Subtracted before the check, so a rejected grid still uses up its share of the budget.
    budget->samples -= nSamples;
    if (budget->samples < 0) {
        syntaxError("Sampled function is too large");
        return;
    }
    // Adds nSamples to the work counter, capping it at INT64_MAX instead of overflowing.
    if (budget->work) *budget->work = std::min(*budget->work, INT64_MAX - nSamples) + nSamples;
    // One entry per corner of a grid cell; bit i of the corner index picks the upper neighbour
    // along input i, with input 0 varying fastest and the offset scaled by n. With sizes {3, 4}
    // and n = 1, corner 3 is 1 + 3 = 4. A size-1 input adds 0, so both of its corners share one
    // sample.
    auto offsets = std::make_shared<std::vector<int32_t>>(size_t{1} << m, 0);
    for (size_t c = 0; c < offsets->size(); ++c) {
        int64_t off = 0;
        for (int i = m - 1; i >= 0; --i)
            off = off * sizes[i] + ((c >> i) & 1 && sizes[i] > 1 ? 1 : 0);
        (*offsets)[c] = static_cast<int32_t>(off * n);
    }
    cornerOffsets = std::move(offsets);
    ScopedObject bps;
    dict->find("BitsPerSample", bps.get());
    // Widths of 1 to 32 keep each field within the 64-bit read buffer and the mask used in
    // readSamples.
    if (!bps->isInt() || bps->getInt() < 1 || bps->getInt() > 32) {
        syntaxError("Function has missing or invalid BitsPerSample");
        return;
    }
    if (!readEncodeDecode(dict) || !readSamples(funcObj, bps->getInt())) return;
    valid = true;
}

// Reads Size and computes the sample count, refusing grids beyond every possible budget.
bool FunctionType0Sampled::readSizes(const PdfDict* dict) {
    ScopedObject obj;
    dict->find("Size", obj.get());
    if (!obj->isArray() || obj->getArray()->length() != m) {
        syntaxError("Function has missing or invalid size array");
        return false;
    }
    // Starts at n so the product counts every output value; stopping once it passes INT32_MAX
    // keeps each multiplication within int64_t.
    int64_t count = n;
    for (int i = 0; i < m; ++i) {
        ScopedObject e;
        obj->getArray()->get(i, e.get());
        if (!e->isInt()) {
            syntaxError("Illegal value in function size array");
            return false;
        }
        if (e->getInt() <= 0) {
            syntaxError("Illegal non-positive value in function size array");
            return false;
        }
        sizes[i] = e->getInt();
        count *= sizes[i];
        if (count > INT32_MAX) {
            syntaxError("Sampled function is too large");
            return false;
        }
    }
    nSamples = count;
    return true;
}

bool FunctionType0Sampled::readEncodeDecode(const PdfDict* dict) {
    ScopedObject obj;
    dict->find("Encode", obj.get());
    int got = readPairArray(*obj, m, encode, "Illegal value in function encode array");
    if (got < 0) return false;
    for (int i = 0; i < m; ++i) {
        // A missing Encode spans the whole grid: size 5 gives 0 to 4.
        if (got == 0) {
            encode[i][0] = 0;
            encode[i][1] = sizes[i] - 1;
        }
        // Encode units per domain unit: domain 0..1 with encode 0..4 gives 4.
        inputMul[i] = (encode[i][1] - encode[i][0]) / (domain[i][1] - domain[i][0]);
    }
    dict->find("Decode", obj.reset());
    got = readPairArray(*obj, n, decode, "Illegal value in function decode array");
    if (got < 0) return false;
    // A missing Decode falls back to Range, so samples scaled to 0..1 stretch over the output
    // range.
    if (got == 0) {
        for (int j = 0; j < n; ++j) {
            decode[j][0] = range[j][0];
            decode[j][1] = range[j][1];
        }
    }
    return true;
}

// Reads the samples as big-endian bit fields; data that ends early leaves the table short
// (missing samples read as 0), so storage never exceeds the data actually present.
bool FunctionType0Sampled::readSamples(const PdfObject& funcObj, int bits) {
    Stream* s = funcObj.getStream();
    // Maps the largest field value to 1: 8 bits gives 1/255.
    double scale = 1.0 / (std::ldexp(1.0, bits) - 1.0);
    auto values = std::make_shared<std::vector<double>>();
    // Capped at 65536, so a huge declared grid allocates only as data actually arrives.
    values->reserve(static_cast<size_t>(nSamples < 65536 ? nSamples : 65536));
    s->restart();
    uint64_t buf = 0;
    int bufBits = 0;
    for (int64_t i = 0; i < nSamples; ++i) {
        bool ended = false;
        // At most 31 bits are left over before a refill, so at most 39 live bits sit in the
        // buffer.
        while (bufBits < bits) {
            int c = s->readByte();
            if (c < 0) {
                ended = true;
                break;
            }
            buf = (buf << 8) | static_cast<unsigned>(c);
            bufBits += 8;
        }
        if (ended) break;
        bufBits -= bits;
        // Takes the next bits below those left over: with 12 bits wanted and 16 buffered, it
        // shifts right by 4 and keeps 12 bits.
        uint64_t v = (buf >> bufBits) & ((uint64_t{1} << bits) - 1);
        values->push_back(static_cast<double>(v) * scale);
    }
    s->finish();
    samples = std::move(values);
    return true;
}

double FunctionType0Sampled::sampleAt(int64_t index) const {
    return index < static_cast<int64_t>(samples->size()) ? (*samples)[static_cast<size_t>(index)]
                                                          : 0;
}

void FunctionType0Sampled::evaluate(const double* in, double* out) const {
    bool hit = cacheValid;
    for (int i = 0; i < m && hit; ++i) hit = !differs(in[i], cacheIn[i]);
    if (hit) {
        for (int j = 0; j < n; ++j) out[j] = cacheOut[j];
        return;
    }
    double frac[kMaxSampledInputs];
    int64_t base = 0;
    // Runs from the last input down, so base comes out with input 0 varying fastest, matching
    // cornerOffsets.
    for (int i = m - 1; i >= 0; --i) {
        double x = clipToInterval(in[i], domain[i][0], domain[i][1]);
        double e = (x - domain[i][0]) * inputMul[i] + encode[i][0];
        e = clipToInterval(e, 0, sizes[i] - 1);
        int32_t idx = static_cast<int32_t>(e);
        // At the top edge the cell steps back one so that its upper corner exists: size 5 and e =
        // 4 give idx 3 and frac 1. A size-1 input keeps idx 0 and frac 0.
        if (idx == sizes[i] - 1 && sizes[i] > 1) --idx;
        frac[i] = e - idx;
        base = base * sizes[i] + idx;
    }
    base *= n;
    size_t corners = size_t{1} << m;
    if (work.size() < corners) work.assign(corners, 0.0);
    for (int j = 0; j < n; ++j) {
        for (size_t c = 0; c < corners; ++c) work[c] = sampleAt(base + (*cornerOffsets)[c] + j);
        // Each round halves the list: entries 2k and 2k+1 differ only in the lowest remaining
        // corner bit, so round i blends along input i with frac[i].
        for (int i = 0, len = static_cast<int>(corners); i < m; ++i, len >>= 1) {
            for (int k = 0; k < len / 2; ++k)
                work[k] = work[2 * k] * (1 - frac[i]) + work[2 * k + 1] * frac[i];
        }
        double v = decode[j][0] + work[0] * (decode[j][1] - decode[j][0]);
        out[j] = clipToInterval(v, range[j][0], range[j][1]);
    }
    for (int i = 0; i < m; ++i) cacheIn[i] = in[i];
    for (int j = 0; j < n; ++j) cacheOut[j] = out[j];
    cacheValid = true;
}
