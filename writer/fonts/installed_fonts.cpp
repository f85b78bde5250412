/*
 * Loads installed TrueType and OpenType fonts and writes them out in one of four PDF forms.
 * pw_installed_font_file finds a face's file through a process-wide, mutex-guarded list, which is
 * fetched once from the configured source and then narrowed to the faces that can be loaded.
 * pw_load_installed_truetype reads the font and derives its character set and, for CJK sets, its
 * character collection. While text is shown, pw_installed_font_cids gives new characters of an
 * embedded CJK font CIDs and records their glyphs. At document end pw_write_installed_font chooses
 * the form from the embed flag, the font data and the CJK set, and each writer allocates its
 * object numbers before emitting its objects.
 */
#include "writer/fonts/installed_fonts.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "writer/PwDocument.h"
#include "writer/content/content_util.h"
#include "writer/encryption.h"
#include "writer/fonts/cjk_data.h"
#include "writer/fonts/font_output.h"
#include "writer/fonts/font_table.h"
#include "writer/fonts/subset.h"
#include "writer/fonts/to_unicode.h"
#include "writer/fonts/truetype.h"

namespace {

// Face names longer than this many bytes are refused by pw_load_installed_truetype before any
// lookup.
constexpr size_t kFaceNameMax = 31;

// Guards every global below: the source, the listing, the filtered list and their two flags change
// together.
std::mutex g_source_mutex;
PwInstalledFontSource g_source;
std::vector<platform::InstalledFont> g_fonts;
// Set once g_fonts holds a listing; cleared when a new source is installed, so the next lookup
// lists again.
bool g_listed = false;
std::vector<platform::InstalledFont> g_loadable;  // the faces the loader can read
// Set once g_loadable has been rebuilt from g_fonts; cleared along with g_listed, so the filter
// always matches the current listing.
bool g_filtered = false;

struct CjkCharset {
    int32_t charset;
    int32_t collection;
    const char* cmap;
    uint32_t codePageBit;
};

// The four CJK character sets, their CMaps and the OS/2 code-page bits that select them.
const CjkCharset kCjkCharsets[] = {
    {128, PwJapan1, "90ms-RKSJ-H", 1u << 17},
    {134, PwGB1, "GBK-EUC-H", 1u << 18},
    {129, PwKorea1, "KSCms-UHC-H", 1u << 19},
    {136, PwCNS1, "ETen-B5-H", 1u << 20},
};

// The charset row of a font whose installed record is marked CJK, matched by character collection;
// nullptr for every other font, including one with no installed record.
const CjkCharset* cjk_of(const PwFont& font) {
    if (!font.installed || !font.installed->cjk) return nullptr;
    for (const CjkCharset& c : kCjkCharsets) {
        if (c.collection == font.collection) return &c;
    }
    return nullptr;
}

void write_font_name(PwDocument* doc, const char* prefix, const PwFont& font) {
    pw_out_puts(doc, prefix);
    pw_out_name(doc, font.name.c_str());
    pw_out_puts(doc, " ");
}

// "/Registry (Adobe) /Ordering (<ordering>) " in the clear or encrypted for object number.
void write_registry(PwDocument* doc, int32_t number, const char* ordering) {
    // In the clear, both strings are written as literals. With encryption, each is encrypted for
    // the given object number and written as hex, which keeps the encrypted bytes intact in the
    // output.
    if (doc->crypt.mode == PwCryptNone) {
        pw_out_printf(doc, "/Registry (Adobe) /Ordering (%s) ", ordering);
        return;
    }
    pw_out_puts(doc, "/Registry <");
    pw_out_crypt_hex(doc, number, 0, "Adobe");
    pw_out_puts(doc, "> /Ordering <");
    pw_out_crypt_hex(doc, number, 0, ordering);
    pw_out_puts(doc, "> ");
}

// The simple font object shared by the unembedded and the whole-file forms; returns the
// /Differences object number (0 when none), the descriptor's number and the ToUnicode map.
int32_t write_simple_font_object(PwDocument* doc, int index, int32_t& descriptor,
                                 PwSimpleToUnicode& to_unicode) {
    // Object numbers are kept without the base: pw_begin_object takes the plain number, and
    // pw_number_base is added only where another object is referenced.
    const PwFont& font = doc->fonts.fonts[static_cast<size_t>(index)];
    pw_begin_object(doc, font.objectNumber);
    pw_out_puts(doc, " <</Type /Font ");
    pw_out_puts(doc, font.kind == PwFontTrueType ? "/Subtype /TrueType " : "/Subtype /Type1 ");
    pw_out_printf(doc, "/Name /F%d ", index);
    write_font_name(doc, "/BaseFont /", font);
    if (!font.embed) pw_out_puts(doc, " ");
    pw_tt_write_widths(doc, font, "/Widths [ ");
    const int32_t diff = pw_tt_write_encoding(doc, font, "/Encoding /");
    to_unicode = pw_write_tounicode_entry(doc, font);
    // The descriptor's number is allocated only here, after the entries above; the caller must
    // write the descriptor object under it.
    descriptor = pw_new_object_id(doc);
    pw_out_printf(doc, "/FontDescriptor %d 0 R >> endobj ", descriptor + pw_number_base(doc));
    return diff;
}

void write_cid_descriptor(PwDocument* doc, const PwFont& font, int32_t number, int32_t file_number,
                          const std::string& base_name) {
    pw_begin_object(doc, number);
    pw_out_puts(doc, " <</Type /FontDescriptor /FontName /");
    pw_out_name(doc, base_name.c_str());
    // A file number of 0 or more means an embedded subset: the flags are fixed at 4 and a
    // /FontFile2 reference follows. A file number of -1 writes the font's own flags and no font
    // file.
    pw_out_printf(doc, " /Flags %d ", file_number >= 0 ? 4 : font.flags);
    pw_out_printf(doc, "/FontBBox [%d %d %d %d] ", pw_to_int(font.bbox[0]), pw_to_int(font.bbox[1]),
                  pw_to_int(font.bbox[2]), pw_to_int(font.bbox[3]));
    pw_out_printf(doc, "/MissingWidth 500 /ItalicAngle %d /StemV %d ", pw_to_int(font.italicAngle),
                  font.stemV);
    if (font.stemH > 0) pw_out_printf(doc, "/StemH %d ", font.stemH);
    if (font.xHeight > 0) pw_out_printf(doc, "/XHeight %d ", font.xHeight);
    pw_out_printf(doc, "/CapHeight %d /Ascent %d /Descent %d ", font.capHeight, font.ascender,
                  font.descender);
    if (file_number >= 0) {
        pw_out_printf(doc, "/FontFile2 %d 0 R ", file_number + pw_number_base(doc));
    }
    pw_out_puts(doc, ">> endobj ");
}

// "/W [1 [...]] ": the advance of each used character's glyph, so that shown text is spaced
// as the font spaces it (CID 0, .notdef, keeps the default width).
void write_cid_widths(PwDocument* doc, const PwFont& font, const std::vector<uint32_t>& values) {
    // With no used characters the /W entry is left out, and likewise when the font's tables cannot
    // be read; /DW then gives every CID the default width.
    if (values.empty()) return;
    PwTrueTypeReader r;
    r.data = font.fontData.data();
    r.size = font.fontData.size();
    if (!pw_read_truetype_tables(r)) return;
    // The array starts at CID 1, so the i-th value is taken as CID i + 1. The values must
    // therefore come in the order in which the CIDs were assigned. Each width is looked up again
    // from its Unicode value through pw_tt_unicode_glyph.
    pw_out_puts(doc, "/W [1 [");
    for (uint32_t v : values)
        pw_out_printf(doc, " %d", pw_tt_glyph_width(r, pw_tt_unicode_glyph(r, v)));
    pw_out_puts(doc, "]] ");
}

void flush_if_asked(PwDocument* doc) {
    // Only the bit with value 2 in flushMode asks for output to be flushed after each font.
    if (doc->flushMode & 2) pw_out_flush(doc);
}

}  // namespace

