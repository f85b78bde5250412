// The Identity function: 32 inputs copied to 32 outputs.
#pragma once

#include "reader/graphics/PdfFunction.h"

class FunctionIdentity : public PdfFunction {
public:
    FunctionIdentity();

    PdfFunction* clone() const override { return new FunctionIdentity(*this); }
    // -1 sets it apart from the numbered function types 0, 2, 3 and 4.
    int functionType() const override { return -1; }
    void evaluate(const double* in, double* out) const override;
    // Always valid, since construction reads nothing and cannot fail.
    bool isValid() const override { return true; }
};
