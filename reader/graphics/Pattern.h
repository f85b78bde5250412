// A pattern: a tiling pattern (a content stream repeated on a grid) or a shading pattern (a
// shading under a matrix). Built by fromObject; immutable afterwards.
#pragma once

#include <cstdint>

class GraphicsResourceCache;
class PdfObject;

class Pattern {
public:
    explicit Pattern(int type) : patternType(type) {}
    Pattern(const Pattern&) = default;
    Pattern& operator=(const Pattern&) = delete;
    virtual ~Pattern() = default;

    // A new pattern (owned by the caller) from a dictionary or stream whose PatternType is 1
    // or 2, or null. A shading pattern's functions given by reference are shared through the
    // document's cache when one is given; work as for Shading::fromObject.
    static Pattern* fromObject(const PdfObject& obj, GraphicsResourceCache* shared = nullptr,
                               int64_t* work = nullptr);

    // A new, independent copy (owned by the caller).
    virtual Pattern* clone() const = 0;

    // 1 tiling, 2 shading.
    int type() const { return patternType; }

private:
    int32_t patternType;
};
