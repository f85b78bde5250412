/*
 * Builds embeddable TrueType programs from font data. pw_build_truetype_subset sets up a new glyph
 * order: .notdef first, then one glyph per requested Unicode value, then composite parts as they
 * are found. It copies each glyph's outline with its component indices rewritten, and writes new
 * loca, hmtx, post and cmap tables beside patched copies of head, hhea and maxp.
 * pw_collection_face copies out one face of a collection. Both end in assemble, which writes the
 * table directory with checksums and pads each table to four bytes.
 */
#include "writer/fonts/subset.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include "writer/fonts/PwFontTable.h"
#include "writer/fonts/installed_fonts.h"
#include "writer/fonts/truetype.h"

namespace {

// Cap on glyphs in a subset; any glyph added past it becomes a reference to glyph 0.
constexpr size_t kGlyphsMax = 65535;
// Composites nested deeper than this get their components pointed at glyph 0, so a cycle of
// composites cannot grow the subset without end.
constexpr int kComponentDepthMax = 16;

uint32_t get16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }
uint32_t get32(const uint8_t* p) { return get16(p) << 16 | get16(p + 2); }

void put16(std::string& s, uint32_t v) {
    s += static_cast<char>((v >> 8) & 0xFF);
    s += static_cast<char>(v & 0xFF);
}
void put32(std::string& s, uint32_t v) {
    put16(s, v >> 16);
    put16(s, v & 0xFFFF);
}
// A write that would pass the end of s is dropped, so patching a short table never grows it.
void set16(std::string& s, size_t at, uint32_t v) {
    if (at + 2 > s.size()) return;
    s[at] = static_cast<char>((v >> 8) & 0xFF);
    s[at + 1] = static_cast<char>(v & 0xFF);
}

// The bytes of a table, empty when absent or outside the data.
std::string table_bytes(const PwTrueTypeReader& r, const char* tag) {
    SfntTableRange t;
    if (!r.tables.find(tag, &t)) return {};
    return std::string(reinterpret_cast<const char*>(r.data + t.offset), t.length);
}

// The glyph offsets of loca (numGlyphs + 1 values), each checked against glyf's length.
bool read_loca(const PwTrueTypeReader& r, const std::string& loca, size_t glyf_size,
               std::vector<uint32_t>& offsets) {
    // Example: 3 glyphs in the short form need 8 bytes of loca, and a stored value of 0x0010 means
    // offset 32.
    const size_t n = static_cast<size_t>(r.numGlyphs) + 1;
    const bool long_form = r.indexToLocFormat == 1;
    if (loca.size() < n * (long_form ? 4 : 2)) return false;
    offsets.resize(n);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(loca.data());
    for (size_t i = 0; i < n; ++i) {
        uint64_t v = long_form ? get32(p + 4 * i) : 2ull * get16(p + 2 * i);
        // Clamping to glyf's length keeps every offset a valid start for a substring of glyf.
        if (v > glyf_size) v = glyf_size;
        offsets[i] = static_cast<uint32_t>(v);
    }
    return true;
}

struct SubsetBuilder {
    explicit SubsetBuilder(const PwTrueTypeReader& reader) : r(reader) {}

    const PwTrueTypeReader& r;
    std::string_view glyf;  // inside the font data: only the kept glyphs are copied
    std::vector<uint32_t> loca;
    std::vector<uint32_t> order;                        // old glyph of each new glyph
    // Each composite part is added once, however many composites use it; requested values are not
    // merged, and each gets its own new glyph.
    std::unordered_map<uint32_t, uint32_t> components;  // old -> new, for composite parts
    std::vector<int> depths;                            // component depth of each new glyph

    std::string glyph_data(uint32_t g) const {
        // An entry whose next offset is not larger gives no data; this covers empty glyphs and
        // offsets out of order.
        if (g + 1 >= loca.size() || loca[g + 1] <= loca[g]) return {};
        return std::string(glyf.substr(loca[g], loca[g + 1] - loca[g]));
    }

