// Replays the JBIG2 fuzz target's seeds and saved findings as ordinary tests.
#include <gtest/gtest.h>

#include "FuzzReplay.h"

#define LLVMFuzzerTestOneInput fuzzJbig2OneInput
#include "../../../fuzz/fuzz_jbig2.cpp"
#undef LLVMFuzzerTestOneInput

TEST(Jbig2FuzzRegression, ReplaysSeedsAndFindings) {
    const int64_t saved = Jbig2Decoder::workLimit();
    EXPECT_GT(fuzzreplay::replayKeptInputs("fuzz_jbig2", fuzzJbig2OneInput), 0);
    Jbig2Decoder::setWorkLimit(saved);
}
