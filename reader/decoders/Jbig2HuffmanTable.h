// JBIG2 Huffman code tables: rows of (value, prefix length, range length, prefix code),
// ordered by ascending prefix length and closed by an end row.
#pragma once

#include <cstdint>

struct HuffmanTableRow {
    int32_t value;
    int32_t prefixLength;
    int32_t rangeLength;  // 0..32, or one of the markers below
    uint32_t prefixCode;

    static constexpr int32_t endRow = -1;
    static constexpr int32_t oobRow = -2;
    static constexpr int32_t lowerRow = -3;  // value - the next 32 bits
};

// Orders rows[0, count) by prefix length (stable), drops rows of prefix length 0, puts the
// end row right after the kept rows (rows must have room for count + 1 entries) and assigns
// the canonical prefix codes.
void buildHuffmanTable(HuffmanTableRow* rows, int32_t count);

// The standard tables B.1 to B.15 (index 1..15), prefix codes assigned.
const HuffmanTableRow* jbig2StandardTable(int n);
