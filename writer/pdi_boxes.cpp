// Page boxes and the inheritable page attributes that an imported page carries itself: the
// page is copied without its /Parent, so what it inherits from the page tree must be added to
// its own dictionary.
#include <cmath>

#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/PdfObject.h"
#include "reader/PdfDocument.h"
#include "reader/PdfPage.h"
#include "writer/pdi_import.h"

namespace {

PdfObject box_array(const PdfRect& box)
{
    PdfObject a;
    a.makeArray(nullptr);
    for (double v : {box.x1, box.y1, box.x2, box.y2}) {
        PdfObject n;
        if (std::floor(v) == v && std::fabs(v) < 2e9)
            n.makeInt(static_cast<int32_t>(v));
        else
            n.makeReal(v);
        a.getArray()->add(n);
    }
    return a;
}

}  // namespace

PdiExtraEntries pdi_inherited_entries(PdfDocument* input, const PdfDict* page, int pageIndex)
{
    PdiExtraEntries extra;
    PdfPage* attrs = input->page(pageIndex);
    if (!attrs)
        return extra;
    // The reader built the page's attributes along the page-tree path it used to reach the
    // page (free of loops), inheriting each attribute from the nearest node that has it.
    if (!page->peek("MediaBox"))
        extra.emplace_back("MediaBox", box_array(attrs->mediaBox()));
    if (!page->peek("CropBox") && attrs->hasCropBox())
        extra.emplace_back("CropBox", box_array(attrs->cropBox()));
    if (!page->peek("Resources") && attrs->resources().isDict()) {
        PdfObject resources;
        attrs->resources().copyTo(&resources);
        extra.emplace_back("Resources", resources);
    }
    if (!page->peek("Rotate") && attrs->rotate() != 0) {
        PdfObject rotate;
        rotate.makeInt(attrs->rotate());
        extra.emplace_back("Rotate", rotate);
    }
    return extra;
}

void pdi_free_extra_entries(PdiExtraEntries& entries)
{
    for (auto& entry : entries)
        entry.second.release();
    entries.clear();
}
