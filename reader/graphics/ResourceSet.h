// One level of resources (a page, form, pattern cell, soft-mask group or Type 3 glyph): the
// seven categories of its resource dictionary and a link to the enclosing level. Every lookup
// walks from this level outward and reports a name found at no level.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "reader/PdfObject.h"
#include "reader/graphics/GraphicsTypes.h"

class FontResourceTable;
class GraphicsResourceCache;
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
    // The parsed colour space of a resource name, through the caches; null when no level has
    // the name (nothing reported) or when it does not build (found set true then).
    ColorSpacePtr lookupParsedColorSpace(const char* name, bool* found);
    // Null when missing (reported) or when it cannot be built; key receives the object it
    // came from ({-1, 0} for a direct object).
    PatternPtr lookupPattern(const char* name, ObjectRef* key = nullptr);
    ShadingPtr lookupShading(const char* name);
    bool lookupGState(const char* name, PdfObject* out);
    // The value as stored, so that an optional-content reference keeps its object number.
    bool lookupProperties(const char* name, PdfObject* out);

private:
    enum Category { XObject, ColorSpaceCat, PatternCat, ShadingCat, ExtGState, Properties, kCount };
    // The first level holding name in category (raw value into out), or null.
    ResourceSet* findRaw(Category category, const char* name, PdfObject* out);
    bool lookupPlain(Category category, const char* name, bool raw, PdfObject* out);
    void chargeWork(int64_t units) const;

    XrefTable* xref;
    std::unique_ptr<FontResourceTable> fonts;
    PdfObject dicts[kCount];
    ResourceSet* enclosing;
    GraphicsResourceCache* cache;
    int64_t* work;
    // Direct (unreferenced) objects parsed at this level, by resource name.
    std::map<std::string, ColorSpacePtr> directColorSpaces;
    std::map<std::string, PatternPtr> directPatterns;
    std::map<std::string, ShadingPtr> directShadings;
};
