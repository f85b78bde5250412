/*
 * Parses the text of an AFM metric file into a PwFont record and fills its 256-entry width table.
 * AfmReader walks the text token by token, and keyword_of turns each token into a Keyword index.
 * Three section parsers run in turn on the same reader: parse_globals up to StartCharMetrics, then
 * parse_char_metrics for the C entries, then skip_trailing_sections for kerning and composites.
 * pw_load_afm_font reads the file, calls pw_parse_afm and settles the font name. Only then does it
 * derive widths and descriptor flags, because both need the parsed metrics.
 */
#include "writer/fonts/afm_font.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <unordered_map>

#include "writer/PwDocument.h"
#include "writer/content/content_util.h"
#include "writer/fonts/font_table.h"
#include "writer/fonts/resource_file.h"

namespace {

// Largest AFM file pw_read_font_input is asked to read: 16 MiB (16 << 20 bytes).
constexpr long long kAfmFileMax = 16LL << 20;
// Longest token or line kept. Longer ones are cut to this many characters, but the reader still
// moves past the rest.
constexpr size_t kTokenMax = 4096;
// Upper bound on the StartCharMetrics count. It limits the vector allocated before any entry is
// read.
constexpr int32_t kCharMetricsMax = 65536;

// The keywords in byte order; a token that is none of them is kUnknown.
const char* const kKeywords[] = {"Ascender",
                                 "B",
                                 "C",
                                 "CC",
                                 "CapHeight",
                                 "CharWidth",
                                 "Characters",
                                 "CharacterSet",
                                 "Comment",
                                 "Descender",
                                 "EncodingScheme",
                                 "EndCharMetrics",
                                 "EndComposites",
                                 "EndFontMetrics",
                                 "EndKernData",
                                 "EndKernPairs",
                                 "EndTrackKern",
                                 "FamilyName",
                                 "FontBBox",
                                 "FontName",
                                 "FullName",
                                 "IsFixedPitch",
                                 "ItalicAngle",
                                 "KP",
                                 "KPX",
                                 "L",
                                 "N",
                                 "Notice",
                                 "PCC",
                                 "StartCharMetrics",
                                 "StartComposites",
                                 "StartFontMetrics",
                                 "StartKernData",
                                 "StartKernPairs",
                                 "StartTrackKern",
                                 "StdHW",
                                 "StdVW",
                                 "TrackKern",
                                 "UnderlinePosition",
                                 "UnderlineThickness",
                                 "Version",
                                 "W",
                                 "WX",
                                 "Weight",
                                 "XHeight"};
// One past the last keyword index (kKeywords has 45 entries), so it never equals a Keyword value.
constexpr int kUnknown = 45;

// Indices into kKeywords. Each enumerator must sit at the same position as its string, or
// keyword_of returns the wrong key.
enum Keyword {
    kAscender,
    kB,
    kC,
    kCC,
    kCapHeight,
    kCharWidth,
    kCharacters,
    kCharacterSet,
    kComment,
    kDescender,
    kEncodingScheme,
    kEndCharMetrics,
    kEndComposites,
    kEndFontMetrics,
    kEndKernData,
    kEndKernPairs,
    kEndTrackKern,
    kFamilyName,
    kFontBBox,
    kFontName,
    kFullName,
    kIsFixedPitch,
    kItalicAngle,
    kKP,
    kKPX,
    kL,
    kN,
    kNotice,
    kPCC,
    kStartCharMetrics,
    kStartComposites,
    kStartFontMetrics,
    kStartKernData,
    kStartKernPairs,
    kStartTrackKern,
    kStdHW,
    kStdVW,
    kTrackKern,
    kUnderlinePosition,
    kUnderlineThickness,
    kVersion,
    kW,
    kWX,
    kWeight,
    kXHeight
};

// Binary search with lower_bound, which relies on the table's order. The equality test afterwards
// rejects a token that only sorts next to a keyword: "Asc" lands on "Ascender", fails the match
// and gives kUnknown.
int keyword_of(const std::string& token) {
    const auto end = std::end(kKeywords);
    const auto it = std::lower_bound(std::begin(kKeywords), end, token,
                                     [](const char* k, const std::string& t) { return t > k; });
    return it != end && token == *it ? static_cast<int>(it - std::begin(kKeywords)) : kUnknown;
}

// A cursor over the file's text.
struct AfmReader {
    // Refers to the caller's string, which must outlive the reader.
    const std::string& text;
    // Offset of the next unread byte. All section parsers share it because they take the same
    // reader.
    size_t pos = 0;

