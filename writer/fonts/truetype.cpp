/*
 * Reads the sfnt tables of a TrueType or OpenType font held in memory into a PwTrueTypeReader,
 * fills a PwFont record from them, and writes that record as a simple font object with its
 * descriptor, encoding, ToUnicode data and embedded program. Every table read goes through Cursor,
 * which checks bounds, so helpers read freely and test ok once at the end. pw_read_truetype loads
 * the bytes and narrows a collection to its first face. It then parses the tables, settles the
 * encoding and embedding, and fills the metrics and 256 widths. pw_write_truetype_font later
 * reserves object numbers inside the font dictionary and writes those objects after it.
 */
#include "writer/fonts/truetype.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "writer/PwDocument.h"
#include "writer/content/content_util.h"
#include "writer/encryption.h"
#include "writer/fonts/cff_names.h"
#include "writer/fonts/encoding_file.h"
#include "writer/fonts/font_output.h"
#include "writer/fonts/font_table.h"
#include "writer/fonts/installed_fonts.h"
#include "writer/fonts/program_check.h"
#include "writer/fonts/resource_file.h"
#include "writer/fonts/subset.h"
#include "writer/fonts/to_unicode.h"

namespace {

// Size limit of 64 MiB, passed to pw_read_font_input for font files.
constexpr long long kFontFileMax = 64LL << 20;
// Caps the cmap encoding record count, so a corrupt count cannot drive a long loop of reads.
constexpr uint32_t kCmapRecordsMax = 256;
// unitsPerEm must lie in this range, since it divides every scaled metric.
constexpr uint32_t kUnitsPerEmMin = 16, kUnitsPerEmMax = 16384;

// A bounds-checked big-endian cursor over [start, start + size); the first read past the
// end clears ok and every later read gives 0.
struct Cursor {
    const uint8_t* data;
    uint64_t size;
    uint64_t pos = 0;
    bool ok = true;

