// The reader's built-in encodings: 256 glyph names each, null for an unused code.
#pragma once

// The twelve Latin standard fonts' built-in encoding.
extern const char* const kStandardEncoding[256];
extern const char* const kMacRomanEncoding[256];
// The unused codes 127, 129, 141, 143, 144 and 157 are "bullet", as in the writer's table.
extern const char* const kWinAnsiEncoding[256];
extern const char* const kMacExpertEncoding[256];
// Built-in encodings of Symbol and ZapfDingbats: 0x20-0x7E and 0xA1-0xFE less 0xF0.
extern const char* const kSymbolEncoding[256];
extern const char* const kZapfDingbatsEncoding[256];
