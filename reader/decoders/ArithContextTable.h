// A table of adaptive contexts for the MQ arithmetic decoder. Each entry holds a context's
// state index (0..46) shifted left by one, with its more probable symbol in bit 0; a zero
// entry is state 0 with MPS 0.
#pragma once

#include <cstdint>

class ArithContextTable {
public:
    // count entries, all 0. Throws GMemException when they cannot be allocated.
    explicit ArithContextTable(int32_t count);
    ArithContextTable(const ArithContextTable&) = delete;
    ArithContextTable& operator=(const ArithContextTable&) = delete;
    ~ArithContextTable();

    // A new table (owned by the caller) with the same count and entries.
    ArithContextTable* clone() const;
    // Sets every entry to 0.
    void clear();
    // Copies this table's count of entries from other; both must have the same count.
    void copyFrom(const ArithContextTable& other);
    // Stores state index * 2 + mps in one entry.
    void setEntry(uint32_t context, int32_t stateIndex, int32_t mps);

    int32_t size() const { return count; }
    uint8_t* data() { return entries; }
    const uint8_t* data() const { return entries; }

private:
    int32_t count;
    uint8_t* entries;
};
