/*
 * Keeps its entries in insertion order in a growable buffer, and every key lookup is a linear
 * scan. find, findRaw and peek differ only in whether the first matching value is resolved through
 * the bound table, copied as stored, or borrowed.
 */
#include "reader/PdfDict.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "reader/Memory.h"

PdfDict::PdfDict(XrefTable* xref) : table(xref), items(nullptr), capacity(0), len(0), refCount(1) {}

PdfDict::~PdfDict() {
    for (int32_t i = 0; i < len; ++i) {
        mem_free(items[i].key);
        items[i].value.release();
    }
    mem_free(items);
}

void PdfDict::add(char* key, const PdfObject& value) {
    if (len == capacity) {
        // Growth works as in PdfArray: 8 entries first, then doubling, with a cap at INT32_MAX.
        int32_t want = capacity == 0 ? 8 : (capacity > INT32_MAX / 2 ? INT32_MAX : capacity * 2);
        items = static_cast<DictItem*>(mem_realloc_n(items, want, sizeof(DictItem)));
        capacity = want;
    }
    items[len].key = key;
    items[len].value = value;
    ++len;
}

void PdfDict::addCopy(const char* key, const PdfObject& value) { add(mem_strdup(key), value); }

const DictItem* PdfDict::lookup(const char* key) const {
    for (int32_t i = 0; i < len; ++i) {
        if (std::strcmp(items[i].key, key) == 0) return &items[i];
    }
    return nullptr;
}

PdfObject* PdfDict::find(const char* key, PdfObject* out, int depth) const {
    const DictItem* e = lookup(key);
    return e ? e->value.resolve(table, out, depth) : out->makeNull();
}

PdfObject* PdfDict::findRaw(const char* key, PdfObject* out) const {
    const DictItem* e = lookup(key);
    return e ? e->value.copyTo(out) : out->makeNull();
}

const PdfObject* PdfDict::peek(const char* key) const {
    const DictItem* e = lookup(key);
    return e ? &e->value : nullptr;
}

bool PdfDict::hasType(const char* type) const {
    const DictItem* e = lookup("Type");
    // The value is tested as stored, not resolved, so a Type given as an indirect reference does
    // not match.
    return e && e->value.isName(type);
}

PdfObject* PdfDict::valueAt(int32_t index, PdfObject* out) const {
    // Always resolves at depth 0, unlike find, which takes a depth.
    return items[index].value.resolve(table, out, 0);
}

PdfObject* PdfDict::rawValueAt(int32_t index, PdfObject* out) const {
    return items[index].value.copyTo(out);
}

int32_t PdfDict::decRef() {
    // A count of 0 means the last holder has already released it, so any further decRef aborts.
    if (--refCount < 0) {
        std::fprintf(stderr, "internal error: dictionary released once too often\n");
        std::abort();
    }
    return refCount;
}
