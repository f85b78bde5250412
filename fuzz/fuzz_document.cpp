// Fuzzes opening a whole document from bytes: cross-reference reading and repair, object
// streams, decryption set-up, the catalog and page tree, the outline and optional content.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "reader/ByteString.h"
#include "reader/Catalog.h"
#include "reader/OptionalContent.h"
#include "reader/Outline.h"
#include "reader/OutlineItem.h"
#include "reader/PdfDocument.h"
#include "reader/PdfPage.h"

namespace {

// Walks the outline depth first, loading each item's kids. Every level shares budget through the
// pointer, so at most 2000 items are visited in all, and nesting past depth 16 is cut off; once
// the budget runs out, each enclosing level also returns at its next item.
void walkOutline(const std::vector<std::unique_ptr<OutlineItem>>& items, int depth, int* budget) {
    for (const auto& item : items) {
        if (--*budget < 0 || depth > 16) return;
        if (auto kids = item->loadKids()) walkOutline(*kids, depth + 1, budget);
    }
}

void walkDocument(PdfDocument& doc) {
    int pages = doc.numPages();
    // Pages are numbered from 1, and at most 2000 are visited.
    for (int i = 1; i <= pages && i <= 2000; ++i) {
        PdfPage* p = doc.page(i);
        if (!p) continue;
        // Volatile, so the crop box and rotation are really read.
        volatile double area = (p->cropBox().x2 - p->cropBox().x1) * p->rotate();
        (void)area;
        doc.catalog()->pageAncestors(i);
    }
    int budget = 2000;
    if (doc.outline() && doc.outline()->items()) walkOutline(*doc.outline()->items(), 0, &budget);
    if (OptionalContent* oc = doc.optionalContent()) {
        for (const auto& g : oc->groups()) {
            PdfObject ref;
            ref.makeRef(g->ref().num, g->ref().gen);
            bool visible = false;
            oc->isVisible(ref, &visible);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The document is read from a file: an in-memory one, reopened through /proc.
    static int fd = memfd_create("fuzz_document", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
    if (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    // The first open uses no password. The second, with "user" as both passwords, runs only when
    // the first failed as encrypted, which is checked at the end of the loop.
    for (const char* password : {static_cast<const char*>(nullptr), "user"}) {
        PdfDocument doc(ByteString(path.c_str()), password, password);
        if (doc.isOk()) walkDocument(doc);
        if (doc.errorCode() != DocOpenError::Encrypted) break;
    }
    return 0;
}
