// The fonts of one document, keyed by the (object number, generation) of their font
// dictionaries, so that a font used again (by another page, form, tiling cell or Type 3
// glyph) is built once: its embedded program and ToUnicode stream are read once. Fonts given
// as direct dictionaries are not cached. Holders of a font from the cache may keep its raw
// pointer while the cache lives.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "reader/PdfObject.h"

class PdfDict;
class PdfFont;
class XrefTable;

class FontCache {
  public:
    // Fonts kept at most; past it, fonts are built but not kept.
    static constexpr size_t kMaxFonts = 4096;

    FontCache() = default;
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;
    ~FontCache();

    // The font of the font dictionary with reference ref, built with PdfFont::create (tag
    // given) on first use. Never null; an unusable font (ok() unset) is cached as well.
    std::shared_ptr<PdfFont> fontFor(XrefTable* xref, const char* tag, ObjectRef ref,
                                     PdfDict* fontDict);
    size_t size() const;

  private:
    using Key = std::pair<int32_t, int32_t>;
    mutable std::mutex lock_;
    std::map<Key, std::shared_ptr<PdfFont>> fonts_;
};
