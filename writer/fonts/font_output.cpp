/*
 * Writes the font part of the PDF: each page's /Font resource entries, and at document end one
 * object per font-table entry with its descriptor, /Differences encoding, ToUnicode map and
 * embedded program. The page-side writers read and clear each font's usedOnPage flag, so a second
 * call on the same page finds no flags set and writes nothing. The document-end writers dispatch
 * on font kind. Each opens its font object, reserves numbers for the objects it refers to and
 * closes the dictionary, and only then writes those dependent objects, since objects cannot nest.
 */
#include "writer/fonts/font_output.h"

#include <cstring>

#include "writer/content/content_util.h"
#include "writer/content/resource_merge.h"
#include "writer/file_structure.h"
#include "writer/fonts/cjk_data.h"
#include "writer/fonts/installed_fonts.h"
#include "writer/fonts/to_unicode.h"
#include "writer/fonts/truetype.h"
#include "writer/fonts/type1_embed.h"

namespace {

// The fourteen standard names; a non-embedded font with one of them is written with neither widths
// nor descriptor.
const char* const kStandardNames[] = {
    "Courier",          "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Helvetica",        "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Symbol",           "Times-Roman",    "Times-Bold",        "Times-Italic",
    "Times-BoldItalic", "ZapfDingbats",
};

bool is_standard_name(const std::string& name) {
    for (const char* n : kStandardNames) {
        if (name == n) return true;
    }
    return false;
}

// A negative or too large slot index gives null, which means no /Encoding entry is written.
const PwEncoding* encoding_of(PwDocument* doc, const PwFont& font) {
    if (font.encoding < 0 || font.encoding >= kPwEncodingSlots) return nullptr;
    return doc->fonts.encodings[font.encoding];
}

// The used fonts' "/F<prefix><i> <n> 0 R " entries, clearing their flags.
std::string used_font_entries(PwDocument* doc) {
    std::string out;
    auto& fonts = doc->fonts.fonts;
    for (size_t i = 0; i < fonts.size(); ++i) {
        // Clearing the flag here makes each page start with no font marked.
        if (!fonts[i].usedOnPage) continue;
        fonts[i].usedOnPage = 0;
        // Example: prefix "A", font index 3 and object 12 with number base 0 give "/FA3 12 0 R ".
        out += pw_format(doc, "/F%s%d %d 0 R ", pw_prefix(doc), static_cast<int>(i),
                         fonts[i].objectNumber + pw_number_base(doc));
    }
    return out;
}

bool any_font_used(PwDocument* doc) {
    for (const PwFont& f : doc->fonts.fonts) {
        if (f.usedOnPage) return true;
    }
    return false;
}

// The /Encoding entry; returns the number of the /Differences object to write, or 0.
int32_t write_encoding_entry(PwDocument* doc, const PwFont& font) {
    const PwEncoding* e = encoding_of(doc, font);
    if (e == nullptr) return 0;
    // A predefined encoding with a PDF name, such as winansi or macroman, is referenced by that
    // name; ebcdic, with its empty name, and loaded encodings get their own object.
    if (!e->pdfName.empty()) {
        pw_out_printf(doc, "/Encoding /%s ", e->pdfName.c_str());
        return 0;
    }
    // The number is reserved now, but the object is written by write_differences_if only after the
    // font dictionary is closed.
    const int32_t number = pw_new_object_id(doc);
    pw_out_printf(doc, "/Encoding %d 0 R ", number + pw_number_base(doc));
    return number;
}

void write_differences_if(PwDocument* doc, const PwFont& font, int32_t number) {
    // Zero means nothing to write; when a number was allocated, encoding_of was non-null, because
    // write_encoding_entry returns early otherwise.
    if (number > 0) pw_write_encoding_differences(doc, *encoding_of(doc, font), number);
}

// Stands in for a font whose kind has no writer: pages refer to its object number.
void write_fallback_font(PwDocument* doc, const PwFont& font) {
    // The error is reported, but a Helvetica object is still written so that references to this
    // object number resolve.
    pw_report_error(doc, PwErrInternal, "%s", font.name);
    pw_begin_object(doc, font.objectNumber);
    pw_out_puts(doc, " <</Type /Font /Subtype /Type1 /BaseFont /Helvetica ");
    pw_out_puts(doc, "/Encoding /WinAnsiEncoding >> endobj ");
}

void write_widths(PwDocument* doc, const PwFont& font) {
    // 16 rows of 16 give one width for each code from 0 to 255, matching /FirstChar and /LastChar.
    pw_out_puts(doc, "/FirstChar 0 /LastChar 255 /Widths[ ");
    for (int row = 0; row < 16; ++row) {
        for (int i = 0; i < 16; ++i) pw_out_printf(doc, " %d", font.widths[row * 16 + i]);
        pw_out_puts(doc, " ");
    }
    pw_out_puts(doc, "]  ");
}

// installed selects pw_write_installed_font instead of pw_write_truetype_font for TrueType and
// OpenType CFF records; other kinds are written the same way either way.
void write_fonts_with(PwDocument* doc, bool installed) {
    auto& fonts = doc->fonts.fonts;
    for (size_t i = 0; i < fonts.size(); ++i) {
        switch (fonts[i].kind) {
            case PwFontType1:
            case PwFontMultipleMaster:
                pw_write_type1_font(doc, static_cast<int>(i));
                break;
            case PwFontCjk:
                pw_write_cjk_font(doc, static_cast<int>(i));
                break;
            case PwFontOpenTypeCff:
            case PwFontTrueType:
                // Every TrueType loader keeps the font's data; a record without it is broken.
                if (fonts[i].fontData.empty()) {
                    write_fallback_font(doc, fonts[i]);
                } else if (installed) {
                    pw_write_installed_font(doc, static_cast<int>(i));
                } else {
                    pw_write_truetype_font(doc, static_cast<int>(i));
                }
                break;
            default:
                write_fallback_font(doc, fonts[i]);
                break;
        }
    }
}

}  // namespace