    bool at_end() const { return pos >= text.size(); }

    // The next token: white space, "," and ";" are skipped; a token ends at white space, ":"
    // (consumed) or ";" (left); a ":" met first is a token of its own. Empty at the end.
    std::string token() {
        while (pos < text.size() && (std::isspace(static_cast<unsigned char>(text[pos])) ||
                                     text[pos] == ',' || text[pos] == ';')) {
            ++pos;
        }
        if (pos < text.size() && text[pos] == ':') return std::string(1, text[pos++]);
        std::string t;
        while (pos < text.size()) {
            const char c = text[pos];
            if (std::isspace(static_cast<unsigned char>(c)) || c == ';') break;
            ++pos;
            // A ':' inside a token ends it and is consumed, so "WX:250" gives "WX" and the next
            // call gives "250".
            if (c == ':') break;
            // Characters past kTokenMax are consumed but dropped.
            if (t.size() < kTokenMax) t += c;
        }
        return t;
    }

    // The rest of the line after blanks and tabs (without its line end).
    std::string line() {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        // The npos from find_first_of is clamped to the text size, so a last line without a line
        // end is read to the end.
        const size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
        std::string l = text.substr(pos, std::min(end - pos, kTokenMax));
        // pos stops on the line end, which the next token() skips as white space.
        pos = end;
        return l;
    }

