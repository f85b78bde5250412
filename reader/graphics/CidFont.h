// A Type 0 (composite) font: a CMap splits strings into codes and CIDs, Unicode text comes
// from the font's ToUnicode stream (by code) or the collection's CID-to-Unicode map (by CID),
// and advances from the descendant font's W/DW (horizontal) or W2/DW2 (vertical) metrics.
#pragma once

#include <vector>

#include "reader/CMap.h"
#include "reader/ToUnicodeMap.h"
#include "reader/graphics/PdfFont.h"

struct CidWidthRange {
    uint32_t first, last;
    double width;
};

struct CidVerticalMetricsRange {
    uint32_t first, last;
    double height, originX, originY;
};

class CidFont : public PdfFont {
  public:
    // CIDToGIDMap entries kept at most (glyph numbers are 16-bit).
    static constexpr size_t kMaxCidToGid = 65536;

    // ok() is unset when DescendantFonts, CIDSystemInfo, Encoding or the CMap fail.
    CidFont(XrefTable* xref, const char* tag, ObjectRef ref, std::unique_ptr<ByteString> name,
            FontProgramType type, ObjectRef embeddedRef, PdfDict* fontDict);
    ~CidFont() override;

    bool isCid() const override { return true; }
    int32_t writingMode() const override { return cmap_ ? cmap_->writingMode() : 0; }
    int nextChar(const char* bytes, int length, uint32_t* code, uint32_t* unicode,
                 int unicodeCapacity, int* unicodeCount, double* dx, double* dy, double* ox,
                 double* oy) const override;

    const ByteString& collection() const { return collection_; }
    const CMap* cmap() const { return cmap_.get(); }
    const ToUnicodeMap* unicodeMap() const { return map_.get(); }
    // True when the Unicode map is looked up by character code (a ToUnicode stream), false
    // when by CID.
    bool unicodeByCharCode() const { return ctuUsesCharCode_; }
    double defaultWidth() const { return defaultWidth_; }
    double defaultHeight() const { return defaultHeight_; }
    double defaultOriginY() const { return defaultOriginY_; }
    // Sorted by first CID (stable for equal firsts).
    const std::vector<CidWidthRange>& widths() const { return widths_; }
    const std::vector<CidVerticalMetricsRange>& verticalMetrics() const { return vertical_; }
    const std::vector<uint32_t>& cidToGid() const { return cidToGid_; }

    // The horizontal width of a CID (the default width when no W range holds it).
    double cidWidth(uint32_t cid) const;

  private:
    bool readCollection(PdfDict* descendant);
    void readUnicodeMap(PdfDict* fontDict);
    void applyUnicodeToUnicode();
    bool readCMap(PdfDict* fontDict);
    void readCidToGid(PdfDict* descendant);
    void readWidths(PdfDict* descendant);
    void readVerticalMetrics(PdfDict* descendant);
    const CidVerticalMetricsRange* findVertical(uint32_t cid) const;

    ByteString collection_;
    SharedRef<CMap> cmap_;
    SharedRef<ToUnicodeMap> map_;
    bool ctuUsesCharCode_ = true;
    double defaultWidth_ = 1.0;
    double defaultHeight_ = -1.0;
    double defaultOriginY_ = 0.88;
    std::vector<CidWidthRange> widths_;
    std::vector<CidVerticalMetricsRange> vertical_;
    std::vector<uint32_t> cidToGid_;
};