    uint32_t add(uint32_t old_glyph, int depth) {
        // An index outside the font, or one past the cap, is stored as glyph 0 but still takes a
        // new slot, so the caller's numbering stays in step.
        if (old_glyph >= r.numGlyphs || order.size() >= kGlyphsMax) old_glyph = 0;
        order.push_back(old_glyph);
        depths.push_back(depth);
        return static_cast<uint32_t>(order.size() - 1);
    }

    uint32_t component(uint32_t old_glyph, int depth) {
        const auto it = components.find(old_glyph);
        if (it != components.end()) return it->second;
        const uint32_t g = add(old_glyph, depth);
        components.emplace(old_glyph, g);
        return g;
    }

    // Renumbers the components of a composite glyph's data; bounded by its length.
    void renumber(std::string& data, int depth) {
        // Only glyphs whose first int16 (numberOfContours) is negative are composites; their
        // component records start after the 10-byte header.
        if (data.size() < 10 ||
            static_cast<int16_t>(get16(reinterpret_cast<const uint8_t*>(data.data()))) >= 0) {
            return;
        }
        size_t at = 10;
        for (;;) {
            if (at + 4 > data.size()) return;
            const uint8_t* p = reinterpret_cast<const uint8_t*>(data.data()) + at;
            const uint32_t flags = get16(p), old_glyph = get16(p + 2);
            // Parts appended here are copied later by the main loop in pw_build_truetype_subset,
            // which rereads order.size() on each pass.
            const uint32_t g = depth < kComponentDepthMax ? component(old_glyph, depth + 1) : 0;
            set16(data, at + 2, g);
            // Record sizes follow the standard flags. Bit 0 makes the two arguments words (4
            // bytes, else 2), bit 3 adds one scale, bit 6 adds separate x and y scales, and bit 7
            // adds a 2x2 matrix. Bit 5 says another component follows. Instructions after the last
            // record are left untouched.
            at += 4 + ((flags & 1) ? 4 : 2);
            if (flags & 8)
                at += 2;
            else if (flags & 0x40)
                at += 4;
            else if (flags & 0x80)
                at += 8;
            if (!(flags & 0x20)) return;
        }
    }
};

uint32_t checksum(const std::string& t) {
    uint32_t sum = 0;
    // Sums big-endian 32-bit words, padding a short last word with zeros; the sum wraps modulo
    // 2^32.
    for (size_t i = 0; i < t.size(); i += 4) {
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k) {
            v = v << 8 | (i + k < t.size() ? static_cast<unsigned char>(t[i + k]) : 0u);
        }
        sum += v;
    }
    return sum;
}

// The font file from its tables (sorted by tag), with checksums and 4-byte padding.
std::string assemble(const std::string& version, const std::map<std::string, std::string>& tables) {
    const uint32_t n = static_cast<uint32_t>(tables.size());
    uint32_t power = 1, log2 = 0;
    while (power * 2 <= n) power *= 2, ++log2;
    std::string out = version;
    put16(out, n);
    put16(out, power * 16);
    put16(out, log2);
    put16(out, n * 16 - power * 16);
    // Table data begins after the 12-byte header and one 16-byte record per table; each offset
    // advances by the padded length of the table before it.
    uint32_t offset = 12 + 16 * n;
    for (const auto& [tag, data] : tables) {
        out += tag;
        put32(out, checksum(data));
        put32(out, offset);
        put32(out, static_cast<uint32_t>(data.size()));
        offset += static_cast<uint32_t>((data.size() + 3) & ~size_t{3});
    }
    for (const auto& entry : tables) {
        out += entry.second;
        out.append((4 - entry.second.size() % 4) % 4, '\0');
    }
    return out;
}