    // Once ok is false the position stays put, so seeking cannot recover a failed cursor. Seeking
    // to exactly size is allowed and leaves zero bytes readable.
    bool seek(uint64_t at) {
        if (at > size) ok = false;
        if (ok) pos = at;
        return ok;
    }
    // Written as n > size - pos so that a huge n cannot overflow pos + n; pos never exceeds size,
    // so the subtraction cannot wrap.
    bool need(uint64_t n) {
        if (!ok || n > size - pos) ok = false;
        return ok;
    }
    uint32_t u8() { return need(1) ? data[pos++] : 0; }
    uint32_t u16() {
        if (!need(2)) return 0;
        pos += 2;
        return static_cast<uint32_t>(data[pos - 2]) << 8 | data[pos - 1];
    }
    int32_t s16() { return static_cast<int16_t>(u16()); }
    // Two u16 reads; if the second fails, the low half is 0 and ok is false.
    uint32_t u32() {
        const uint32_t high = u16();
        return high << 16 | u16();
    }
    // 16.16 fixed point: 0xFFF48000 is -753664 / 65536 = -11.5.
    double fixed() { return static_cast<int32_t>(u32()) / 65536.0; }
    // The comma expression advances pos only when need succeeded.
    bool skip(uint64_t n) { return need(n) && (pos += n, true); }
};

// A cursor over one table of the directory, or a failed one when it is absent or does not
// lie inside the data.
Cursor table_cursor(const PwTrueTypeReader& r, const char* tag) {
    SfntTableRange t;
    // A failed cursor has size 0, so any read on it returns 0 without touching data.
    if (!r.tables.find(tag, &t)) return Cursor{nullptr, 0, 0, false};
    return Cursor{r.data + t.offset, t.length};
}

// The directory of TrueType ("\0\1\0\0", "true") or OpenType ("OTTO") data, or of the first
// font of a collection.
bool read_directory(PwTrueTypeReader& r) {
    if (!r.tables.read(r.data, r.size, 0)) return false;
    const uint32_t v = r.tables.sfntVersion();
    return v == 0x00010000u || v == 0x4F54544Fu || v == 0x74727565u;
}

// Reads a format 4 subtable into the reader's parallel segment arrays. It returns false, which
// fails the whole cmap, when the subtable is malformed or is a second Windows subtable of encoding
// 0 or 1.
bool read_cmap4(PwTrueTypeReader& r, Cursor c, uint16_t encoding) {
    if (r.hasWindowsCmap) return false;  // a second Windows subtable is malformed
    if (c.u16() != 4) return false;
    const uint32_t length = c.u16();
    // Skips the language field.
    c.skip(2);
    // segCountX2 is halved, so an odd value loses its low bit.
    const uint32_t segs = c.u16() / 2;
    // Skips searchRange, entrySelector and rangeShift, which the lookup does not use.
    c.skip(6);
    if (!c.ok || segs == 0) return false;
    auto read_array = [&](std::vector<uint16_t>& v) {
        v.resize(segs);
        for (uint16_t& x : v) x = static_cast<uint16_t>(c.u16());
    };
    read_array(r.endCode);
    // Skips reservedPad, which sits between endCode and startCode.
    c.skip(2);
    read_array(r.startCode);
    read_array(r.idDelta);
    read_array(r.idRangeOffset);
    // The glyph array fills what the declared length leaves after 16 fixed bytes and four arrays
    // of segs u16 values. For example, length 64 with 2 segments gives (64 - 16 - 16) / 2 = 16
    // entries, and reading them checks that length against the table.
    const int64_t glyphs = (static_cast<int64_t>(length) - 8 * static_cast<int64_t>(segs) - 16) / 2;
    if (!c.ok || glyphs < 0 || glyphs >= static_cast<int64_t>(length)) return false;
    r.glyphIdArray.resize(static_cast<size_t>(glyphs));
    for (uint16_t& x : r.glyphIdArray) x = static_cast<uint16_t>(c.u16());
    // With the last segment ending at 0xFFFF, every 16-bit code finds a segment whose endCode
    // reaches it in pw_tt_unicode_glyph.
    if (!c.ok || r.endCode.back() != 0xFFFF) return false;
    r.hasWindowsCmap = true;
    r.windowsEncoding = encoding;
    return true;
}

// Format 12: groups of consecutive codes mapped to consecutive glyphs. A malformed subtable
// is ignored (format 4 serves).
void read_cmap12(PwTrueTypeReader& r, Cursor c) {
    // Only the first format 12 subtable is kept.
    if (!r.groups.empty() || c.u16() != 12) return;
    // Skips reserved, length and language.
    c.skip(10);
    const uint32_t count = c.u32();
    // Each group takes 12 bytes, so a count larger than the bytes left is refused before
    // allocating.
    if (!c.ok || count > (c.size - c.pos) / 12) return;
    std::vector<uint32_t> groups(size_t(count) * 3);
    for (uint32_t& v : groups) v = c.u32();
    // A group whose start is above its end discards all groups, leaving lookups to format 4.
    for (uint32_t g = 0; g < count; ++g)
        if (groups[g * 3] > groups[g * 3 + 1]) return;
    if (c.ok) r.groups = std::move(groups);
}

// Reads a byte-coded Macintosh subtable into macGlyphs. It returns false only when a format 6
// range overruns 256 codes or a read fails, and either case fails the cmap.
bool read_cmap_mac(PwTrueTypeReader& r, Cursor c) {
    const uint32_t format = c.u16();
    if (format == 0) {
        // Skips length and language; format 0 then holds 256 one-byte glyph ids.
        c.skip(4);
        for (uint16_t& g : r.macGlyphs) g = static_cast<uint16_t>(c.u8());
    } else if (format == 6) {
        c.skip(4);
        const uint32_t first = c.u16(), count = c.u16();
        // firstCode 250 with 10 entries would reach code 259, so it is refused.
        if (first + count > 256) return false;
        for (uint32_t i = 0; i < count; ++i)
            r.macGlyphs[first + i] = static_cast<uint16_t>(c.u16());
    } else {
        // hasMacCmap stays false, so a later Macintosh record may still be read.
        return true;  // other formats are skipped
    }
    if (c.ok) r.hasMacCmap = true;
    return c.ok;
}

// Walks the encoding records and dispatches each by platform and encoding. Subtable offsets are
// relative to the table start, so each subtable cursor is a copy of the table cursor moved to its
// offset.
bool read_cmap(PwTrueTypeReader& r) {
    Cursor c = table_cursor(r, "cmap");
    // Skips the table version.
    c.skip(2);
    const uint32_t count = c.u16();
    if (!c.ok || count > kCmapRecordsMax) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t platform = c.u16(), encoding = c.u16(), offset = c.u32();
        if (!c.ok) return false;
        Cursor sub = c;
        if (!sub.seek(offset)) return false;
        if (platform == 3 && (encoding == 0 || encoding == 1)) {
            if (!read_cmap4(r, sub, static_cast<uint16_t>(encoding))) return false;
        } else if (platform == 3 && encoding == 10) {
            read_cmap12(r, sub);
        } else if (platform == 1 && encoding == 0 && !r.hasMacCmap) {
            if (!read_cmap_mac(r, sub)) return false;
        }
    }
    return true;
}

