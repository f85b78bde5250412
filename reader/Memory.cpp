/*
 * Wraps malloc, realloc and free. A zero size or count frees the block, if any, and gives null;
 * sizes that are negative or that overflow throw, as does a failed allocation. Callers never see
 * null for a nonzero size.
 */
#include "reader/Memory.h"

#include <cstdlib>
#include <cstring>

void* mem_alloc(int32_t size) {
    if (size == 0) return nullptr;
    if (size < 0) throw GMemException();
    void* p = std::malloc(static_cast<size_t>(size));
    if (!p) throw GMemException();
    return p;
}

void* mem_realloc(void* block, int32_t size) {
    if (size == 0) {
        std::free(block);
        return nullptr;
    }
    if (size < 0) throw GMemException();
    void* p = std::realloc(block, static_cast<size_t>(size));
    if (!p) throw GMemException();
    return p;
}

static int32_t checkedProduct(int32_t count, int32_t size) {
    // The size must be positive. Example: for size 8 the largest count accepted is 268435454,
    // which gives 2147483632 bytes.
    if (size <= 0 || count < 0 || count >= INT32_MAX / size) throw GMemException();
    return count * size;
}

void* mem_alloc_n(int32_t count, int32_t size) {
    if (count == 0) return nullptr;
    return mem_alloc(checkedProduct(count, size));
}

void* mem_realloc_n(void* block, int32_t count, int32_t size) {
    if (count == 0) {
        std::free(block);
        return nullptr;
    }
    return mem_realloc(block, checkedProduct(count, size));
}

void mem_free(void* block) { std::free(block); }

char* mem_strdup(const char* text) {
    size_t n = std::strlen(text) + 1;
    // n includes the terminator, and it is copied too.
    if (n > static_cast<size_t>(INT32_MAX)) throw GMemException();
    char* p = static_cast<char*>(mem_alloc(static_cast<int32_t>(n)));
    std::memcpy(p, text, n);
    return p;
}
