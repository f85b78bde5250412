// Replays the append-mode fuzz target's seeds and saved findings as ordinary tests.
#include <gtest/gtest.h>

#include "FuzzReplay.h"

#define LLVMFuzzerTestOneInput fuzzAppendOneInput
#include "../../fuzz/fuzz_append.cpp"
#undef LLVMFuzzerTestOneInput

TEST(FuzzAppendRegression, ReplaysSeedsAndFindings) {
    EXPECT_GT(fuzzreplay::replayKeptInputs("fuzz_append", fuzzAppendOneInput), 0);
}