// Left side bearing of a glyph from the hmtx table (0 when outside it).
uint32_t lsb_of(const PwTrueTypeReader& r, const std::string& hmtx, uint32_t g) {
    const size_t nh = r.numberOfHMetrics;
    // Glyphs beyond numberOfHMetrics have only a left side bearing, stored in the array after the
    // long metrics. Example: with nh 3 and g 5, at is 12 + 4 = 16.
    const size_t at = g < nh ? 4 * g + 2 : 4 * nh + 2 * (g - nh);
    return at + 2 <= hmtx.size() ? get16(reinterpret_cast<const uint8_t*>(hmtx.data()) + at) : 0;
}

std::string post_table(const PwTrueTypeReader& r) {
    std::string t;
    // Version 3.0 stores no glyph names.
    put32(t, 0x00030000);
    // italicAngle is written as 16.16 fixed; for example, -12.5 gives 0xFFF38000.
    put32(t, static_cast<uint32_t>(static_cast<int32_t>(r.italicAngle * 65536.0f)));
    put16(t, static_cast<uint16_t>(r.underlinePosition));
    put16(t, static_cast<uint16_t>(r.underlineThickness));
    put32(t, r.isFixedPitch);
    // The four memory-usage fields are left zero.
    t.append(16, '\0');
    return t;
}

// A Macintosh format 6 cmap mapping code c to glyph c for the first 256 glyphs.
std::string cmap_table(size_t glyphs) {
    // Codes above 255 cannot occur in this table, so later glyphs get no code here.
    const uint32_t count = static_cast<uint32_t>(std::min<size_t>(glyphs, 256));
    std::string t;
    // Header: version 0 and one subtable, for platform 1 encoding 0, at offset 12.
    put16(t, 0);
    put16(t, 1);
    put16(t, 1);
    put16(t, 0);
    put32(t, 12);
    put16(t, 6);
    // Format 6 length is 10 header bytes plus 2 per glyph, so 3 glyphs give 16; language 0,
    // firstCode 0 and the entry count follow.
    put16(t, 10 + 2 * count);
    put16(t, 0);
    put16(t, 0);
    put16(t, count);
    for (uint32_t c = 0; c < count; ++c) put16(t, c);
    return t;
}

}  // namespace

bool pw_build_truetype_subset(const std::vector<uint8_t>& font_data,
                              const std::vector<uint32_t>& values, std::string& out) {
    out.clear();
    PwTrueTypeReader r;
    r.data = font_data.data();
    r.size = font_data.size();
    // Fonts with CFF outlines have no glyf to subset and are refused.
    if (!pw_read_truetype_tables(r) || r.hasCff || r.numGlyphs == 0) return false;
    SubsetBuilder b(r);
    SfntTableRange glyfRange;
    if (r.tables.find("glyf", &glyfRange))
        b.glyf = std::string_view(reinterpret_cast<const char*>(r.data + glyfRange.offset),
                                  static_cast<size_t>(glyfRange.length));
    const std::string hmtx = table_bytes(r, "hmtx");
    // loca must cover numGlyphs + 1 offsets; without a glyf table every offset clamps to 0, so
    // each glyph comes out empty.
    if (!read_loca(r, table_bytes(r, "loca"), b.glyf.size(), b.loca)) return false;
    // New glyph 0 is always old glyph 0 (.notdef), and value i becomes new glyph i + 1.
    b.add(0, 0);
    for (uint32_t v : values) b.add(pw_tt_unicode_glyph(r, v), 0);
    std::string glyf, loca, metrics;
    // b.order grows while this loop runs, because renumber appends composite parts; the size is
    // reread each time, so those parts are copied too.
    for (size_t i = 0; i < b.order.size(); ++i) {
        const uint32_t old_glyph = b.order[i];
        std::string data = b.glyph_data(old_glyph);
        b.renumber(data, b.depths[i]);
        // loca is written in the long form, which is why head's indexToLocFormat is set to 1
        // below.
        put32(loca, static_cast<uint32_t>(glyf.size()));
        glyf += data;
        // Each glyph is padded to four bytes so that every offset stays aligned.
        glyf.append((4 - data.size() % 4) % 4, '\0');
        // Every new glyph gets a full advance and bearing pair; old glyphs past the advance list
        // take its last advance.
        put16(metrics, r.advances[std::min<size_t>(old_glyph, r.advances.size() - 1)]);
        put16(metrics, lsb_of(r, hmtx, old_glyph));
    }
    put32(loca, static_cast<uint32_t>(glyf.size()));
    const uint32_t n = static_cast<uint32_t>(b.order.size());
    std::map<std::string, std::string> tables;
    std::string head = table_bytes(r, "head"), hhea = table_bytes(r, "hhea");
    std::string maxp = table_bytes(r, "maxp");
    if (head.size() < 54 || hhea.size() < 36 || maxp.size() < 6) return false;
    // checkSumAdjustment (bytes 8 to 11) is zeroed, not recomputed for the new file.
    set16(head, 8, 0), set16(head, 10, 0);  // checkSumAdjustment
    set16(head, 50, 1);                     // long loca offsets
    // numberOfHMetrics and numGlyphs both become n, matching the one long metric per glyph written
    // above.
    set16(hhea, 34, n);
    set16(maxp, 4, n);
    tables["head"] = head;
    tables["hhea"] = hhea;
    tables["maxp"] = maxp;
    tables["hmtx"] = metrics;
    tables["loca"] = loca;
    tables["glyf"] = glyf;
    tables["post"] = post_table(r);
    tables["cmap"] = cmap_table(n);
    tables["name"] = table_bytes(r, "name");
    // The hinting tables are copied whole when present, because glyph instructions may use them.
    for (const char* tag : {"fpgm", "cvt ", "prep"}) {
        std::string t = table_bytes(r, tag);
        if (!t.empty()) tables[tag] = t;
    }
    // The sfnt version 1.0 marks TrueType outlines.
    out = assemble(std::string("\0\1\0\0", 4), tables);
    return true;
}

