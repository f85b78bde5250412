// A reference-counted array of PdfObject, bound to the XrefTable that resolves its elements.
// Created with count 1 by PdfObject::makeArray; PdfObject::release deletes it at count 0.
#pragma once

#include <cstdint>

#include "reader/PdfObject.h"

class PdfArray {
public:
    explicit PdfArray(XrefTable* xref);
    PdfArray(const PdfArray&) = delete;
    PdfArray& operator=(const PdfArray&) = delete;
    ~PdfArray();  // releases every element

    // Appends obj by moving it: the caller's slot no longer owns the value.
    void add(const PdfObject& obj);
    // The element resolved through the table at the given depth; Null when out of range.
    // out is owned by the caller.
    PdfObject* get(int32_t index, PdfObject* out, int depth = 0) const;
    // The element copied, not resolved; Null when out of range.
    PdfObject* getRaw(int32_t index, PdfObject* out) const;
    // The element itself, borrowed (no copy); the caller keeps index in range.
    const PdfObject& at(int32_t index) const { return items[index]; }

    int32_t length() const { return len; }
    XrefTable* xref() const { return table; }

    int32_t incRef() { return ++refCount; }
    // Drops a reference; returns the new count. A count below 0 aborts (double release).
    int32_t decRef();
    int32_t refs() const { return refCount; }

private:
    XrefTable* table;
    PdfObject* items;
    int32_t capacity;
    int32_t len;
    int32_t refCount;
};
