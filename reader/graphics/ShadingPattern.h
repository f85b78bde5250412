// A shading pattern: a shading painted under the pattern matrix.
#pragma once

#include <memory>

#include "reader/graphics/Pattern.h"
#include "reader/graphics/Shading.h"

class ShadingPattern : public Pattern {
public:
    // Takes ownership of shading.
    explicit ShadingPattern(Shading* shading);
    ShadingPattern(const ShadingPattern& other);

    // A pattern from a dictionary whose Shading parses, or null (owned by the caller).
    static ShadingPattern* parse(const PdfObject& obj, GraphicsResourceCache* shared,
                                 int64_t* work);

    Pattern* clone() const override { return new ShadingPattern(*this); }

    const Shading* shading() const { return sh.get(); }
    const double* matrix() const { return mat; }

private:
    std::unique_ptr<Shading> sh;
    double mat[6] = {1, 0, 0, 1, 0, 0};
};