void pw_out_name(PwDocument* doc, const char* name) {
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        // Example: "My Font" becomes "My#20Font" and "a/b" becomes "a#2Fb".
        if (*p < 0x21 || *p > 0x7E || std::strchr("#()<>[]{}/%", *p) != nullptr) {
            out += pw_format(doc, "#%02X", static_cast<int>(*p));
        } else {
            out += static_cast<char>(*p);
        }
    }
    pw_out_write(doc, out.data(), out.size());
}

void pw_write_font_resources(PwDocument* doc) {
    // Checking first keeps an empty "/Font <<>>" out of the page's resources.
    if (!pw_is_valid(doc) || !any_font_used(doc)) return;
    pw_out_puts(doc, "/Font");
    pw_out_puts(doc, " <<");
    pw_out_puts(doc, used_font_entries(doc).c_str());
    pw_out_puts(doc, ">> ");
}

int pw_merge_font_resources(PwDocument* doc, std::string& resources) {
    // Returns 1 and leaves resources untouched when no font is marked, so callers treat that case
    // like a successful merge.
    if (!pw_is_valid(doc) || !any_font_used(doc)) return 1;
    return pw_merge_resource_entries(doc, resources, "/Font", used_font_entries(doc));
}

void pw_insert_font_entries(PwDocument* doc, std::string& dict) {
    if (!pw_is_valid(doc) || !any_font_used(doc)) return;
    // Inserting at end - 2 relies on end being just past the closing ">>". Text that does not
    // start with "<<", or whose end cannot be found, is reported and left unchanged, and the used
    // flags stay set.
    const size_t start = pw_syntax_skip_space(dict, 0);
    const size_t end = pw_syntax_object_end(dict, start);
    if (dict.compare(start, 2, "<<") != 0 || end == std::string::npos) {
        pw_report_error(doc, PwErrInternal);
        return;
    }
    dict.insert(end - 2, used_font_entries(doc));
}

void pw_write_fonts_installed(PwDocument* doc) {
    if (pw_is_valid(doc)) write_fonts_with(doc, true);
}

void pw_write_fonts(PwDocument* doc) {
    if (pw_is_valid(doc)) write_fonts_with(doc, false);
}

