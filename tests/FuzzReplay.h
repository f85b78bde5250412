// Replays what a fuzz target keeps (fuzz/seeds/NAME and fuzz/regressions/NAME) as an ordinary
// test, so saved findings stay mended in every test run.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fuzzreplay {

// Calls one(data, size) on every file kept for target; returns how many files it ran.
template <typename OneInput>
int replayKeptInputs(const std::string& target, OneInput one) {
    int replayed = 0;
    for (const char* kind : {"fuzz/seeds/", "fuzz/regressions/"}) {
        const std::filesystem::path dir = std::filesystem::path(QUIRE_SOURCE_DIR) / (kind + target);
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            std::ifstream in(e.path(), std::ios::binary);
            const std::string data((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            SCOPED_TRACE(e.path().string());
            one(reinterpret_cast<const uint8_t*>(data.data()), data.size());
            ++replayed;
        }
    }
    return replayed;
}

}  // namespace fuzzreplay