void pw_set_installed_font_source(PwInstalledFontSource source) {
    // Replacing the source drops the current listing; both flags reset, so the next
    // pw_installed_font_file lists the new source and rebuilds the loadable faces.
    std::lock_guard<std::mutex> lock(g_source_mutex);
    g_source = std::move(source);
    g_fonts.clear();
    g_listed = false;
    g_filtered = false;
}

bool pw_installed_font_file(const std::string& name, std::string& path) {
    std::lock_guard<std::mutex> lock(g_source_mutex);
    if (!g_listed) {
        // An empty source function falls back to the platform listing.
        g_fonts = g_source ? g_source() : platform::list_installed_fonts();
        g_listed = true;
    }
    // Only the first face of TrueType and OpenType files can be loaded: a name that also
    // names a Type 1 file (listed before them, say) is looked up among the loadable faces.
    if (!g_filtered) {
        g_loadable.clear();
        // Only face index 0 of files whose format is "TrueType" or "CFF" is kept;
        // find_installed_font then matches name against these faces alone.
        for (const platform::InstalledFont& f : g_fonts)
            if (f.index == 0 && (f.format == "TrueType" || f.format == "CFF"))
                g_loadable.push_back(f);
        g_filtered = true;
    }
    platform::InstalledFont face;
    if (!platform::find_installed_font(g_loadable, name, face)) return false;
    path = face.file;
    return true;
}