std::vector<uint32_t> pw_font_used_unicode(const PwFont& font) {
    std::vector<uint32_t> values;
    if (font.installed) {
        // Values come in the iteration order of usedGlyphs.
        for (const auto& entry : font.installed->usedGlyphs) values.push_back(entry.second);
    }
    return values;
}

bool pw_collection_face(const std::vector<uint8_t>& data, uint32_t index,
                        std::vector<uint8_t>& out) {
    SfntTables face;
    // Only a collection is accepted, and the face at index is the one read.
    if (!face.read(data.data(), data.size(), index) || !face.isCollection()) return false;
    std::map<std::string, std::string> tables;
    for (int i = 0; i < static_cast<int>(face.entries().size()); ++i) {
        SfntTableRange t;
        if (!face.rangeOf(i, &t)) return false;
        const std::string tag(face.entries()[static_cast<size_t>(i)].tag, 4);
        // A tag repeated in the face's directory keeps its first table; DSIG is left out.
        if (tag != "DSIG" && tables.count(tag) == 0)
            tables[tag].assign(reinterpret_cast<const char*>(data.data() + t.offset), t.length);
    }
    const auto head = tables.find("head");
    // checkSumAdjustment is zeroed before assembly, so the whole-file checksum below is taken with
    // it as zero.
    if (head != tables.end() && head->second.size() >= 12) head->second.replace(8, 4, 4, '\0');
    std::string version;
    put32(version, face.sfntVersion());
    std::string file = assemble(version, tables);
    SfntTables written;
    SfntTableRange at;
    // The assembled file is reread to find where head landed. The adjustment is the sfnt constant
    // minus the file checksum, so the finished file sums to that constant. When head is absent or
    // shorter than 12 bytes, the file is written without an adjustment.
    if (head != tables.end() && head->second.size() >= 12 &&
        written.read(reinterpret_cast<const uint8_t*>(file.data()), file.size()) &&
        written.find("head", &at)) {
        std::string adjustment;
        put32(adjustment, 0xB1B0AFBAu - checksum(file));
        file.replace(static_cast<size_t>(at.offset) + 8, 4, adjustment);
    }
    out.assign(file.begin(), file.end());
    return true;
}
