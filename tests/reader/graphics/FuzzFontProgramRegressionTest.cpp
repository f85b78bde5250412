// Replays the font-program fuzz target's seeds and saved findings as ordinary tests.
#include <gtest/gtest.h>

#include "FuzzReplay.h"

#define LLVMFuzzerTestOneInput fuzzFontProgramOneInput
#include "../../../fuzz/fuzz_font_program.cpp"
#undef LLVMFuzzerTestOneInput

TEST(FuzzFontProgramRegression, ReplaysSeedsAndFindings) {
    EXPECT_GT(fuzzreplay::replayKeptInputs("fuzz_font_program", fuzzFontProgramOneInput), 0);
}
