/*
 * Sets fill and stroke colours as gray, RGB, CMYK, spot (separation) or pattern colours, keeping
 * the current colour of each side so that setting an unchanged colour writes nothing. Operators go
 * to the page only outside document scope; between pages only the state changes. Spot and pattern
 * colours flag their colour-space and pattern entries as used. The resource writers turn those
 * flags into /ColorSpace and /Pattern entries for the page, written fresh or merged into existing
 * resources, and clear them. Colour-space entries reserve an object number when they are added,
 * and pw_write_colorspace_objects writes those objects.
 */
#include "writer/content/color.h"

#include <cmath>
#include <cstring>

#include "writer/content/content_util.h"
#include "writer/content/resource_merge.h"
#include "writer/fonts/font_output.h"

namespace {

constexpr int kFill = 1;
constexpr int kStroke = 2;
constexpr int kMaskColor = 0x1e;  // document, page, pattern or template

// Indexed by the alternate colour's kind when a pattern space over a device space is written;
// write_colorspace_object checks the kind against 0..9 first.
const char* const kColorSpaceNames[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK", "CalGray",
                                        "CalRGB",     "Lab",       "Indexed",    "Pattern",
                                        "Separation", "Invalid_CS"};

// "fill", "stroke" or "both" as a side mask; 0 (reported) for anything else.
int sides_of(PwDocument* doc, const char* which) {
    if (which != nullptr) {
        if (std::strcmp(which, "fill") == 0) return kFill;
        if (std::strcmp(which, "stroke") == 0) return kStroke;
        if (std::strcmp(which, "both") == 0) return kFill | kStroke;
    }
    pw_report_error(doc, PwErrValue, "");
    return 0;
}

// Accepts a value up to 1.000015: 1.00001 passes, 1.0001 and any negative value fail.
bool in_range(float v) { return v >= 0 && v <= 1.000015f; }

// Operators are written on pages; between pages only the state changes.
bool writing(PwDocument* doc) { return pw_scope_top(doc) != PwScopeDocument; }

// Only the first n components are compared, so leftover values in unused slots never count as a
// change.
bool same(const PwColor& c, int kind, const float* v, int n) {
    if (c.kind != kind) return false;
    for (int i = 0; i < n; ++i) {
        if (c.c[i] != v[i]) return false;
    }
    return true;
}

// Sets one side to (kind, v[0..n)) and writes it with the format when it changed.
void set_side(PwDocument* doc, PwColor& side, int kind, const float* v, int n, const char* fmt) {
    if (same(side, kind, v, n)) return;
    // The format is always given four values; a format with fewer conversions uses only the first
    // ones. The side is reset before being filled, so components beyond n read as 0.
    if (writing(doc)) pw_out_printf(doc, fmt, v[0], v[1], v[2], v[3]);
    side = PwColor();
    side.kind = kind;
    for (int i = 0; i < n; ++i) side.c[i] = v[i];
}

void set_device(PwDocument* doc, const char* which, int kind, const float* v, int n,
                const char* fill_fmt, const char* stroke_fmt) {
    const int sides = sides_of(doc, which);
    PwColorState& cs = pw_color(doc);
    if (sides & kFill) set_side(doc, cs.fill, kind, v, n, fill_fmt);
    if (sides & kStroke) set_side(doc, cs.stroke, kind, v, n, stroke_fmt);
}

}  // namespace

void pw_set_gray(PwDocument* doc, const char* which, float gray) {
    if (!pw_enter(doc, kMaskColor)) return;
    if (!in_range(gray)) {
        pw_report_error(doc, PwErrValue, "");
        return;
    }
    const float v[4] = {gray, 0, 0, 0};
    set_device(doc, which, PwDeviceGray, v, 1, "%f g ", "%f G ");
}

void pw_set_rgb(PwDocument* doc, const char* which, float r, float g, float b) {
    if (!pw_enter(doc, kMaskColor)) return;
    if (!in_range(r) || !in_range(g) || !in_range(b)) {
        pw_report_error(doc, PwErrValue, "");
        return;
    }
    // Equal components are set as gray: (0.5, 0.5, 0.5) writes a g operator and stores DeviceGray.
    if (r == g && g == b) return pw_set_gray(doc, which, r);
    const float v[4] = {r, g, b, 0};
    set_device(doc, which, PwDeviceRGB, v, 3, "%f %f %f rg ", "%f %f %f RG ");
}

