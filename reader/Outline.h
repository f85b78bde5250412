// The document outline (bookmarks): the first-level items, read at open. Reading it never
// fails the document; damaged outlines give fewer items and diagnostics.
#pragma once

#include <memory>
#include <vector>

#include "reader/OutlineItem.h"

class PdfObject;
class XrefTable;

class Outline {
public:
    // Reads the items of the outline dictionary object (anything else gives none).
    Outline(const PdfObject& outlineObj, XrefTable* xref);
    ~Outline();

    // The first-level items; null when the outline is missing or malformed.
    const std::vector<std::unique_ptr<OutlineItem>>* items() const { return items_.get(); }

    // The items from first to last along /Next, stopping at a loop or at a reference that
    // does not resolve to a dictionary.
    static std::unique_ptr<std::vector<std::unique_ptr<OutlineItem>>> loadSiblings(
        const PdfObject& first, const PdfObject& last, XrefTable* xref);

private:
    std::unique_ptr<std::vector<std::unique_ptr<OutlineItem>>> items_;
};
