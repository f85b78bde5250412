// PDFDocEncoding and the decoding of PDF text strings into Unicode values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The Unicode value of each PDFDocEncoding code; 0 for undefined codes.
extern const uint32_t kPdfDocEncoding[256];

// Decodes a PDF text string: bytes that begin with FE FF are UTF-16BE code units after the
// mark (each unit one value, surrogates not paired, an odd last byte ignored); any other bytes
// map one by one through PDFDocEncoding.
std::vector<uint32_t> decodeTextString(const char* bytes, size_t length);
