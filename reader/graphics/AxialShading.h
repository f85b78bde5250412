// Shading type 2: colours along an axis from (x0, y0) to (x1, y1), the
// parameter t running over the domain t0..t1.
#pragma once

#include "reader/graphics/Shading.h"

class AxialShading : public Shading {
public:
    AxialShading() : Shading(2) {}

    // A shading from its dictionary, or null after a diagnostic (owned by the caller).
    static AxialShading* parse(const PdfDict* dict, const FunctionBudget& start);

    Shading* clone() const override { return new AxialShading(*this); }
    // The colour at parameter t (no clipping).
    void colorAt(double t, Color* color) const { evaluateFunctions(t, 0, color); }

    // The 4 Coords values in order.
    const double* coords() const { return c; }
    double t0() const { return t[0]; }
    double t1() const { return t[1]; }
    bool extendStart() const { return extend[0]; }
    bool extendEnd() const { return extend[1]; }

private:
    double c[4] = {};
    double t[2] = {0, 1};
    bool extend[2] = {false, false};
};
