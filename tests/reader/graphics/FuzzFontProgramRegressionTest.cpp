// Replays the font-program fuzz target's seeds and saved findings as ordinary tests.
#include <gtest/gtest.h>

#include <filesystem>

#include "reader/StreamTestUtil.h"

#define LLVMFuzzerTestOneInput fuzzFontProgramOneInput
#include "../../../fuzz/fuzz_font_program.cpp"
#undef LLVMFuzzerTestOneInput

TEST(FuzzFontProgramRegression, ReplaysSeedsAndFindings) {
    int replayed = 0;
    for (const char* sub : {"fuzz/seeds/fuzz_font_program", "fuzz/regressions/fuzz_font_program"}) {
        std::filesystem::path dir = std::filesystem::path(QUIRE_SOURCE_DIR) / sub;
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            std::string data = testutil::readFile(e.path().string());
            SCOPED_TRACE(e.path().string());
            fuzzFontProgramOneInput(reinterpret_cast<const uint8_t*>(data.data()), data.size());
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0);
}
