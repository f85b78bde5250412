// Page boxes and the inheritable page attributes that an imported page carries itself: the
// page is copied without its /Parent, so what it inherits from the page tree must be added to
// its own dictionary.
#include <cmath>

#include "reader/PdfArray.h"
#include "reader/PdfObject.h"
#include "reader/PdfDict.h"
#include "reader/PdfDocument.h"
#include "reader/PdfPage.h"
#include "writer/pdi_import.h"

namespace {

constexpr const char* kInheritable[] = {"MediaBox", "CropBox", "Resources", "Rotate"};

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

int pdi_has_page_box(const PdfDict* dict)
{
    return dict && (dict->peek("MediaBox") || dict->peek("CropBox")) ? 1 : 0;
}

PdiExtraEntries pdi_inherited_entries(PdfDocument* input, const PdfDict* page,
                                      const std::vector<ObjectRef>& ancestors, int pageIndex)
{
    PdiExtraEntries extra;
    std::vector<ScopedObject> nodes(ancestors.size());
    bool fetched = false;
    for (const char* key : kInheritable) {
        if (page->peek(key))
            continue;
        if (!fetched) {
            for (size_t i = 0; i < ancestors.size(); ++i)
                pdi_input_fetch(input, ancestors[i].num, ancestors[i].gen, nodes[i].get());
            fetched = true;
        }
        for (ScopedObject& node : nodes) {
            if (!node->isDict() || !node->getDict()->peek(key))
                continue;
            PdfObject value;
            node->getDict()->findRaw(key, &value);
            extra.emplace_back(key, value);
            break;
        }
    }
    bool hasMediaBox = page->peek("MediaBox");
    for (const auto& entry : extra)
        hasMediaBox = hasMediaBox || entry.first == "MediaBox";
    if (!hasMediaBox) {
        // No node has one: the page is read with the reader's default box; write it down.
        if (PdfPage* p = input->page(pageIndex))
            extra.emplace_back("MediaBox", box_array(p->mediaBox()));
    }
    return extra;
}

void pdi_free_extra_entries(PdiExtraEntries& entries)
{
    for (auto& entry : entries)
        entry.second.release();
    entries.clear();
}
