/*
 * Builds one outline item from its dictionary. The title is decoded as a text string, the action
 * is taken from /Dest before /A, and /First, /Last and /Next are copied unresolved along with the
 * open state; children are read later through Outline::loadSiblings.
 */
#include "reader/OutlineItem.h"

#include "reader/ByteString.h"
#include "reader/Outline.h"
#include "reader/PdfDict.h"
#include "reader/PdfDocEncoding.h"

OutlineItem::OutlineItem(const PdfDict* dict, XrefTable* xref) : xref_(xref) {
    ScopedObject title, dest, action, count;
    if (dict->find("Title", title.get())->isString())
        title_ = decodeTextString(title->getString()->data(),
                                  static_cast<size_t>(title->getString()->length()));
    // /Dest wins, so when both are present /A is never read.
    if (!dict->find("Dest", dest.get())->isNull())
        action_ = PdfAction::fromDestination(*dest);
    else if (!dict->find("A", action.get())->isNull())
        action_ = PdfAction::create(*action, nullptr);
    dict->findRaw("First", &first_);
    dict->findRaw("Last", &last_);
    dict->findRaw("Next", &next_);
    open_ = dict->find("Count", count.get())->isInt() && count->getInt() > 0;
}

OutlineItem::~OutlineItem() {
    first_.release();
    last_.release();
    next_.release();
}

std::unique_ptr<std::vector<std::unique_ptr<OutlineItem>>> OutlineItem::loadKids() const {
    return Outline::loadSiblings(first_, last_, xref_);
}
