/*
 * Capacity tests of PtrList: it starts at 8 slots, grows when full and shrinks when removals leave
 * enough slack, never below minCapacity. removeAt returns the removed pointer and shifts later
 * items down.
 */
#include <gtest/gtest.h>

#include "reader/PtrList.h"

namespace {
void* P(intptr_t i) { return reinterpret_cast<void*>(i); }
}  // namespace

// Nine appends overflow 8 slots to 16. Removing one leaves 8 items in 16, which halves back to 8.
TEST(PtrList, GrowAndShrink) {
    PtrList l;
    EXPECT_EQ(l.capacity, 8);
    for (int i = 0; i < 9; ++i) l.append(P(i + 1));
    EXPECT_EQ(l.capacity, 16);
    l.removeAt(8);  // 8 items left in 16
    EXPECT_EQ(l.capacity, 8);
    EXPECT_EQ(l.removeAt(0), P(1));
    EXPECT_EQ(l.get(0), P(2));
    EXPECT_EQ(l.length, 7);
}

TEST(PtrList, NeverShrinksToNothing) {
    PtrList l;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 5; ++i) l.append(P(i + 1));
        while (l.length > 0) l.removeAt(0);
        EXPECT_GE(l.capacity, PtrList::minCapacity);
    }
    l.append(P(42));  // would write through a null array if capacity had reached 0
    EXPECT_EQ(l.get(0), P(42));
}

// a, built with 4, takes all 13 of b's items in one call and ends at capacity 16. After four
// removals it has 12, one step of 4 below.
TEST(PtrList, StepAndAppendList) {
    PtrList a(4), b;
    for (int i = 0; i < 13; ++i) b.append(P(i + 1));
    EXPECT_EQ(a.appendList(&b), 13);
    EXPECT_EQ(a.capacity, 16);
    EXPECT_EQ(a.get(12), P(13));
    a.removeAt(0);
    a.removeAt(0);
    a.removeAt(0);
    a.removeAt(0);  // 9 left: 16 - 9 >= 4 shrinks by the step
    EXPECT_EQ(a.capacity, 12);
}
