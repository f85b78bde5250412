/*
 * Decodes a PDF text string into one Unicode value per UTF-16 code unit or per byte.
 */
#include "reader/PdfDocEncoding.h"

std::vector<uint32_t> decodeTextString(const char* bytes, size_t length) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    std::vector<uint32_t> out;
    if (length >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        out.reserve((length - 2) / 2);
        // FE FF 00 41 gives {0x41}; the test i + 1 < length drops an odd last byte.
        for (size_t i = 2; i + 1 < length; i += 2) out.push_back((uint32_t{b[i]} << 8) | b[i + 1]);
        return out;
    }
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) out.push_back(kPdfDocEncoding[b[i]]);
    return out;
}
