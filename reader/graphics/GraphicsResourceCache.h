// Parsed colour spaces, patterns, shadings, ExtGState functions and fonts of one document,
// so that a resource used again (by every tiling cell, form or glyph, or by a repeated
// operator) is parsed once. A resource given by reference is keyed by its (object number,
// generation); one given directly inside a resource dictionary is keyed by that dictionary and
// the resource name (the cache keeps the dictionary alive, so the key cannot be reused).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "reader/PdfObject.h"
#include "reader/graphics/FontCache.h"
#include "reader/graphics/GraphicsTypes.h"

struct ResourceKey {
    const void* owner = nullptr;  // the category dictionary of a direct object, else null
    int32_t num = -1;
    int32_t gen = 0;
    std::string name;  // the resource name of a direct object
    bool cacheable() const { return owner != nullptr || num >= 0; }
    friend bool operator<(const ResourceKey& a, const ResourceKey& b) {
        return std::tie(a.owner, a.num, a.gen, a.name) < std::tie(b.owner, b.num, b.gen, b.name);
    }
};

class GraphicsResourceCache {
  public:
    // Entries kept per kind; past it, new objects are built but not kept.
    static constexpr size_t kMaxEntries = 4096;

    GraphicsResourceCache() = default;
    GraphicsResourceCache(const GraphicsResourceCache&) = delete;
    GraphicsResourceCache& operator=(const GraphicsResourceCache&) = delete;
    ~GraphicsResourceCache();

    static ResourceKey refKey(ObjectRef ref) { return ResourceKey{nullptr, ref.num, ref.gen, {}}; }
    // The key of a direct entry of categoryDict (a Dict); keeps a reference to it. When too
    // many dictionaries are kept already, an uncacheable key (finds nothing, puts nothing).
    ResourceKey directKey(const PdfObject& categoryDict, const char* name);

    // Each returns true with the cached value (which may be null: the object failed to
    // build) when key is present.
    bool findColorSpace(const ResourceKey& key, ColorSpacePtr* out) const;
    bool findPattern(const ResourceKey& key, PatternPtr* out) const;
    bool findShading(const ResourceKey& key, ShadingPtr* out) const;
    // Functions of ExtGState dictionaries (transfer functions), by their object.
    bool findFunction(const ResourceKey& key, FunctionPtr* out) const;

    void putColorSpace(const ResourceKey& key, ColorSpacePtr value);
    void putPattern(const ResourceKey& key, PatternPtr value);
    void putShading(const ResourceKey& key, ShadingPtr value);
    void putFunction(const ResourceKey& key, FunctionPtr value);

    // The document's fonts.
    FontCache* fontCache() { return &fonts; }

  private:
    std::map<ResourceKey, ColorSpacePtr> colorSpaces;
    std::map<ResourceKey, PatternPtr> patterns;
    std::map<ResourceKey, ShadingPtr> shadings;
    std::map<ResourceKey, FunctionPtr> functions;
    std::map<const void*, PdfObject> owners;
    FontCache fonts;
};