// Reads at fixed offsets: head 18 for unitsPerEm, 36 to 43 for the bounding box and 50 for
// indexToLocFormat; hhea 34 for numberOfHMetrics; maxp 4 for numGlyphs. Each cursor's ok is tested
// once at the end, since reads after a failure give 0.
bool read_head_hhea_maxp(PwTrueTypeReader& r) {
    Cursor head = table_cursor(r, "head");
    head.skip(18);
    r.unitsPerEm = static_cast<uint16_t>(head.u16());
    // Skips the created and modified dates.
    head.skip(16);
    r.xMin = static_cast<int16_t>(head.s16());
    r.yMin = static_cast<int16_t>(head.s16());
    r.xMax = static_cast<int16_t>(head.s16());
    r.yMax = static_cast<int16_t>(head.s16());
    // Skips macStyle, lowestRecPPEM and fontDirectionHint.
    head.skip(6);
    r.indexToLocFormat = static_cast<int16_t>(head.s16());
    Cursor hhea = table_cursor(r, "hhea");
    hhea.skip(34);
    r.numberOfHMetrics = static_cast<uint16_t>(hhea.u16());
    Cursor maxp = table_cursor(r, "maxp");
    maxp.skip(4);
    r.numGlyphs = static_cast<uint16_t>(maxp.u16());
    return head.ok && hhea.ok && maxp.ok && r.unitsPerEm >= kUnitsPerEmMin &&
           r.unitsPerEm <= kUnitsPerEmMax;
}

// Needs numberOfHMetrics and numGlyphs from read_head_hhea_maxp. At least one metric is required,
// so advances is never empty after a successful read.
bool read_hmtx(PwTrueTypeReader& r) {
    if (r.numberOfHMetrics == 0 || r.numberOfHMetrics > r.numGlyphs) return false;
    Cursor c = table_cursor(r, "hmtx");
    r.advances.resize(r.numberOfHMetrics);
    for (uint16_t& a : r.advances) {
        a = static_cast<uint16_t>(c.u16());
        // Skips the left side bearing of each pair.
        c.skip(2);
    }
    return c.ok;
}

// Keeps name IDs 0 to 6 from Windows US English (language 1033) or from any Macintosh record, with
// the first match for each ID winning in record order. It succeeds only when ID 4 was found.
bool read_name(PwTrueTypeReader& r) {
    Cursor c = table_cursor(r, "name");
    const uint32_t format = c.u16(), count = c.u16(), strings = c.u16();
    if (!c.ok || format != 0) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t platform = c.u16();
        c.skip(2);
        const uint32_t language = c.u16(), id = c.u16(), length = c.u16(), offset = c.u16();
        if (!c.ok) return false;
        const bool win = platform == 3 && language == 1033;
        if (id > 6 || !(win || platform == 1) || !r.names[id].empty()) continue;
        Cursor s = c;
        // String offsets count from the string storage offset, which itself counts from the table
        // start.
        if (!s.seek(static_cast<uint64_t>(strings) + offset) || !s.need(length)) return false;
        if (win && length % 2 != 0) return false;
        std::string text;
        // Windows strings are UTF-16 big-endian. Starting at byte 1 and stepping by 2 keeps the
        // low byte of each unit, so 00 41 gives 'A'. Macintosh strings are copied byte for byte.
        for (uint32_t k = win ? 1 : 0; k < length; k += win ? 2 : 1) {
            text += static_cast<char>(s.data[s.pos + k]);
        }
        r.names[id] = text;
    }
    return !r.names[4].empty();
}

// post is read at offset 4 for italicAngle, 8 and 10 for the underline and 12 for isFixedPitch.
// OS/2 is read at 4 for the weight, 8 for fsType, 64 for usFirstCharIndex and 68 and 70 for the
// typographic ascender and descender.
bool read_post_os2(PwTrueTypeReader& r) {
    Cursor post = table_cursor(r, "post");
    post.skip(4);
    r.italicAngle = static_cast<float>(post.fixed());
    r.underlinePosition = static_cast<int16_t>(post.s16());
    r.underlineThickness = static_cast<int16_t>(post.s16());
    r.isFixedPitch = post.u32();
    Cursor os2 = table_cursor(r, "OS/2");
    r.os2Version = static_cast<uint16_t>(os2.u16());
    // Skips xAvgCharWidth.
    os2.skip(2);
    r.usWeightClass = static_cast<uint16_t>(os2.u16());
    // Skips usWidthClass.
    os2.skip(2);
    r.fsType = static_cast<uint16_t>(os2.u16());
    os2.seek(64);
    r.usFirstCharIndex = static_cast<uint16_t>(os2.u16());
    // Skips usLastCharIndex.
    os2.skip(2);
    r.sTypoAscender = static_cast<int16_t>(os2.s16());
    r.sTypoDescender = static_cast<int16_t>(os2.s16());
    if (!post.ok || !os2.ok) return false;
    // Fields of version 1 (offset 78) and version 2 (offsets 86 and 88) are read only when the
    // version declares them, so a shorter version 0 table still loads.
    if (r.os2Version >= 1) {
        os2.seek(78);
        r.codePageRange1 = os2.u32();
    }
    if (r.os2Version >= 2) {
        os2.seek(86);
        r.sxHeight = static_cast<int16_t>(os2.s16());
        r.sCapHeight = static_cast<int16_t>(os2.s16());
    }
    return os2.ok;
}

