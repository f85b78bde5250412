/*
 * Builds a function-based shading by copying the starting budget and taking Domain and Matrix when
 * present. readFunctions and init must both succeed; otherwise the partly built shading is freed
 * and null is returned.
 */
#include "reader/graphics/FunctionBasedShading.h"

#include <memory>

#include "reader/PdfDict.h"

FunctionBasedShading* FunctionBasedShading::parse(const PdfDict* dict,
                                                  const FunctionBudget& start) {
    auto sh = std::make_unique<FunctionBasedShading>();
    sh->budget = start;
    double d[4];
    if (ColorSpace::readNumbers(dict, "Domain", 4, d)) {
        sh->x0 = d[0];
        sh->x1 = d[1];
        sh->y0 = d[2];
        sh->y1 = d[3];
    }
    ColorSpace::readNumbers(dict, "Matrix", 6, sh->mat);
    if (!sh->readFunctions(dict, false) || !sh->init(dict)) return nullptr;
    return sh.release();
}
