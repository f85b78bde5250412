/*
 * Stores elements in a growable buffer and resolves references through the bound table only when
 * get is called. It counts references so that each holder releases it once.
 */
#include "reader/PdfArray.h"

#include <cstdio>
#include <cstdlib>

#include "reader/Memory.h"

PdfArray::PdfArray(XrefTable* xref)
    : table(xref), items(nullptr), capacity(0), len(0), refCount(1) {}

PdfArray::~PdfArray() {
    for (int32_t i = 0; i < len; ++i) items[i].release();
    mem_free(items);
}

void PdfArray::add(const PdfObject& obj) {
    if (len == capacity) {
        // Capacity goes 8, 16, 32 and so on, doubling with a cap at INT32_MAX.
        int32_t want = capacity == 0 ? 8 : (capacity > INT32_MAX / 2 ? INT32_MAX : capacity * 2);
        items = static_cast<PdfObject*>(mem_realloc_n(items, want, sizeof(PdfObject)));
        capacity = want;
    }
    items[len++] = obj;
}

PdfObject* PdfArray::get(int32_t index, PdfObject* out, int depth) const {
    // Any index out of range, negative ones included, yields Null rather than failing.
    if (index < 0 || index >= len) return out->makeNull();
    return items[index].resolve(table, out, depth);
}

PdfObject* PdfArray::getRaw(int32_t index, PdfObject* out) const {
    if (index < 0 || index >= len) return out->makeNull();
    return items[index].copyTo(out);
}

int32_t PdfArray::decRef() {
    if (--refCount < 0) {
        std::fprintf(stderr, "internal error: array released once too often\n");
        std::abort();
    }
    return refCount;
}
