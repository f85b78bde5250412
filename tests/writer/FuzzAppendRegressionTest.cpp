// Replays the append-mode fuzz target's seeds and saved findings as ordinary tests.
#include <gtest/gtest.h>

#include <filesystem>

#include "writer/WriterTestUtil.h"

#define LLVMFuzzerTestOneInput fuzzAppendOneInput
#include "../../fuzz/fuzz_append.cpp"
#undef LLVMFuzzerTestOneInput

TEST(FuzzAppendRegression, ReplaysSeedsAndFindings) {
    int replayed = 0;
    for (const char* sub : {"fuzz/seeds/fuzz_append", "fuzz/regressions/fuzz_append"}) {
        std::filesystem::path dir = std::filesystem::path(QUIRE_SOURCE_DIR) / sub;
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            std::string data = writer_test::readFile(e.path().string());
            SCOPED_TRACE(e.path().string());
            fuzzAppendOneInput(reinterpret_cast<const uint8_t*>(data.data()), data.size());
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0);
}
