// One object stream: its decoded data and the index of its members, read once; each member is
// parsed when it is fetched.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "reader/PdfObject.h"

class XrefTable;

class ObjectStream {
public:
    // Upper bound of /N.
    static constexpr int32_t kMaxObjects = 1000000;

    // Fetches object streamNum through the table (kept for parsing members), decodes its data
    // and reads the index of its members; isOk() tells success.
    ObjectStream(XrefTable* xref, int32_t streamNum);
    ObjectStream(const ObjectStream&) = delete;
    ObjectStream& operator=(const ObjectStream&) = delete;

    bool isOk() const { return ok_; }
    int32_t number() const { return number_; }
    int32_t count() const { return static_cast<int32_t>(numbers_.size()); }
    // Member num (owned by the caller), parsed now: the member at index when its stored
    // number is num, else the member whose stored number is num; Null when there is none.
    PdfObject* objectAt(int32_t index, int32_t num, PdfObject* out) const;
    // An estimate of the memory held, for the table's cache bound.
    int64_t byteCost() const { return cost_; }

private:
    bool readIndex(int32_t n, int32_t first);
    PdfObject* parseMember(size_t index, PdfObject* out) const;

    XrefTable* xref_;
    int32_t number_;
    std::string data_;                // the decoded stream
    std::vector<int32_t> numbers_;    // stored object number of each member
    std::vector<int64_t> starts_;     // where each member starts in data_
    std::unordered_map<int32_t, int32_t> byNumber_;  // first member with each number
    int64_t cost_ = 0;
    bool ok_ = false;
};
