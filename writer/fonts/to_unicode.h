// ToUnicode CMaps: the codes a simple font shows, the map written for such a font when a
// viewer could not find the characters of its glyph names, and the CMap object itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

struct PwDocument;
struct PwFont;

// Records the codes of text shown with a simple font.
void pw_font_note_shown(PwFont& font, const char* text, size_t n);

// A simple font's ToUnicode map: its object number and each shown code with its character.
struct PwSimpleToUnicode {
    int32_t number = 0;  // 0: the font gets no map
    std::vector<std::pair<uint32_t, uint32_t>> codes;
};

// Inside a simple font's dictionary: "/ToUnicode <n> 0 R " with a new object number when a
// code the font shows has a character but a glyph name (as its /Encoding gives it) outside
// the glyph list, so that the text stays extractable. Returns what pw_write_simple_tounicode
// then writes (number 0 and nothing written when no map is needed).
PwSimpleToUnicode pw_write_tounicode_entry(PwDocument* doc, const PwFont& font);
void pw_write_simple_tounicode(PwDocument* doc, const PwSimpleToUnicode& map);

// The ToUnicode CMap object (number) mapping codes of code_bytes bytes (1 or 2) to characters
// (those above U+FFFF written as surrogate pairs).
void pw_write_tounicode_map(PwDocument* doc, int32_t number,
                            const std::vector<std::pair<uint32_t, uint32_t>>& codes,
                            int code_bytes);
// The ToUnicode CMap object (number) of an Identity-H font whose CIDs 1..n show the Unicode
// values given (CID 0 is .notdef).
void pw_write_tounicode_cmap(PwDocument* doc, int32_t number, const std::vector<uint32_t>& values);
