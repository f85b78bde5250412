/*
 * Implements named numeric parameters. A table gives each name its modifier rule and the scope
 * masks for reading and writing. pw_set_number and pw_get_number look the name up, check the
 * current scope against the row's mask, then dispatch by name to compression, page size and boxes,
 * text state, font metrics or image queries. Failures are reported through pw_report_error, and
 * the getters then return 0.
 */
#include "writer/content/parameters.h"

#include <cmath>
#include <cstring>

#include "writer/content/content_util.h"
#include "writer/content/text.h"
#include "writer/file_structure.h"
#include "writer/fonts/font_table.h"
#include "writer/images/image_table.h"

namespace {

// One row per name, chosen by the index that pw_find_parameter returns; ROW gives getMask and
// setMask the same value.
struct PwParameter {
    const char* name;
    int noModifier;  // 1: the getter's modifier must be 0; 0: it is an index
    int getMask;
    int setMask;
};

// These are scope bit sets in the same encoding as the kPwMask constants. kText equals
// kPwMaskContent, kImage is kDoc plus the path bit 0x20, and kAll adds bit 0x1, the only bit
// "compatibility" allows.
constexpr int kAll = 0x3f;
constexpr int kPage = 0x4;
constexpr int kText = 0x1c;
constexpr int kDoc = 0x1e;
constexpr int kImage = 0x3e;

#define ROW(name, flag, mask) \
    { name, flag, mask, mask }

// Names are matched exactly and case-sensitively by a linear scan.
const PwParameter kParameters[] = {
    ROW("compress", 1, kAll),      ROW("flush", 1, kAll),         ROW("resourcefile", 1, kAll),
    ROW("debug", 1, kAll),         ROW("nodebug", 1, kAll),       ROW("compatibility", 1, 0x1),
    ROW("prefix", 1, kAll),        ROW("warning", 1, kAll),       ROW("binding", 1, kAll),
    ROW("inerror", 1, kAll),       ROW("floatdigits", 1, kAll),   ROW("major", 1, kAll),
    ROW("minor", 1, kAll),         ROW("revision", 1, kAll),      ROW("version", 1, kAll),
    ROW("pagewidth", 1, kPage),    ROW("pageheight", 1, kPage),   ROW("CropBox.llx", 1, kPage),
    ROW("CropBox.lly", 1, kPage),  ROW("CropBox.urx", 1, kPage),  ROW("CropBox.ury", 1, kPage),
    ROW("BleedBox.llx", 1, kPage), ROW("BleedBox.lly", 1, kPage), ROW("BleedBox.urx", 1, kPage),
    ROW("BleedBox.ury", 1, kPage), ROW("TrimBox.llx", 1, kPage),  ROW("TrimBox.lly", 1, kPage),
    ROW("TrimBox.urx", 1, kPage),  ROW("TrimBox.ury", 1, kPage),  ROW("ArtBox.llx", 1, kPage),
    ROW("ArtBox.lly", 1, kPage),   ROW("ArtBox.urx", 1, kPage),   ROW("ArtBox.ury", 1, kPage),
    ROW("FontAFM", 1, kAll),       ROW("FontPFM", 1, kAll),       ROW("FontOutline", 1, kAll),
    ROW("Encoding", 1, kAll),      ROW("textx", 1, kText),        ROW("texty", 1, kText),
    ROW("font", 1, kText),         ROW("fontsize", 1, kText),     ROW("leading", 1, kText),
    ROW("textrise", 1, kText),     ROW("horizscaling", 1, kDoc),  ROW("textrendering", 1, kText),
    ROW("charspacing", 1, kDoc),   ROW("wordspacing", 1, kDoc),   ROW("underline", 1, kText),
    ROW("overline", 1, kText),     ROW("strikeout", 1, kText),    ROW("fontname", 1, kText),
    ROW("fontencoding", 1, kText), ROW("capheight", 0, kAll),     ROW("ascender", 0, kAll),
    ROW("descender", 0, kAll),     ROW("nativeunicode", 1, kAll), ROW("fontwarning", 1, kAll),
    ROW("currentx", 1, kText),     ROW("currenty", 1, kText),     ROW("fillrule", 1, kText),
    ROW("imagewarning", 1, kAll),  ROW("inheritgstate", 1, kAll), ROW("passthrough", 1, kAll),
    ROW("imagewidth", 0, kImage),  ROW("imageheight", 0, kImage), ROW("resx", 0, kImage),
    ROW("resy", 0, kImage),        ROW("openaction", 1, kDoc),    ROW("openmode", 1, kDoc),
    ROW("bookmarkdest", 1, kDoc),  ROW("transition", 1, kAll),    ROW("duration", 1, kAll),
    ROW("base", 1, kDoc),
};

#undef ROW

bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The parameter row of name, or null (reported); checks the scope against the mask.
const PwParameter* lookup(PwDocument* doc, const char* name, bool setter) {
    // A null or empty name skips the search and is reported like an unknown one, with "" printed
    // in place of null.
    const int row = name != nullptr && *name != 0 ? pw_find_parameter(name) : -1;
    if (row < 0) {
        pw_report_error(doc, PwErrValue, "%s", name ? name : "");
        return nullptr;
    }
    const PwParameter& p = kParameters[row];
    // Setters and getters are checked against their own mask.
    if ((pw_scope_top(doc) & (setter ? p.setMask : p.getMask)) == 0) {
        pw_report_scope_error(doc);
        return nullptr;
    }
    return &p;
}

// The page box a name such as "CropBox.llx" addresses, with its minimum compatibility.
float* page_box_value(PwDocument* doc, const char* name, int& minimum) {
    struct Box {
        const char* prefix;
        float* values;
        int minimum;
    } boxes[] = {{"CropBox.", doc->cropBox, 12},
                 {"BleedBox.", doc->bleedBox, 13},
                 {"TrimBox.", doc->trimBox, 13},
                 {"ArtBox.", doc->artBox, 13}};
    const char* corners[] = {"llx", "lly", "urx", "ury"};
    // The prefix is matched first, then the corner. For "TrimBox.urx", the prefixes "CropBox." and
    // "BleedBox." fail and "TrimBox." matches with n = 8. Corner "urx" is index 2, so the result
    // is &doc->trimBox[2] with a minimum of 13.
    for (const Box& b : boxes) {
        const size_t n = std::strlen(b.prefix);
        if (std::strncmp(name, b.prefix, n) != 0) continue;
        for (int i = 0; i < 4; ++i) {
            if (is(name + n, corners[i])) {
                minimum = b.minimum;
                return &b.values[i];
            }
        }
    }
    // A null result lets pw_set_number go on to its later branches.
    return nullptr;
}

void set_page_size(PwDocument* doc, const char* name, float value) {
    // Above compatibility 12 the range is 3 to 14400 (page-size error); at exactly 12 it is 72 to
    // 3240. Below 12 only pw_check_positive reports.
    if (doc->compatibility > 12 && (value < 3 || value > 14400)) {
        pw_report_error(doc, PwErrPageSize, "");
    } else if (doc->compatibility == 12 && (value < 72 || value > 3240)) {
        pw_report_error(doc, PwErrOrder, "");
    }
    pw_check_positive(doc, name, value, 12);
    (is(name, "pagewidth") ? doc->pageWidth : doc->pageHeight) = value;
}

void set_compress(PwDocument* doc, float value) {
    // The level is truncated before the range test on the raw value: 9.7 gives 9, while 10 and
    // negatives are refused.
    const int level = pw_to_int(value);
    if (!(value >= 0 && value < 10)) {
        pw_report_error(doc, PwErrValue, "%f", value);
        return;
    }
    // Uncompressed streams would also go out unencrypted.
    if (level == 0 && doc->crypt.mode != PwCryptNone) {
        pw_report_error(doc, PwErrOrder);
        return;
    }
    // In a page the new level starts with a new content stream.
    if (pw_scope_top(doc) == PwScopePage) pw_end_content(doc);
    doc->compression = level;
    if (pw_scope_top(doc) == PwScopePage) pw_begin_content(doc);
}

bool set_text_value(PwDocument* doc, const char* name, float value) {
    // Only textrendering is truncated to an int. A false return lets the caller report a name that
    // has no text setter.
    if (is(name, "leading")) {
        pw_set_leading(doc, value);
    } else if (is(name, "textrise")) {
        pw_set_text_rise(doc, value);
    } else if (is(name, "horizscaling")) {
        pw_set_horiz_scaling(doc, value);
    } else if (is(name, "textrendering")) {
        pw_set_text_rendering(doc, pw_to_int(value));
    } else if (is(name, "charspacing")) {
        pw_set_char_spacing(doc, value);
    } else if (is(name, "wordspacing")) {
        pw_set_word_spacing(doc, value);
    } else {
        return false;
    }
    return true;
}

// Cap height, ascender or descender of font m in units of the font size.
float font_metric(PwDocument* doc, const char* name, int m) {
    const auto& fonts = doc->fonts.fonts;
    // m indexes the document's font list.
    if (m < 0 || m >= static_cast<int>(fonts.size())) {
        pw_report_error(doc, PwErrValue, is(name, "capheight") ? "%d%s" : "%d %s", m, name);
        return 0;
    }
    const PwFont& f = fonts[static_cast<size_t>(m)];
    const int v = is(name, "capheight")  ? f.capHeight
                  : is(name, "ascender") ? f.ascender
                                         : f.descender;
    // Metrics are kept in thousandths of the font size: a capHeight of 718 gives 0.718.
    return static_cast<float>(v * 0.001);
}

bool get_text_value(PwDocument* doc, const char* name, float& out) {
    const PwTextState& ts = pw_ts(doc);
    if (is(name, "textx")) {
        // textx and texty are the translation entries of the text matrix, not the path's current
        // point.
        out = ts.textMatrix[4];
    } else if (is(name, "texty")) {
        out = ts.textMatrix[5];
    } else if (is(name, "font")) {
        out = static_cast<float>(pw_current_font(doc));
    } else if (is(name, "fontsize")) {
        out = pw_current_fontsize(doc);
    } else if (is(name, "leading")) {
        out = ts.leading;
    } else if (is(name, "textrise")) {
        out = ts.rise;
    } else if (is(name, "textrendering")) {
        out = static_cast<float>(ts.renderMode);
    } else if (is(name, "charspacing")) {
        out = ts.charSpacing;
    } else if (is(name, "wordspacing")) {
        out = ts.wordSpacing;
    } else if (is(name, "horizscaling")) {
        // Stored as a fraction and returned as a percentage: 1.0 gives 100.
        out = ts.horizScaling * 100;
    } else if (is(name, "currentx")) {
        out = pw_gs(doc).currentX;
    } else if (is(name, "currenty")) {
        out = pw_gs(doc).currentY;
    } else {
        return false;
    }
    return true;
}

}  // namespace

