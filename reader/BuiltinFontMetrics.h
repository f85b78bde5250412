// Built-in metrics of the 14 standard fonts: encodings, ascent, descent, font box and a
// name -> width table for each.
#pragma once

#include <cstdint>
#include <vector>

struct BuiltinFontWidth;

// Name -> advance width over constant entries, chained by hash (bucket count = entry count).
class BuiltinWidthTable {
public:
    // Links the entries (not copied; they must outlive the table).
    BuiltinWidthTable(const BuiltinFontWidth* entries, int32_t count);
    BuiltinWidthTable(const BuiltinWidthTable&) = delete;
    BuiltinWidthTable& operator=(const BuiltinWidthTable&) = delete;

    // True with the width (1/1000 of the text size) when the name is in the table.
    bool lookup(const char* name, int* width) const;

private:
    const BuiltinFontWidth* entries_;
    std::vector<int32_t> heads_;  // per bucket: first entry index, -1 when empty
    std::vector<int32_t> next_;   // per entry: next entry index of its bucket, -1 at the end
};

// One standard font.
struct BuiltinFontMetrics {
    const char* name;
    const char* const* encoding;  // 256 glyph names, null for unused codes
    int16_t ascent;
    int16_t descent;
    int16_t bbox[4];                   // llx lly urx ury
    BuiltinWidthTable* widths;         // null until initAll

    // Builds the 14 width tables; freeAll deletes them. Calls nest: the tables exist from the
    // first initAll until the matching last freeAll.
    static void initAll();
    static void freeAll();
    // The record of a standard font by exact name, or null.
    static const BuiltinFontMetrics* find(const char* name);
};

inline constexpr int kBuiltinFontMetricsCount = 14;
// "Courier", "Courier-Bold", "Courier-BoldOblique", "Courier-Oblique", "Helvetica",
// "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique", "Symbol", "Times-Bold",
// "Times-BoldItalic", "Times-Italic", "Times-Roman", "ZapfDingbats".
extern BuiltinFontMetrics builtinFontMetrics[kBuiltinFontMetricsCount];