void warn(PwDocument* doc, int cls, const char* text) {
    // Reports only when font warnings are switched on for the document.
    if (doc->fonts.fontWarning) pw_report_error(doc, cls, "%s", text);
}

// Fails the load with a report naming the file, or the font when it is an installed one.
int fail(PwDocument* doc, const PwTrueTypeReader& r, int cls, const char* name) {
    pw_report_error(doc, cls, "%s", r.fileName.empty() ? name : r.fileName.c_str());
    return 0;
}

// Step 5: the encoding that fits the font's cmap subtables; false when none does.
bool choose_encoding(PwDocument* doc, const PwTrueTypeReader& r, const char* name, int& e,
                     bool& symbolic) {
    const bool w = r.hasWindowsCmap, m = r.hasMacCmap;
    symbolic = false;
    // With neither cmap, no encoding can map codes to glyphs.
    if (!w && !m) {
        warn(doc, PwErrWrite, name);
        return false;
    }
    // A builtin request is kept, as symbolic, for a Windows encoding 0 cmap. Otherwise it becomes
    // slot 0 when a Windows cmap exists, or slot 1 for a Macintosh-only font, and the change is
    // reported.
    if (e == kPwEncodingBuiltin) {
        if (w && r.windowsEncoding == 0) {
            symbolic = true;
        } else {
            e = w ? 0 : 1;
            pw_report_error(doc, PwErrPageSize, "%s", name);
        }
        return true;
    }
    // Slot 1 reads through the Macintosh cmap; every other slot reads through the Windows one.
    if (e == 1 ? !m : !w) {
        warn(doc, PwErrOrder, name);
        return false;
    }
    // Slot 0 with a Windows encoding 0 cmap becomes builtin and symbolic, and the change is
    // reported.
    if (e == 0 && r.windowsEncoding == 0) {
        symbolic = true;
        pw_report_error(doc, PwErrPageSize, "%s", name);
        e = kPwEncodingBuiltin;
    }
    return true;
}

// Scales head, post and OS/2 values to 1/1000 em for the descriptor, and a zero sCapHeight gets
// 666. stemV grows with the square of the weight: usWeightClass 400 gives 50 + (400 / 65)^2, about
// 87.9, and 700 gives about 166.0 before pw_to_int.
void fill_metrics(const PwTrueTypeReader& r, PwFont& font) {
    font.bbox[0] = static_cast<float>(pw_tt_scale(r, r.xMin));
    font.bbox[1] = static_cast<float>(pw_tt_scale(r, r.yMin));
    font.bbox[2] = static_cast<float>(pw_tt_scale(r, r.xMax));
    font.bbox[3] = static_cast<float>(pw_tt_scale(r, r.yMax));
    font.underlinePosition = pw_tt_scale(r, r.underlinePosition);
    font.underlineThickness = pw_tt_scale(r, r.underlineThickness);
    font.capHeight = r.sCapHeight == 0 ? 666 : pw_tt_scale(r, r.sCapHeight);
    font.xHeight = pw_tt_scale(r, r.sxHeight);
    font.ascender = pw_tt_scale(r, r.sTypoAscender);
    font.descender = pw_tt_scale(r, r.sTypoDescender);
    const double weight = r.usWeightClass / 65.0;
    font.stemV = pw_to_int(50 + weight * weight);
    font.italicAngle = r.italicAngle;
    font.fixedPitch = r.isFixedPitch != 0 ? 1 : 0;
    // AdobeStandardEncoding is used only for a Windows encoding 1 cmap; symbol and Macintosh-only
    // fonts are FontSpecific.
    font.encodingScheme =
        r.hasWindowsCmap && r.windowsEncoding == 1 ? "AdobeStandardEncoding" : "FontSpecific";
}

// For each code 0 to 255, finds a glyph and stores its width. Slot 1 goes through the Macintosh
// cmap. A symbolic font goes through the Windows cmap at the code offset by the high byte of
// usFirstCharIndex, so 0xF020 gives 0xF000 + code. Any other slot uses the encoding's Unicode
// table, and an unmapped code gets glyph 0's width.
void fill_widths(PwDocument* doc, const PwTrueTypeReader& r, PwFont& font, bool symbolic) {
    // A negative slot, the builtin one, has no encoding table.
    const PwEncoding* e = font.encoding >= 0 ? doc->fonts.encodings[font.encoding] : nullptr;
    for (uint32_t code = 0; code < 256; ++code) {
        uint32_t glyph = 0;
        if (font.encoding == 1) {
            glyph = pw_tt_simple_glyph(r, code);
        } else if (symbolic) {
            glyph = pw_tt_unicode_glyph(r, (r.usFirstCharIndex & 0xFF00u) + code);
        } else if (e != nullptr && e->unicode != nullptr) {
            glyph = pw_tt_unicode_glyph(r, e->unicode[code]);
        }
        font.widths[code] = pw_tt_glyph_width(r, glyph);
    }
}

