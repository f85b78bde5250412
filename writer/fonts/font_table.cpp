/*
 * Keeps the document's font table. A lookup returns the index of a matching entry, or loads a new
 * record and appends it. The encoding name is resolved to a slot: slots 0..2 are predefined, and
 * an unknown name is tried first as a CJK CMap, then as an encoding file loaded into a new slot.
 * The font comes from core metric records, metric files, the installed font or outline files, in
 * that order; when embedding is asked for, the program is chosen and read. Each appended record
 * gets its object number at once. pw_create_font_table must run first so that the predefined slots
 * are set.
 */
#include "writer/fonts/font_table.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <string>

#include "writer/content/content_util.h"
#include "writer/file_structure.h"
#include "writer/fonts/EncodingData.h"
#include "writer/fonts/StandardFontData.h"
#include "writer/fonts/afm_font.h"
#include "writer/fonts/cjk_data.h"
#include "writer/fonts/encoding_file.h"
#include "writer/fonts/installed_fonts.h"
#include "writer/fonts/pfm_font.h"
#include "writer/fonts/resource_file.h"
#include "writer/fonts/truetype.h"
#include "writer/fonts/type1_embed.h"

namespace {

constexpr int kMaskFonts = 0x1e;  // document, page, pattern or template
constexpr int kInitialCapacity = 16;

const PwEncoding* predefined_encoding(int slot) {
    // Static, so the pointers stored in the slots stay valid for the whole run; slot must be 0..2.
    static const PwEncoding kEncodings[3] = {
        {"winansi", "WinAnsiEncoding", kPwWinAnsiUnicode, kPwWinAnsiGlyphNames, {}},
        {"macroman", "MacRomanEncoding", kPwMacRomanUnicode, kPwMacRomanGlyphNames, {}},
        {"ebcdic", "", kPwEbcdicUnicode, kPwEbcdicGlyphNames, {}},
    };
    return &kEncodings[slot];
}

PwFontTable& table(PwDocument* doc) { return doc->fonts; }

// Slot index of a named encoding; -1 for "builtin"; -3 when no slot has that name.
int resolve_encoding(PwDocument* doc, const char* encoding) {
    if (std::strcmp(encoding, "builtin") == 0) return kPwEncodingBuiltin;
    // "host" is an alias that always resolves to the winansi slot.
    if (std::strcmp(encoding, "host") == 0) encoding = "winansi";
    for (int i = 0; i < kPwEncodingSlots; ++i) {
        const PwEncoding* e = table(doc).encodings[i];
        // Slots are filled from the front, so the first empty slot ends the search.
        if (e == nullptr) break;
        if (e->name == encoding) return i;
    }
    return -3;
}

void warn(PwDocument* doc, int cls, const char* text) {
    // Reports only when fontWarning is set; otherwise the caller's -1 is the only sign of failure.
    if (table(doc).fontWarning) pw_report_error(doc, cls, "%s", text);
}

// Appends a filled record: a new object number, the embed flag, the table grown as needed.
int add_font(PwDocument* doc, PwFont&& font, int embed) {
    PwFontTable& t = table(doc);
    // The object number is allocated as soon as the font enters the table, before any page uses
    // it.
    font.objectNumber = pw_new_object_id(doc);
    font.embed = embed;
    // capacity is tracked apart from the vector; growing before the push keeps the size within it.
    if (static_cast<int32_t>(t.fonts.size()) >= t.capacity) pw_grow_font_table(doc);
    t.fonts.push_back(std::move(font));
    return static_cast<int>(t.fonts.size()) - 1;
}

// The sources after the standard fonts, in lookup order: metric files and font files named
// by resources already known, the installed font, then the same resources with the resource
// file read. A file that failed is not tried (and reported) again when the second search
// finds it once more. used_file receives the resource value of the loader that succeeded.
bool load_from_files(PwDocument* doc, PwFont& font, const char* name, int encoding, int embed,
                     std::string& used_file) {
    // Indexed by kind (0 AFM, 1 PFM, 2 outline): filled in the first search and compared in the
    // second.
    std::string tried[3];  // the AFM, PFM and outline files of the first search
    auto next = [&](int kind, const char* category, int search) -> const char* {
        const char* file = pw_find_resource(doc, category, name, search);
        // A second search that returns the same file as the first gives null, so that file is
        // neither retried nor reported twice.
        if (file == nullptr || (search == 1 && tried[kind] == file)) return nullptr;
        if (search == 0) tried[kind] = file;
        return file;
    };
    for (int search = 0; search < 2; ++search) {
        const char* afm = next(0, "FontAFM", search);
        if (afm != nullptr && pw_load_afm_font(doc, font, name, encoding, afm)) {
            used_file = afm;
            return true;
        }
        const char* pfm = next(1, "FontPFM", search);
        if (pfm != nullptr && pw_load_pfm_font(doc, font, name, encoding, pfm)) {
            used_file = pfm;
            return true;
        }
        // The installed font is tried only in the first search and leaves used_file empty.
        if (search == 0 && !table(doc).skipInstalledFonts &&
            pw_load_truetype_font(doc, font, name, encoding, nullptr, embed)) {
            return true;
        }
        const char* outline = next(2, "FontOutline", search);
        if (outline != nullptr && pw_load_truetype_font(doc, font, name, encoding, outline, embed)) {
            used_file = outline;
            return true;
        }
    }
    return false;
}

bool load_font(PwDocument* doc, PwFont& font, const char* name, int encoding, int embed,
               std::string& used_file) {
    // Core metric records take precedence over any file with the same name.
    if (pw_load_core_font(doc, font, name, encoding)) return true;
    return load_from_files(doc, font, name, encoding, embed, used_file);
}

// The font program to embed: kinds 0..3 only; the "FontOutline" resource of the name when
// the loader kept no font data, else the file the loader used. A Type 1 program is read now,
// so that a font is never handed back to be written without the program it was asked with.
// False, reported, when there is none or it cannot be read.
bool choose_font_file(PwDocument* doc, PwFont& font, const std::string& name,
                      const std::string& used_file) {
    if (font.kind > PwFontMultipleMaster) return false;
    if (font.fontData.empty()) {
        // Uses search 1, as in the second pass of load_from_files.
        const char* outline = pw_find_resource(doc, "FontOutline", name.c_str(), 1);
        if (outline != nullptr) font.fontFile = outline;
    } else {
        font.fontFile = used_file;
    }
    if (font.fontFile.empty() && font.fontData.empty()) {
        warn(doc, PwErrOrder, name.c_str());
        return false;
    }
    if (font.kind != PwFontType1 && font.kind != PwFontMultipleMaster) return true;
    auto program = std::make_shared<PwType1Program>();
    // A read failure drops the font: pw_find_font then returns -1 without adding it.
    if (!pw_read_type1_program(doc, font.fontFile, *program)) return false;
    font.type1Program = std::move(program);
    return true;
}

// The working name: a multiple-master instance ("SerifMM_400_600_") is looked up as its
// base font ("SerifMM"). Sets is_instance.
std::string working_name(const char* name, bool& is_instance) {
    std::string work(name);
    // Example: "SerifMM_400_600_" has "MM_" at 5, so it is cut to 7 characters, "SerifMM". A name
    // without "MM_" is returned as is.
    const size_t mm = work.find("MM_");
    is_instance = mm != std::string::npos;
    if (is_instance) work.resize(mm + 2);
    return work;
}

}  // namespace

