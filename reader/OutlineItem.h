// One outline item: title, action and the unresolved references to its children and next
// sibling.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "reader/PdfAction.h"
#include "reader/PdfObject.h"

class PdfDict;
class XrefTable;

class OutlineItem {
public:
    OutlineItem(const PdfDict* dict, XrefTable* xref);
    ~OutlineItem();  // releases First, Last and Next
    OutlineItem(const OutlineItem&) = delete;
    OutlineItem& operator=(const OutlineItem&) = delete;

    const std::vector<uint32_t>& title() const { return title_; }
    const PdfAction* action() const { return action_.get(); }
    const PdfObject& first() const { return first_; }
    const PdfObject& last() const { return last_; }
    const PdfObject& next() const { return next_; }
    bool isOpen() const { return open_; }
    // The children, read on request (the same rules as the first level).
    std::unique_ptr<std::vector<std::unique_ptr<OutlineItem>>> loadKids() const;

private:
    XrefTable* xref_;
    std::vector<uint32_t> title_;
    std::unique_ptr<PdfAction> action_;
    PdfObject first_, last_, next_;
    bool open_ = false;
};
