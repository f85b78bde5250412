// A reference-counted dictionary of PdfObject, bound to the XrefTable that resolves its
// values. Keys are not unique: add never checks, and every lookup takes the first entry in
// insertion order. Created with count 1 by PdfObject::makeDict.
#pragma once

#include <cstdint>

#include "reader/PdfObject.h"

struct DictItem {
    char* key;  // owned, NUL-terminated, without the slash
    PdfObject value;
};

class PdfDict {
public:
    explicit PdfDict(XrefTable* xref);
    PdfDict(const PdfDict&) = delete;
    PdfDict& operator=(const PdfDict&) = delete;
    ~PdfDict();  // frees every key, releases every value

    // Appends an entry; takes ownership of key (mem_alloc'd, e.g. mem_strdup) and moves value.
    void add(char* key, const PdfObject& value);
    // Convenience: copies the key text.
    void addCopy(const char* key, const PdfObject& value);
    // The first entry with that key, resolved at the given depth; Null when missing.
    PdfObject* find(const char* key, PdfObject* out, int depth = 0) const;
    // The same entry copied without resolving; Null when missing.
    PdfObject* findRaw(const char* key, PdfObject* out) const;
    // The first entry's value itself, borrowed (no copy); null when missing.
    const PdfObject* peek(const char* key) const;
    // True only when the first "Type" entry is a Name equal to type.
    bool hasType(const char* type) const;

    // Positional access; the caller keeps index within 0..length-1.
    const char* keyAt(int32_t index) const { return items[index].key; }
    PdfObject* valueAt(int32_t index, PdfObject* out) const;
    PdfObject* rawValueAt(int32_t index, PdfObject* out) const;

    int32_t length() const { return len; }
    XrefTable* xref() const { return table; }
    // Rebinds the table through which values resolve (the trailer is bound after reading).
    void setXref(XrefTable* xref) { table = xref; }

    int32_t incRef() { return ++refCount; }
    // Drops a reference; returns the new count. A count below 0 aborts (double release).
    int32_t decRef();
    int32_t refs() const { return refCount; }

private:
    const DictItem* lookup(const char* key) const;

    XrefTable* table;
    DictItem* items;
    int32_t capacity;
    int32_t len;
    int32_t refCount;
};