int32_t pw_font_charset(uint32_t code_page_range1, bool symbol_cmap) {
    // A symbol cmap always gives 2. Otherwise, a range with bit 0 set, or an empty range, gives 0
    // before any CJK bit is tried. For example, 1u << 18 has bit 0 clear, misses the Japanese bit
    // and matches the GB row, giving 134.
    if (symbol_cmap) return 2;
    if (code_page_range1 == 0 || (code_page_range1 & 1u) != 0) return 0;
    for (const CjkCharset& c : kCjkCharsets) {
        if (code_page_range1 & c.codePageBit) return c.charset;
    }
    // With no CJK bit set, bit 31 selects the symbol set 2; anything else is ANSI.
    return (code_page_range1 & (1u << 31)) != 0 ? 2 : 0;
}

int pw_load_installed_truetype(PwDocument* doc, PwFont& font, const char* face, int embed) {
    // A null face or an over-long name fails without touching font; a failed read resets font to a
    // default record.
    if (face == nullptr || std::strlen(face) > kFaceNameMax) return 0;
    if (!pw_read_truetype(doc, nullptr, face, font, 0, embed)) {
        font = PwFont();
        return 0;
    }
    PwTrueTypeReader r;
    r.data = font.fontData.data();
    r.size = font.fontData.size();
    pw_read_truetype_tables(r);
    auto installed = std::make_shared<PwInstalledFont>();
    // A font with the builtin encoding is treated as having a symbol cmap, which forces charset 2
    // and so never matches a CJK row.
    installed->charset = pw_font_charset(r.codePageRange1, font.encoding == kPwEncodingBuiltin);
    // A CJK set marks the record and stores the row's collection in font, which cjk_of later
    // matches.
    for (const CjkCharset& c : kCjkCharsets) {
        if (c.charset == installed->charset) {
            installed->cjk = 1;
            font.collection = c.collection;
        }
    }
    // An embedded CJK font is written as an Identity-H subset, which takes TrueType outlines
    // only (CID-keyed CFF outlines are refused by the loader).
    if (embed && r.hasCff && installed->cjk) {
        pw_report_error(doc, PwErrValue, "%s", face);
        font = PwFont();
        return 0;
    }
    // 8192 bytes, one bit for each glyph index from 0 to 65535; unembedded fonts keep an empty
    // set.
    if (embed) installed->glyphBits.assign((65535 + 7) / 8, 0);
    installed->usedGlyphs.reserve(1024);
    font.installed = std::move(installed);
    pw_font_descriptor_flags(doc, font);
    return 1;
}