bool load_data(PwDocument* doc, const char* file, const char* name, PwFont& font) {
    // An installed font is looked up by name when no file is given; a file must read within the
    // size limit and be non-empty.
    if (file == nullptr) return pw_get_installed_font_data(doc, name, font) != 0;
    if (!pw_read_font_input(file, kFontFileMax, font.fontData) || font.fontData.empty()) {
        warn(doc, PwErrWrite, file);
        return false;
    }
    return true;
}

}  // namespace

void pw_tt_write_widths(PwDocument* doc, const PwFont& font, const char* key) {
    pw_out_puts(doc, "/FirstChar 0 /LastChar 255 ");
    pw_out_puts(doc, key);
    // Writes sixteen rows of sixteen widths, each row followed by a space; key opens the array
    // that the final "] " closes.
    for (int row = 0; row < 16; ++row) {
        for (int i = 0; i < 16; ++i) pw_out_printf(doc, " %d", font.widths[row * 16 + i]);
        pw_out_puts(doc, " ");
    }
    pw_out_puts(doc, "] ");
}

std::vector<std::pair<int, std::string>> pw_tt_cff_differences(const PwFont& font,
                                                               const PwEncoding& e) {
    std::vector<std::pair<int, std::string>> out;
    // Runs only for embedded CFF outlines that have data, with an encoding carrying both Unicode
    // values and glyph names, and a CFF range inside the data.
    if (font.kind != PwFontOpenTypeCff || !font.embed || font.fontData.empty() ||
        e.unicode == nullptr || e.glyphNames == nullptr || font.cffOffset < 0 ||
        uint64_t(font.cffOffset) + uint64_t(font.cffLength) > font.fontData.size())
        return out;
    const std::vector<std::string> names = pw_cff_glyph_names(
        font.fontData.data() + font.cffOffset, static_cast<uint64_t>(font.cffLength));
    // The tables are parsed again from font.fontData because the record keeps no reader.
    PwTrueTypeReader r;
    r.data = font.fontData.data();
    r.size = font.fontData.size();
    if (names.empty() || !pw_read_truetype_tables(r)) return out;
    for (int code = 0; code < 256; ++code) {
        const char* wanted = e.glyphNames[code];
        if (e.unicode[code] == 0 || wanted == nullptr) continue;
        const uint32_t g = pw_tt_unicode_glyph(r, e.unicode[code]);
        // A code is listed when its Unicode maps to a non-zero glyph whose CFF name exists and
        // differs from the encoding's name.
        if (g == 0 || g >= names.size() || names[g].empty() || names[g] == wanted) continue;
        out.emplace_back(code, names[g]);
    }
    return out;
}

// There are three outcomes. A predefined encoding whose names differ from the font's CFF names is
// written inline with /BaseEncoding and /Differences. Any other predefined encoding is written as
// key plus its name. An encoding without a PDF name becomes a reference to a new object, whose
// number is returned. A missing or out-of-range slot writes no /Encoding entry at all.
int32_t pw_tt_write_encoding(PwDocument* doc, const PwFont& font, const char* key) {
    if (font.encoding < 0 || font.encoding >= kPwEncodingSlots) return 0;
    const PwEncoding* e = doc->fonts.encodings[font.encoding];
    if (e == nullptr) return 0;
    const auto differences = pw_tt_cff_differences(font, *e);
    if (!e->pdfName.empty() && !differences.empty()) {
        pw_out_printf(doc, "/Encoding << /BaseEncoding /%s /Differences [", e->pdfName.c_str());
        for (const auto& [code, name] : differences) {
            pw_out_printf(doc, " %d /", code);
            pw_out_name(doc, name.c_str());
        }
        pw_out_puts(doc, " ] >> ");
        return 0;
    }
    if (!e->pdfName.empty()) {
        pw_out_puts(doc, key);
        pw_out_printf(doc, "%s ", e->pdfName.c_str());
        return 0;
    }
    // The reserved number is local; the written reference adds pw_number_base.
    const int32_t number = pw_new_object_id(doc);
    pw_out_printf(doc, "/Encoding %d 0 R ", number + pw_number_base(doc));
    return number;
}