void pw_create_font_table(PwDocument* doc) {
    if (!pw_is_valid(doc)) return;
    PwFontTable& t = table(doc);
    t.fonts = {};
    // The reserve matches capacity; pw_grow_font_table keeps the two in step.
    t.fonts.reserve(kInitialCapacity);
    t.capacity = kInitialCapacity;
    t.loadedEncodings.clear();
    t.resources.reset();
    for (int i = 0; i < kPwEncodingSlots; ++i)
        t.encodings[i] = i < 3 ? predefined_encoding(i) : nullptr;
    t.highestAppendedFont = 0;
}

void pw_free_fonts(PwDocument* doc) {
    if (!pw_is_valid(doc)) return;
    PwFontTable& t = table(doc);
    t.fonts = {};
    t.capacity = 0;
    t.loadedEncodings.clear();
    t.resources.reset();
    // Only the loaded slots are cleared; slots 0..2 keep the static predefined encodings.
    for (int i = 3; i < kPwEncodingSlots; ++i) t.encodings[i] = nullptr;
}

void pw_grow_font_table(PwDocument* doc) {
    PwFontTable& t = table(doc);
    // Example: a capacity of 0 becomes 16, and 16 becomes 32.
    t.capacity = t.capacity < kInitialCapacity ? kInitialCapacity : t.capacity * 2;
    t.fonts.reserve(static_cast<size_t>(t.capacity));
}

void pw_init_font_record(PwDocument*, PwFont& font) { font = PwFont(); }

void pw_font_descriptor_flags(PwDocument*, PwFont& font) {
    if (font.kind < PwFontType1 || font.kind > PwFontMultipleMaster) return;
    // These are the PDF descriptor flags: 1 FixedPitch, 4 Symbolic, 0x20 Nonsymbolic, 0x40 Italic,
    // 0x20000 SmallCap, 0x40000 ForceBold. They are or'ed onto the existing value and never
    // cleared.
    if (font.fixedPitch) font.flags |= 1;
    font.flags |= font.encodingScheme == "AdobeStandardEncoding" ? 0x20 : 4;
    if (font.italicAngle < 0) font.flags |= 0x40;
    const std::string& n = font.name;
    // Example: "Serif-SC" ends in "SC" and "SerifCaps" contains "Caps"; both set the small-cap
    // bit.
    const bool small_caps = n.find("Caps") != std::string::npos ||
                            (n.size() >= 2 && n.compare(n.size() - 2, 2, "SC") == 0);
    if (small_caps) font.flags |= 0x20000;
    if (n.find("Bold") != std::string::npos || font.stemV > 135) font.flags |= 0x40000;
}

