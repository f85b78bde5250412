/*
 * Finds and stores parsed resources in four maps, one per kind, all keyed by ResourceKey. find and
 * put skip keys that are not cacheable, so a failed directKey makes both do nothing. Every map,
 * including the map of kept dictionaries, stops growing at kMaxEntries; later objects are still
 * built by callers but not stored.
 */
#include "reader/graphics/GraphicsResourceCache.h"

namespace {

template <typename Map, typename Value>
bool findIn(const Map& map, const ResourceKey& key, Value* out) {
    // A key with no owner and a negative object number is never looked up.
    if (!key.cacheable()) return false;
    auto it = map.find(key);
    if (it == map.end()) return false;
    *out = it->second;
    return true;
}

template <typename Map, typename Value>
void putIn(Map& map, const ResourceKey& key, Value value) {
    // Past the limit the value is dropped. emplace also leaves an existing entry in place, so the
    // first value stored under a key is kept.
    if (!key.cacheable() || map.size() >= GraphicsResourceCache::kMaxEntries) return;
    map.emplace(key, std::move(value));
}

}  // namespace

GraphicsResourceCache::~GraphicsResourceCache() {
    // Each kept dictionary copy gets release called on it before the map itself is destroyed.
    for (auto& entry : owners) entry.second.release();
}

ResourceKey GraphicsResourceCache::directKey(const PdfObject& categoryDict, const char* name) {
    // The key identifies the dictionary by the address of its contents.
    const void* owner = categoryDict.getDict();
    if (!owners.count(owner)) {
        // A default ResourceKey has no owner and num -1, so it is not cacheable.
        if (owners.size() >= kMaxEntries) return ResourceKey{};
        PdfObject keep;
        categoryDict.copyTo(&keep);
        owners.emplace(owner, keep);
    }
    return ResourceKey{owner, -1, 0, name};
}

bool GraphicsResourceCache::findColorSpace(const ResourceKey& key, ColorSpacePtr* out) const {
    return findIn(colorSpaces, key, out);
}

bool GraphicsResourceCache::findPattern(const ResourceKey& key, PatternPtr* out) const {
    return findIn(patterns, key, out);
}

bool GraphicsResourceCache::findShading(const ResourceKey& key, ShadingPtr* out) const {
    return findIn(shadings, key, out);
}

bool GraphicsResourceCache::findFunction(const ResourceKey& key, FunctionPtr* out) const {
    return findIn(functions, key, out);
}

void GraphicsResourceCache::putColorSpace(const ResourceKey& key, ColorSpacePtr value) {
    putIn(colorSpaces, key, std::move(value));
}

void GraphicsResourceCache::putPattern(const ResourceKey& key, PatternPtr value) {
    putIn(patterns, key, std::move(value));
}

void GraphicsResourceCache::putShading(const ResourceKey& key, ShadingPtr value) {
    putIn(shadings, key, std::move(value));
}

void GraphicsResourceCache::putFunction(const ResourceKey& key, FunctionPtr value) {
    putIn(functions, key, std::move(value));
}
