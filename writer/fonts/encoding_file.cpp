/*
 * Loads a user encoding file into the lowest free slot of the document's encoding table, and maps
 * glyph names to Unicode values and back. The first line fixes the format for the whole file. If
 * its first word is a "0x" value, every line is a Unicode value and a code; otherwise every line
 * is a glyph name and a code. The tables live in an EncodingTables held by PwEncoding::storage.
 * The PwEncoding is owned by loadedEncodings, and the slot points to it. pw_encoding_add_unicode
 * can later fill the Unicode values of a names-only encoding in that same storage.
 */
#include "writer/fonts/encoding_file.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "reader/GlyphNameToCode.h"
#include "writer/PwDocument.h"
#include "writer/fonts/resource_file.h"

namespace {

// Size limit passed to pw_open_font_input: 1 MiB.
constexpr long long kEncodingFileMax = 1LL << 20;
// A glyph name longer than this fails its line.
constexpr size_t kGlyphNameMax = 111;

// The tables an encoding loaded from a file points to.
struct EncodingTables {
    uint16_t unicode[256] = {};
    std::string names[256];
    // Points into names, or is null for a code without a name. A copy of the struct would keep
    // pointers into the original's strings.
    const char* namePointers[256] = {};
};

std::shared_ptr<EncodingTables> new_tables() { return std::make_shared<EncodingTables>(); }

// Reports only while fontWarning is set. The full-table error in pw_load_encoding_file bypasses
// this check.
void warn(PwDocument* doc, int cls, const char* text) {
    if (doc->fonts.fontWarning) pw_report_error(doc, cls, "%s", text);
}

// The glyph list's values that differ from the shared name table: these names are read as
// their first value in the glyph list's own order.
uint32_t preferred_value(const char* name) {
    // Only these three names have an override. Any other name gives 0, and the caller then falls
    // back to builtinGlyphUnicode.
    static const BuiltinGlyphName kFirstValues[] = {
        {"Delta", 0x0394}, {"Omega", 0x03A9}, {"mu", 0x03BC}};
    for (const BuiltinGlyphName& p : kFirstValues) {
        if (std::strcmp(p.name, name) == 0) return p.code;
    }
    return 0;
}

// True for the shared table's one-character entries that are not glyph names ("!" ... "~").
bool is_glyph_name(const char* name) {
    // A one-character name passes only if it is an ASCII letter, so "a" passes and "!" does not.
    // name must be non-empty because name[1] is read.
    return name[1] != 0 || (name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z');
}

// Unicode value -> the glyph list name: the shortest name of the value, then byte order.
const std::unordered_map<uint32_t, const char*>& names_by_value() {
    // Built once, on first use, and never deleted. On a shared value the shorter name wins, and
    // with equal lengths the smaller by strcmp wins: "ab" beats "abc", and "aa" beats "ab".
    static const auto* map = [] {
        auto* m = new std::unordered_map<uint32_t, const char*>();
        for (int i = 0; i < kBuiltinGlyphNameCount; ++i) {
            const char* name = kBuiltinGlyphNames[i].name;
            if (!is_glyph_name(name)) continue;
            const uint32_t value = glyph_name_to_unicode(name);
            auto [it, added] = m->try_emplace(value, name);
            const size_t a = std::strlen(name), b = std::strlen(it->second);
            if (!added && (a < b || (a == b && std::strcmp(name, it->second) < 0))) {
                it->second = name;
            }
        }
        return m;
    }();
    return *map;
}

// Hex needs "0x" or "0X" and at least one more character. from_chars need not consume the whole
// text, so "0x41zz" gives 0x41. A '-' sign or a value above 0xFFFFFFFF fails.
bool parse_number(const std::string& text, bool hex, uint32_t& value) {
    const char* p = text.data();
    const char* end = p + text.size();
    if (hex) {
        if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
        p += 2;
    }
    uint64_t v = 0;
    const auto r = std::from_chars(p, end, v, hex ? 16 : 10);
    if (r.ec != std::errc() || v > 0xFFFFFFFFu) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

// Splits "<first> <second>" (blanks or tabs between, anything after the second ignored).
bool split_pair(const std::string& line, std::string& first, std::string& second) {
    const char* ws = " \t";
    const size_t a = line.find_first_not_of(ws);
    if (a == std::string::npos) return false;
    const size_t a_end = line.find_first_of(ws, a);
    if (a_end == std::string::npos) return false;
    const size_t b = line.find_first_not_of(ws, a_end);
    if (b == std::string::npos) return false;
    first = line.substr(a, a_end - a);
    // When the second word runs to the end of the line, find_first_of returns npos, and substr
    // then takes the rest.
    second = line.substr(b, line.find_first_of(ws, b) - b);
    return true;
}

// A code: "0x" hexadecimal or decimal, 0..255.
bool parse_code(const std::string& text, int& code) {
    uint32_t v = 0;
    if (!parse_number(text, true, v) && !parse_number(text, false, v)) return false;
    if (v > 255) return false;
    code = static_cast<int>(v);
    return true;
}

// A value without a glyph name sets unnamed.
bool read_unicode_line(PwDocument* doc, const std::string& line, EncodingTables& t, bool& unnamed) {
    std::string first, second;
    uint32_t value = 0;
    int code = 0;
    if (!split_pair(line, first, second) || !parse_number(first, true, value) ||
        !parse_code(second, code)) {
        return false;
    }
    t.unicode[code] = static_cast<uint16_t>(value <= 0xFFFF ? value : 0);
    if (value == 0) return true;
    const char* name = value <= 0xFFFF ? unicode_to_glyph_name(doc, value) : nullptr;
    if (name == nullptr) {
        unnamed = true;
        return true;
    }
    t.names[code] = name;
    t.namePointers[code] = t.names[code].c_str();
    return true;
}

// The name is taken as written and not checked against the glyph list. A later line for the same
// code wins.
bool read_name_line(const std::string& line, EncodingTables& t) {
    std::string name, second;
    int code = 0;
    if (!split_pair(line, name, second) || name.size() > kGlyphNameMax ||
        !parse_code(second, code)) {
        return false;
    }
    t.names[code] = name;
    t.namePointers[code] = t.names[code].c_str();
    return true;
}

// Lowest null slot, or -1 when all 128 are taken.
int free_slot(PwDocument* doc) {
    for (int i = 0; i < kPwEncodingSlots; ++i) {
        if (doc->fonts.encodings[i] == nullptr) return i;
    }
    return -1;
}

// Reads the lines of file (named path) into t; the failing line's number (0 when the file
// cannot be read). A Unicode value without a glyph name is reported with its line.
bool read_encoding_lines(PwDocument* doc, std::FILE* file, const char* path, EncodingTables& t,
                         bool& has_unicode, int& line_number) {
    std::string line;
    bool first = true;
    while (pw_read_resource_line(doc, file, line)) {
        ++line_number;
        if (first) {
            uint32_t v = 0;
            std::string a, b;
            has_unicode =
                split_pair(line, a, b) ? parse_number(a, true, v) : parse_number(line, true, v);
            first = false;
        }
        bool unnamed = false;
        if (!(has_unicode ? read_unicode_line(doc, line, t, unnamed) : read_name_line(line, t))) {
            return false;
        }
        if (unnamed) warn(doc, PwErrPageSize, (std::to_string(line_number) + " " + path).c_str());
    }
    return true;
}

}  // namespace

// Null, empty or non-glyph one-character names give 0. Otherwise the override list is tried before
// builtinGlyphUnicode.
uint32_t glyph_name_to_unicode(const char* name) {
    if (name == nullptr || *name == 0 || !is_glyph_name(name)) return 0;
    const uint32_t preferred = preferred_value(name);
    return preferred != 0 ? preferred : builtinGlyphUnicode(name);
}

// doc is unused. Returns the name picked by names_by_value's tie rule, or null.
const char* unicode_to_glyph_name(PwDocument*, uint32_t value) {
    const auto& map = names_by_value();
    const auto it = map.find(value);
    return it == map.end() ? nullptr : it->second;
}

// Returns the slot, or -3 on every failure. The free slot is checked before the file is opened. On
// a parse failure the tables are released with their shared_ptr, and the slot stays null.
int pw_load_encoding_file(PwDocument* doc, const char* file, const char* name) {
    if (!pw_is_valid(doc) || file == nullptr || name == nullptr) return -3;
    const int slot = free_slot(doc);
    if (slot < 0) {
        pw_report_error(doc, PwErrInternal, "%s", file);
        return -3;
    }
    std::FILE* f = pw_open_font_input(file, "r", kEncodingFileMax);
    if (f == nullptr) {
        warn(doc, PwErrWrite, file);
        return -3;
    }
    auto tables = new_tables();
    bool has_unicode = false;
    int line_number = 0;
    const bool ok = read_encoding_lines(doc, f, file, *tables, has_unicode, line_number);
    std::fclose(f);
    if (!ok) {
        warn(doc, PwErrWrite, (std::to_string(line_number) + " " + file).c_str());
        return -3;
    }
    auto encoding = std::make_unique<PwEncoding>();
    encoding->name = name;
    encoding->unicode = has_unicode ? tables->unicode : nullptr;
    encoding->glyphNames = tables->namePointers;
    encoding->storage = tables;
    // The slot holds a raw pointer. It stays valid when loadedEncodings reallocates, because only
    // the unique_ptr moves and the PwEncoding does not.
    doc->fonts.encodings[slot] = encoding.get();
    doc->fonts.loadedEncodings.push_back(std::move(encoding));
    return slot;
}

// Acts only on the loaded encoding whose address is in the slot and that still has no Unicode
// table. Predefined encodings, empty slots and a repeated call therefore change nothing.
void pw_encoding_add_unicode(PwDocument* doc, int slot) {
    if (slot < 0 || slot >= kPwEncodingSlots) return;
    for (auto& owned : doc->fonts.loadedEncodings) {
        PwEncoding& e = *owned;
        if (&e != doc->fonts.encodings[slot] || e.unicode != nullptr) continue;
        // The names stay where they are: the storage already holds both tables.
        auto* tables = static_cast<EncodingTables*>(e.storage.get());
        if (tables == nullptr) continue;
        for (int code = 0; code < 256; ++code) {
            const char* glyph = e.glyphNames ? e.glyphNames[code] : nullptr;
            // Codes without a name, or with a name unknown to the glyph list, get 0.
            tables->unicode[code] = static_cast<uint16_t>(glyph_name_to_unicode(glyph));
        }
        e.unicode = tables->unicode;
    }
}
