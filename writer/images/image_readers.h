// The image-file readers: each fills the record of its slot, writes the image XObject and
// returns the slot, or -1 (the caller resets the record).
#pragma once

#include <cstdint>

#include "writer/PwDocument.h"

int pw_load_tiff_image(PwDocument* doc, int slot, const char* fileName, const char* optionKey,
                       int optionValue);
int pw_load_png_image(PwDocument* doc, int slot, const char* fileName, const char* optionKey,
                      int optionValue);
int pw_load_gif_image(PwDocument* doc, int slot, const char* fileName, const char* optionKey,
                      int optionValue);
int pw_load_jpeg_image(PwDocument* doc, int slot, const char* fileName, const char* optionKey,
                       int optionValue);

// Big-endian numbers.
inline uint32_t pw_read_be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
inline uint32_t pw_read_be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