    // Reads one token as a double. A leading '+' is stepped over because from_chars rejects it. A
    // token that does not start with a number, or that parses to infinity or NaN, gives 0.
    // Characters after the digits are ignored, so "12pt" gives 12.
    double number() {
        const std::string t = token();
        const char* p = t.c_str();
        if (*p == '+') ++p;
        double v = 0;
        const auto r = std::from_chars(p, t.c_str() + t.size(), v);
        return r.ec == std::errc() && std::isfinite(v) ? v : 0;
    }
    // Same token rule as number(), converted with pw_to_int.
    int32_t integer() { return pw_to_int(number()); }
};

// Default stem width from the Weight line. Only an exact match counts, so "Bold" gives 165, while
// "bold", "Bold " with a trailing blank, or a missing Weight give 109.
int32_t stem_from_weight(const std::string& weight) {
    static const struct {
        const char* name;
        int32_t stem;
    } kStems[] = {
        {"Light", 71}, {"SemiBold", 135}, {"Bold", 165}, {"ExtraBold", 201}, {"Black", 241}};
    for (const auto& s : kStems) {
        if (weight == s.name) return s.stem;
    }
    return 109;
}

// The global section up to "StartCharMetrics" (true) or "EndFontMetrics" / the end (false).
bool parse_globals(AfmReader& r, PwFont& font) {
    // The guess is applied only at the end, and only if no StdVW was read by then.
    std::string weight;
    while (!r.at_end()) {
        const std::string t = r.token();
        if (t.empty()) break;
        switch (keyword_of(t)) {
            case kFontName:
                font.name = r.token();
                break;
            case kEncodingScheme: {
                const std::string s = r.token();
                // StandardEncoding is renamed. Any other scheme is kept as written.
                font.encodingScheme = s == "StandardEncoding" ? "AdobeStandardEncoding" : s;
                break;
            }
            case kFamilyName: {
                // The whole line is read so that a family name with blanks can be tested. A name
                // ending in " MM", such as "Sans MM", marks a multiple-master font.
                const std::string family = r.line();
                if (family.size() > 3 && family.compare(family.size() - 3, 3, " MM") == 0) {
                    font.kind = PwFontMultipleMaster;
                }
                break;
            }
            case kFontBBox:
                for (float& v : font.bbox) v = static_cast<float>(r.number());
                break;
            case kIsFixedPitch:
                // Any value other than "false" counts as fixed pitch, including a missing value.
                font.fixedPitch = r.token() != "false";
                break;
            case kCharWidth:
                // Both numbers are dropped. CharWidth being present is enough to set fixed pitch.
                r.token();
                r.token();
                font.fixedPitch = 1;
                break;
            case kItalicAngle:
                font.italicAngle = static_cast<float>(r.number());
                break;
            case kAscender:
                font.ascender = r.integer();
                break;
            case kDescender:
                font.descender = r.integer();
                break;
            case kCapHeight:
                font.capHeight = r.integer();
                break;
            case kXHeight:
                font.xHeight = r.integer();
                break;
            case kUnderlinePosition:
                font.underlinePosition = r.integer();
                break;
            case kUnderlineThickness:
                font.underlineThickness = r.integer();
                break;
            case kStdHW:
                font.stemH = r.integer();
                break;
            case kStdVW:
                font.stemV = r.integer();
                break;
            case kWeight:
                weight = r.line();
                break;
            case kCharacters:
            case kCharacterSet:
            case kStartFontMetrics:
                // These keys take one argument, which is skipped.
                r.token();
                break;
            case kStartCharMetrics:
                // The weight-based stem applies only when no StdVW came before this point.
                if (font.stemV == 0) font.stemV = stem_from_weight(weight);
                return true;
            case kEndFontMetrics:
                break;
            default:
                // Free-text and unknown keys lose the rest of their line, so their words are never
                // read as keywords.
                r.line();
                break;  // Comment, FullName, Notice, Version and unknown keys
        }
        // Leaves the loop on EndFontMetrics; the break inside the switch only leaves the switch.
        if (keyword_of(t) == kEndFontMetrics) break;
    }
    // Same fallback when the file has no StartCharMetrics.
    if (font.stemV == 0) font.stemV = stem_from_weight(weight);
    return false;
}

// The char metrics after "StartCharMetrics"; false when the section is malformed. Sets
// file_ended when "EndFontMetrics" ended the section.
bool parse_char_metrics(AfmReader& r, PwFont& font, bool& file_ended) {
    // The count after StartCharMetrics sizes charMetrics up front. Each C entry then fills the
    // next slot in file order.
    const int32_t count = r.integer();
    // A negative count, or one above kCharMetricsMax, fails the whole section.
    if (count < 0 || count > kCharMetricsMax) return false;
    font.charMetrics.assign(static_cast<size_t>(count), PwCharMetric());
    PwCharMetric* entry = nullptr;
    int32_t used = 0;
    bool unknown = false;
    while (!r.at_end()) {
        const std::string t = r.token();
        if (t.empty()) break;
        const int k = keyword_of(t);
        if (k == kC) {
            // More C entries than announced fails the section.
            if (used >= count) return false;
            entry = &font.charMetrics[static_cast<size_t>(used++)];
            entry->code = r.integer();
            continue;
        }
        // Normal end succeeds only if exactly count entries were read and no unknown key was met.
        // For example, a count of 3 with two C entries fails.
        if (k == kEndCharMetrics) return !unknown && used == count;
        // EndFontMetrics before EndCharMetrics is accepted even when fewer entries were read. The
        // unused slots keep code -1 and an empty name.
        if (k == kEndFontMetrics) {
            file_ended = true;
            return true;
        }
        if (k == kComment) {
            r.line();
            continue;
        }
        // Keys before the first C write into a throwaway record, so they are parsed and then lost.
        PwCharMetric scratch;
        PwCharMetric& m = entry != nullptr ? *entry : scratch;
        switch (k) {
            case kWX:
                m.wx = static_cast<float>(r.number());
                break;
            case kW:
                m.wx = static_cast<float>(r.number());
                m.wy = static_cast<float>(r.number());
                break;
            case kN:
                m.name = r.token();
                break;
            case kB:
                // Box values go through integer(), so fractional coordinates pass through
                // pw_to_int before they are stored as floats.
                for (float& v : m.bbox) v = static_cast<float>(r.integer());
                break;
            case kL:  // ligatures are not kept
                r.token();
                r.token();
                break;
            default:
                // An unknown key does not stop parsing. Its arguments are then read as keys too.
                // The flag matters only at EndCharMetrics.
                unknown = true;
                break;
        }
    }
    // Text that ended without an end keyword is accepted as it is.
    return true;
}

// Skips kerning, track and composite sections up to "EndFontMetrics" or the end.
void skip_trailing_sections(AfmReader& r) {
    while (!r.at_end()) {
        const std::string t = r.token();
        if (t.empty()) return;
        const int k = keyword_of(t);
        if (k == kEndFontMetrics) return;
        int end1 = -1, end2 = -1;
        // Kern pairs and track kerns also stop at EndKernData; composites stop only at
        // EndComposites. Any other token, including StartKernData or EndKernData on its own, is
        // passed over.
        if (k == kStartKernPairs) end1 = kEndKernPairs, end2 = kEndKernData;
        if (k == kStartTrackKern) end1 = kEndTrackKern, end2 = kEndKernData;
        if (k == kStartComposites) end1 = kEndComposites;
        if (end1 < 0) continue;
        r.token();  // the count
        // Everything inside a section is skipped, EndFontMetrics included, so an unclosed section
        // runs to the end of the text.
        while (!r.at_end()) {
            const int e = keyword_of(r.token());
            if (e == end1 || e == end2) break;
        }
    }
}

// The text is passed as the argument of a "%s" format, so a '%' in a file or font name is printed
// rather than read as a directive.
void warn(PwDocument* doc, int cls, const std::string& text) {
    pw_report_error(doc, cls, "%s", text.c_str());
}

// The fallback width is that of the first metric named "space", or 250 if there is none, and every
// code starts with it. With a filled slot, each code takes the width of the first metric whose
// name matches the encoding's glyph name at that code. With -1 or an empty slot, each metric with
// a code in 0..255 writes its own code, and a later duplicate overwrites an earlier one. Example:
// "C 32 ; WX 278 ; N space" with no slot sets code 32, and every other code, to 278.
void fill_widths(PwDocument* doc, PwFont& font, int encoding) {
    int32_t fallback = 250;
    for (const PwCharMetric& m : font.charMetrics) {
        if (m.name == "space") {
            fallback = pw_to_int(m.wx);
            break;
        }
    }
    std::fill(std::begin(font.widths), std::end(font.widths), fallback);
    const PwEncoding* e =
        encoding >= 0 && encoding < kPwEncodingSlots ? doc->fonts.encodings[encoding] : nullptr;
    if (e != nullptr) {
        std::unordered_map<std::string, int32_t> by_name;  // the first metric of each name
        for (const PwCharMetric& m : font.charMetrics) by_name.try_emplace(m.name, pw_to_int(m.wx));
        for (int code = 0; code < 256; ++code) {
            const char* glyph = e->glyphNames ? e->glyphNames[code] : nullptr;
            const auto it = glyph != nullptr ? by_name.find(glyph) : by_name.end();
            if (it != by_name.end()) font.widths[code] = it->second;
        }
        return;
    }
    for (const PwCharMetric& m : font.charMetrics) {
        if (m.code >= 0 && m.code <= 255) font.widths[m.code] = pw_to_int(m.wx);
    }
}

}  // namespace

