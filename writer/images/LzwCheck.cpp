#include "writer/images/LzwCheck.h"

namespace {

constexpr uint32_t kClear = 256;
constexpr uint32_t kEnd = 257;
constexpr uint32_t kTableSize = 4096;

}  // namespace

LzwCheck::LzwCheck(int earlyChange, uint64_t needed)
    : earlyChange_(earlyChange != 0 ? 1 : 0), needed_(needed) {
    for (uint32_t i = 0; i < 256; ++i) length_[i] = 1;
}

void LzwCheck::reset() {
    next_ = 258;
    width_ = 9;
    first_ = true;
}

// A code beyond the entry being defined, a table code right after a clear, and a code that
// would add an entry to a full table cannot be decoded.
bool LzwCheck::code(uint32_t c) {
    if (ended_ || failed_) return false;
    if (c == kClear) {
        reset();
        return true;
    }
    if (c == kEnd) {
        ended_ = true;
        return false;
    }
    uint32_t length = 1;
    if (c > 255) {
        if (first_ || c > next_) {
            failed_ = true;
            return false;
        }
        length = c < next_ ? length_[c] : previous_ + 1;
    }
    if (!first_) {
        if (next_ >= kTableSize) {
            failed_ = true;
            return false;
        }
        length_[next_++] = static_cast<uint16_t>(previous_ + 1);  // at most 4097
        const uint32_t w = next_ + static_cast<uint32_t>(earlyChange_);
        width_ = w >= 2048 ? 12 : w >= 1024 ? 11 : w >= 512 ? 10 : 9;
    }
    produced_ += length;
    previous_ = length;
    first_ = false;
    return true;
}
