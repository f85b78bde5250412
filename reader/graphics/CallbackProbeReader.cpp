/*
 * Serves random-looking reads from a byte callback that can only move forward. fill keeps a window
 * of up to kWindowSize bytes starting at windowStart and pulls bytes from the callback until the
 * requested range is present. The callback returns a negative value when it has no more bytes,
 * which makes the read fail. Positions before windowStart are refused, so reads must not go
 * backwards past the window.
 */
#include "reader/graphics/CallbackProbeReader.h"

#include <cstring>

CallbackProbeReader::CallbackProbeReader(ByteCallback cb, void* cbData)
    : callback(cb), callbackData(cbData) {}

bool CallbackProbeReader::fill(int64_t pos, int64_t size) {
    // The limits keep pos + size from overflowing and the range within one window.
    if (pos < 0 || size < 0 || size > kWindowSize || pos > kMaxPosition - size ||
        pos < windowStart) {
        return false;
    }
    if (pos + size > windowStart + kWindowSize) {
        // Example: windowStart 1000, windowValid 50, pos 1030: bytes 1030..1049 are moved to the
        // front and keep = 20.
        if (pos < windowStart + windowValid) {
            const int32_t keep = static_cast<int32_t>(windowStart + windowValid - pos);
            std::memmove(window, at(pos), static_cast<size_t>(keep));
            windowValid = keep;
        } else {
            // Skip forward to pos, reading and discarding what lies between.
            for (int64_t skip = pos - (windowStart + windowValid); skip > 0; --skip) {
                if (callback(callbackData) < 0) return false;
            }
            windowValid = 0;
        }
        windowStart = pos;
    }
    // Pulls bytes one at a time until the window covers pos + size.
    while (windowStart + windowValid < pos + size) {
        const int c = callback(callbackData);
        if (c < 0) return false;
        window[windowValid++] = static_cast<uint8_t>(c);
    }
    return true;
}

int CallbackProbeReader::byteAt(int64_t pos) { return fill(pos, 1) ? *at(pos) : -1; }

bool CallbackProbeReader::uintAt(int64_t pos, int32_t size, uint32_t* out) {
    if (size < 1 || size > 4 || !fill(pos, size)) return false;
    uint32_t v = 0;
    // Big-endian: bytes 12 34 give 0x1234.
    for (int32_t i = 0; i < size; ++i) v = v << 8 | at(pos)[i];
    *out = v;
    return true;
}

bool CallbackProbeReader::u16At(int64_t pos, uint32_t* out) { return uintAt(pos, 2, out); }

bool CallbackProbeReader::u32At(int64_t pos, uint32_t* out) { return uintAt(pos, 4, out); }

bool CallbackProbeReader::u32LeAt(int64_t pos, uint32_t* out) {
    if (!fill(pos, 4)) return false;
    const uint8_t* p = at(pos);
    *out = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    return true;
}

bool CallbackProbeReader::matches(int64_t pos, const char* text) {
    const size_t n = std::strlen(text);
    // Text longer than the window can never be held in it, so the match fails.
    if (n > static_cast<size_t>(kWindowSize) || !fill(pos, static_cast<int64_t>(n))) return false;
    return std::memcmp(at(pos), text, n) == 0;
}