bool pw_installed_font_cids(PwFont& font, const char* text, size_t n, std::string& hex) {
    PwInstalledFont* installed = font.installed.get();
    if (installed == nullptr || !font.embed || font.fontData.empty() || cjk_of(font) == nullptr)
        return false;
    const char* const charsets[][2] = {{"128", "CP932"}, {"129", "CP949"}, {"134", "CP936"},
                                       {"136", "CP950"}};
    const char* from = nullptr;
    // The record's charset picks the code page the text is read in; a charset with no row leaves
    // from null, and the call fails.
    for (const auto& c : charsets)
        if (std::to_string(installed->charset) == c[0]) from = c[1];
    std::string utf32;
    if (from == nullptr || !platform::convert_charset(from, "UTF-32BE", std::string(text, n), utf32,
                                                      true))
        return false;
    // The parsed tables are kept on the record for later calls. They point into font.fontData, so
    // that buffer must stay unchanged while the record lives.
    if (!installed->tables) {
        auto tables = std::make_shared<PwTrueTypeReader>();
        tables->data = font.fontData.data();
        tables->size = font.fontData.size();
        if (!pw_read_truetype_tables(*tables)) return false;
        installed->tables = std::move(tables);
    }
    hex.clear();
    // Each four bytes form one big-endian code point; a trailing group shorter than four bytes is
    // ignored.
    for (size_t i = 0; i + 3 < utf32.size(); i += 4) {
        const uint32_t u = sfntU32(reinterpret_cast<const uint8_t*>(utf32.data()) + i);
        auto it = installed->cidOf.find(u);
        uint32_t cid = 0;  // .notdef once the CIDs run out
        if (it != installed->cidOf.end()) {
            cid = it->second;
        } else if (installed->usedGlyphs.size() < 0xFFFE) {
            const uint32_t glyph = pw_tt_unicode_glyph(*installed->tables, u);
            installed->usedGlyphs.emplace_back(glyph, u);
            // A glyph index beyond the bit set's 65,536 bits is listed but not marked.
            if (glyph / 8 < installed->glyphBits.size())
                installed->glyphBits[glyph / 8] |= static_cast<uint8_t>(1u << (glyph % 8));
            cid = static_cast<uint32_t>(installed->usedGlyphs.size());
            installed->cidOf.emplace(u, cid);
        }
        static const char kDigits[] = "0123456789ABCDEF";
        // Each CID becomes four upper-case hex digits, most significant first: CID 1 gives "0001",
        // and CID 300 gives "012C".
        for (int shift = 12; shift >= 0; shift -= 4) hex += kDigits[(cid >> shift) & 15];
    }
    return true;
}

void pw_write_installed_font(PwDocument* doc, int index) {
    const PwFont& font = doc->fonts.fonts[static_cast<size_t>(index)];
    const bool cjk = cjk_of(font) != nullptr;
    // An embed flag with no font data falls back to the unembedded forms.
    if (font.embed && !font.fontData.empty()) {
        if (cjk) {
            pw_write_installed_cid_font(doc, index);
        } else {
            pw_write_installed_truetype_embedded(doc, index);
        }
    } else if (cjk) {
        pw_write_installed_cjk_font(doc, index);
    } else {
        pw_write_installed_simple_font(doc, index);
    }
}

void pw_write_installed_simple_font(PwDocument* doc, int index) {
    int32_t descriptor = 0;
    PwSimpleToUnicode to_unicode;
    const int32_t diff = write_simple_font_object(doc, index, descriptor, to_unicode);
    const PwFont& font = doc->fonts.fonts[static_cast<size_t>(index)];
    // -1 means the descriptor carries no font file.
    pw_write_font_descriptor(doc, font, descriptor, -1);
    pw_tt_write_differences(doc, font, diff);
    pw_write_simple_tounicode(doc, to_unicode);
    flush_if_asked(doc);
}

void pw_write_installed_truetype_embedded(PwDocument* doc, int index) {
    int32_t descriptor = 0;
    PwSimpleToUnicode to_unicode;
    const int32_t diff = write_simple_font_object(doc, index, descriptor, to_unicode);
    const PwFont& font = doc->fonts.fonts[static_cast<size_t>(index)];
    // The file number is allocated after the descriptor's, and the font program is written last,
    // after the descriptor, the differences and the ToUnicode data.
    const int32_t file_number = pw_new_object_id(doc);
    pw_write_font_descriptor(doc, font, descriptor, file_number);
    pw_tt_write_differences(doc, font, diff);
    pw_write_simple_tounicode(doc, to_unicode);
    // For CFF-flavoured OpenType, only the CFF table's bytes (cffLength of them, at cffOffset) are
    // embedded; any other font embeds the whole file.
    const bool cff = font.kind == PwFontOpenTypeCff;
    const size_t offset = cff ? static_cast<size_t>(font.cffOffset) : 0;
    const size_t size = cff ? static_cast<size_t>(font.cffLength) : font.fontData.size();
    pw_write_font_program(doc, file_number, font.fontData.data() + offset, size, cff);
    flush_if_asked(doc);
}

