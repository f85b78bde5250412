// The reader engine's allocation layer. Every refusal throws GMemException, which nothing
// catches: an exhausted heap or an impossible size ends the run instead of returning null.
#pragma once

#include <cstdint>

// Thrown by the allocation functions for a bad size or an exhausted heap.
class GMemException {};

// Returns an owned block (free with mem_free); size 0 gives null; a negative size throws.
void* mem_alloc(int32_t size);
// Resizes an owned block; size 0 frees it and gives null; a null block allocates afresh.
void* mem_realloc(void* block, int32_t size);
// count * size bytes; count 0 gives null; throws unless size > 0, count >= 0 and
// count < INT32_MAX / size.
void* mem_alloc_n(int32_t count, int32_t size);
// Resizes to count * size bytes with the checks of mem_alloc_n; count 0 frees and gives null.
void* mem_realloc_n(void* block, int32_t count, int32_t size);
// Frees a block of the functions above; null is ignored.
void mem_free(void* block);
// An owned (mem_free) copy of a NUL-terminated text.
char* mem_strdup(const char* text);
