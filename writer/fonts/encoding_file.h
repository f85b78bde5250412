// Encoding files loaded into the font table's encoding slots, and the glyph list lookups
// (glyph name to Unicode value and back).
#pragma once

#include <cstdint>

struct PwDocument;
struct PwEncoding;

// Loads an encoding file into the first free encoding slot under name. A file of lines
// "0x<unicode> <code>" gives Unicode values (glyph names from the glyph list); a file of
// lines "<glyph name> <code>" gives glyph names (codes decimal or "0x" hexadecimal, 0..255).
// Returns the slot index, or -3 (nothing kept) when no slot is free, the file cannot be read
// or a line is malformed.
int pw_load_encoding_file(PwDocument* doc, const char* file, const char* name);

// Gives a loaded encoding a Unicode table built from its glyph names when it has none.
void pw_encoding_add_unicode(PwDocument* doc, int slot);

// The Unicode value of a glyph name, 0 when unknown or null.
uint32_t glyph_name_to_unicode(const char* name);
// A glyph name of a Unicode value, or null.
const char* unicode_to_glyph_name(PwDocument* doc, uint32_t value);
