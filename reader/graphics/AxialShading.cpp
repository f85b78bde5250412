/*
 * Builds an axial shading from its dictionary and hands it to the caller only when every parsing
 * step succeeds.
 */
#include "reader/graphics/AxialShading.h"

#include <memory>

#include "reader/PdfDict.h"

AxialShading* AxialShading::parse(const PdfDict* dict, const FunctionBudget& start) {
    auto sh = std::make_unique<AxialShading>();
    sh->budget = start;
    // readParametric fills the four coordinates, the domain and the extend flags. If it or init
    // fails, the unique_ptr deletes the half-built object and null is returned.
    if (!sh->readParametric(dict, 4, sh->c, sh->t, sh->extend) || !sh->init(dict)) return nullptr;
    return sh.release();
}
