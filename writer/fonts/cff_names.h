// The CFF outlines of OpenType fonts: the charset's name of every glyph.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The names of the glyphs of CFF data (glyph i has entry i; .notdef first); empty when the
// data cannot be read. CID-keyed data has no names (empty).
std::vector<std::string> pw_cff_glyph_names(const uint8_t* data, uint64_t size);
