/*
 * Builds a one-input exponential function from Domain, Range, C0, C1 and N, and sets valid only
 * when all of them are well formed. Evaluation clips the input to the domain and moves from C0
 * toward C1 by x raised to N, clipping to Range only when Range was given.
 */
#include "reader/graphics/FunctionType2Exponential.h"

#include <cmath>
#include <string>

#include "reader/Diagnostics.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/PdfObject.h"
#include "reader/graphics/Color.h"

namespace {

void syntaxError(const char* msg) { reportError(ErrorCategory::SyntaxError, -1, msg); }

}  // namespace

FunctionType2Exponential::FunctionType2Exponential(const PdfObject& /*funcObj*/,
                                                   const PdfDict* dict) {
    if (!readDomainAndRange(dict)) return;
    if (m != 1) {
        syntaxError("Exponential function with more than one input");
        return;
    }
    // C0 is read first because it may set n, which C1 is then checked against.
    if (!readC(dict, "C0", c0, 0) || !readC(dict, "C1", c1, 1)) return;
    ScopedObject obj;
    dict->find("N", obj.get());
    if (!obj->isNum()) {
        syntaxError("Function has missing or invalid N");
        return;
    }
    e = obj->getNum();
    valid = true;
}

// C0 fixes the output count (unless Range did); C1 must then agree with it.
bool FunctionType2Exponential::readC(const PdfDict* dict, const char* key, double* c,
                                     double dflt) {
    // Only the key's second character tells C0 from C1.
    bool isC0 = key[1] == '0';
    std::string lengthMsg = std::string("Function's ") + key + " array is wrong length";
    std::string valueMsg = std::string("Illegal value in function ") + key + " array";
    ScopedObject obj;
    dict->find(key, obj.get());
    if (!obj->isArray()) {
        // An absent array stands for one value. A missing C0 fails only when Range fixed n to some
        // other count; a missing C1 fails when C0 gave more than one value, so C0 [0 0 0] with no
        // C1 is rejected.
        if ((isC0 && rangePresent && n != 1) || (!isC0 && n != 1)) {
            syntaxError(lengthMsg.c_str());
            return false;
        }
        n = 1;
        c[0] = dflt;
        return true;
    }
    const PdfArray* arr = obj->getArray();
    bool lengthOk = isC0 ? !rangePresent || arr->length() == n : arr->length() == n;
    if (!lengthOk || arr->length() > kMaxOutputs) {
        syntaxError(lengthMsg.c_str());
        return false;
    }
    n = arr->length();
    for (int32_t i = 0; i < n; ++i) {
        ScopedObject v;
        arr->get(i, v.get());
        if (!v->isNum()) {
            syntaxError(valueMsg.c_str());
            return false;
        }
        c[i] = v->getNum();
    }
    return true;
}

void FunctionType2Exponential::evaluate(const double* in, double* out) const {
    double x = clipToInterval(in[0], domain[0][0], domain[0][1]);
    // With C0 0, C1 1, N 2 and x 0.5, t is 0.25, so the output is 0.25.
    double t = std::pow(x, e);
    for (int j = 0; j < n; ++j) {
        out[j] = c0[j] + t * (c1[j] - c0[j]);
        if (rangePresent) out[j] = clipToInterval(out[j], range[j][0], range[j][1]);
    }
}
