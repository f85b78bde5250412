// Replays the document fuzz target's seeds and saved findings as ordinary tests.
#include <gtest/gtest.h>

#include <filesystem>

#include "DocTestSupport.h"

#define LLVMFuzzerTestOneInput fuzzDocumentOneInput
#include "../../fuzz/fuzz_document.cpp"
#undef LLVMFuzzerTestOneInput

TEST(FuzzDocumentRegression, ReplaysSeedsAndFindings) {
    int replayed = 0;
    for (const char* sub : {"fuzz/seeds/fuzz_document", "fuzz/regressions/fuzz_document"}) {
        std::filesystem::path dir = std::filesystem::path(QUIRE_SOURCE_DIR) / sub;
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            std::string data = doctest::readFile(e.path().string());
            SCOPED_TRACE(e.path().string());
            fuzzDocumentOneInput(reinterpret_cast<const uint8_t*>(data.data()), data.size());
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0);
}
