/*
 * Computes where and how stamp elements sit on a page, and converts their text to the byte
 * encodings of the stamp fonts. Placement turns preset position codes into coordinates on the page
 * stored in the document's stampPage. The codes turn with the page rotation, and 64-bit
 * intermediate results are clamped back into int. The rotation helpers snap angles to quarter
 * turns for offsets and compute exact or bounding-box extents for any angle. Text encoding decodes
 * UTF-8 and looks each code point up in a reverse table, built once per encoding on first use.
 */
#include "writer/content/stamp_support.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <vector>
#include <array>
#include <utility>

#include "reader/BuiltinEncodings.h"
#include "reader/GlyphNameToCode.h"
#include "writer/PwDocument.h"
#include "writer/fonts/EncodingData.h"

namespace {

struct Base14Entry {
    int code;
    const char* name;
};

// Codes group the families by hundreds and the styles by units; pw_base14_name and pw_base14_code
// search this table linearly.
constexpr Base14Entry kBase14[] = {
    {100, "Times-Roman"},     {101, "Times-Bold"},           {102, "Times-Italic"},
    {103, "Times-BoldItalic"}, {200, "Courier"},             {201, "Courier-Bold"},
    {202, "Courier-Oblique"}, {203, "Courier-BoldOblique"},  {300, "Helvetica"},
    {301, "Helvetica-Bold"},  {302, "Helvetica-Oblique"},    {303, "Helvetica-BoldOblique"},
    {400, "Symbol"},          {500, "ZapfDingbats"},
};

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // ASCII-only folding: bytes outside A-Z compare exactly.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Turns a preset code -1..-8 by steps of the cycle (positive steps count towards -8).
int turn_preset(int code, int steps) {
    // Example: code -1 with 6 steps gives index (0 + 6) % 8 = 6, that is -7. Code -3 with -4 steps
    // gives (2 - 4) % 8 = -2, corrected to 6, also -7.
    int index = (-code - 1 + steps) % 8;
    if (index < 0) index += 8;
    return -(index + 1);
}

// Unicode value -> code of one single-byte encoding (the lowest code wins).
class ReverseEncoding {
public:
    template <typename UnicodeOf>
    explicit ReverseEncoding(UnicodeOf unicodeOf) {
        // Walking down from 255 lets a lower code, reached later, overwrite a higher one for the
        // same Unicode value, so the lowest code wins. Codes below 0x20 are never entered, and a
        // Unicode value of 0 marks an empty slot.
        for (int code = 255; code >= 0x20; --code) {
            uint32_t u = unicodeOf(code);
            if (u == 0) continue;
            // pairs_ stays sorted by Unicode value, so both construction and lookup use binary
            // search.
            auto it = std::lower_bound(pairs_.begin(), pairs_.end(), std::pair{u, 0u});
            if (it != pairs_.end() && it->first == u)
                it->second = static_cast<uint32_t>(code);
            else
                pairs_.insert(it, {u, static_cast<uint32_t>(code)});
        }
    }
    int code(uint32_t u) const {
        auto it = std::lower_bound(pairs_.begin(), pairs_.end(), std::pair{u, 0u});
        // -1 means the encoding has no code for u.
        return it != pairs_.end() && it->first == u ? static_cast<int>(it->second) : -1;
    }

private:
    std::vector<std::pair<uint32_t, uint32_t>> pairs_;
};

const ReverseEncoding& encoding_for(int base14Code) {
    // Each table is a function-local static, built on the first call and shared afterwards.
    static const ReverseEncoding winAnsi([](int code) -> uint32_t {
        // 0xA0 and 0xAD map to their own values instead of the table's entries.
        if (code == 0xA0 || code == 0xAD) return static_cast<uint32_t>(code);
        return kPwWinAnsiUnicode[code];
    });
    static const ReverseEncoding symbol([](int code) -> uint32_t {
        const char* name = kSymbolEncoding[code];
        return name != nullptr ? builtinGlyphUnicode(name) : 0;
    });
    static const ReverseEncoding dingbats([](int code) -> uint32_t {
        const char* name = kZapfDingbatsEncoding[code];
        return name != nullptr ? builtinGlyphUnicode(name) : 0;
    });
    // Only 400 and 500 select their own encodings; every other code, unknown ones included, uses
    // WinAnsi.
    if (base14Code == 400) return symbol;
    if (base14Code == 500) return dingbats;
    return winAnsi;
}

// Decodes one UTF-8 sequence at i; an invalid one gives -1 and skips one byte.
int64_t next_code_point(std::string_view s, size_t& i) {
    unsigned char lead = static_cast<unsigned char>(s[i++]);
    if (lead < 0x80) return lead;
    // Continuation bytes 0x80..0xBF and the overlong leads 0xC0 and 0xC1 give -1; leads from 0xF5
    // up are refused just below.
    int extra = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
    // On any failure i has moved past the lead byte only, so the following bytes are decoded
    // afresh, and each stray continuation byte produces its own -1.
    if (lead >= 0xF5 || extra < 0 || i + static_cast<size_t>(extra) > s.size()) return -1;
    // The mask keeps the payload bits of the lead: 0x1F for two-byte, 0x0F for three-byte and 0x07
    // for four-byte sequences.
    uint32_t cp = lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        unsigned char b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((b & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr uint32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
    // Overlong forms, values above 0x10FFFF and surrogate halves are refused.
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return -1;
    i += static_cast<size_t>(extra);
    return cp;
}

}  // namespace

std::string stamp_encode_text(std::string_view utf8, int base14Code) {
    const ReverseEncoding& encoding = encoding_for(base14Code);
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        int64_t cp = next_code_point(utf8, i);
        // The line feed is handled first because the reverse tables start at 0x20 and would turn
        // it into '?'.
        int code = cp == '\n' ? '\n' : cp < 0 ? -1 : encoding.code(static_cast<uint32_t>(cp));
        out += code < 0 ? '?' : static_cast<char>(code);
    }
    return out;
}

int normalize_degrees(int64_t degrees) {
    int64_t r = degrees % 360;
    // Example: -90 % 360 is -90 in C++, corrected to 270.
    return static_cast<int>(r < 0 ? r + 360 : r);
}

int snap_rotation(int64_t degrees) {
    // Adding 44 before the integer division rounds to the nearest quarter turn: 45 gives 89 / 90 =
    // 0 and 46 gives 90; 316 gives 360, which % 360 wraps to 0.
    return (normalize_degrees(degrees) + 44) / 90 * 90 % 360;
}

void stamp_position(const StampPage& page, int boxWidth, int boxHeight, int marginX,
                    int marginY, int* x, int* y, int* centreX, int* centreY) {
    // 64-bit arithmetic: box sizes come from text measured on hostile page sizes.
    int64_t W = page.width, H = page.height, a = boxWidth, b = boxHeight, c = marginX,
            d = marginY;
    // f and g are the centre of a box placed at the margins, which is also the centre reported for
    // non-preset positions.
    int64_t f = c + a / 2, g = d + b / 2;
    int rotation = snap_rotation(page.rotation);
    // The centre code -9 does not depend on rotation; the other presets move round the cycle, so
    // on a page rotated 90 code -1 becomes -7.
    if (*x != -9 && *y != -9 && rotation != 0) {
        int steps = rotation == 90 ? 6 : rotation == 180 ? 4 : 2;
        if (*x >= -8 && *x <= -1) *x = turn_preset(*x, steps);
        if (*y >= -8 && *y <= -1) *y = turn_preset(*y, steps);
    }
    int64_t rx = *x, ry = *y, cx = f, cy = g;
    // Presets apply only when both coordinates carry the same code; mixed values pass through
    // unchanged.
    if (*x == *y && *x <= -1 && *x >= -9) {
        switch (*x) {
            case -1: rx = c; ry = d; cx = f; cy = g; break;
            case -2: rx = (W - a) / 2; ry = d; cx = W / 2; cy = g; break;
            // Example on the default page 594 wide, with box width 100 and margin 10: rx = 594 -
            // 100 - 10 = 484 and cx = 594 - 50 - 10 = 534.
            case -3: rx = W - a - c; ry = d; cx = W - a / 2 - c; cy = g; break;
            case -4: rx = W - a - c; ry = (H - b) / 2; cx = W - f; cy = H / 2; break;
            case -5: rx = W - a - c; ry = H - b - d; cx = W - f; cy = H - b / 2 - d; break;
            case -6: rx = (W - a) / 2; ry = H - b - d; cx = W / 2; cy = H - g; break;
            case -7: rx = c; ry = H - b - d; cx = f; cy = H - g; break;
            case -8: rx = c; ry = (H - b) / 2; cx = f; cy = H / 2; break;
            default: rx = (W - a) / 2; ry = (H - b) / 2; cx = W / 2; cy = H / 2; break;
        }
    }
    // Results for huge or negative page sizes can leave the int range, so they are clamped rather
    // than truncated.
    auto clamp32 = [](int64_t v) {
        return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    *x = clamp32(rx);
    *y = clamp32(ry);
    *centreX = clamp32(cx);
    *centreY = clamp32(cy);
}

int rotate_offset(int rotation, int dx, int dy, int* outX, int* outY) {
    int64_t x = dx, y = dy, rx, ry;
    // Rotation 0 only flips y, because the offset's y points downwards; the quarter turns also
    // swap or negate axes. Example: (5, 3) becomes (5, -3) at 0 and (3, 5) at 90.
    switch (snap_rotation(rotation)) {
        case 90: rx = y; ry = x; break;
        case 180: rx = -x; ry = y; break;
        case 270: rx = -y; ry = -x; break;
        default: rx = x; ry = -y; break;
    }
    *outX = static_cast<int>(std::clamp<int64_t>(rx, INT32_MIN, INT32_MAX));
    *outY = static_cast<int>(std::clamp<int64_t>(ry, INT32_MIN, INT32_MAX));
    return *outY;
}

void pw_stamp_position(PwDocument* doc, int boxWidth, int boxHeight, int marginX, int marginY,
                       int* x, int* y, int* centreX, int* centreY) {
    stamp_position(doc->stampPage, boxWidth, boxHeight, marginX, marginY, x, y, centreX, centreY);
}

int pw_rotate_offset(PwDocument* doc, int dx, int dy, int* outX, int* outY) {
    return rotate_offset(doc->stampPage.rotation, dx, dy, outX, outY);
}

void pw_rotate_point(double* x, double* y, int degrees) {
    double r = normalize_degrees(degrees) * std::numbers::pi / 180.0;
    double c = std::cos(r), s = std::sin(r);
    // Example at 90 degrees: (1, 0) becomes (0, -1).
    double nx = *x * c + *y * s;
    double ny = *y * c - *x * s;
    *x = nx;
    *y = ny;
}

void pw_rotated_extent(double* width, double* height, int degrees) {
    int a = normalize_degrees(degrees);
    // Multiples of 90 skip cos and sin, so the extent stays exact instead of picking up rounding
    // error.
    if (a % 90 == 0) {
        if (a == 90 || a == 270) std::swap(*width, *height);
        return;
    }
    // The bounding box of the rotated corners, the origin included.
    double xs[4] = {0, *width, *width, 0}, ys[4] = {0, 0, *height, *height};
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    // Corner 0 is the origin, which rotation leaves in place, so min and max start at 0 and only
    // corners 1..3 are rotated. Example: a 1 x 1 box at 45 degrees spans x 0..1.414 and y
    // -0.707..0.707, giving both extents about 1.414.
    for (int i = 1; i < 4; ++i) {
        pw_rotate_point(&xs[i], &ys[i], a);
        minX = std::min(minX, xs[i]);
        maxX = std::max(maxX, xs[i]);
        minY = std::min(minY, ys[i]);
        maxY = std::max(maxY, ys[i]);
    }
    *width = maxX - minX;
    *height = maxY - minY;
}

void pw_permission_set_bit(uint32_t* word, int n) {
    // Bit n lands at position n - 1, so n = 32 sets the top bit; a null word is ignored.
    if (word != nullptr && n >= 1 && n <= 32) *word |= uint32_t{1} << (n - 1);
}

std::string pw_base14_name(int code) {
    for (const Base14Entry& entry : kBase14)
        if (entry.code == code) return entry.name;
    return {};
}

int pw_base14_code(std::string_view name) {
    for (const Base14Entry& entry : kBase14)
        if (equal_ignoring_case(name, entry.name)) return entry.code;
    return 0;
}

void pw_reset_stamp_defaults(PwDocument* doc, int keepPage) {
    // Only the page geometry is reset; an invalid document or a nonzero keepPage leaves it as it
    // is.
    if (!pw_is_valid(doc) || keepPage) return;
    doc->stampPage = StampPage{};
}