void pw_write_installed_cjk_font(PwDocument* doc, int index) {
    const PwFont& font = doc->fonts.fonts[static_cast<size_t>(index)];
    // Dereferenced without a check: pw_write_installed_font sends only fonts that cjk_of accepts
    // here.
    const CjkCharset& cs = *cjk_of(font);
    const int32_t base = pw_number_base(doc);
    const int32_t descriptor = pw_new_object_id(doc);
    const int32_t descendant = pw_new_object_id(doc);
    pw_begin_object(doc, font.objectNumber);
    pw_out_puts(doc, " <</Type /Font /Subtype /Type0 ");
    write_font_name(doc, "/BaseFont /", font);
    pw_out_printf(doc, "/DescendantFonts [%d 0 R] /Encoding /%s >> endobj ", descendant + base,
                  cs.cmap);
    // The descendant CIDFontType2 carries the charset and the collection's ordering. Its
    // descriptor is written with -1, so no font program is embedded and the predefined CMap maps
    // codes to CIDs.
    pw_begin_object(doc, descendant);
    pw_out_puts(doc, " <</Type /Font /Subtype /CIDFontType2 ");
    write_font_name(doc, "/BaseFont /", font);
    pw_out_printf(doc, "/WinCharSet %d /FontDescriptor %d 0 R /CIDSystemInfo << ", cs.charset,
                  descriptor + base);
    write_registry(doc, descendant, kPwCollections[cs.collection].ordering);
    pw_out_puts(doc, "/Supplement 2 >> >> endobj ");
    write_cid_descriptor(doc, font, descriptor, -1, font.name);
    flush_if_asked(doc);
}

void pw_write_installed_cid_font(PwDocument* doc, int index) {
    const PwFont& font = doc->fonts.fonts[static_cast<size_t>(index)];
    const int32_t base = pw_number_base(doc);
    // All four numbers are allocated before anything is written, because the Type 0 font refers to
    // the descendant and the ToUnicode CMap, and the descendant refers to the descriptor.
    const int32_t descriptor = pw_new_object_id(doc), descendant = pw_new_object_id(doc);
    const int32_t file_number = pw_new_object_id(doc), to_unicode = pw_new_object_id(doc);
    // Both fonts and the descriptor name the font with this fixed subset prefix.
    const std::string subset_name = "ABCDEF+" + font.name;
    pw_begin_object(doc, font.objectNumber);
    pw_out_printf(doc, " <</Type /Font /Subtype /Type0 /Name /F%d /BaseFont /", index);
    pw_out_name(doc, subset_name.c_str());
    pw_out_printf(doc, " /DescendantFonts [%d 0 R] /Encoding /Identity-H /ToUnicode %d 0 R ",
                  descendant + base, to_unicode + base);
    pw_out_puts(doc, ">> endobj ");
    pw_begin_object(doc, descendant);
    pw_out_puts(doc, " <</Type /Font /Subtype /CIDFontType2 /BaseFont /");
    pw_out_name(doc, subset_name.c_str());
    pw_out_printf(doc, " /FontDescriptor %d 0 R /CIDSystemInfo << ", descriptor + base);
    write_registry(doc, descendant, "Identity");
    pw_out_puts(doc, "/Supplement 0 >> /DW 1000 ");
    // One list of used Unicode values drives the widths, the subset and the ToUnicode CMap, so all
    // three agree on which CID stands for which character.
    const std::vector<uint32_t> values = pw_font_used_unicode(font);
    write_cid_widths(doc, font, values);
    pw_out_puts(doc, ">> endobj ");
    write_cid_descriptor(doc, font, descriptor, file_number, subset_name);
    std::string subset;
    pw_build_truetype_subset(font.fontData, values, subset);
    pw_write_font_program(doc, file_number, reinterpret_cast<const uint8_t*>(subset.data()),
                          subset.size(), false);
    pw_write_tounicode_cmap(doc, to_unicode, values);
    flush_if_asked(doc);
}
