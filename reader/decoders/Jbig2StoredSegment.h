// What one JBIG2 segment leaves for later segments: a bitmap, a symbol set, a pattern set or
// a user code table, found by its segment number.
#pragma once

#include <cstdint>

class Jbig2StoredSegment {
public:
    explicit Jbig2StoredSegment(uint32_t segmentNumber) : number(segmentNumber) {}
    Jbig2StoredSegment(const Jbig2StoredSegment&) = delete;
    Jbig2StoredSegment& operator=(const Jbig2StoredSegment&) = delete;
    virtual ~Jbig2StoredSegment() = default;

    // 0 bitmap, 1 symbol set, 2 pattern set, 3 user code table.
    virtual int segmentType() const = 0;

    uint32_t segmentNumber() const { return number; }
    void setSegmentNumber(uint32_t n) { number = n; }

private:
    uint32_t number;
};
