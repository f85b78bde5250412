// Replays the parser fuzz target's seeds and saved findings as ordinary tests.
#include <gtest/gtest.h>

#include "FuzzReplay.h"

#define LLVMFuzzerTestOneInput fuzzParserOneInput
#include "../../fuzz/fuzz_parser.cpp"
#undef LLVMFuzzerTestOneInput

TEST(FuzzParserRegression, ReplaysSeedsAndFindings) {
    EXPECT_GT(fuzzreplay::replayKeptInputs("fuzz_parser", fuzzParserOneInput), 0);
}
