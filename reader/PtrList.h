// A growable list of untyped pointers that never owns its items. Callers read items and
// length directly. Capacity never shrinks below 8, so an append always has room to land.
#pragma once

#include <cstdint>

class PtrList {
public:
    // step 0 doubles when full and halves when half empty; otherwise grows and shrinks by step.
    explicit PtrList(int32_t step = 0);
    PtrList(const PtrList&) = delete;
    PtrList& operator=(const PtrList&) = delete;
    ~PtrList();

    void append(void* p);
    // Appends the other list's items in order; returns their number.
    int32_t appendList(const PtrList* other);
    // Removes and returns the item at index (0..length-1), moving later items down.
    void* removeAt(int32_t index);
    void* get(int32_t index) const { return items[index]; }

    static constexpr int32_t minCapacity = 8;

    void** items;
    int32_t capacity;
    int32_t length;
    int32_t step;

private:
    void grow();
    void shrink();
};
