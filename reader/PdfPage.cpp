/*
 * Builds a page from its dictionary and keeps the Annots and Contents entries unresolved, checking
 * that each one is Null, an array or a reference.
 */
#include "reader/PdfPage.h"

#include "reader/Diagnostics.h"
#include "reader/PdfDict.h"
#include "reader/PdfDocument.h"

namespace {
bool isContentsKind(const PdfObject& o) { return o.isNull() || o.isArray() || o.isRef(); }
}  // namespace

PdfPage::PdfPage(PdfDocument* doc, int num, const PdfDict* dict, PageAttributes* attrs)
    : doc_(doc), xref_(doc ? doc->xref() : nullptr), num_(num), attrs_(attrs) {
    attrs_->limitBoxesToMediaBox();
    ScopedObject unit;
    // A missing, zero, negative or non-numeric UserUnit leaves the default of 1.
    if (dict->find("UserUnit", unit.get())->isNum() && unit->getNum() > 0)
        userUnit_ = unit->getNum();
    dict->findRaw("Annots", &annots_);
    // A bad Annots stops construction early: Contents is never looked up and is set to Null, and
    // the page reports not ok.
    if (!isContentsKind(annots_)) {
        reportError(ErrorCategory::SyntaxError, -1,
                    "Page annotations object (page {0:d}) is wrong type ({1:s})", num,
                    annots_.kindName());
        annots_.release();
        annots_.makeNull();
        contents_.makeNull();
        ok_ = false;
        return;
    }
    dict->findRaw("Contents", &contents_);
    // In this case Annots is kept even though the page is marked not ok.
    if (!isContentsKind(contents_)) {
        reportError(ErrorCategory::SyntaxError, -1,
                    "Page contents object (page {0:d}) is wrong type ({1:s})", num,
                    contents_.kindName());
        contents_.release();
        contents_.makeNull();
        ok_ = false;
    }
}

PdfPage::PdfPage(PdfDocument* doc, int num)
    : doc_(doc), xref_(doc ? doc->xref() : nullptr), num_(num), attrs_(new PageAttributes()),
      empty_(true) {
    annots_.makeNull();
    contents_.makeNull();
}

PdfPage::~PdfPage() {
    annots_.release();
    contents_.release();
}
