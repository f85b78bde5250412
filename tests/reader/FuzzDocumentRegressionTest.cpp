// Replays the document fuzz target's seeds and saved findings as ordinary tests.
#include <gtest/gtest.h>

#include "FuzzReplay.h"

#define LLVMFuzzerTestOneInput fuzzDocumentOneInput
#include "../../fuzz/fuzz_document.cpp"
#undef LLVMFuzzerTestOneInput

TEST(FuzzDocumentRegression, ReplaysSeedsAndFindings) {
    EXPECT_GT(fuzzreplay::replayKeptInputs("fuzz_document", fuzzDocumentOneInput), 0);
}