void pw_tt_write_differences(PwDocument* doc, const PwFont& font, int32_t number) {
    // 0 means pw_tt_write_encoding reserved no object. A positive number is returned only when the
    // slot holds an encoding, so the dereference below has one.
    if (number <= 0) return;
    const PwEncoding& e = *doc->fonts.encodings[font.encoding];
    pw_write_encoding_differences(doc, e, number, pw_tt_cff_differences(font, e));
}

int pw_tt_table_index(const PwTrueTypeReader& r, const char* tag) {
    return r.tables.indexOf(tag);
}

bool pw_read_truetype_tables(PwTrueTypeReader& r) {
    if (!read_directory(r)) return false;
    // All eight tables must be present before any is parsed.
    for (const char* tag : {"cmap", "head", "hhea", "maxp", "hmtx", "name", "post", "OS/2"}) {
        if (pw_tt_table_index(r, tag) < 0) return false;
    }
    // read_hmtx must follow read_head_hhea_maxp, whose numberOfHMetrics and numGlyphs it checks.
    if (!read_cmap(r) || !read_head_hhea_maxp(r) || !read_hmtx(r) || !read_name(r) ||
        !read_post_os2(r)) {
        return false;
    }
    // A CFF table marks OpenType CFF outlines, which need no glyf or loca.
    if (pw_tt_table_index(r, "CFF ") >= 0) {
        SfntTableRange t;
        if (!r.tables.find("CFF ", &t)) return false;
        r.hasCff = true;
        r.cffOffset = static_cast<uint32_t>(t.offset);
        r.cffLength = static_cast<uint32_t>(t.length);
        return true;
    }
    SfntTableRange glyf, loca;
    return r.tables.find("glyf", &glyf) && r.tables.find("loca", &loca);
}

uint32_t pw_tt_unicode_glyph(const PwTrueTypeReader& r, uint32_t code) {
    // Format 12 groups are searched first and map linearly: group 0x41..0x5A from glyph 36 maps
    // 0x43 to 38, which is refused unless below numGlyphs.
    for (size_t g = 0; g + 2 < r.groups.size(); g += 3)
        if (code >= r.groups[g] && code <= r.groups[g + 1]) {
            const uint64_t glyph = uint64_t(r.groups[g + 2]) + (code - r.groups[g]);
            return glyph < r.numGlyphs ? static_cast<uint32_t>(glyph) : 0;
        }
    // When groups exist, an unmatched code is 0 without consulting format 4.
    if (!r.groups.empty()) return 0;
    const size_t segs = r.endCode.size();
    // The first segment whose endCode reaches the code decides; codes above 0xFFFF match none.
    for (size_t s = 0; s < segs; ++s) {
        if (r.endCode[s] < code) continue;
        if (r.startCode[s] > code) return 0;
        // Direct mapping adds idDelta modulo 65536: code 0x41 with idDelta 0xFFE3 gives (65 +
        // 65507) & 0xFFFF = 36.
        if (r.idRangeOffset[s] == 0) return (code + r.idDelta[s]) & 0xFFFF;
        // idRangeOffset is a byte offset from the segment's own idRangeOffset entry, which sits
        // segs - s words before glyphIdArray. With 3 segments, s 1, idRangeOffset 4 and code
        // startCode + 1, the index is 2 + 1 - 2 = 1.
        const int64_t at = r.idRangeOffset[s] / 2 + static_cast<int64_t>(code - r.startCode[s]) -
                           static_cast<int64_t>(segs - s);
        if (at < 0 || at >= static_cast<int64_t>(r.glyphIdArray.size())) return 0;
        const uint32_t g = r.glyphIdArray[static_cast<size_t>(at)];
        // A 0 entry stays unmapped; any other entry also takes idDelta.
        return g == 0 ? 0 : (g + r.idDelta[s]) & 0xFFFF;
    }
    return 0;
}

uint32_t pw_tt_simple_glyph(const PwTrueTypeReader& r, uint32_t code) {
    // Codes past 255 are unmapped, and an absent Macintosh subtable leaves every entry 0.
    return code < 256 ? r.macGlyphs[code] : 0;
}

int32_t pw_tt_glyph_width(const PwTrueTypeReader& r, uint32_t glyph) {
    if (r.advances.empty() || r.unitsPerEm == 0) return 0;
    // A glyph past the hmtx metrics takes the last advance. Advance 1229 at 2048 units per em
    // gives about 600.1 before pw_to_int.
    const uint32_t advance = r.advances[std::min<size_t>(glyph, r.advances.size() - 1)];
    return pw_to_int(advance * 1000.0 / r.unitsPerEm);
}

