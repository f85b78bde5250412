// The built-in metrics of the 14 standard fonts, generated from their AFM files.
#pragma once

#include <cstdint>

// One standard font as the writer's font table copies it (all metrics in 1/1000 em).
struct PwCoreFontRecord {
    const char* name;
    int32_t encoding;            // 0 "winansi" for the text fonts, -1 builtin
    const char* encodingScheme;  // "AdobeStandardEncoding" or "FontSpecific"
    int32_t flags;               // font-descriptor flags
    float italicAngle;
    int32_t fixedPitch;
    float bbox[4];  // llx lly urx ury
    int32_t underlinePosition;
    int32_t underlineThickness;
    int32_t capHeight;
    int32_t xHeight;
    int32_t ascender;
    int32_t descender;
    int32_t stemV;
    int32_t stemH;
    int16_t widths[256];  // by code, in the order of the font's encoding
};

inline constexpr int kPwCoreFontCount = 14;

// Courier-Bold, Courier-BoldOblique, Courier-Oblique, Courier, Helvetica-Bold,
// Helvetica-BoldOblique, Helvetica-Oblique, Helvetica, Symbol, Times-Bold, Times-BoldItalic,
// Times-Italic, Times-Roman, ZapfDingbats (in this order).
extern const PwCoreFontRecord kPwCoreFonts[kPwCoreFontCount];
