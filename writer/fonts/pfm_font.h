// Font metrics from PFM (printer font metrics) files.
#pragma once

#include <string>

struct PwDocument;
struct PwFont;

// Fills font from the PFM file; the file's own encoding is kept ("winansi" for an ANSI font,
// builtin for a symbol font) and a different request is only reported. 1, or 0 when the file
// cannot be opened or is refused (class 3 report).
int pw_load_pfm_font(PwDocument* doc, PwFont& font, const char* name, int encoding,
                     const char* file);
// Parses the bytes of a PFM file into font. 1, or 0 when refused.
int pw_parse_pfm(PwDocument* doc, const std::string& data, PwFont& font);
