// A FontProbeReader over a byte callback: a forward-only window of 1024 bytes. Positions before
// the window's start can no longer be read; bytes skipped on the way forward are read from the
// callback and discarded.
#pragma once

#include <cstdint>

#include "reader/graphics/FontProbeReader.h"

class CallbackProbeReader : public FontProbeReader {
  public:
    // Returns the next byte (0..255) of its data, or a negative value at the end.
    using ByteCallback = int (*)(void* callbackData);
    static constexpr int32_t kWindowSize = 1024;
    // No byte at or beyond this position is ever read: the largest embedded program the
    // font objects accept.
    static constexpr int64_t kMaxPosition = int64_t{64} << 20;

    // Borrows callbackData for the reader's life.
    CallbackProbeReader(ByteCallback callback, void* callbackData);

    int byteAt(int64_t pos) override;
    bool u16At(int64_t pos, uint32_t* out) override;
    bool u32At(int64_t pos, uint32_t* out) override;
    bool u32LeAt(int64_t pos, uint32_t* out) override;
    bool uintAt(int64_t pos, int32_t size, uint32_t* out) override;
    bool matches(int64_t pos, const char* text) override;

    // Makes bytes pos .. pos + size - 1 available in the window; false when the range starts
    // before the window, is larger than the window, ends beyond kMaxPosition or runs past the
    // end of the data.
    bool fill(int64_t pos, int64_t size);

  private:
    const uint8_t* at(int64_t pos) const { return window + (pos - windowStart); }

    ByteCallback callback;
    void* callbackData;
    uint8_t window[kWindowSize] = {};
    int64_t windowStart = 0;
    int32_t windowValid = 0;
};
