/*
 * Builds a shading pattern, PatternType 2, that owns its shading and a six-number matrix. The
 * matrix defaults to identity.
 */
#include "reader/graphics/ShadingPattern.h"

#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/PdfObject.h"

ShadingPattern::ShadingPattern(Shading* shading) : Pattern(2), sh(shading) {}

ShadingPattern::ShadingPattern(const ShadingPattern& other)
    : Pattern(other), sh(other.sh->clone()) {
    for (int i = 0; i < 6; ++i) mat[i] = other.mat[i];
}

ShadingPattern* ShadingPattern::parse(const PdfObject& obj, GraphicsResourceCache* shared,
                                      int64_t* work) {
    // A non-dictionary gives null without a diagnostic.
    if (!obj.isDict()) return nullptr;
    ScopedObject shObj;
    obj.getDict()->find("Shading", shObj.get());
    Shading* shading = Shading::fromObject(*shObj, shared, work);
    if (!shading) return nullptr;
    auto* p = new ShadingPattern(shading);
    // The Matrix result is ignored, so its absence is not an error.
    ColorSpace::readNumbers(obj.getDict(), "Matrix", 6, p->mat);
    return p;
}
