// TrueType subsets for Identity-H fonts, and single faces of font collections.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PwFont;

// Builds a TrueType font program whose glyph 0 is the font's .notdef and whose glyph i + 1 is
// the glyph of values[i] (through the font's Unicode cmap; .notdef when unmapped). Glyphs
// that composites use are added after them and the composites renumbered. An empty font
// gives false and out holds a font with only .notdef when the font can be read at all.
bool pw_build_truetype_subset(const std::vector<uint8_t>& font_data,
                              const std::vector<uint32_t>& values, std::string& out);

// The Unicode values of an embedded installed font's used-glyph list, in CID order (CID
// i + 1 for entry i); empty for any other font. Text shown with the font records them.
std::vector<uint32_t> pw_font_used_unicode(const PwFont& font);

// Face index of a font collection ("ttcf") as a font file of its own: the face's tables copied
// behind a directory of their own (a digital signature, which would no longer match the file,
// left out) and head's checkSumAdjustment set for the new file. False when data is no
// collection, has no such face or a table of the face lies outside the data.
bool pw_collection_face(const std::vector<uint8_t>& data, uint32_t index,
                        std::vector<uint8_t>& out);
