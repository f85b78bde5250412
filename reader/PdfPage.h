// One page of an opened document: its attributes and its raw annotation and content entries.
#pragma once

#include <memory>

#include "reader/PageAttributes.h"
#include "reader/PdfObject.h"

class PdfDocument;
class PdfDict;
class XrefTable;

class PdfPage {
public:
    // The page numbered num (1-based) from its dictionary; takes ownership of attrs.
    PdfPage(PdfDocument* doc, int num, const PdfDict* dict, PageAttributes* attrs);
    // The empty page: 50 x 50 points, no annotations or contents; stands in for a page that
    // cannot be read.
    PdfPage(PdfDocument* doc, int num);
    ~PdfPage();  // releases Annots and Contents
    PdfPage(const PdfPage&) = delete;
    PdfPage& operator=(const PdfPage&) = delete;

    bool isOk() const { return ok_; }
    // True for the empty page made in place of one that could not be read.
    bool isEmptyPage() const { return empty_; }
    int number() const { return num_; }
    PdfDocument* document() const { return doc_; }
    const PageAttributes& attributes() const { return *attrs_; }
    const PdfRect& mediaBox() const { return attrs_->mediaBox(); }
    const PdfRect& cropBox() const { return attrs_->cropBox(); }
    const PdfRect& bleedBox() const { return attrs_->bleedBox(); }
    const PdfRect& trimBox() const { return attrs_->trimBox(); }
    const PdfRect& artBox() const { return attrs_->artBox(); }
    bool hasCropBox() const { return attrs_->hasCropBox(); }
    int rotate() const { return attrs_->rotate(); }
    const PdfObject& resources() const { return attrs_->resources(); }
    // The size of the page's unit in points: its /UserUnit when that is a positive number,
    // else 1.
    double userUnit() const { return userUnit_; }
    // Unresolved: a Ref, an Array or Null.
    const PdfObject& annots() const { return annots_; }
    const PdfObject& contents() const { return contents_; }

private:
    PdfDocument* doc_;
    XrefTable* xref_;
    int num_;
    std::unique_ptr<PageAttributes> attrs_;
    PdfObject annots_, contents_;
    double userUnit_ = 1;
    bool ok_ = true;
    bool empty_ = false;
};