void pw_set_cmyk(PwDocument* doc, const char* which, float c, float m, float y, float k) {
    if (!pw_enter(doc, kMaskColor)) return;
    if (!in_range(c) || !in_range(m) || !in_range(y) || !in_range(k)) return;
    const float v[4] = {c, m, y, k};
    set_device(doc, which, PwDeviceCMYK, v, 4, "%f %f %f %f k ", "%f %f %f %f K ");
}

void pw_set_spot_color(PwDocument* doc, const char* which, int index, float tint) {
    if (!pw_enter(doc, kMaskColor)) return;
    const auto& spaces = pw_cs(doc).colorSpaces;
    if (index < 0 || index >= static_cast<int>(spaces.size()) || !in_range(tint)) {
        pw_report_error(doc, PwErrValue, "");
        return;
    }
    const int sides = sides_of(doc, which);
    PwColorState& cs = pw_color(doc);
    // The index is stored beside the tint, so another spot colour with the same tint still counts
    // as a change.
    const float v[2] = {tint, static_cast<float>(index)};
    const char* ops[2] = {"/CS%s%d cs %f scn ", "/CS%s%d CS %f SCN "};
    PwColor* targets[2] = {&cs.fill, &cs.stroke};
    // i 0 is the fill (bit 1) and i 1 the stroke (bit 2), matching kFill and kStroke.
    for (int i = 0; i < 2; ++i) {
        if (!(sides & (1 << i)) || same(*targets[i], PwSeparation, v, 2)) continue;
        if (writing(doc)) pw_out_printf(doc, ops[i], pw_prefix(doc), index, tint);
        *targets[i] = PwColor{PwSeparation, {tint, static_cast<float>(index), 0, 0}};
    }
    pw_cs(doc).colorSpaces[index].usedOnPage = 1;
}

// Writes the operands of a side's current colour for an uncoloured pattern's colour space; a
// pattern or unknown kind is reported.
void pw_write_color_operands(PwDocument* doc, int fill) {
    const PwColor& c = fill ? pw_color(doc).fill : pw_color(doc).stroke;
    switch (c.kind) {
        case PwDeviceGray:
        case PwSeparation:
            pw_out_printf(doc, "%f", c.c[0]);
            break;
        case PwDeviceRGB:
            pw_out_printf(doc, "%f %f %f", c.c[0], c.c[1], c.c[2]);
            break;
        case PwDeviceCMYK:
            pw_out_printf(doc, "%f %f %f %f", c.c[0], c.c[1], c.c[2], c.c[3]);
            break;
        default:
            pw_report_error(doc, PwErrValue, "");
    }
}

namespace {

// One side of a pattern colour; fill selects the operators and the current colour.
void set_pattern_side(PwDocument* doc, int fill, int index) {
    const PwPatternEntry& p = pw_cs(doc).patterns[index];
    PwColor& side = fill ? pw_color(doc).fill : pw_color(doc).stroke;
    const bool write = writing(doc);
    // A coloured pattern (paint type 1) needs only the /Pattern space. An uncoloured one gets a
    // new pattern colour space over the current colour, followed by that colour's operands before
    // the pattern name; over a spot colour it is reported instead.
    if (p.paintType == 1) {
        if (write) pw_out_puts(doc, fill ? "/Pattern cs " : "/Pattern CS ");
    } else {
        if (side.kind == PwSeparation) {
            pw_report_error(doc, PwErrValue, "");
            return;
        }
        const int cs = pw_add_colorspace(doc, PwPatternColor, nullptr);
        if (write) {
            pw_out_printf(doc, fill ? "/CS%s%d cs " : "/CS%s%d CS ", pw_prefix(doc), cs);
            pw_write_color_operands(doc, fill);
        }
    }
    if (write) pw_out_printf(doc, fill ? "/P%s%d scn " : "/P%s%d SCN ", pw_prefix(doc), index);
    // The pattern index is kept in c[0].
    side = PwColor{PwPatternColor, {static_cast<float>(index), 0, 0, 0}};
}

}  // namespace

void pw_set_pattern_color(PwDocument* doc, const char* which, int index) {
    if (!pw_enter(doc, kMaskColor)) return;
    auto& patterns = pw_cs(doc).patterns;
    const int count = static_cast<int>(patterns.size());
    // While a pattern is being defined, the last pattern (the one being defined) cannot be used as
    // a colour.
    const bool defining = pw_scope_top(doc) == PwScopePattern && index == count - 1;
    if (index < 0 || index >= count || defining) {
        pw_report_error(doc, PwErrValue, "");
        return;
    }
    const int sides = sides_of(doc, which);
    // The fill side is handled before the stroke side; each writes its own operators.
    if (sides & kFill) set_pattern_side(doc, 1, index);
    if (sides & kStroke) set_pattern_side(doc, 0, index);
    patterns[index].usedOnPage = 1;
}