int pw_load_core_font(PwDocument*, PwFont& font, const char* name, int encoding) {
    for (const PwCoreFontRecord& r : kPwCoreFonts) {
        // Name and encoding slot must both match; the same name with another slot is not found.
        if (std::strcmp(r.name, name) != 0 || r.encoding != encoding) continue;
        // The record's texts are copied: the table owns everything it frees.
        font = PwFont();
        font.name = r.name;
        font.encoding = r.encoding;
        font.encodingScheme = r.encodingScheme;
        font.flags = r.flags;
        font.italicAngle = r.italicAngle;
        font.fixedPitch = r.fixedPitch;
        std::memcpy(font.bbox, r.bbox, sizeof font.bbox);
        font.underlinePosition = r.underlinePosition;
        font.underlineThickness = r.underlineThickness;
        font.capHeight = r.capHeight;
        font.xHeight = r.xHeight;
        font.ascender = r.ascender;
        font.descender = r.descender;
        font.stemV = r.stemV;
        font.stemH = r.stemH;
        for (int i = 0; i < 256; ++i) font.widths[i] = r.widths[i];
        return 1;
    }
    return 0;
}

int pw_find_font(PwDocument* doc, const char* name, const char* encoding, int embed) {
    if (!pw_is_valid(doc)) return -1;
    // A call outside the allowed scopes is reported, but the lookup goes on.
    if ((pw_scope_top(doc) & kMaskFonts) == 0) pw_report_scope_error(doc);
    if (name == nullptr || *name == 0 || encoding == nullptr || *encoding == 0) return -1;
    if (embed != 0 && embed != 1) return -1;
    if (std::strlen(name) > kPwFontNameMax) {
        pw_report_error(doc, PwErrOrder, "%s", name);
        return -1;
    }
    int enc = resolve_encoding(doc, encoding);
    // An encoding no slot knows is tried first as a CJK CMap, then as an "Encoding" resource
    // loaded into a new slot.
    if (enc == -3) {
        const int cjk = pw_find_cjk_font(doc, name, encoding);
        // When compatibility is 12, the caller gets -1 for a CJK font.
        if (cjk >= 0) return doc->compatibility == 12 ? -1 : cjk;
        const char* file = pw_find_resource(doc, "Encoding", encoding, 1);
        if (file == nullptr) {
            warn(doc, PwErrOrder, encoding);
            return -1;
        }
        enc = pw_load_encoding_file(doc, file, encoding);
        if (enc == -3) return -1;
    }
    const auto& fonts = table(doc).fonts;
    // Entries match by full name and slot, so the same font with two encodings gives two entries.
    for (size_t i = 0; i < fonts.size(); ++i) {
        if (fonts[i].name == name && fonts[i].encoding == enc) return static_cast<int>(i);
    }
    bool instance = false;
    const std::string work = working_name(name, instance);
    if (instance && embed) {
        warn(doc, PwErrOrder, name);  // an instance's program cannot be embedded
        return -1;
    }
    PwFont font;
    std::string used_file;
    // The base name is loaded; an instance then gets its full name back.
    if (!load_font(doc, font, work.c_str(), enc, embed, used_file)) {
        warn(doc, PwErrOrder, name);
        return -1;
    }
    if (instance) font.name = name;
    // Cleared so that choose_font_file alone decides the file; a font that is not embedded keeps
    // no file name.
    font.fontFile.clear();
    if (embed && !choose_font_file(doc, font, work, used_file)) return -1;
    return add_font(doc, std::move(font), embed);
}

int pw_load_installed_font(PwDocument* doc, const char* face, int embed) {
    if (!pw_is_valid(doc) || face == nullptr || *face == 0) return -1;
    if (embed != 0 && embed != 1) return -1;
    // Installed faces match by name alone, whatever the encoding of the existing entry.
    const auto& fonts = table(doc).fonts;
    for (size_t i = 0; i < fonts.size(); ++i) {
        if (fonts[i].name == face) return static_cast<int>(i);
    }
    if (std::strlen(face) > kPwFontNameMax) {
        pw_report_error(doc, PwErrOrder, "%s", face);
        return -1;
    }
    bool instance = false;
    const std::string work = working_name(face, instance);
    PwFont font;
    if (!pw_load_installed_truetype(doc, font, work.c_str(), embed)) {
        warn(doc, PwErrOrder, face);
        return -1;
    }
    if (instance) font.name = face;
    // Embedding is refused, without a warning, for kinds numbered above PwFontMultipleMaster.
    if (embed && font.kind > PwFontMultipleMaster) return -1;
    return add_font(doc, std::move(font), embed);
}

