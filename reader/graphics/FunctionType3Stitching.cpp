/*
 * Builds a one-input stitching function. The constructor reads its sub-functions through
 * fromStored, then fills bounds from the domain ends around the k - 1 Bounds entries, reads 2k
 * Encode values and precomputes each piece's scale. Evaluation finds the piece that holds the
 * clipped input, maps it into that piece's Encode interval and lets the sub-function write the
 * outputs directly.
 */
#include "reader/graphics/FunctionType3Stitching.h"

#include "reader/Diagnostics.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/PdfObject.h"
#include "reader/graphics/Color.h"

namespace {

void syntaxError(const char* msg) { reportError(ErrorCategory::SyntaxError, -1, msg); }

}  // namespace

FunctionType3Stitching::FunctionType3Stitching(const PdfObject& /*funcObj*/, const PdfDict* dict,
                                               int depth, FunctionBudget* budget) {
    if (!readDomainAndRange(dict)) return;
    if (m != 1) {
        syntaxError("Stitching function with more than one input");
        return;
    }
    if (!readSubFunctions(dict, depth, budget)) return;
    size_t k = funcs.size();
    bounds.assign(k + 1, 0.0);
    bounds[0] = domain[0][0];
    bounds[k] = domain[0][1];
    // bounds[0] and bounds[k] come from Domain, so only the k - 1 inner values are read; a single
    // sub-function needs an empty Bounds array.
    if (!readNumbers(dict, "Bounds", k - 1, bounds.data() + 1,
                     "Missing or invalid 'Bounds' entry in stitching function",
                     "Invalid type in 'Bounds' array in stitching function"))
        return;
    encode.assign(2 * k, 0.0);
    if (!readNumbers(dict, "Encode", 2 * k, encode.data(),
                     "Missing or invalid 'Encode' entry in stitching function",
                     "Invalid type in 'Encode' array in stitching function"))
        return;
    scale.assign(k, 0.0);
    for (size_t i = 0; i < k; ++i) {
        // A zero-width piece keeps scale 0, so it always maps to its Encode start instead of
        // dividing by zero.
        if (bounds[i + 1] != bounds[i])
            scale[i] = (encode[2 * i + 1] - encode[2 * i]) / (bounds[i + 1] - bounds[i]);
    }
    valid = true;
}

FunctionType3Stitching::FunctionType3Stitching(const FunctionType3Stitching& other)
    : PdfFunction(other),
      bounds(other.bounds),
      encode(other.encode),
      scale(other.scale),
      valid(other.valid) {
    // Sub-functions are deep-copied through clone, so each copy owns its own tree.
    for (const auto& f : other.funcs) funcs.emplace_back(f->clone());
}

bool FunctionType3Stitching::readSubFunctions(const PdfDict* dict, int depth,
                                              FunctionBudget* budget) {
    ScopedObject arr;
    dict->find("Functions", arr.get());
    if (!arr->isArray()) {
        syntaxError("Missing 'Functions' entry in stitching function");
        return false;
    }
    int32_t k = arr->getArray()->length();
    if (k < 1) {
        syntaxError("Missing 'Functions' entry in stitching function");
        return false;
    }
    for (int32_t i = 0; i < k; ++i) {
        ScopedObject e;
        arr->getArray()->getRaw(i, e.get());
        // Each entry is passed as stored, with the array's xref, to fromStored one level deeper
        // and on the same budget; a null result fails the whole function.
        std::unique_ptr<PdfFunction> f(fromStored(*e, arr->getArray()->xref(), depth + 1, budget));
        if (!f) return false;
        // Every piece must take one input and give as many outputs as the first piece.
        if (f->inputCount() != 1 || (i > 0 && f->outputCount() != funcs[0]->outputCount())) {
            syntaxError("Incompatible subfunctions in stitching function");
            return false;
        }
        funcs.push_back(std::move(f));
    }
    // The outputs are the sub-functions' (no Range clipping applies), so callers size their
    // buffers by what evaluate writes.
    n = funcs[0]->outputCount();
    return true;
}

bool FunctionType3Stitching::readNumbers(const PdfDict* dict, const char* key, size_t count,
                                         double* dst, const char* shapeMsg,
                                         const char* typeMsg) {
    ScopedObject arr;
    dict->find(key, arr.get());
    if (!arr->isArray() || static_cast<size_t>(arr->getArray()->length()) != count) {
        syntaxError(shapeMsg);
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        ScopedObject e;
        arr->getArray()->get(static_cast<int32_t>(i), e.get());
        if (!e->isNum()) {
            syntaxError(typeMsg);
            return false;
        }
        dst[i] = e->getNum();
    }
    return true;
}

void FunctionType3Stitching::evaluate(const double* in, double* out) const {
    double x = clipToInterval(in[0], domain[0][0], domain[0][1]);
    size_t k = funcs.size();
    size_t i = 0;
    while (i + 1 < k && bounds[i + 1] <= x) ++i;
    double t = encode[2 * i] + (x - bounds[i]) * scale[i];
    funcs[i]->evaluate(&t, out);
}