int32_t pw_tt_scale(const PwTrueTypeReader& r, double value) {
    // At 2000 units per em, 1 gives 0.5 and rounds to 1, and -1 gives -0.5 and rounds to -1. At
    // 2048 units per em, -410 gives about -200.2 and rounds to -200. A successful table read
    // guarantees a non-zero unitsPerEm.
    const double x = value * 1000.0 / r.unitsPerEm;
    return pw_to_int(x >= 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5));
}

int pw_read_truetype(PwDocument* doc, const char* file, const char* name, PwFont& font,
                     int encoding, int embed) {
    // The name, encoding, metrics and widths are written only after every check has passed; on a 0
    // return, pw_load_truetype_font resets the record.
    pw_init_font_record(doc, font);
    if (!load_data(doc, file, name, font)) return 0;
    PwTrueTypeReader r;
    if (file != nullptr) r.fileName = file;
    // Of a collection, the face read (the first) is kept as a font file of its own: that
    // face alone is embedded, never the whole collection.
    if (font.fontData.size() >= 4 && std::memcmp(font.fontData.data(), "ttcf", 4) == 0) {
        std::vector<uint8_t> face;
        // A face that cannot be extracted fails the load.
        if (!pw_collection_face(font.fontData, 0, face)) return fail(doc, r, PwErrWrite, name);
        font.fontData = std::move(face);
    }
    // r points into font.fontData, so the vector must not change while r is in use.
    r.data = font.fontData.data();
    r.size = font.fontData.size();
    if (!pw_read_truetype_tables(r)) return fail(doc, r, PwErrWrite, name);
    font.kind = r.hasCff ? PwFontOpenTypeCff : PwFontTrueType;
    font.cffOffset = static_cast<int32_t>(r.cffOffset);
    font.cffLength = static_cast<int32_t>(r.cffLength);
    bool symbolic = false;
    // encoding may be changed here, and symbolic set.
    if (!choose_encoding(doc, r, name, encoding, symbolic)) return 0;
    // fsType is compared with 2 exactly, the OpenType restricted-license value.
    if (embed && r.fsType == 2) {
        warn(doc, PwErrOrder, name);
        return 0;
    }
    // CFF outlines are embedded whole as a simple font's program, which CID-keyed outlines
    // (those of CJK OpenType fonts) cannot be: such a font is refused rather than written
    // with every glyph missing. So are outlines that cannot be read, whose kind is unknown.
    if (embed && r.hasCff) {
        const PwCffKind kind = pw_cff_kind(r.data + r.cffOffset, r.cffLength);
        if (kind == PwCffKind::Unreadable) return fail(doc, r, PwErrWrite, name);
        if (kind == PwCffKind::CidKeyed) {
            pw_report_error(doc, PwErrValue, "%s", name);
            return 0;
        }
    }
    font.encoding = encoding;
    if (symbolic) font.flags |= 4;
    // A file font takes its full name (name ID 4); an installed one keeps the name it was
    // requested by. secondName prefers the PostScript name (ID 6) and becomes /BaseFont.
    font.name = file != nullptr ? r.names[4] : name;
    font.secondName = r.names[6].empty() ? r.names[4] : r.names[6];
    fill_metrics(r, font);
    // This runs before fill_widths, which reads e->unicode for these slots.
    if (!symbolic && encoding >= 3) pw_encoding_add_unicode(doc, encoding);
    fill_widths(doc, r, font, symbolic);
    return 1;
}

int pw_load_truetype_font(PwDocument* doc, PwFont& font, const char* name, int encoding,
                          const char* file, int embed) {
    // A failed read leaves no partial record, and descriptor flags are derived only after a
    // successful read.
    if (!pw_read_truetype(doc, file, name, font, encoding, embed)) {
        font = PwFont();
        return 0;
    }
    pw_font_descriptor_flags(doc, font);
    return 1;
}

int pw_get_installed_font_data(PwDocument* doc, const char* face, PwFont& font) {
    // A null name, or one longer than 31 characters, is refused with a warning.
    if (face == nullptr || std::strlen(face) > 31) {
        warn(doc, PwErrOrder, face != nullptr ? face : "");
        return 0;
    }
    std::string path;
    if (!pw_installed_font_file(face, path)) return 0;
    std::vector<uint8_t>& bytes = font.fontData;
    // The file must exceed 9 bytes and open with the 00 01 00 00 or OTTO tag, so a collection or
    // the "true" tag is refused here. A refused file leaves fontData empty.
    if (!pw_read_font_input(path, kFontFileMax, bytes) || bytes.size() <= 9 ||
        (std::memcmp(bytes.data(), "\0\1\0\0", 4) != 0 && std::memcmp(bytes.data(), "OTTO", 4) != 0)) {
        bytes.clear();
        return 0;
    }
    return 1;
}

