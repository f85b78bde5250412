// Shading type 1: colours from functions of (x, y) over a domain rectangle.
#pragma once

#include "reader/graphics/Shading.h"

class FunctionBasedShading : public Shading {
public:
    FunctionBasedShading() : Shading(1) {}

    // A shading from its dictionary, or null after a diagnostic (owned by the caller).
    static FunctionBasedShading* parse(const PdfDict* dict, const FunctionBudget& start);

    Shading* clone() const override { return new FunctionBasedShading(*this); }
    void colorAt(double x, double y, Color* color) const { evaluateFunctions(x, y, color); }

    // The domain rectangle: x from x0 to x1, y from y0 to y1.
    double domainX0() const { return x0; }
    double domainX1() const { return x1; }
    double domainY0() const { return y0; }
    double domainY1() const { return y1; }
    const double* matrix() const { return mat; }

private:
    double x0 = 0, y0 = 0, x1 = 1, y1 = 1;
    double mat[6] = {1, 0, 0, 1, 0, 0};
};
