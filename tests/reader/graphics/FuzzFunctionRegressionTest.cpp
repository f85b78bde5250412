// Replays the graphics-model fuzz target's seeds and saved findings as ordinary tests.
#include <gtest/gtest.h>

#include "FuzzReplay.h"

#define LLVMFuzzerTestOneInput fuzzFunctionOneInput
#include "../../../fuzz/fuzz_function.cpp"
#undef LLVMFuzzerTestOneInput

TEST(FuzzFunctionRegression, ReplaysSeedsAndFindings) {
    EXPECT_GT(fuzzreplay::replayKeptInputs("fuzz_function", fuzzFunctionOneInput), 0);
}
