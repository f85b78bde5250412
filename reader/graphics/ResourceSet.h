// One level of resources (a page, form, pattern cell, soft-mask group or Type 3 glyph): the
// seven categories of its resource dictionary and a link to the enclosing level. Every lookup
// walks from this level outward and reports a name found at no level.
#pragma once

#include <cstdint>
#include <memory>

#include "reader/PdfObject.h"
#include "reader/graphics/GraphicsResourceCache.h"
#include "reader/graphics/GraphicsTypes.h"

class FontResourceTable;
class PdfFont;
class XrefTable;

class ResourceSet {
  public:
    // resources is the resolved resource dictionary or null/Null; cache (may be null) holds
    // parsed objects of the document; work (may be null) is charged for every byte and sample
    // parsed while building colour spaces, patterns and shadings.
    ResourceSet(XrefTable* xref, const PdfObject* resources, ResourceSet* enclosing,
                GraphicsResourceCache* cache = nullptr, int64_t* work = nullptr);
    ResourceSet(const ResourceSet&) = delete;
    ResourceSet& operator=(const ResourceSet&) = delete;
    ~ResourceSet();

    ResourceSet* enclosingSet() const { return enclosing; }

    // The font of that tag (owned by the document's font cache or this level's table).
    PdfFont* lookupFont(const char* tag);
    bool lookupXObject(const char* name, PdfObject* out);
    // The value as stored (a Ref stays a Ref).
    bool lookupXObjectRaw(const char* name, PdfObject* out);
    // The resolved value, or Null when no level has the name (nothing reported).
    void lookupColorSpace(const char* name, PdfObject* out);
    // The colour space of a resource name, parsed once through the caches; when no level has
    // the name, the name itself as a colour-space family. Null when it does not build.
    ColorSpacePtr lookupParsedColorSpace(const char* name);
    // A colour space given as an object (an image's or a group's entry as stored), built like
    // a resource: a reference is parsed once through the caches, and tint transforms are
    // shared with the document's other users. Null when it does not build, and (with nothing
    // reported) when stored is or names Null.
    ColorSpacePtr parseColorSpace(const PdfObject& stored);
    // Null when missing (reported) or when it cannot be built; key receives the object it
    // came from ({-1, 0} for a direct object).
    PatternPtr lookupPattern(const char* name, ObjectRef* key = nullptr);
    ShadingPtr lookupShading(const char* name);
    bool lookupGState(const char* name, PdfObject* out);
    // The value as stored, so that an optional-content reference keeps its object number.
    bool lookupProperties(const char* name, PdfObject* out);

  private:
    enum Category { XObject, ColorSpaceCat, PatternCat, ShadingCat, ExtGState, Properties, kCount };
    // The first level holding name in category, or null; the value as stored goes to raw and
    // the resolved value to resolved.
    ResourceSet* findRaw(Category category, const char* name, PdfObject* raw, PdfObject* resolved);
    bool lookupPlain(Category category, const char* name, bool raw, const char* missing,
                     PdfObject* out);
    // The cache key of a stored value found at this level.
    ResourceKey keyFor(Category category, const PdfObject& raw, const char* name);
    // Charges the work counter for parsing obj (its streams' lengths).
    void chargeParse(const PdfObject& obj) const;
    // Builds the colour space of a resolved object, charging the work counter.
    ColorSpacePtr buildColorSpace(const PdfObject& resolved) const;

    XrefTable* xref;
    std::unique_ptr<FontResourceTable> fonts;
    PdfObject dicts[kCount];
    ResourceSet* enclosing;
    GraphicsResourceCache* cache;
    int64_t* work;
};
