// Glyph names and Unicode values of the writer's predefined encodings, generated.
#pragma once

#include <cstdint>

// 256 glyph names (null where a code has no glyph) and 256 Unicode values (0 where a code has
// no character) of "winansi", "macroman" and "ebcdic".
extern const char* const kPwWinAnsiGlyphNames[256];
extern const uint16_t kPwWinAnsiUnicode[256];
extern const char* const kPwMacRomanGlyphNames[256];
extern const uint16_t kPwMacRomanUnicode[256];
extern const char* const kPwEbcdicGlyphNames[256];
extern const uint16_t kPwEbcdicUnicode[256];
