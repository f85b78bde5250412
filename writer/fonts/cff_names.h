// The CFF outlines of OpenType fonts: whether they are CID-keyed, and the charset's name of
// every glyph.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The names of the glyphs of CFF data (glyph i has entry i; .notdef first); empty when the
// data cannot be read. CID-keyed data has no names (empty).
std::vector<std::string> pw_cff_glyph_names(const uint8_t* data, uint64_t size);

// True when CFF data is CID-keyed (its Top DICT begins with the ROS operator): such outlines
// are no simple font's program. False for name-keyed data and for data that cannot be read.
bool pw_cff_is_cid_keyed(const uint8_t* data, uint64_t size);
