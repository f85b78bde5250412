// The font objects written at document end and the page's /Font resource entries.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct PwDocument;
struct PwFont;
struct PwEncoding;

// Page end: "/Font <</F<prefix><i> <n> 0 R ...>> " for the fonts used on the page.
void pw_write_font_resources(PwDocument* doc);
// Edited page: adds the used fonts to the resource dictionary text; see resource_merge.h.
// Returns 1 when merged (or nothing to do), 0 when the text was left as it was (reported).
int pw_merge_font_resources(PwDocument* doc, std::string& resources);
// Inserts the used fonts' entries before the closing ">>" of a dictionary text.
void pw_insert_font_entries(PwDocument* doc, std::string& dict);

// Document end: one font object per table entry.
void pw_write_fonts_installed(PwDocument* doc);
void pw_write_fonts(PwDocument* doc);
void pw_write_type1_font(PwDocument* doc, int index);
void pw_write_cjk_font(PwDocument* doc, int index);
void pw_write_font_descriptor(PwDocument* doc, const PwFont& font, int32_t number,
                              int32_t file_number);
// The /Differences object of a loaded encoding: its 256 glyph names, or the name given in
// renamed for a code (the font's own name for a glyph, say).
void pw_write_encoding_differences(PwDocument* doc, const PwEncoding& encoding, int32_t number,
                                   const std::vector<std::pair<int, std::string>>& renamed = {});

// Writes a name's characters (without the "/"), escaping delimiters, "#" and bytes outside
// 0x21..0x7E as #xx.
void pw_out_name(PwDocument* doc, const char* name);
