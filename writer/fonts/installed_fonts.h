// Fonts installed on the system, found by exact name through fontconfig (never a substitute),
// and the four forms in which they are written at document end: a simple TrueType font, a
// Type 0 font over a predefined CJK CMap, a simple font with the whole font file embedded, or
// a Type 0 Identity-H font with a ToUnicode CMap and an embedded subset.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <string>
#include <utility>
#include <vector>

#include "platform/Platform.h"

struct PwDocument;
struct PwFont;
struct PwTrueTypeReader;

// What an installed font carries besides its record: its character set and, when it is
// embedded, the glyph bit set and the used-glyph list (entry i: glyph index and the Unicode
// value shown as CID i + 1; CID 0 is .notdef).
struct PwInstalledFont {
    int32_t charset = 0;
    int32_t cjk = 0;
    std::vector<uint8_t> glyphBits;  // 65,535 bits, embedded fonts only
    std::vector<std::pair<uint32_t, uint32_t>> usedGlyphs;
    std::unordered_map<uint32_t, uint32_t> cidOf;  // Unicode value -> CID (1-based)
    std::shared_ptr<PwTrueTypeReader> tables;     // the font's tables, read on first use
};

// When font is written as an Identity-H subset (an embedded installed CJK font): the text,
// in the font's character set, as the hexadecimal digits of its CIDs (each new character
// recorded in the used-glyph list and its glyph in the bit set); true. False for any other
// font, or text that cannot be converted.
bool pw_installed_font_cids(PwFont& font, const char* text, size_t n, std::string& hex);

// Where installed fonts come from: by default fontconfig's configuration, listed once per
// process. Tests install a source of their own (an empty function restores the default).
using PwInstalledFontSource = std::function<std::vector<platform::InstalledFont>()>;
void pw_set_installed_font_source(PwInstalledFontSource source);
// The file of the installed face whose PostScript, full or family name is name (ASCII case
// ignored); false when no face carries that name.
bool pw_installed_font_file(const std::string& name, std::string& path);

// Character sets in the manner of the system this program was designed for: 0 ANSI, 2 symbol,
// 128 Shift-JIS, 129 Hangul, 134 GB 2312, 136 Big5. Derived from the OS/2 code-page ranges.
int32_t pw_font_charset(uint32_t code_page_range1, bool symbol_cmap);

// Fills font from the installed font called face (encoding "winansi", or builtin for a symbol
// font); a CJK character set is kept as the font's character collection. 1 or 0.
int pw_load_installed_truetype(PwDocument* doc, PwFont& font, const char* face, int embed);

// Document end (new file or incremental update): the font object of an installed or
// TrueType/OpenType font in the form its embed flag and character set choose.
void pw_write_installed_font(PwDocument* doc, int index);
void pw_write_installed_simple_font(PwDocument* doc, int index);
void pw_write_installed_cjk_font(PwDocument* doc, int index);
void pw_write_installed_truetype_embedded(PwDocument* doc, int index);
void pw_write_installed_cid_font(PwDocument* doc, int index);
