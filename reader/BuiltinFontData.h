// Per-name advance widths and metrics of the 14 standard fonts, generated from their AFM files.
#pragma once

#include <cstdint>

// One named glyph's advance width in 1/1000 of the text size.
struct BuiltinFontWidth {
    const char* name;
    int16_t width;
};

// One standard font: ascent, descent and font box in 1/1000 em, and its named widths in the
// AFM file's order. Symbol and ZapfDingbats take ascent and descent from their font box.
struct BuiltinFontData {
    const char* name;
    int16_t ascent;
    int16_t descent;
    int16_t bbox[4];  // llx lly urx ury
    const BuiltinFontWidth* widths;
    int32_t widthCount;
};

inline constexpr int kBuiltinFontCount = 14;

// Courier, Courier-Bold, Courier-BoldOblique, Courier-Oblique, Helvetica, Helvetica-Bold,
// Helvetica-BoldOblique, Helvetica-Oblique, Symbol, Times-Bold, Times-BoldItalic, Times-Italic,
// Times-Roman, ZapfDingbats (in this order).
extern const BuiltinFontData kBuiltinFontData[kBuiltinFontCount];
