// An exponential interpolation function (FunctionType 2): C0 + x^N × (C1 − C0).
#pragma once

#include "reader/graphics/PdfFunction.h"

class FunctionType2Exponential : public PdfFunction {
public:
    FunctionType2Exponential(const PdfObject& funcObj, const PdfDict* dict);

    PdfFunction* clone() const override { return new FunctionType2Exponential(*this); }
    int functionType() const override { return 2; }
    void evaluate(const double* in, double* out) const override;
    bool isValid() const override { return valid; }

    // The N entry, as read.
    double exponent() const { return e; }

private:
    bool readC(const PdfDict* dict, const char* key, double* c, double dflt);

    // C0 values, default 0; only the first n entries are used.
    double c0[kMaxOutputs] = {};
    // C1 values, default 1; the same count as C0.
    double c1[kMaxOutputs] = {};
    double e = 0;
    // Set only when Domain, C0, C1 and N all read well.
    bool valid = false;
};
