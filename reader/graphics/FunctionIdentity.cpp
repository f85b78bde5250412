/*
 * Copies each input straight to the output of the same index, with a 0 to 1 domain on every input
 * slot.
 */
#include "reader/graphics/FunctionIdentity.h"

FunctionIdentity::FunctionIdentity() {
    m = kMaxInputs;
    n = kMaxOutputs;
    for (int i = 0; i < kMaxInputs; ++i) {
        domain[i][0] = 0;
        domain[i][1] = 1;
    }
}

void FunctionIdentity::evaluate(const double* in, double* out) const {
    for (int i = 0; i < kMaxOutputs; ++i) out[i] = in[i];
}
