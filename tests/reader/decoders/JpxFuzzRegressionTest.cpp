// Replays the JPEG 2000 fuzz target's seeds and saved findings as ordinary tests.
#include <gtest/gtest.h>

#include "FuzzReplay.h"

#define LLVMFuzzerTestOneInput fuzzJpxOneInput
#include "../../../fuzz/fuzz_jpx.cpp"
#undef LLVMFuzzerTestOneInput

TEST(JpxFuzzRegression, ReplaysSeedsAndFindings) {
    EXPECT_GT(fuzzreplay::replayKeptInputs("fuzz_jpx", fuzzJpxOneInput), 0);
}
