// The objects of one object stream, parsed once from its decoded data.
#pragma once

#include <cstdint>
#include <vector>

#include "reader/PdfObject.h"

class XrefTable;

class ObjectStream {
public:
    // Upper bound of /N.
    static constexpr int32_t kMaxObjects = 1000000;

    // Fetches object streamNum through the table and parses its members; isOk() tells success.
    ObjectStream(XrefTable* xref, int32_t streamNum);
    ~ObjectStream();  // releases every member
    ObjectStream(const ObjectStream&) = delete;
    ObjectStream& operator=(const ObjectStream&) = delete;

    bool isOk() const { return ok_; }
    int32_t number() const { return number_; }
    int32_t count() const { return static_cast<int32_t>(objects_.size()); }
    // A copy (owned by the caller) of member index when its stored number is num; else Null.
    PdfObject* objectAt(int32_t index, int32_t num, PdfObject* out) const;
    // An estimate of the memory held, for the table's cache bound.
    int64_t byteCost() const { return cost_; }

private:
    bool readHeader(Stream* data, int32_t n, int32_t first, std::vector<int32_t>& offsets);

    int32_t number_;
    std::vector<PdfObject> objects_;
    std::vector<int32_t> numbers_;
    int64_t cost_ = 0;
    bool ok_ = false;
};
