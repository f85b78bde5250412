// Constant tables shared by the parts of the DCT decoder.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

// The natural (row-major) index of each coefficient in zig-zag order (T.81 figure A.6).
inline constexpr uint8_t dctZigZag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// 256 zeros, 0..255, 256 values of 255: a value v in -256..511 clips to dctClipTable[v + 256].
inline constexpr std::array<uint8_t, 768> dctClipTable = [] {
    std::array<uint8_t, 768> t{};
    for (int i = 0; i < 768; ++i) t[static_cast<size_t>(i)] = static_cast<uint8_t>(std::clamp(i - 256, 0, 255));
    return t;
}();

// Clips any value to 0..255 through the table (values outside -256..511 go to its ends).
inline uint8_t dctClip(int64_t v) {
    return dctClipTable[static_cast<size_t>(std::clamp<int64_t>(v, -256, 511) + 256)];
}
