/*
 * Decides on and writes ToUnicode CMaps. Text shown with a simple font sets bits in its
 * shownCodes. When the font dictionary is written, pw_write_tounicode_entry checks those codes
 * and, only when a map is needed, reserves an object number and writes the reference.
 * pw_write_simple_tounicode must be called afterwards to write the stream. Identity-H fonts go
 * through pw_write_tounicode_cmap with two-byte codes.
 */
#include "writer/fonts/to_unicode.h"

#include <algorithm>
#include <string>

#include "writer/PwDocument.h"
#include "writer/content/content_util.h"
#include "writer/file_structure.h"
#include "writer/fonts/encoding_file.h"
#include "writer/fonts/truetype.h"
#include "writer/output_stream.h"

namespace {

const PwEncoding* encoding_of(PwDocument* doc, const PwFont& font) {
    // An encoding index outside the slots, or an empty slot, yields no encoding and so no map.
    if (font.encoding < 0 || font.encoding >= kPwEncodingSlots) return nullptr;
    return doc->fonts.encodings[font.encoding];
}

// The glyph name of each code as the font's /Encoding gives it: the encoding's names, with
// the names of embedded CFF outlines where they differ.
std::vector<std::string> code_names(const PwFont& font, const PwEncoding& e) {
    std::vector<std::string> names(256);
    for (int code = 0; code < 256; ++code) {
        const char* name = e.glyphNames != nullptr ? e.glyphNames[code] : nullptr;
        if (name != nullptr) names[static_cast<size_t>(code)] = name;
    }
    // Names from the embedded CFF outlines override the encoding's names for the codes where they
    // differ.
    for (auto& [code, name] : pw_tt_cff_differences(font, e))
        names[static_cast<size_t>(code)] = std::move(name);
    return names;
}

}  // namespace

void pw_font_note_shown(PwFont& font, const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) font.shownCodes.set(static_cast<unsigned char>(text[i]));
}

PwSimpleToUnicode pw_write_tounicode_entry(PwDocument* doc, const PwFont& font) {
    PwSimpleToUnicode map;
    const PwEncoding* e = encoding_of(doc, font);
    if (e == nullptr || e->unicode == nullptr || font.shownCodes.none()) return map;
    const std::vector<std::string> names = code_names(font, *e);
    bool needed = false;
    for (uint32_t code = 0; code < 256; ++code) {
        // Codes never shown, or without a Unicode value, are left out.
        if (!font.shownCodes.test(code) || e->unicode[code] == 0) continue;
        map.codes.emplace_back(code, e->unicode[code]);
        // One name without a glyph-list character is enough; every shown code with a value then
        // goes into the map, not only that one.
        needed = needed || glyph_name_to_unicode(names[code].c_str()) == 0;
    }
    if (!needed) {
        map.codes.clear();
        return map;
    }
    map.number = pw_new_object_id(doc);
    // The reference adds the document's number base, while map.number keeps the unbased id for the
    // later write.
    pw_out_printf(doc, "/ToUnicode %d 0 R ", map.number + pw_number_base(doc));
    return map;
}

void pw_write_simple_tounicode(PwDocument* doc, const PwSimpleToUnicode& map) {
    if (map.number > 0) pw_write_tounicode_map(doc, map.number, map.codes, 1);
}

void pw_write_tounicode_map(PwDocument* doc, int32_t number,
                            const std::vector<std::pair<uint32_t, uint32_t>>& codes,
                            int code_bytes) {
    const bool one = code_bytes == 1;
    std::string text =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def "
        "/CMapName /Adobe-Identity-UCS def /CMapType 2 def 1 begincodespacerange ";
    text += one ? "<00> <FF>" : "<0000> <FFFF>";
    text += " endcodespacerange ";
    const char* const code_format = one ? "<%02X> <%02X> " : "<%04X> <%04X> ";
    // bfrange blocks hold at most 100 entries each.
    for (size_t i = 0; i < codes.size(); i += 100) {
        const size_t n = std::min<size_t>(100, codes.size() - i);
        text += pw_format(doc, "%d beginbfrange ", static_cast<int>(n));
        for (size_t k = i; k < i + n; ++k) {
            const auto [code, value] = codes[k];
            // Values beyond U+10FFFF are written as U+FFFD.
            const uint32_t v = value <= 0x10FFFF ? value : 0xFFFD;
            // Each entry is a one-code range mapped to a single character.
            text += pw_format(doc, code_format, code, code);
            if (v > 0xFFFF) {  // written as a UTF-16 surrogate pair
                const uint32_t u = v - 0x10000;
                // Example: for U+1F600, u is 0xF600, which gives <D83DDE00>.
                text += pw_format(doc, "<%04X%04X> ", 0xD800 + (u >> 10), 0xDC00 + (u & 0x3FF));
            } else {
                text += pw_format(doc, "<%04X> ", v);
            }
        }
        text += "endbfrange ";
    }
    text += "endcmap CMapName currentdict /CMap defineresource pop end end ";
    pw_write_stream_object(doc, number, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                           "");
}

void pw_write_tounicode_cmap(PwDocument* doc, int32_t number, const std::vector<uint32_t>& values) {
    std::vector<std::pair<uint32_t, uint32_t>> codes;
    codes.reserve(values.size());
    // CID k + 1 maps to values[k], which leaves CID 0 unmapped.
    for (size_t k = 0; k < values.size(); ++k)
        codes.emplace_back(static_cast<uint32_t>(k + 1), values[k]);
    pw_write_tounicode_map(doc, number, codes, 2);
}
