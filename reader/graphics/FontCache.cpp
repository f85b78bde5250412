/*
 * Looks up or builds the PdfFont for a font dictionary reference, guarding the map with a mutex.
 */
#include "reader/graphics/FontCache.h"

#include "reader/graphics/PdfFont.h"

FontCache::~FontCache() = default;

std::shared_ptr<PdfFont> FontCache::fontFor(XrefTable* xref, const char* tag, ObjectRef ref,
                                            PdfDict* fontDict) {
    Key key{ref.num, ref.gen};
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = fonts_.find(key);
        if (it != fonts_.end()) return it->second;
    }
    // The lock is not held while building, so two callers may build the same font. emplace keeps
    // whichever was stored first, and each caller returns its own.
    std::shared_ptr<PdfFont> font = PdfFont::create(xref, tag, ref.num, ref.gen, fontDict);
    std::lock_guard<std::mutex> guard(lock_);
    if (fonts_.size() < kMaxFonts) fonts_.emplace(key, font);
    return font;
}

size_t FontCache::size() const {
    std::lock_guard<std::mutex> guard(lock_);
    return fonts_.size();
}