int pw_parse_afm(PwDocument* doc, const std::string& text, PwFont& font) {
    // The record is reset first. kind is then forced to Type 1, so only a " MM" family can change
    // it during parsing.
    pw_init_font_record(doc, font);
    font.kind = PwFontType1;
    AfmReader r{text};
    // Stays true when the globals end without StartCharMetrics, so a file without metrics still
    // parses.
    bool ok = true;
    if (parse_globals(r, font)) {
        bool file_ended = false;
        ok = parse_char_metrics(r, font, file_ended);
        // Trailing sections are skipped only when parsing has not already met EndFontMetrics.
        // Their contents are never kept.
        if (ok && !file_ended) skip_trailing_sections(r);
    }
    // A file without EncodingScheme gets "FontSpecific".
    if (font.encodingScheme.empty()) font.encodingScheme = "FontSpecific";
    return ok ? 1 : 0;
}

int pw_load_afm_font(PwDocument* doc, PwFont& font, const char* name, int encoding,
                     const char* file) {
    std::string text;
    // A null path or a failed read returns 0 with no report from this function.
    if (file == nullptr || !pw_read_font_input(file, kAfmFileMax, text)) return 0;
    if (!pw_parse_afm(doc, text, font)) {
        warn(doc, PwErrOrder, file);
        return 0;
    }
    // name must not be null: it becomes the font's name when the file has none, and is compared
    // otherwise. A differing FontName is reported but kept, so /BaseFont carries the file's name.
    if (font.name.empty()) font.name = name;
    if (font.name != name) warn(doc, PwErrPageSize, name);
    // A file with no char metrics is reported but still loads, with every width at 250.
    if (font.charMetrics.empty()) warn(doc, PwErrOrder, file);
    // The encoding is set before fill_widths runs. Widths and flags are derived from the metrics
    // parsed above.
    font.encoding = encoding;
    fill_widths(doc, font, encoding);
    pw_font_descriptor_flags(doc, font);
    return 1;
}
