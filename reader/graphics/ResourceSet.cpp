/*
 * Looks up named resources for one level of the content being drawn, walking outward through the
 * enclosing levels. The constructor turns the Font entry into a FontResourceTable and keeps the
 * six other categories as resolved values in dicts; findRaw returns the first level holding a
 * non-null value. Colour spaces, patterns and shadings are built through the document's
 * GraphicsResourceCache, keyed by object reference or by the holding dictionary and name. A build
 * that misses the cache first charges the work counter.
 */
#include "reader/graphics/ResourceSet.h"

#include <cstring>

#include "reader/Diagnostics.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/Stream.h"
#include "reader/graphics/ColorSpace.h"
#include "reader/graphics/FontResourceTable.h"
#include "reader/graphics/GraphicsState.h"
#include "reader/graphics/Pattern.h"
#include "reader/graphics/Shading.h"

namespace {

// These follow the order of Category, so dicts[c] belongs to category c.
const char* const kCategoryKeys[] = {"XObject", "ColorSpace", "Pattern",
                                     "Shading", "ExtGState",  "Properties"};

// Base cost of building one resource object, in work units.
constexpr int64_t kParseCost = 100;
constexpr int64_t kFontEntryCost = 10;

// A missing, non-integer or non-positive Length counts as zero bytes.
int64_t streamLength(const PdfObject& obj) {
    if (!obj.isStream()) return 0;
    const PdfObject* len = obj.streamDict()->peek("Length");
    return len && len->isInt() && len->getInt() > 0 ? len->getInt() : 0;
}

// Clamps at INT64_MAX for the non-negative costs added here: INT64_MAX - 5 plus 10 gives
// INT64_MAX.
int64_t saturatingAdd(int64_t a, int64_t b) { return a > INT64_MAX - b ? INT64_MAX : a + b; }

}  // namespace

ResourceSet::ResourceSet(XrefTable* xrefTable, const PdfObject* res, ResourceSet* outer,
                         GraphicsResourceCache* resourceCache, int64_t* workCounter)
    : xref(xrefTable), enclosing(nullptr), cache(resourceCache), work(workCounter) {
    // dicts start as Null, so every lookup skips a level that has no resource dictionary.
    for (PdfObject& d : dicts) d.makeNull();
    if (res && res->isDict()) {
        const PdfDict* dict = res->getDict();
        ScopedObject fontRaw;
        dict->findRaw("Font", fontRaw.get());
        FontCache* fontCache = cache ? cache->fontCache() : nullptr;
        // A referenced font dictionary passes its reference to the table; a target that is not a
        // dictionary leaves fonts empty.
        if (fontRaw->isRef()) {
            ScopedObject resolved;
            fontRaw->resolve(xref, resolved.get());
            const ObjectRef ref = fontRaw->getRef();
            if (resolved->isDict())
                fonts =
                    std::make_unique<FontResourceTable>(xref, &ref, resolved->getDict(), fontCache);
        } else if (fontRaw->isDict()) {
            fonts =
                std::make_unique<FontResourceTable>(xref, nullptr, fontRaw->getDict(), fontCache);
        }
        // A font table costs a lookup per entry (the programs are parsed once per document
        // by the font cache).
        if (fonts && work) *work = saturatingAdd(*work, kFontEntryCost * fonts->count());
        for (int c = 0; c < kCount; ++c) dict->find(kCategoryKeys[c], &dicts[c]);
    }
    enclosing = outer;
}

ResourceSet::~ResourceSet() {
    for (PdfObject& d : dicts) d.release();
}

PdfFont* ResourceSet::lookupFont(const char* tag) {
    // The innermost level holding the tag wins; a tag found at no level is reported once.
    for (ResourceSet* level = this; level; level = level->enclosing) {
        if (!level->fonts) continue;
        if (PdfFont* font = level->fonts->lookup(tag)) return font;
    }
    reportError(ErrorCategory::SyntaxError, -1, "Unknown font tag '{0:s}'", tag);
    return nullptr;
}

ResourceSet* ResourceSet::findRaw(Category category, const char* name, PdfObject* raw,
                                  PdfObject* resolved) {
    for (ResourceSet* level = this; level; level = level->enclosing) {
        const PdfObject& d = level->dicts[category];
        if (!d.isDict()) continue;
        d.getDict()->findRaw(name, raw);
        // A reference to a missing object counts as absent, as a stored Null does.
        raw->resolve(xref, resolved);
        if (!resolved->isNull() && !resolved->isNone()) return level;
        // Both outputs are cleared before the next level writes into them.
        raw->release();
        resolved->release();
    }
    // When no level holds the name, both outputs end as Null.
    raw->makeNull();
    resolved->makeNull();
    return nullptr;
}

bool ResourceSet::lookupPlain(Category category, const char* name, bool raw, const char* missing,
                              PdfObject* out) {
    ScopedObject stored, resolved;
    if (!findRaw(category, name, stored.get(), resolved.get())) {
        if (missing) reportError(ErrorCategory::SyntaxError, -1, missing, name);
        out->makeNull();
        return false;
    }
    *out = raw ? stored.take() : resolved.take();
    return true;
}

bool ResourceSet::lookupXObject(const char* name, PdfObject* out) {
    return lookupPlain(XObject, name, false, "XObject '{0:s}' is unknown", out);
}

bool ResourceSet::lookupXObjectRaw(const char* name, PdfObject* out) {
    return lookupPlain(XObject, name, true, "XObject '{0:s}' is unknown", out);
}

