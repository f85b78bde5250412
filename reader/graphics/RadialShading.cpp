/*
 * Builds a radial shading with a copy of the caller's budget; null when the six-value parametric
 * read or init fails.
 */
#include "reader/graphics/RadialShading.h"

#include <memory>

#include "reader/PdfDict.h"

RadialShading* RadialShading::parse(const PdfDict* dict, const FunctionBudget& start) {
    auto sh = std::make_unique<RadialShading>();
    sh->budget = start;
    if (!sh->readParametric(dict, 6, sh->c, sh->t, sh->extend) || !sh->init(dict)) return nullptr;
    return sh.release();
}
