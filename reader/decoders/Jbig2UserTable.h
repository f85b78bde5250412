// A Huffman code table defined by a JBIG2 tables segment.
#pragma once

#include <cstdint>
#include <vector>

#include "reader/decoders/Jbig2HuffmanTable.h"
#include "reader/decoders/Jbig2StoredSegment.h"

class Jbig2UserTable : public Jbig2StoredSegment {
public:
    // rows: built table, closed by its end row.
    Jbig2UserTable(uint32_t segmentNumber, std::vector<HuffmanTableRow> rows)
        : Jbig2StoredSegment(segmentNumber), tableRows(static_cast<decltype(rows)&&>(rows)) {}

    int segmentType() const override { return 3; }
    const HuffmanTableRow* rows() const { return tableRows.data(); }

private:
    std::vector<HuffmanTableRow> tableRows;
};