int pw_find_parameter(const char* name) {
    if (name == nullptr) return -1;
    // Returns the first matching row's index, or -1 for null or unknown names.
    for (size_t i = 0; i < sizeof kParameters / sizeof kParameters[0]; ++i) {
        if (is(kParameters[i].name, name)) return static_cast<int>(i);
    }
    return -1;
}

float pw_check_positive(PwDocument* doc, const char* name, float value, int minimum_compatibility) {
    if (!pw_is_valid(doc)) return value;
    // Both checks only report. The value comes back unchanged, so callers can store the result
    // directly.
    if (doc->compatibility < minimum_compatibility) pw_report_error(doc, PwErrValue, "%s", name);
    if (!(value > 0)) pw_report_error(doc, PwErrValue, "%s", name);
    return value;
}

void pw_set_number(PwDocument* doc, const char* name, float value) {
    if (!pw_is_valid(doc) || lookup(doc, name, true) == nullptr) return;
    if (!pw_finite(doc, {value})) return;
    // page_box_value fills minimum only when it finds a box; that branch then passes it on to
    // pw_check_positive.
    int minimum = 0;
    if (is(name, "compress")) {
        set_compress(doc, value);
    } else if (is(name, "floatdigits")) {
        // The half-open range [3, 7) is truncated, so 6.9 gives 6 digits.
        if (value >= 3 && value < 7) {
            doc->floatDigits = pw_to_int(value);
        } else {
            pw_report_error(doc, PwErrValue, "%f", value);
        }
    } else if (is(name, "pagewidth") || is(name, "pageheight")) {
        set_page_size(doc, name, value);
    } else if (float* box = page_box_value(doc, name, minimum)) {
        *box = pw_check_positive(doc, name, value, minimum);
    } else if (is(name, "duration")) {
        doc->duration = value;
    } else if (!set_text_value(doc, name, value)) {
        pw_report_error(doc, PwErrValue, "%s", name);
    }
}