int pw_current_font(PwDocument* doc) {
    if (!pw_is_valid(doc)) return -1;
    const int font = pw_ts(doc).fontIndex;
    // The error is reported, but the index, possibly -1, is still returned.
    if (table(doc).fonts.empty() || font == -1) pw_report_error(doc, PwErrOrder, "");
    return font;
}

float pw_current_fontsize(PwDocument* doc) {
    if (!pw_is_valid(doc)) return 0;
    // As in pw_current_font, fontSize is still returned after the report.
    if (table(doc).fonts.empty() || pw_ts(doc).fontIndex == -1) {
        pw_report_error(doc, PwErrOrder, "");
    }
    return pw_ts(doc).fontSize;
}

void pw_decode_name(const char* in, char* out, int out_size) {
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    int n = 0;
    // Output is cut to out_size - 1 bytes; with out_size 0, nothing is written, not even the
    // terminator.
    for (; *in != 0 && n < out_size - 1; ++n) {
        // Only "#" followed by two hex digits is decoded: "A#20B" becomes "A B", while "A#2" and
        // "A#zz" are copied literally. in[2] is read only when in[1] is non-zero.
        if (in[0] == '#' && in[1] != 0 && hex(in[1]) >= 0 && hex(in[2]) >= 0) {
            out[n] = static_cast<char>(hex(in[1]) * 16 + hex(in[2]));
            in += 3;
        } else {
            out[n] = *in++;
        }
    }
    if (out_size > 0) out[n] = 0;
}

namespace {

void copy_cjk_template(PwFont& font, const PwCjkTemplate& t) {
    font.collection = t.collection;
    font.flags = t.flags;
    std::memcpy(font.bbox, t.bbox, sizeof font.bbox);
    font.capHeight = t.capHeight;
    font.xHeight = t.xHeight;
    font.ascender = t.ascender;
    font.descender = t.descender;
    font.stemV = t.stemV;
    font.stemH = t.stemH;
}

}  // namespace

int pw_load_cjk_font(PwDocument* doc, PwFont& font, const char* name, const char* cmap) {
    const PwCMapEntry* row = nullptr;
    for (const PwCMapEntry& r : kPwCMaps) {
        // The loop does not stop at a match, so among duplicate names the last row wins.
        if (std::strcmp(r.name, cmap) == 0) row = &r;
    }
    // Returns 0 for an unknown CMap, or for one that needs a higher compatibility than the
    // document's.
    if (row == nullptr || doc->compatibility < row->minCompatibility) return 0;
    font = PwFont();
    font.kind = PwFontCjk;
    font.encoding = kPwEncodingCjk;
    font.fixedPitch = 1;
    const PwCjkTemplate* hit = nullptr;
    for (const PwCjkTemplate& t : kPwCjkTemplates) {
        // The match ignores case, and again the last matching template wins.
        if (strcasecmp(t.name, name) == 0) hit = &t;
    }
    // An unknown name gets the values of the first record of the CMap's collection (the GB1
    // record for a CMap of no particular collection).
    const PwCjkTemplate* values = hit;
    for (const PwCjkTemplate& t : kPwCjkTemplates)
        if (values == nullptr && t.collection == row->collection) values = &t;
    copy_cjk_template(font, values != nullptr ? *values : kPwCjkTemplates[6]);
    // A known font whose collection differs from that of a non-Identity CMap is reported, but it
    // is still loaded with its own values.
    if (hit != nullptr && row->collection != PwIdentity && row->collection != hit->collection) {
        pw_report_error(doc, PwErrValue, "%s %s", cmap, name);
    }
    return 1;
}

int pw_find_cjk_font(PwDocument* doc, const char* name, const char* cmap) {
    char decoded[kPwFontNameMax + 1];
    // Decoding first lets "#xx" forms match the decoded names stored in the table; names longer
    // than kPwFontNameMax are cut.
    pw_decode_name(name, decoded, sizeof decoded);
    const auto& fonts = table(doc).fonts;
    for (size_t i = 0; i < fonts.size(); ++i) {
        const PwFont& f = fonts[i];
        if (f.encoding == kPwEncodingCjk && f.name == decoded && f.encodingScheme == cmap) {
            return static_cast<int>(i);
        }
    }
    PwFont font;
    if (!pw_load_cjk_font(doc, font, decoded, cmap)) return -1;
    // Set after loading, because pw_load_cjk_font resets the record.
    font.encodingScheme = cmap;
    font.name = decoded;
    // CJK fonts are always added unembedded.
    return add_font(doc, std::move(font), 0);
}
