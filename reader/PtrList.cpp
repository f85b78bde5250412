/*
 * Stores pointers in a heap array that grow and shrink resize. Appends grow the array on demand,
 * and each removal may shrink it, with capacity kept no lower than the length or minCapacity.
 */
#include "reader/PtrList.h"

#include <cstring>

#include "reader/Memory.h"

PtrList::PtrList(int32_t stepSize)
    : items(static_cast<void**>(mem_alloc_n(minCapacity, sizeof(void*)))),
      capacity(minCapacity),
      length(0),
      step(stepSize > 0 ? stepSize : 0) {}

PtrList::~PtrList() { mem_free(items); }

void PtrList::append(void* p) {
    if (length >= capacity) grow();
    items[length++] = p;
}

int32_t PtrList::appendList(const PtrList* other) {
    int32_t n = other->length;
    while (int64_t{length} + n > capacity) grow();
    if (n > 0) std::memcpy(items + length, other->items, sizeof(void*) * static_cast<size_t>(n));
    length += n;
    return n;
}

void* PtrList::removeAt(int32_t index) {
    void* p = items[index];
    if (index < length - 1) {
        std::memmove(items + index, items + index + 1,
                     sizeof(void*) * static_cast<size_t>(length - index - 1));
    }
    --length;
    int32_t shrinkBy = step ? step : capacity / 2;
    // With step 0, capacity 16 and length 8 after the removal, 16 - 8 >= 8 holds, so the array
    // halves to 8.
    if (capacity - length >= shrinkBy) shrink();
    return p;
}

void PtrList::grow() {
    int64_t want = step ? int64_t{capacity} + step : int64_t{capacity} * 2;
    if (want > INT32_MAX) throw GMemException();
    items = static_cast<void**>(
        mem_realloc_n(items, static_cast<int32_t>(want), sizeof(void*)));
    capacity = static_cast<int32_t>(want);
}

// Never below minCapacity (and never below the length), so the array always exists.
void PtrList::shrink() {
    int32_t want = step ? capacity - step : capacity / 2;
    if (want < minCapacity) want = minCapacity;
    if (want < length) want = length;
    if (want == capacity) return;
    items = static_cast<void**>(mem_realloc_n(items, want, sizeof(void*)));
    capacity = want;
}