void pw_set_color(PwDocument* doc, const char* which, const char* type, float c1, float c2,
                  float c3, float c4) {
    if (!pw_enter(doc, kMaskColor)) return;
    if (type == nullptr) {
        pw_report_error(doc, PwErrValue, "");
    } else if (std::strcmp(type, "gray") == 0) {
        pw_set_gray(doc, which, c1);
    } else if (std::strcmp(type, "rgb") == 0) {
        pw_set_rgb(doc, which, c1, c2, c3);
    } else if (std::strcmp(type, "cmyk") == 0) {
        pw_set_cmyk(doc, which, c1, c2, c3, c4);
    } else if (std::strcmp(type, "spot") == 0) {
        // For spot and pattern colours, c1 carries the index, converted by pw_to_int.
        pw_set_spot_color(doc, which, pw_to_int(c1), c2);
    } else if (std::strcmp(type, "pattern") == 0) {
        pw_set_pattern_color(doc, which, pw_to_int(c1));
    } else {
        pw_report_error(doc, PwErrValue, "");
    }
}

void pw_reset_color_state(PwDocument* doc) {
    if (!pw_is_valid(doc)) return;
    pw_color(doc) = PwColorState();
}

void pw_init_colorspaces(PwDocument* doc) {
    if (!pw_is_valid(doc)) return;
    pw_cs(doc).colorSpaces.clear();
    pw_cs(doc).colorSpaces.reserve(4);
    pw_cs(doc).resourceRewrites.clear();
}

void pw_free_colorspaces(PwDocument* doc) {
    if (!pw_is_valid(doc)) return;
    // Assigning empty vectors releases their storage, where clear in the init calls keeps it.
    pw_cs(doc).colorSpaces = {};
    pw_cs(doc).resourceRewrites = {};
}

// Returns the new entry's index. A pattern or separation space reserves its object number now and
// records the current fill colour as its alternate. The entry is flagged used, so it enters the
// current page's resources.
int pw_add_colorspace(PwDocument* doc, int kind, const char* name) {
    auto& spaces = pw_cs(doc).colorSpaces;
    PwColorSpaceEntry entry;
    entry.usedOnPage = 1;
    if (kind == PwPatternColor || kind == PwSeparation) {
        entry.objectNumber = pw_new_object_id(doc);
        entry.kind = kind;
        if (kind == PwSeparation && name != nullptr) entry.name = name;
        entry.alternate = pw_color(doc).fill;
    } else {
        pw_report_error(doc, PwErrInternal, "");
    }
    spaces.push_back(std::move(entry));
    return static_cast<int>(spaces.size()) - 1;
}

void pw_init_patterns(PwDocument* doc) {
    if (!pw_is_valid(doc)) return;
    pw_cs(doc).patterns.clear();
    pw_cs(doc).patterns.reserve(4);
}

void pw_free_patterns(PwDocument* doc) {
    if (!pw_is_valid(doc)) return;
    pw_cs(doc).patterns = {};
}

namespace {

// The used entries' resource lines ("/CS<prefix><i> <n> 0 R "), clearing their flags.
template <typename List>
std::string used_entries(PwDocument* doc, List& list, const char* format) {
    // Each flagged entry gives one line named by the prefix and its index, pointing at its number
    // plus the number base. Its flag is cleared so the next page starts with none. Example: index
    // 2 with number 10 and base 0 gives "/CS<prefix>2 10 0 R ".
    std::string out;
    char line[128];
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i].usedOnPage) continue;
        list[i].usedOnPage = 0;
        std::snprintf(line, sizeof line, format, pw_prefix(doc), static_cast<int>(i),
                      list[i].objectNumber + pw_number_base(doc));
        out += line;
    }
    return out;
}

template <typename List>
bool any_used(const List& list) {
    // Lets the writers skip the whole dictionary when no entry is flagged.
    for (const auto& e : list) {
        if (e.usedOnPage) return true;
    }
    return false;
}

}  // namespace