void pw_write_type1_font(PwDocument* doc, int index) {
    const PwFont& font = doc->fonts.fonts[static_cast<size_t>(index)];
    pw_begin_object(doc, font.objectNumber);
    pw_out_puts(doc, " <<");
    pw_out_puts(doc, "/Type /Font ");
    // For a standard font that is not embedded, only the name and encoding are written; no widths
    // or descriptor are emitted.
    if (!font.embed && is_standard_name(font.name)) {
        pw_out_puts(doc, "/Subtype /Type1 ");
        const int32_t diff = write_encoding_entry(doc, font);
        pw_out_printf(doc, "/BaseFont /%s ", font.name.c_str());
        const PwSimpleToUnicode to_unicode = pw_write_tounicode_entry(doc, font);
        pw_out_puts(doc, ">> endobj ");
        write_differences_if(doc, font, diff);
        pw_write_simple_tounicode(doc, to_unicode);
        return;
    }
    // The program read at lookup serves; a record made otherwise has its program read now,
    // and one that cannot be read leaves the font unembedded.
    PwType1Program read;
    const PwType1Program* program = font.type1Program.get();
    if (font.embed && program == nullptr && pw_read_type1_program(doc, font.fontFile, read))
        program = &read;
    // A file number is reserved only when a program is at hand. Otherwise -1 makes the descriptor
    // omit /FontFile and skips the program write below. For example, when embed is set but the
    // program file cannot be read, the font ends up unembedded.
    const int32_t file_number = font.embed && program != nullptr ? pw_new_object_id(doc) : -1;
    if (font.kind == PwFontType1) {
        pw_out_puts(doc, "/Subtype /Type1 ");
    } else if (font.kind == PwFontMultipleMaster) {
        pw_out_puts(doc, "/Subtype /MMType1 ");
    } else {
        // Any other kind is reported, and the dictionary is still finished, without a /Subtype.
        pw_report_error(doc, PwErrInternal, "%s", font.name);
    }
    write_widths(doc, font);
    const int32_t diff = write_encoding_entry(doc, font);
    pw_out_puts(doc, "/BaseFont /");
    pw_out_name(doc, font.name.c_str());
    pw_out_puts(doc, " ");
    const PwSimpleToUnicode to_unicode = pw_write_tounicode_entry(doc, font);
    const int32_t descriptor = pw_new_object_id(doc);
    pw_out_printf(doc, "/FontDescriptor %d 0 R ", descriptor + pw_number_base(doc));
    // The dictionary closes before the descriptor, differences, ToUnicode and program objects,
    // whose numbers it already refers to.
    pw_out_puts(doc, ">> endobj ");
    pw_write_font_descriptor(doc, font, descriptor, file_number);
    write_differences_if(doc, font, diff);
    pw_write_simple_tounicode(doc, to_unicode);
    // program points either into the table record or at read, which lives until this function
    // returns.
    if (file_number >= 0) pw_write_type1_program(doc, file_number, *program);
    if (doc->flushMode & 2) pw_out_flush(doc);
}

void pw_write_cjk_font(PwDocument* doc, int index) {
    const PwFont& font = doc->fonts.fonts[static_cast<size_t>(index)];
    const int32_t base = pw_number_base(doc);
    pw_begin_object(doc, font.objectNumber);
    pw_out_puts(doc, " <</Type /Font /Subtype /Type0 /BaseFont /");
    // The Type0 name joins the font and CMap names: for example, font "X" with CMap "Y-H" gives
    // "/X-Y-H".
    pw_out_name(doc, (font.name + "-" + font.encodingScheme).c_str());
    pw_out_puts(doc, " /Encoding /");
    pw_out_name(doc, font.encodingScheme.c_str());
    const int32_t descendant = pw_new_object_id(doc);
    pw_out_printf(doc, " /DescendantFonts[%d 0 R] >> endobj ", descendant + base);
    const int32_t descriptor = pw_new_object_id(doc);
    int collection = font.collection;
    // An out-of-range collection is reported and written as Identity, so the index into
    // kPwCollections stays within 0..PwKorea1.
    if (collection < 0 || collection > PwKorea1) {
        pw_report_error(doc, PwErrInternal, "%s", font.name);
        collection = PwIdentity;
    }
    const PwCollectionInfo& info = kPwCollections[collection];
    pw_begin_object(doc, descendant);
    pw_out_puts(doc, " <</Type /Font /Subtype /CIDFontType0 /BaseFont /");
    pw_out_name(doc, font.name.c_str());
    pw_out_printf(doc, " /FontDescriptor %d 0 R ", descriptor + base);
    // With encryption on, Registry and Ordering are written as hex strings encrypted under the
    // descendant's object number; otherwise they are plain literal strings.
    if (doc->crypt.mode != PwCryptNone) {
        pw_out_puts(doc, "/CIDSystemInfo<</Registry<");
        pw_out_crypt_hex(doc, descendant, 0, "Adobe");
        pw_out_puts(doc, ">/Ordering<");
        pw_out_crypt_hex(doc, descendant, 0, info.ordering);
        pw_out_printf(doc, ">/Supplement %d>> ", info.supplement);
    } else {
        pw_out_printf(doc, "/CIDSystemInfo<</Registry(Adobe)/Ordering(%s)/Supplement %d>> ",
                      info.ordering, info.supplement);
    }
    pw_out_puts(doc, ">> endobj ");
    // -1 means a CJK font gets no embedded program.
    pw_write_font_descriptor(doc, font, descriptor, -1);
}