int64_t pw_write_stream_object(PwDocument* doc, int32_t number, const uint8_t* data, size_t size,
                               const std::string& entries) {
    const int32_t base = pw_number_base(doc);
    // /Length refers to an object reserved before the stream and written after it, once the bytes
    // are counted.
    const int32_t length = pw_new_object_id(doc);
    // Empty data is never deflated.
    const bool deflate = doc->compression > 0 && size > 0;
    pw_begin_object(doc, number);
    pw_out_printf(doc, " <</Length %d 0 R ", length + base);
    pw_out_puts(doc, entries.c_str());
    if (deflate) pw_out_puts(doc, "/Filter /FlateDecode ");
    pw_out_puts(doc, ">>  stream\r\n");
    const int64_t start = pw_out_tell(doc);
    if (deflate) {
        pw_out_begin_deflate(doc, number, 0);
        pw_out_write(doc, data, size);
        pw_out_end_deflate(doc);
    } else {
        // The undeflated path encrypts with the stream's object number plus the number base,
        // generation 0.
        const std::vector<uint8_t> bytes = pw_encrypt_bytes(doc, number + base, 0, data, size);
        pw_out_write(doc, bytes.data(), bytes.size());
    }
    // Counts the bytes after "stream\r\n" up to the \r that ends the data.
    const int64_t stream_length = pw_out_tell(doc) - start;
    pw_out_puts(doc, "\rendstream endobj ");
    pw_begin_object(doc, length);
    pw_out_printf(doc, "%ld endobj ", static_cast<long>(stream_length));
    return stream_length;
}

void pw_write_font_program(PwDocument* doc, int32_t number, const uint8_t* data, size_t size,
                           bool cff) {
    // CFF data gets /Subtype/Type1C and no /Length1.
    if (cff) {
        pw_write_stream_object(doc, number, data, size, "/Subtype/Type1C ");
        return;
    }
    // /Length1 holds the size before compression, in an object reserved first and written after
    // the stream; with size 0, the stream length is written instead.
    const int32_t length1 = pw_new_object_id(doc);
    const int64_t stream_length = pw_write_stream_object(
        doc, number, data, size, pw_format(doc, "/Length1 %d 0 R ", length1 + pw_number_base(doc)));
    pw_begin_object(doc, length1);
    pw_out_printf(doc, "%ld endobj ",
                  static_cast<long>(size != 0 ? static_cast<int64_t>(size) : stream_length));
}

void pw_write_truetype_font(PwDocument* doc, int index) {
    // Writes the font dictionary first, reserving the descriptor number and, when embedding, the
    // font file number while it is open. The descriptor, the differences object, the ToUnicode
    // stream and the program then follow in that order.
    const PwFont& font = doc->fonts.fonts[static_cast<size_t>(index)];
    const int32_t base = pw_number_base(doc);
    pw_begin_object(doc, font.objectNumber);
    pw_out_puts(doc, " <<");
    pw_out_puts(doc, "/Type /Font ");
    // OpenType CFF is written as Type1 and embeds only its CFF table bytes; a TrueType font embeds
    // the whole data.
    pw_out_puts(doc, font.kind == PwFontOpenTypeCff ? "/Subtype /Type1 " : "/Subtype /TrueType ");
    pw_tt_write_widths(doc, font, "/Widths[ ");
    // diff is 0 unless a /Differences object was reserved.
    const int32_t diff = pw_tt_write_encoding(doc, font, "/Encoding/");
    pw_out_puts(doc, "/BaseFont/");
    pw_out_name(doc, font.secondName.c_str());
    pw_out_puts(doc, " ");
    // The ToUnicode entry goes into the open dictionary now; its stream is written by
    // pw_write_simple_tounicode after the dictionary closes.
    const PwSimpleToUnicode to_unicode = pw_write_tounicode_entry(doc, font);
    const int32_t descriptor = pw_new_object_id(doc);
    pw_out_printf(doc, "/FontDescriptor %d 0 R >> endobj ", descriptor + base);
    const bool embedded = font.embed && !font.fontData.empty();
    const int32_t file_number = embedded ? pw_new_object_id(doc) : -1;
    pw_write_font_descriptor(doc, font, descriptor, file_number);
    pw_tt_write_differences(doc, font, diff);
    pw_write_simple_tounicode(doc, to_unicode);
    if (embedded) {
        const bool cff = font.kind == PwFontOpenTypeCff;
        const size_t offset = cff ? static_cast<size_t>(font.cffOffset) : 0;
        const size_t size = cff ? static_cast<size_t>(font.cffLength) : font.fontData.size();
        pw_write_font_program(doc, file_number, font.fontData.data() + offset, size, cff);
    }
    // When flushMode has its 2 bit set, output is flushed after this font's objects.
    if (doc->flushMode & 2) pw_out_flush(doc);
}
