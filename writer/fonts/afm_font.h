// Font metrics from AFM files.
#pragma once

#include <cstdio>
#include <string>

struct PwDocument;
struct PwFont;

// Fills font from the AFM file: metrics, the widths of the 256 codes in encoding (a slot
// index, or -1 for the file's own codes) and the descriptor flags. 1, or 0 when the file
// cannot be opened or parsed (class 3 report).
int pw_load_afm_font(PwDocument* doc, PwFont& font, const char* name, int encoding,
                     const char* file);
// Parses AFM text into font (kind 0, or 3 for a multiple-master family). 1 or 0.
int pw_parse_afm(PwDocument* doc, const std::string& text, PwFont& font);