void pw_write_colorspace_resources(PwDocument* doc) {
    if (!any_used(pw_cs(doc).colorSpaces)) return;
    pw_out_puts(doc, "/ColorSpace");
    pw_out_puts(doc, " <<");
    pw_out_puts(doc, used_entries(doc, pw_cs(doc).colorSpaces, "/CS%s%d %d 0 R ").c_str());
    pw_out_puts(doc, ">> ");
}

void pw_write_pattern_resources(PwDocument* doc) {
    if (!any_used(pw_cs(doc).patterns)) return;
    pw_out_puts(doc, "/Pattern");
    pw_out_puts(doc, " <<");
    pw_out_puts(doc, used_entries(doc, pw_cs(doc).patterns, "/P%s%d %d 0 R ").c_str());
    pw_out_puts(doc, ">> ");
}

int pw_merge_colorspace_resources(PwDocument* doc, std::string& resources) {
    // Returns 1 when there is nothing to merge, else the result of pw_merge_resource_entries.
    if (!pw_is_valid(doc) || !any_used(pw_cs(doc).colorSpaces)) return 1;
    const std::string entries = used_entries(doc, pw_cs(doc).colorSpaces, "/CS%s%d %d 0 R ");
    return pw_merge_resource_entries(doc, resources, "/ColorSpace", entries);
}

int pw_merge_pattern_resources(PwDocument* doc, std::string& resources) {
    if (!pw_is_valid(doc) || !any_used(pw_cs(doc).patterns)) return 1;
    const std::string entries = used_entries(doc, pw_cs(doc).patterns, "/P%s%d %d 0 R ");
    return pw_merge_resource_entries(doc, resources, "/Pattern", entries);
}

namespace {

// The tint transform is an exponential function with N 1 from zero (C0) to the alternate colour
// (C1); a kind other than gray or RGB is written as CMYK.
void write_separation(PwDocument* doc, const PwColorSpaceEntry& e) {
    const float* a = e.alternate.c;
    pw_out_puts(doc, "[/Separation/");
    pw_out_name(doc, e.name.c_str());
    pw_out_puts(doc, " ");
    switch (e.alternate.kind) {
        case PwDeviceGray:
            pw_out_puts(doc, "/DeviceGray<< /Range[0 1] /C0[0] ");
            pw_out_printf(doc, "/C1[%f] ", a[0]);
            break;
        case PwDeviceRGB:
            pw_out_puts(doc, "/DeviceRGB<< /Range[0 1 0 1 0 1] /C0[0 0 0] ");
            pw_out_printf(doc, "/C1[%f %f %f] ", a[0], a[1], a[2]);
            break;
        default:
            pw_out_puts(doc, "/DeviceCMYK<< /Range[0 1 0 1 0 1 0 1] /C0[0 0 0 0] ");
            pw_out_printf(doc, "/C1[%f %f %f %f] ", a[0], a[1], a[2], a[3]);
            break;
    }
    pw_out_puts(doc, "/FunctionType 2 /Domain[0 1] /N 1 >> ] ");
}

void write_colorspace_object(PwDocument* doc, const PwColorSpaceEntry& e) {
    const auto& spaces = pw_cs(doc).colorSpaces;
    pw_begin_object(doc, e.objectNumber);
    if (e.kind == PwSeparation) {
        write_separation(doc, e);
    } else if (e.kind == PwPatternColor && e.alternate.kind == PwSeparation) {
        // A pattern space over a spot colour finds the separation's index in c[1] and writes that
        // separation inline; an index out of range leaves "[/Pattern]".
        const int base = pw_to_int(e.alternate.c[1]);
        pw_out_puts(doc, "[/Pattern");
        if (base >= 0 && base < static_cast<int>(spaces.size()))
            write_separation(doc, spaces[base]);
        pw_out_puts(doc, "] ");
    } else if (e.kind == PwPatternColor && e.alternate.kind >= 0 && e.alternate.kind <= 9) {
        pw_out_printf(doc, "[/Pattern/%s] ", kColorSpaceNames[e.alternate.kind]);
    } else {
        pw_report_error(doc, PwErrInternal, "");
    }
    pw_out_puts(doc, "endobj ");
}

}  // namespace

void pw_write_colorspace_objects(PwDocument* doc) {
    if (!pw_is_valid(doc)) return;
    for (const PwColorSpaceEntry& e : pw_cs(doc).colorSpaces) {
        // Only entries with a positive number are written.
        if (e.objectNumber > 0) write_colorspace_object(doc, e);
    }
}
