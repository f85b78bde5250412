// Names under which PDF files refer to the 14 standard fonts, and the Latin standard fonts
// that stand in for a font without widths.
#pragma once

#include "reader/BuiltinFontMetrics.h"

struct Base14Substitute {
    const char* alternative;  // the name as a font dictionary gives it (blanks removed)
    const char* standard;     // the standard font's name
};

inline constexpr int kBase14SubstituteCount = 65;
// Sorted by the alternative name in byte order.
extern const Base14Substitute kBase14Substitutes[kBase14SubstituteCount];

// Names of the 12 Latin standard fonts, indexed by (0 for a fixed-pitch font, else 8 for a
// serif font, else 4) + 2 when bold + 1 when italic.
extern const char* const kBase14SubstituteFonts[12];
// The metrics record of kBase14SubstituteFonts[index], found by name; null out of range.
const BuiltinFontMetrics* base14SubstituteFont(int index);
