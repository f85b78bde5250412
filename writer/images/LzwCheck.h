// Follows LZW code by code without building the strings, to learn before image data is
// copied whether an LZWDecode filter reads it without error and how many bytes it gives.
#pragma once

#include <cstdint>

class LzwCheck {
  public:
    // earlyChange as LZWDecode's /EarlyChange (0 for GIF data, 1 for TIFF and the default);
    // needed: the bytes the data must decode to.
    LzwCheck(int earlyChange, uint64_t needed);

    // Bits of the next code.
    int width() const { return width_; }
    // Takes one code; false once the data has ended (end code) or failed.
    bool code(uint32_t c);
    // True when no code failed and at least the needed bytes were decoded.
    bool sound() const { return !failed_ && produced_ >= needed_; }
    bool failed() const { return failed_; }

  private:
    void reset();

    int earlyChange_;
    uint64_t needed_;
    uint64_t produced_ = 0;
    uint32_t next_ = 258;    // the next table entry
    uint32_t previous_ = 0;  // string length of the previous code
    int width_ = 9;
    bool first_ = true;  // no previous code since the last clear
    bool ended_ = false;
    bool failed_ = false;
    uint16_t length_[4096];  // string length of each entry
};
