// The fonts of one Font resource dictionary, looked up by resource name (tag). Referenced font
// dictionaries come from the document's FontCache when one is given; direct ones are built
// here under an invented reference.
#pragma once

#include <memory>
#include <vector>

#include "reader/ByteString.h"
#include "reader/PdfObject.h"

class FontCache;
class PdfDict;
class PdfFont;
class XrefTable;

class FontResourceTable {
  public:
    // resRef is the Font dictionary's own reference, or null when it is direct; cache may be
    // null (every font is then built for this table alone).
    FontResourceTable(XrefTable* xref, const ObjectRef* resRef, PdfDict* fontResources,
                      FontCache* cache = nullptr);
    FontResourceTable(const FontResourceTable&) = delete;
    FontResourceTable& operator=(const FontResourceTable&) = delete;
    ~FontResourceTable();

    // The first usable font, in dictionary order, stored under tag; null when none.
    PdfFont* lookup(const char* tag) const;
    // Entries in dictionary order; the font is null where the entry gave no usable font.
    int count() const { return static_cast<int>(entries_.size()); }
    const ByteString& tagAt(int i) const { return entries_[size_t(i)].tag; }
    PdfFont* fontAt(int i) const { return entries_[size_t(i)].font.get(); }

  private:
    struct Entry {
        ByteString tag;
        std::shared_ptr<PdfFont> font;
    };
    std::vector<Entry> entries_;
};