void pw_write_font_descriptor(PwDocument* doc, const PwFont& font, int32_t number,
                              int32_t file_number) {
    pw_begin_object(doc, number);
    pw_out_puts(doc, " <</Type /FontDescriptor ");
    pw_out_printf(doc, "/Ascent %d /CapHeight %d /Descent %d /Flags %d ", font.ascender,
                  font.capHeight, font.descender, font.flags);
    pw_out_printf(doc, "/FontBBox[%d %d %d %d] ", pw_to_int(font.bbox[0]), pw_to_int(font.bbox[1]),
                  pw_to_int(font.bbox[2]), pw_to_int(font.bbox[3]));
    pw_out_puts(doc, "/FontName /");
    pw_out_name(doc, font.name.c_str());
    pw_out_printf(doc, " /ItalicAngle %d /StemV %d ", pw_to_int(font.italicAngle), font.stemV);
    // StemH and XHeight are optional and are left out when they are zero or negative.
    if (font.stemH > 0) pw_out_printf(doc, "/StemH %d ", font.stemH);
    if (font.xHeight > 0) pw_out_printf(doc, "/XHeight %d ", font.xHeight);
    if (file_number >= 0) {
        const int32_t ref = file_number + pw_number_base(doc);
        // The key follows the program format: /FontFile for Type 1 and multiple master, /FontFile2
        // for TrueType and /FontFile3 for OpenType CFF. Any other kind is reported and gets no
        // key.
        if (font.kind == PwFontType1 || font.kind == PwFontMultipleMaster) {
            pw_out_printf(doc, "/FontFile %d 0 R ", ref);
        } else if (font.kind == PwFontTrueType) {
            pw_out_printf(doc, "/FontFile2 %d 0 R ", ref);
        } else if (font.kind == PwFontOpenTypeCff) {
            pw_out_printf(doc, "/FontFile3 %d 0 R ", ref);
        } else {
            pw_report_error(doc, PwErrInternal, "%s", font.name);
        }
    }
    pw_out_puts(doc, ">> endobj ");
}

void pw_write_encoding_differences(PwDocument* doc, const PwEncoding& encoding, int32_t number,
                                   const std::vector<std::pair<int, std::string>>& renamed) {
    pw_begin_object(doc, number);
    // The list starts at 0 and names all 256 codes in order, so each name's position is its code.
    pw_out_puts(doc, " <</Type /Encoding /Differences[0 ");
    for (int code = 0; code < 256; ++code) {
        // A null name table yields .notdef for every code that is not renamed.
        const char* name = encoding.glyphNames ? encoding.glyphNames[code] : nullptr;
        // Each matching pair overrides the name, so when one code appears more than once, the last
        // pair wins.
        for (const auto& [at, own] : renamed)
            if (at == code) name = own.c_str();
        pw_out_puts(doc, "/");
        pw_out_name(doc, name != nullptr ? name : ".notdef");
        pw_out_puts(doc, " ");
    }
    pw_out_puts(doc, "] >> endobj ");
    if (doc->flushMode & 2) pw_out_flush(doc);
}
