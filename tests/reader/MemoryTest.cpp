/*
 * Checks the allocation wrappers: a zero size gives nullptr, negative sizes and counts whose
 * product is too large throw GMemException, and reallocating to zero frees the block.
 */
#include <gtest/gtest.h>

#include "reader/Memory.h"

TEST(Memory, SizeChecks) {
    EXPECT_EQ(mem_alloc(0), nullptr);
    EXPECT_THROW(mem_alloc(-1), GMemException);
    // A zero count returns nullptr even with a negative size, but count 1 with size 0 throws.
    EXPECT_EQ(mem_alloc_n(0, -5), nullptr);
    EXPECT_THROW(mem_alloc_n(1, 0), GMemException);
    EXPECT_THROW(mem_alloc_n(-1, 4), GMemException);
    // 268435456 * 8 is 2^31, one past the largest int, so it throws. 268435454 bytes still
    // succeed.
    EXPECT_THROW(mem_alloc_n(268435456, 8), GMemException);
    EXPECT_THROW(mem_realloc(nullptr, -2), GMemException);
    void* p = mem_alloc_n(268435454, 1);
    ASSERT_NE(p, nullptr);
    mem_free(p);
}

TEST(Memory, ReallocToZeroFrees) {
    void* p = mem_alloc(16);
    EXPECT_EQ(mem_realloc(p, 0), nullptr);  // ASan reports a leak if p were kept
    p = mem_realloc_n(nullptr, 4, 4);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(mem_realloc_n(p, 0, 4), nullptr);
    char* s = mem_strdup("abc");
    EXPECT_STREQ(s, "abc");
    mem_free(s);
    mem_free(nullptr);
}
