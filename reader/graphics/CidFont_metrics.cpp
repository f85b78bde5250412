// CID widths (DW, W) and vertical metrics (DW2, W2), kept sorted by first CID for binary
// search.
#include <algorithm>

#include "reader/Diagnostics.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/graphics/CidFont.h"

namespace {

// The largest CID that fits the uint32_t fields of the range structs.
constexpr int64_t kMaxCid = 0xFFFFFFFFLL;

// Rejects negative, reversed and over-32-bit ranges. Callers drop such entries without a
// diagnostic.
bool validCids(int64_t first, int64_t last) {
    return first >= 0 && last >= first && last <= kMaxCid;
}

// The index of the range whose first CID is the last one at or below cid, or -1 (ranges
// sorted by first).
template <typename Range>
const Range* findRange(const std::vector<Range>& ranges, uint32_t cid) {
    // Binary search with ranges[lo].first <= cid kept throughout. Only the range at lo is then
    // tested. Example: for ranges {1–5} and {10–20}, cid 7 stops at {1–5}, fails the last test,
    // and gives null.
    if (ranges.empty() || cid < ranges[0].first) return nullptr;
    size_t lo = 0, hi = ranges.size();
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        if (cid < ranges[mid].first)
            hi = mid;
        else
            lo = mid;
    }
    return cid <= ranges[lo].last ? &ranges[lo] : nullptr;
}

template <typename Range>
void sortByFirst(std::vector<Range>* ranges) {
    // A stable sort keeps entries with equal first CIDs in array order.
    std::stable_sort(ranges->begin(), ranges->end(),
                     [](const Range& a, const Range& b) { return a.first < b.first; });
}

// Element i of arr resolved into a fresh holder.
struct Element {
    // The resolved element is released when the Element goes out of scope.
    ScopedObject obj;
    Element(PdfArray* arr, int32_t i) { arr->get(i, obj.get()); }
    PdfObject* operator->() { return obj.get(); }
};

}  // namespace

void CidFont::readWidths(PdfDict* descendant) {
    ScopedObject dw, w;
    // Widths are in thousandths, so DW 500 gives 0.5. Only an integer DW replaces the default.
    if (descendant->find("DW", dw.get())->isInt()) defaultWidth_ = dw->getInt() * 0.001;
    if (!descendant->find("W", w.get())->isArray()) return;
    PdfArray* arr = w->getArray();
    auto bad = [] {
        reportError(ErrorCategory::SyntaxError, -1, "Bad widths array in Type 0 font");
    };
    int64_t len = arr->length();
    // The loop needs two elements to decide between the forms "first last width" and "first
    // [widths…]".
    for (int64_t i = 0; i + 1 < len;) {
        Element a(arr, int32_t(i)), b(arr, int32_t(i + 1));
        // Example: [10 20 500] adds CIDs 10–20 with width 0.5 and advances by three elements.
        if (a->isInt() && b->isInt() && i + 2 < len) {
            Element value(arr, int32_t(i + 2));
            if (!value->isNum())
                bad();
            else if (validCids(a->getInt(), b->getInt()))
                widths_.push_back(
                    {uint32_t(a->getInt()), uint32_t(b->getInt()), value->getNum() * 0.001});
            i += 3;
        } else if (a->isInt() && b->isArray()) {
            PdfArray* inner = b->getArray();
            int64_t cid = a->getInt();
            for (int32_t k = 0; k < inner->length(); ++k) {
                Element e(inner, k);
                if (!e->isNum()) {
                    bad();
                    continue;
                }
                if (validCids(cid, cid))
                    widths_.push_back({uint32_t(cid), uint32_t(cid), e->getNum() * 0.001});
                ++cid;
            }
            i += 2;
        } else {
            // Reporting and stepping one element lets the parser resynchronise on the next valid
            // pair.
            bad();
            i += 1;
        }
    }
    // Sorted once after all entries are in, because findRange relies on ascending first CIDs.
    sortByFirst(&widths_);
}

void CidFont::readVerticalMetrics(PdfDict* descendant) {
    ScopedObject dw2, w2;
    // DW2 is used only with exactly two elements, origin y first and height second. Example: [880
    // -1000] gives 0.88 and -1.0. A non-number leaves its default.
    if (descendant->find("DW2", dw2.get())->isArray() && dw2->getArray()->length() == 2) {
        Element vy(dw2->getArray(), 0), h(dw2->getArray(), 1);
        if (vy->isNum()) defaultOriginY_ = vy->getNum() * 0.001;
        if (h->isNum()) defaultHeight_ = h->getNum() * 0.001;
    }
    if (!descendant->find("W2", w2.get())->isArray()) return;
    PdfArray* arr = w2->getArray();
    auto bad = [] {
        reportError(ErrorCategory::SyntaxError, -1, "Bad widths (W2) array in Type 0 font");
    };
    int64_t len = arr->length();
    for (int64_t i = 0; i + 1 < len;) {
        Element a(arr, int32_t(i)), b(arr, int32_t(i + 1));
        // The five-element form is "first last height originX originY", and all five must be
        // present.
        if (a->isInt() && b->isInt() && i + 4 < len) {
            Element h(arr, int32_t(i + 2)), vx(arr, int32_t(i + 3)), vy(arr, int32_t(i + 4));
            if (!h->isNum() || !vx->isNum() || !vy->isNum())
                bad();
            else if (validCids(a->getInt(), b->getInt()))
                vertical_.push_back({uint32_t(a->getInt()), uint32_t(b->getInt()),
                                     h->getNum() * 0.001, vx->getNum() * 0.001,
                                     vy->getNum() * 0.001});
            i += 5;
        } else if (a->isInt() && b->isArray()) {
            PdfArray* inner = b->getArray();
            int64_t cid = a->getInt();
            // Each CID takes three inner elements. Example: [3 [-1000 500 880]] gives CID 3 height
            // -1.0, originX 0.5 and originY 0.88.
            for (int32_t k = 0; k < inner->length(); k += 3) {
                Element h(inner, k), vx(inner, k + 1), vy(inner, k + 2);
                if (!h->isNum() || !vx->isNum() || !vy->isNum()) {
                    bad();
                    continue;
                }
                if (validCids(cid, cid))
                    vertical_.push_back({uint32_t(cid), uint32_t(cid), h->getNum() * 0.001,
                                         vx->getNum() * 0.001, vy->getNum() * 0.001});
                ++cid;
            }
            i += 2;
        } else {
            bad();
            i += 1;
        }
    }
    // Sorting here is required before findVertical can binary-search.
    sortByFirst(&vertical_);
}

// Falls back to defaultWidth_ (DW, or 1.0) when no W range covers the CID.
double CidFont::cidWidth(uint32_t cid) const {
    const CidWidthRange* r = findRange(widths_, cid);
    return r ? r->width : defaultWidth_;
}

// Null when no W2 range covers the CID. nextChar then uses defaultHeight_, defaultOriginY_ and
// half the horizontal width.
const CidVerticalMetricsRange* CidFont::findVertical(uint32_t cid) const {
    return findRange(vertical_, cid);
}
