// Parsed colour spaces, patterns, shadings and ExtGState dictionaries of one document, keyed by
// the (object number, generation) of the object they were built from, so that a resource used
// again (by every tiling cell, form or glyph, or by a repeated operator) is parsed once.
// Objects given directly (not by reference) are cached per resource level by ResourceSet.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "reader/PdfObject.h"
#include "reader/graphics/GraphicsTypes.h"

class XrefTable;

class GraphicsResourceCache {
public:
    // Entries kept per kind; past it, new objects are built but not kept.
    static constexpr size_t kMaxEntries = 4096;

    GraphicsResourceCache() = default;
    GraphicsResourceCache(const GraphicsResourceCache&) = delete;
    GraphicsResourceCache& operator=(const GraphicsResourceCache&) = delete;
    ~GraphicsResourceCache();

    // Each returns true with the cached value (which may be null: the object failed to
    // build) when key is present.
    bool findColorSpace(ObjectRef key, ColorSpacePtr* out) const;
    bool findPattern(ObjectRef key, PatternPtr* out) const;
    bool findShading(ObjectRef key, ShadingPtr* out) const;
    // The cached resolved ExtGState value, copied into out (the caller releases it).
    bool findExtGState(ObjectRef key, PdfObject* out) const;

    void putColorSpace(ObjectRef key, ColorSpacePtr value);
    void putPattern(ObjectRef key, PatternPtr value);
    void putShading(ObjectRef key, ShadingPtr value);
    // Keeps its own reference to value.
    void putExtGState(ObjectRef key, const PdfObject& value);

private:
    using Key = std::pair<int32_t, int32_t>;
    static Key keyOf(ObjectRef r) { return {r.num, r.gen}; }

    std::map<Key, ColorSpacePtr> colorSpaces;
    std::map<Key, PatternPtr> patterns;
    std::map<Key, ShadingPtr> shadings;
    std::map<Key, PdfObject> extGStates;
};
