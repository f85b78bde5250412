/*
 * Reads font metrics from the bytes of a PFM file. pw_load_pfm_font reads the file, up to 1 << 20
 * bytes. pw_parse_pfm checks its structure with acceptable and then fills the font record from
 * fixed little-endian offsets. The loader reports a requested encoding or name that differs from
 * the file's but keeps the font.
 */
#include "writer/fonts/pfm_font.h"

#include <algorithm>
#include <cstring>

#include "writer/PwDocument.h"
#include "writer/content/content_util.h"
#include "writer/fonts/font_table.h"
#include "writer/fonts/resource_file.h"

namespace {

constexpr long long kPfmFileMax = 1LL << 20;

// Offsets of the fields used (little-endian).
enum PfmOffset : size_t {
    kVersion = 0,
    kAscent = 74,
    kItalic = 80,
    kWeight = 83,
    kCharSet = 85,
    kPitchAndFamily = 90,
    kMaxWidth = 93,
    kFirstChar = 95,
    kLastChar = 96,
    kExtentTable = 123,
    kDriverInfo = 139,
    kCapHeight = 161,
    kXHeight = 163,
    kLowerDescent = 167,
    kSlant = 169,
    kUnderlineOffset = 179,
    kUnderlineWidth = 181,
    kDeviceName = 199,
};

// Bytes combine little-endian: the bytes 0x34 0x12 give a u16 of 0x1234, and s16 reads the same
// value as signed.
uint32_t u8(const std::string& d, size_t at) { return static_cast<unsigned char>(d[at]); }
uint32_t u16(const std::string& d, size_t at) { return u8(d, at) | u8(d, at + 1) << 8; }
int32_t s16(const std::string& d, size_t at) { return static_cast<int16_t>(u16(d, at)); }
uint32_t u32(const std::string& d, size_t at) { return u16(d, at) | u16(d, at + 2) << 16; }

// The structural checks: version, device name, name and extent table inside the file.
bool acceptable(const std::string& d) {
    // The file must reach past the ten-byte device name, which also keeps every fixed offset read
    // below inside it.
    if (d.size() < kDeviceName + 10) return false;
    const uint32_t version = u16(d, kVersion);
    if ((version != 0x100 && version != 0x200) || d.compare(kDeviceName, 10, "PostScript") != 0) {
        return false;
    }
    const uint64_t first = u8(d, kFirstChar), last = u8(d, kLastChar);
    const uint64_t extent = u32(d, kExtentTable), name = u32(d, kDriverInfo);
    // The name offset must fall inside the file with a NUL after it. The extent table must hold
    // two bytes for each code from first to last: first 32 and last 255 need 448 bytes from
    // extent.
    if (last < first || name >= d.size()) return false;
    if (d.find('\0', name) == std::string::npos) return false;
    return extent + 2 * (last - first + 1) <= d.size();
}

void read_widths(const std::string& d, PwFont& font) {
    // Codes outside the first-to-last range keep a width of 250.
    std::fill(std::begin(font.widths), std::end(font.widths), 250);
    const uint32_t first = u8(d, kFirstChar), last = u8(d, kLastChar);
    const size_t extent = u32(d, kExtentTable);
    bool equal = true;
    for (uint32_t c = first; c <= last; ++c) {
        font.widths[c] = static_cast<int32_t>(u16(d, extent + 2 * (c - first)));
        equal = equal && font.widths[c] == font.widths[first];
    }
    // The font is fixed pitch only when every width in the range equals that of the first code.
    font.fixedPitch = equal ? 1 : 0;
}

void warn(PwDocument* doc, int cls, const char* text) { pw_report_error(doc, cls, "%s", text); }

}  // namespace

int pw_parse_pfm(PwDocument* doc, const std::string& d, PwFont& font) {
    if (!acceptable(d)) return 0;
    pw_init_font_record(doc, font);
    font.kind = PwFontType1;
    // The weight divided by 65 and squared, plus 50: weight 400 gives about 6.15, then 37.9, then
    // a stem width of about 88.
    const double weight = u16(d, kWeight) / 65.0;
    font.stemV = pw_to_int(50 + weight * weight);
    uint32_t charset = u8(d, kCharSet);
    // The high nibble of pitch and family decides: 0x10 sets descriptor flag 2, 0x40 sets flag 8,
    // and 0x50 forces the symbol character set whatever the file declares.
    switch (u8(d, kPitchAndFamily) & 0xF0) {
        case 0x10:
            font.flags |= 2;
            break;
        case 0x40:
            font.flags |= 8;
            break;
        case 0x50:
            charset = 2;
            break;
        default:
            break;
    }
    if (charset == 0) {
        font.encoding = 0;
        font.encodingScheme = "AdobeStandardEncoding";
    } else if (charset == 2) {
        font.encoding = kPwEncodingBuiltin;
        font.encodingScheme = "FontSpecific";
    } else {
        // Any character set other than 0 or 2 refuses the file.
        return 0;
    }
    // acceptable has already checked that this offset lies inside the data with a NUL after it.
    font.name = d.c_str() + u32(d, kDriverInfo);
    read_widths(d, font);
    font.italicAngle = u8(d, kItalic) ? static_cast<float>(s16(d, kSlant) / 10.0) : 0.0f;
    font.capHeight = s16(d, kCapHeight);
    font.xHeight = s16(d, kXHeight);
    font.descender = -s16(d, kLowerDescent);
    font.ascender = s16(d, kAscent);
    font.underlinePosition = -s16(d, kUnderlineOffset);
    font.underlineThickness = s16(d, kUnderlineWidth);
    // The box has -200 as its left edge, the maximum width as its right edge, and the descent and
    // ascent as its bottom and top.
    const float box[4] = {-200, static_cast<float>(font.descender),
                          static_cast<float>(u16(d, kMaxWidth)), static_cast<float>(font.ascender)};
    std::memcpy(font.bbox, box, sizeof box);
    return 1;
}

int pw_load_pfm_font(PwDocument* doc, PwFont& font, const char* name, int encoding,
                     const char* file) {
    std::string data;
    if (file == nullptr || !pw_read_font_input(file, kPfmFileMax, data)) return 0;
    if (!pw_parse_pfm(doc, data, font)) {
        warn(doc, PwErrOrder, file);
        return 0;
    }
    // An ANSI file fits only request 0, and a symbol file only the builtin encoding. A mismatch is
    // reported with PwErrPageSize, and the file's encoding is kept.
    const bool fits = font.encoding == 0 ? encoding == 0 : encoding == kPwEncodingBuiltin;
    if (!fits) warn(doc, PwErrPageSize, name);
    // A file with an empty name takes the requested name; any other differing name is reported and
    // kept.
    if (font.name.empty()) font.name = name;
    if (font.name != name) warn(doc, PwErrPageSize, name);
    pw_font_descriptor_flags(doc, font);
    return 1;
}
