// Inflates zlib data piece by piece into a small scratch buffer, to learn before the data is
// copied whether a FlateDecode filter reads it to its end without error, and whether it
// holds the bytes an image needs.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>

class FlateCheck {
  public:
    // needed: the bytes the data must decode to. pngRow > 0: the data holds rows of pngRow
    // bytes, each after a PNG filter-type byte that must be 0 to 4.
    FlateCheck(uint64_t needed, uint64_t pngRow = 0);
    ~FlateCheck();
    FlateCheck(const FlateCheck&) = delete;
    FlateCheck& operator=(const FlateCheck&) = delete;

    // Takes the next piece of the data; false once it failed.
    bool feed(const uint8_t* data, size_t count);
    // True when the stream ended without error and gave at least the needed bytes.
    bool sound() const { return !failed_ && ended_ && produced_ >= needed_; }

  private:
    void checkRows(const uint8_t* out, size_t count);

    z_stream zs_{};
    bool ready_ = false;
    bool ended_ = false;
    bool failed_ = false;
    uint64_t needed_;
    uint64_t rowStride_;  // pngRow + 1, or 0
    uint64_t produced_ = 0;
    uint8_t scratch_[16384];
};