float pw_get_number(PwDocument* doc, const char* name, float modifier) {
    if (!pw_is_valid(doc)) return 0;
    const PwParameter* p = lookup(doc, name, false);
    if (p == nullptr) return 0;
    // Only 0 passes for no-modifier rows. For metric and image rows the modifier is truncated to
    // an index, so 2.8 selects font 2.
    if (p->noModifier && modifier != 0) pw_report_error(doc, PwErrValue, "%f %s", modifier, name);
    const int m = pw_to_int(modifier);
    float out = 0;
    // Text values are tried first and do not use the modifier.
    if (get_text_value(doc, name, out)) return out;
    if (is(name, "capheight") || is(name, "ascender") || is(name, "descender")) {
        return font_metric(doc, name, m);
    }
    if (is(name, "imagewidth") || is(name, "imageheight") || is(name, "resx") || is(name, "resy")) {
        // pw_image_parameter fills out; a false return gives 0.
        return pw_image_parameter(doc, name, m, out) ? out : 0;
    }
    // These names return 0 with no report.
    if (is(name, "major") || is(name, "minor") || is(name, "revision")) return 0;
    pw_report_error(doc, PwErrValue, "%s", name);
    return 0;
}

float pw_get_image_size(PwDocument* doc, int which, int image) {
    // which 1 gives the width and 2 the height, with the image number passed as the modifier; any
    // other which returns -1 without a report.
    if (which == 1) return pw_get_number(doc, "imagewidth", static_cast<float>(image));
    if (which == 2) return pw_get_number(doc, "imageheight", static_cast<float>(image));
    return -1;
}
