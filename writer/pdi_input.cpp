// What the bridge reads of an opened input document.
#include <algorithm>

#include "reader/Catalog.h"
#include "reader/PdfDocument.h"
#include "reader/PdfPage.h"
#include "reader/XrefTable.h"
#include "writer/pdi_import.h"

int32_t pdi_input_table_size(PdfDocument* input)
{
    if (!input || !input->xref())
        return 0;
    XrefTable* xref = input->xref();
    // Bounded by the last object number plus one as well as by the slot count: a table of 10 slots
    // whose last object number is 7 gives 8, so numbers 8 and 9 count as outside the input.
    return std::min(xref->size(), xref->lastObjectNumber() + 1);
}

bool pdi_input_has_object(PdfDocument* input, int32_t num, int32_t gen)
{
    // The caller must pass an input whose table exists, because only the range of num is checked
    // here.
    XrefTable* xref = input->xref();
    if (num < 0 || num >= xref->size())
        return false;
    const XrefSlot& slot = xref->slot(num);
    // The reader fetches an object stream's member whatever the generation asked for, and
    // looks for an object whose entry's offset is wrong where its header is.
    if (slot.kind == XrefSlotKind::Compressed)
        return slot.offset >= 0;
    // Free entries and any other slot kind read as absent. An uncompressed entry must match
    // exactly, so (5, 1) against an entry of generation 0 is not an object.
    return slot.kind == XrefSlotKind::Uncompressed && slot.generation == gen;
}

bool pdi_input_is_page_object(PdfDocument* input, int32_t num)
{
    return input->isPageObject(num) != 0;
}

XrefTable* pdi_input_xref(PdfDocument* input)
{
    return input->xref();
}

std::string pdi_input_file_name(PdfDocument* input)
{
    const ByteString& name = input->fileName();
    return std::string(name.data(), static_cast<size_t>(name.length()));
}

ObjectRef pdi_input_root(PdfDocument* input)
{
    // A table-less input yields {-1, -1} as its catalog reference.
    return input->xref() ? input->xref()->rootRef() : ObjectRef{-1, -1};
}

PdfObject* pdi_input_fetch(PdfDocument* input, int32_t num, int32_t gen, PdfObject* out)
{
    return input->xref()->loadObject(num, gen, out, 0);
}

bool pdi_input_page(PdfDocument* input, int pageIndex, ObjectRef* ref, bool* placeholder)
{
    Catalog* catalog = input->catalog();
    if (!catalog || pageIndex < 1 || pageIndex > catalog->numPages())
        return false;
    const ObjectRef* pageRef = catalog->pageRefAt(pageIndex);
    PdfPage* page = catalog->pageAt(pageIndex);
    *placeholder = pageRef == nullptr || !page || page->isEmptyPage();
    if (pageRef)
        *ref = *pageRef;
    return true;
}

bool pdi_input_page(PdfDocument* input, int pageIndex, ObjectRef* ref,
                    std::vector<ObjectRef>* ancestors, bool* placeholder)
{
    if (!pdi_input_page(input, pageIndex, ref, placeholder))
        return false;
    // For a placeholder page *ancestors is left as the caller passed it.
    if (!*placeholder)
        *ancestors = input->catalog()->pageAncestors(pageIndex);
    return true;
}

bool pdi_input_direct_page(PdfDocument* input, int pageIndex, PdfObject* out)
{
    Catalog* catalog = input->catalog();
    const PdfObject* dict = catalog ? catalog->directPageDict(pageIndex) : nullptr;
    if (!dict)
        return false;
    // The caller owns the copy in out.
    dict->copyTo(out);
    return true;
}
