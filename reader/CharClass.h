// The PDF character classes shared by the lexer and the ASCII85 decoder.
#pragma once

#include <cstdint>

// 0 regular, 1 white space (NUL, TAB, LF, FF, CR, space), 2 delimiter ( ) < > [ ] { } / %.
extern const uint8_t pdfCharClass[256];

inline bool isPdfWhitespace(int c) { return c >= 0 && c <= 255 && pdfCharClass[c] == 1; }
inline bool isPdfDelimiter(int c) { return c >= 0 && c <= 255 && pdfCharClass[c] == 2; }
inline bool isPdfRegular(int c) { return c >= 0 && c <= 255 && pdfCharClass[c] == 0; }

// The value of a hexadecimal digit, or -1.
inline int hexDigitValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
