/*
 * Reads the top-level outline items of an outline dictionary by walking the Next chain from First
 * until Last is reached. A reference-key set stops the walk at a loop. The walk also ends at the
 * first entry that does not resolve to a dictionary, or that has no Next reference.
 */
#include "reader/Outline.h"

#include <unordered_set>

#include "reader/Diagnostics.h"
#include "reader/PdfDict.h"
#include "reader/PdfObject.h"

namespace {
uint64_t refKey(const PdfObject& r) {
    // The number fills the high 32 bits and the generation the low 32 bits, so both must match for
    // two references to be equal.
    return (static_cast<uint64_t>(static_cast<uint32_t>(r.getRefNum())) << 32) |
           static_cast<uint32_t>(r.getRefGen());
}
}  // namespace

Outline::Outline(const PdfObject& outlineObj, XrefTable* xref) {
    if (!outlineObj.isDict()) return;
    ScopedObject first, last;
    // The entries are taken unresolved, because the walk below identifies items by their
    // references.
    outlineObj.getDict()->findRaw("First", first.get());
    outlineObj.getDict()->findRaw("Last", last.get());
    if (first->isRef() && last->isRef()) items_ = loadSiblings(*first, *last, xref);
}

Outline::~Outline() = default;

std::unique_ptr<std::vector<std::unique_ptr<OutlineItem>>> Outline::loadSiblings(
    const PdfObject& first, const PdfObject& last, XrefTable* xref) {
    auto items = std::make_unique<std::vector<std::unique_ptr<OutlineItem>>>();
    if (!first.isRef() || !last.isRef()) return items;
    // The references already in the list (first, then each item's Next), for the loop check.
    std::unordered_set<uint64_t> seen{refKey(first)};
    ScopedObject current;
    first.copyTo(current.get());
    for (;;) {
        ScopedObject dict;
        current->resolve(xref, dict.get());
        if (!dict->isDict()) break;
        items->push_back(std::make_unique<OutlineItem>(dict->getDict(), xref));
        // Last is compared by number and generation, so the walk stops at it even when that item
        // has a Next.
        if (current->getRefNum() == last.getRefNum() && current->getRefGen() == last.getRefGen())
            break;
        const PdfObject& next = items->back()->next();
        if (!next.isRef()) break;
        // A repeated reference is reported and ends the list, keeping the items read so far.
        if (!seen.insert(refKey(next)).second) {
            reportError(ErrorCategory::SyntaxError, -1, "Loop detected in outline item list");
            break;
        }
        next.copyTo(current.reset());
    }
    return items;
}
