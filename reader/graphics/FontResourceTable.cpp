/*
 * Builds one entry per Font resource entry, in dictionary order, resolving each value. Indirect
 * dictionaries get their font from the cache when there is one; other dictionaries are built here.
 */
#include "reader/graphics/FontResourceTable.h"

#include "reader/Diagnostics.h"
#include "reader/PdfDict.h"
#include "reader/graphics/FontCache.h"
#include "reader/graphics/PdfFont.h"

FontResourceTable::FontResourceTable(XrefTable* xref, const ObjectRef* resRef,
                                     PdfDict* fontResources, FontCache* cache) {
    int32_t n = fontResources ? fontResources->length() : 0;
    entries_.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const char* tag = fontResources->keyAt(i);
        ScopedObject raw, value;
        fontResources->rawValueAt(i, raw.get());
        raw->resolve(xref, value.get());
        std::shared_ptr<PdfFont> font;
        if (!value->isDict()) {
            reportError(ErrorCategory::SyntaxError, -1, "font resource is not a dictionary");
        } else if (raw->isRef() && cache) {
            font = cache->fontFor(xref, tag, raw->getRef(), value->getDict());
        } else {
            // Direct dictionaries get a reference no real object has: generation 100000 and
            // above.
            ObjectRef ref =
                raw->isRef() ? raw->getRef() : ObjectRef{i, resRef ? 100000 + resRef->num : 999999};
            font = PdfFont::create(xref, tag, ref.num, ref.gen, value->getDict());
        }
        // An unusable font becomes null but its entry is kept, so indexes still follow dictionary
        // order.
        if (font && !font->ok()) font.reset();
        entries_.push_back({ByteString(tag), std::move(font)});
    }
}

FontResourceTable::~FontResourceTable() = default;

PdfFont* FontResourceTable::lookup(const char* tag) const {
    for (const Entry& e : entries_) {
        // Null entries are skipped, so a later entry with the same tag can still match.
        if (e.font && e.tag.compareCStr(tag) == 0) return e.font.get();
    }
    return nullptr;
}
