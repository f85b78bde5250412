// TrueType and OpenType fonts: the sfnt tables a font record needs, read with bounds checks
// from the whole font file held in memory, and the append path's font object.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "reader/SfntTables.h"

struct PwDocument;
struct PwFont;
struct PwEncoding;

// The tables of one font, parsed from font data that the caller keeps alive.
struct PwTrueTypeReader {
    const uint8_t* data = nullptr;
    size_t size = 0;
    std::string fileName;  // empty for an installed font
    SfntTables tables;     // the directory (of the first font of a collection)

    // head
    uint16_t unitsPerEm = 0;
    int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    int16_t indexToLocFormat = 0;
    // hhea, maxp
    uint16_t numberOfHMetrics = 0;
    uint16_t numGlyphs = 0;
    // hmtx: advance and left side bearing of every glyph (advances past numberOfHMetrics
    // repeat the last one)
    std::vector<uint16_t> advances;
    // name IDs 0..6 (empty when absent)
    std::string names[7];
    // post
    float italicAngle = 0;
    int16_t underlinePosition = 0, underlineThickness = 0;
    uint32_t isFixedPitch = 0;
    // OS/2
    uint16_t os2Version = 0, usWeightClass = 0, fsType = 0, usFirstCharIndex = 0;
    int16_t sTypoAscender = 0, sTypoDescender = 0, sxHeight = 0, sCapHeight = 0;
    uint32_t codePageRange1 = 0;
    // cmap: the Windows format 4 subtable (platform 3, encoding 0 or 1)
    bool hasWindowsCmap = false;
    uint16_t windowsEncoding = 0;
    std::vector<uint16_t> endCode, startCode, idDelta, idRangeOffset, glyphIdArray;
    // cmap: the Windows format 12 subtable (platform 3, encoding 10): start, end, start glyph
    std::vector<uint32_t> groups;
    // cmap: the Macintosh subtable (platform 1, encoding 0, format 0 or 6) by code
    bool hasMacCmap = false;
    uint16_t macGlyphs[256] = {};
    // "CFF " table (kind 1)
    uint32_t cffOffset = 0, cffLength = 0;
    bool hasCff = false;
};

// Fills font from a TrueType or OpenType font: a file (file non-null) or the installed font
// of that name; then the descriptor flags. encoding is the requested slot (-1 builtin) and
// may be changed to fit the font. 1, or 0 (nothing kept) on any failure.
int pw_load_truetype_font(PwDocument* doc, PwFont& font, const char* name, int encoding,
                          const char* file, int embed);
int pw_read_truetype(PwDocument* doc, const char* file, const char* name, PwFont& font,
                     int encoding, int embed);
// The whole file of an installed font (found by exact name, see installed_fonts.h) into the
// font record's data; 1 or 0. Only TrueType (00 01 00 00) and "OTTO" data is accepted.
int pw_get_installed_font_data(PwDocument* doc, const char* face, PwFont& font);

// Parses the directory and the tables a font record needs; false on malformed or missing
// required tables (a TrueType font's glyf and loca included, which must lie inside the data),
// on data that is not TrueType, OpenType or a collection, and on a unitsPerEm outside
// 16..16384.
bool pw_read_truetype_tables(PwTrueTypeReader& r);
// Index of a table in the directory, -1 when absent.
int pw_tt_table_index(const PwTrueTypeReader& r, const char* tag);
// Glyph of a code through the Windows format 12 subtable when the font has one, else the
// format 4 subtable (0 when unmapped).
uint32_t pw_tt_unicode_glyph(const PwTrueTypeReader& r, uint32_t code);
// Glyph of a code 0..255 through the Macintosh subtable.
uint32_t pw_tt_simple_glyph(const PwTrueTypeReader& r, uint32_t code);
// Advance of a glyph in 1/1000 em, truncated.
int32_t pw_tt_glyph_width(const PwTrueTypeReader& r, uint32_t glyph);
// Value scaled to 1/1000 em and rounded half away from zero.
int32_t pw_tt_scale(const PwTrueTypeReader& r, double value);

// Pieces of a simple font object: "/FirstChar 0 /LastChar 255 " + key + the 256 widths + "] ";
// the /Encoding entry, key + the PDF name of a predefined encoding or a reference (returns the
// number of the /Differences object to write, else 0); that object.
void pw_tt_write_widths(PwDocument* doc, const PwFont& font, const char* key);
int32_t pw_tt_write_encoding(PwDocument* doc, const PwFont& font, const char* key);
void pw_tt_write_differences(PwDocument* doc, const PwFont& font, int32_t number);
// Embedded CFF outlines find their glyphs by name: the codes whose glyph the font names
// otherwise than encoding e does ("ssharp" for "germandbls", say), with the font's names.
// Empty for any other font.
std::vector<std::pair<int, std::string>> pw_tt_cff_differences(const PwFont& font,
                                                               const PwEncoding& e);

// The append path's font object of kinds 1 and 2 (whole font file or CFF table embedded).
void pw_write_truetype_font(PwDocument* doc, int index);
// Writes a stream object: "/Length" (a separate object written after it), the entries given,
// "/Filter /FlateDecode" when compression is on; the data deflated, or encrypted as it is.
// Returns the stream's length.
int64_t pw_write_stream_object(PwDocument* doc, int32_t number, const uint8_t* data, size_t size,
                               const std::string& entries);
// Writes font data as the stream of object number (deflated when compression is on), with
// "/Length1" for TrueType data and "/Subtype/Type1C" for CFF data.
void pw_write_font_program(PwDocument* doc, int32_t number, const uint8_t* data, size_t size,
                           bool cff);