// No message is passed, so an unknown colour space name is not reported here.
void ResourceSet::lookupColorSpace(const char* name, PdfObject* out) {
    lookupPlain(ColorSpaceCat, name, false, nullptr, out);
}

bool ResourceSet::lookupProperties(const char* name, PdfObject* out) {
    return lookupPlain(Properties, name, true, "Properties '{0:s}' is unknown", out);
}

bool ResourceSet::lookupGState(const char* name, PdfObject* out) {
    return lookupPlain(ExtGState, name, false, "ExtGState '{0:s}' is unknown", out);
}

ResourceKey ResourceSet::keyFor(Category category, const PdfObject& raw, const char* name) {
    if (raw.isRef()) return GraphicsResourceCache::refKey(raw.getRef());
    // A direct value has no object number, so its key comes from the dictionary that holds it and
    // the name; callers therefore call this on the level that findRaw returned.
    return cache->directKey(dicts[category], name);
}

void ResourceSet::chargeParse(const PdfObject& obj) const {
    if (!work) return;
    // For example, a stream with Length 5000 costs 5100, and an array costs 100 plus the stream
    // lengths among its first eight elements.
    int64_t cost = kParseCost + streamLength(obj);
    if (obj.isArray()) {
        const PdfArray* arr = obj.getArray();
        for (int32_t i = 0; i < arr->length() && i < 8; ++i) {
            ScopedObject elem;
            arr->get(i, elem.get());
            cost = saturatingAdd(cost, streamLength(*elem));
        }
    }
    *work = saturatingAdd(*work, cost);
}

ColorSpacePtr ResourceSet::lookupParsedColorSpace(const char* name) {
    ScopedObject stored, resolved;
    ResourceSet* level = findRaw(ColorSpaceCat, name, stored.get(), resolved.get());
    if (!level) {
        // The device families are shared; other names are parsed as families.
        for (int n : {1, 3, 4}) {
            ColorSpacePtr device = deviceColorSpace(n);
            if (std::strcmp(name, kColorSpaceKindNames[static_cast<int>(device->kind())]) == 0)
                return device;
        }
        ScopedObject nameObj;
        nameObj->makeName(name);
        return ColorSpacePtr(ColorSpace::fromObject(*nameObj, 0));
    }
    ResourceKey key;
    ColorSpacePtr space;
    if (cache) {
        key = level->keyFor(ColorSpaceCat, *stored, name);
        if (cache->findColorSpace(key, &space)) return space;
    }
    space = buildColorSpace(*resolved);
    // The result is stored whether or not it built.
    if (cache) cache->putColorSpace(key, space);
    return space;
}

ColorSpacePtr ResourceSet::parseColorSpace(const PdfObject& stored) {
    // Only references are keyed here, so a direct colour space is rebuilt on every call.
    const bool keyed = cache && stored.isRef();
    const ResourceKey key = keyed ? GraphicsResourceCache::refKey(stored.getRef()) : ResourceKey{};
    ColorSpacePtr space;
    if (keyed && cache->findColorSpace(key, &space)) return space;
    ScopedObject resolved;
    // A Null value, stored or resolved, gives null with nothing reported.
    if (stored.resolve(xref, resolved.get())->isNull()) return nullptr;
    space = buildColorSpace(*resolved);
    if (keyed) cache->putColorSpace(key, space);
    return space;
}

ColorSpacePtr ResourceSet::buildColorSpace(const PdfObject& resolved) const {
    chargeParse(resolved);
    // Each colour space gets a fresh budget with the default limits, sharing only the cache and
    // the work counter.
    FunctionBudget budget;
    budget.shared = cache;  // tint transforms are shared with the document's other users
    budget.work = work;
    return ColorSpacePtr(ColorSpace::fromObject(resolved, 0, &budget));
}

PatternPtr ResourceSet::lookupPattern(const char* name, ObjectRef* keyOut) {
    // keyOut reads {-1, 0} unless the pattern is stored as a reference.
    if (keyOut) *keyOut = ObjectRef{-1, 0};
    ScopedObject stored, resolved;
    ResourceSet* level = findRaw(PatternCat, name, stored.get(), resolved.get());
    if (!level) {
        reportError(ErrorCategory::SyntaxError, -1, "Unknown pattern '{0:s}'", name);
        return nullptr;
    }
    if (keyOut && stored->isRef()) *keyOut = stored->getRef();
    ResourceKey key;
    PatternPtr pattern;
    if (cache) {
        key = level->keyFor(PatternCat, *stored, name);
        if (cache->findPattern(key, &pattern)) return pattern;
    }
    // Charged only on a cache miss, so a pattern reused through the cache costs nothing further.
    chargeParse(*resolved);
    pattern.reset(Pattern::fromObject(*resolved, cache, work));
    if (cache) cache->putPattern(key, pattern);
    return pattern;
}

ShadingPtr ResourceSet::lookupShading(const char* name) {
    ScopedObject stored, resolved;
    ResourceSet* level = findRaw(ShadingCat, name, stored.get(), resolved.get());
    if (!level) {
        reportError(ErrorCategory::SyntaxError, -1, "Unknown shading '{0:s}'", name);
        return nullptr;
    }
    ResourceKey key;
    ShadingPtr shading;
    if (cache) {
        key = level->keyFor(ShadingCat, *stored, name);
        if (cache->findShading(key, &shading)) return shading;
    }
    chargeParse(*resolved);
    // Shadings follow the same path as patterns: keyed at the level found, charged, built and
    // stored.
    shading.reset(Shading::fromObject(*resolved, cache, work));
    if (cache) cache->putShading(key, shading);
    return shading;
}
