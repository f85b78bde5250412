/*
 * Writes text operators into the current page's content stream and keeps the text state those
 * operators depend on. On a page, each setter stores its value and either writes the matching
 * operator at once or marks TL, Tw and Tc, through textStateWritten, for writing with the next
 * shown string. The showing functions check the font, draw any underline, overline or strike-out
 * rules, and open a text object when needed. They then write the string and advance the text
 * matrix's x translation by its measured width. Width measurement sums the font's per-byte widths
 * with the spacing values, and gives 0 for CJK fonts.
 */
#include "writer/content/text.h"

#include <cmath>
#include <cstring>
#include <string>

#include "writer/content/content_util.h"
#include "writer/content/graphics_state.h"
#include "writer/fonts/installed_fonts.h"
#include "writer/fonts/to_unicode.h"

namespace {

// In document scope, setters only store values and write no operators.
bool document_scope(PwDocument* doc) { return pw_scope_top(doc) == PwScopeDocument; }

const PwFont* font_at(PwDocument* doc, int index) {
    const auto& fonts = doc->fonts.fonts;
    if (index < 0 || index >= static_cast<int>(fonts.size())) return nullptr;
    return &fonts[static_cast<size_t>(index)];
}

// Byte count of a text argument: length 0 means up to the NUL; negative is refused.
bool text_length(const char* text, int length, size_t& n) {
    if (text == nullptr || length < 0) return false;
    // An explicit length is taken as given, so the text may contain NUL bytes.
    n = length == 0 ? std::strlen(text) : static_cast<size_t>(length);
    return true;
}

// TL, Tw and Tc once per text object (and again after one of them changed).
void write_text_state(PwDocument* doc) {
    PwContentState& cs = pw_cs(doc);
    // The flag is cleared by each new text object and by any change of leading or spacing, so TL
    // is rewritten after each of those.
    if (cs.textStateWritten == 1) return;
    const PwTextState& ts = pw_ts(doc);
    pw_out_printf(doc, "%f TL ", ts.leading);
    // Zero spacing is left out because set_spacing writes a zero at once.
    if (ts.wordSpacing != 0) pw_out_printf(doc, "%f Tw ", ts.wordSpacing);
    if (ts.charSpacing != 0) pw_out_printf(doc, "%f Tc ", ts.charSpacing);
    cs.textStateWritten = 1;
}

float width_of(PwDocument* doc, const char* text, size_t n) {
    const PwTextState& ts = pw_ts(doc);
    // Goes through the public width function with the current font and size, so spacing,
    // horizontal scaling and the text matrix x scale all count.
    return pw_string_width_n(doc, text, static_cast<int>(n), ts.fontIndex, ts.fontSize);
}

// One rule (underline, overline or strike-out) from (x, y) over width at height dy.
void draw_rule(PwDocument* doc, float x, float y, float width, float line_width) {
    // At the last save level the rule's own save would fail and its restore would pop the
    // caller's level: skip the rule instead.
    if (pw_cs(doc).gstateLevel >= kPwSaveLevels - 1) {
        pw_report_error(doc, PwErrOrder, "");
        return;
    }
    pw_save_state(doc);
    // The rule gets its own line width, butt cap and solid dash; the surrounding save and restore
    // give the caller's line settings back unchanged.
    pw_set_line_width(doc, line_width);
    pw_set_line_cap(doc, 0);
    pw_set_dash(doc, 0, 0);
    pw_move_to(doc, x, y);
    pw_line_to(doc, x + width, y);
    pw_stroke_path(doc);
    pw_restore_state(doc);
}

void draw_rules(PwDocument* doc, const char* text, size_t n, float x, float y) {
    const PwContentState& cs = pw_cs(doc);
    if (!cs.underline && !cs.overline && !cs.strikeout) return;
    const PwTextState& ts = pw_ts(doc);
    const PwFont* font = font_at(doc, ts.fontIndex);
    // No rules for a missing or CJK font, since such strings are not measured.
    if (font == nullptr || font->encoding == kPwEncodingCjk) return;
    const float width = width_of(doc, text, n);
    if (width == 0 || !std::isfinite(width)) return;
    const float s = ts.fontSize, h = ts.horizScaling;
    // m is the larger absolute diagonal entry of the text matrix, so the rules scale with the
    // text. Example: size 12, thickness 50, scaling 1 and m 1 give a line width of 50 * 12 * 0.001
    // = 0.6.
    const float m = std::max(std::fabs(ts.textMatrix[0]), std::fabs(ts.textMatrix[3]));
    const float line_width = std::fabs(font->underlineThickness * h * s * m * 0.001f);
    // The offset combines the font's underline position with the text rise. The overline subtracts
    // it from the ascender height, and the strike-out adds it to half that height.
    const float offset = std::fabs(h) * (font->underlinePosition * s * 0.001f + ts.rise) * m;
    const float top = s * font->ascender * 0.001f;
    if (cs.underline) draw_rule(doc, x, y + offset, width, line_width);
    if (cs.overline) draw_rule(doc, x, y + top - offset, width, line_width);
    if (cs.strikeout) draw_rule(doc, x, y + top * 0.5f + offset, width, line_width);
}

// Writes the literal and its operator, ends a clipping text object, advances the position.
void show_literal(PwDocument* doc, const char* text, size_t n, const char* op) {
    // Written before the string so that TL, Tw and Tc take effect for it.
    write_text_state(doc);
    // The index is used without a range check; every caller runs has_font first.
    PwFont& font = doc->fonts.fonts[static_cast<size_t>(pw_ts(doc).fontIndex)];
    std::string cids;
    // Installed fonts give a hex string of character identifiers; for other fonts the shown bytes
    // are recorded with the font and written as a literal string.
    if (pw_installed_font_cids(font, text, n, cids)) {
        pw_out_puts(doc, "<");
        pw_out_puts(doc, cids.c_str());
        pw_out_puts(doc, ">");
    } else {
        pw_font_note_shown(font, text, n);
        pw_out_literal(doc, text, n);
    }
    pw_out_puts(doc, op);
    // Modes 4 to 7 add the glyphs to the clipping path, which PDF applies when the text object
    // ends, so the object is closed right after the string.
    if (pw_ts(doc).renderMode > 3) pw_end_text_object(doc);
    // Only the x translation advances; the width already includes size, spacing, horizontal
    // scaling and the matrix x scale.
    pw_ts(doc).textMatrix[4] += width_of(doc, text, n);
}

bool has_font(PwDocument* doc) {
    // fontIndex -1 means no font has been selected.
    if (pw_ts(doc).fontIndex != -1) return true;
    pw_report_error(doc, PwErrOrder, "");
    return false;
}

}  // namespace

void pw_begin_text_object(PwDocument* doc, int write_matrix) {
    PwContentState& cs = pw_cs(doc);
    if (cs.textObjectState != PwInTextObject) {
        doc->procSetBits |= PwUsesText;
        cs.textObjectState = PwInTextObject;
        // A new BT starts a fresh text state, so TL, Tw and Tc are due again.
        cs.textStateWritten = 0;
        pw_out_puts(doc, "BT ");
        pw_gs(doc).currentX = pw_gs(doc).currentY = 0;
    }
    if (write_matrix) {
        const float* m = pw_ts(doc).textMatrix;
        pw_out_printf(doc, "%f %f %f %f %f %f Tm ", m[0], m[1], m[2], m[3], m[4], m[5]);
    }
}

void pw_end_text_object(PwDocument* doc) {
    if (!pw_is_valid(doc)) return;
    PwContentState& cs = pw_cs(doc);
    // With no text object open, nothing is written.
    if (cs.textObjectState != PwInTextObject) return;
    cs.textObjectState = PwNoTextObject;
    pw_out_puts(doc, "ET ");
}

void pw_reset_text_state(PwDocument* doc) {
    if (!pw_is_valid(doc)) return;
    PwContentState& cs = pw_cs(doc);
    // Only the stored state changes: no operator is written, and an open text object stays open.
    pw_ts(doc) = PwTextState();
    cs.textStateWritten = 0;
    cs.underline = cs.overline = cs.strikeout = 0;
}

void pw_set_text_rules_for_test(PwDocument* doc, int underline, int overline, int strikeout) {
    if (!pw_is_valid(doc)) return;
    pw_cs(doc).underline = underline;
    pw_cs(doc).overline = overline;
    pw_cs(doc).strikeout = strikeout;
}

namespace {

// Char and word spacing: 0 is written at once to cancel an earlier value; anything else is
// written with the next shown text.
void set_spacing(PwDocument* doc, float value, float PwTextState::*field, const char* op) {
    if (!pw_is_valid(doc) || !pw_finite(doc, {value})) return;
    // Zero is written at once because write_text_state leaves zero values out; a nonzero value
    // waits for the next shown string.
    if (!document_scope(doc) && value == 0) {
        pw_begin_text_object(doc, 0);
        // op is the format chosen by the caller, "%f Tc " or "%f Tw ".
        pw_out_printf(doc, op, value);
    }
    pw_ts(doc).*field = value;
    // Document scope writes nothing, so nothing is marked pending.
    if (!document_scope(doc)) pw_cs(doc).textStateWritten = 0;
}

}  // namespace

void pw_set_char_spacing(PwDocument* doc, float spacing) {
    set_spacing(doc, spacing, &PwTextState::charSpacing, "%f Tc ");
}

void pw_set_word_spacing(PwDocument* doc, float spacing) {
    set_spacing(doc, spacing, &PwTextState::wordSpacing, "%f Tw ");
}

void pw_set_horiz_scaling(PwDocument* doc, float percent) {
    if (!pw_is_valid(doc) || !pw_finite(doc, {percent})) return;
    // Zero is reported but still stored.
    if (percent == 0) pw_report_error(doc, PwErrValue, "");
    PwTextState& ts = pw_ts(doc);
    if (!document_scope(doc)) {
        // On a page, values within 1e-4 of the current percentage are skipped; document scope
        // always stores.
        if (std::fabs(percent - ts.horizScaling * 100) < 1e-4f) return;
        pw_begin_text_object(doc, 0);
        pw_out_printf(doc, "%f Tz ", percent);
    }
    // Stored as a fraction, so 150 percent becomes 1.5, the factor used by width measurement.
    ts.horizScaling = percent * 0.01f;
}

void pw_set_leading(PwDocument* doc, float leading) {
    if (!pw_is_valid(doc) || !pw_finite(doc, {leading})) return;
    // Unlike the spacing setters, this marks TL pending in every scope.
    if (pw_ts(doc).leading == leading) return;
    pw_ts(doc).leading = leading;
    pw_cs(doc).textStateWritten = 0;
}

void pw_set_text_rendering(PwDocument* doc, int mode) {
    if (!pw_is_valid(doc)) return;
    if (mode < 0 || mode > 7) {
        pw_report_error(doc, PwErrValue, "");
        return;
    }
    if (pw_ts(doc).renderMode == mode) return;
    if (!document_scope(doc)) {
        pw_begin_text_object(doc, 0);
        pw_out_printf(doc, "%d Tr ", mode);
    }
    pw_ts(doc).renderMode = mode;
}

void pw_set_text_rise(PwDocument* doc, float rise) {
    if (!pw_is_valid(doc) || !pw_finite(doc, {rise})) return;
    if (!document_scope(doc)) {
        if (pw_ts(doc).rise == rise) return;
        pw_begin_text_object(doc, 0);
        pw_out_printf(doc, "%f Ts ", rise);
    }
    pw_ts(doc).rise = rise;
}

void pw_set_font(PwDocument* doc, int font, float size) {
    if (!pw_enter(doc, kPwMaskContent)) return;
    if (font_at(doc, font) == nullptr) {
        pw_report_error(doc, PwErrValue, "%d", font);
        return;
    }
    if (!pw_finite(doc, {size})) return;
    // A zero size is reported, but the font is still set.
    if (size == 0) pw_report_error(doc, PwErrValue, "");
    doc->fonts.fonts[static_cast<size_t>(font)].usedOnPage = 1;
    PwTextState& ts = pw_ts(doc);
    ts.fontSize = size;
    ts.fontIndex = font;
    pw_begin_text_object(doc, 0);
    // The resource name is /F followed by the document's prefix and the font index.
    pw_out_printf(doc, "/F%s%d %f Tf ", pw_prefix(doc), font, size);
    // The leading follows the font size, so TL equals the size unless it is set later.
    pw_set_leading(doc, size);
}

void pw_set_text_pos(PwDocument* doc, float x, float y) {
    if (!pw_enter(doc, kPwMaskContent) || !pw_finite(doc, {x, y})) return;
    PwTextState& ts = pw_ts(doc);
    // The text and line matrices both move, so a later next-line call returns to this x.
    ts.textMatrix[4] = ts.lineMatrix[4] = x;
    ts.textMatrix[5] = ts.lineMatrix[5] = y;
    pw_begin_text_object(doc, 1);
}

void pw_show_text(PwDocument* doc, const char* text) { pw_show_text_n(doc, text, 0); }

void pw_show_text_n(PwDocument* doc, const char* text, int length) {
    if (!pw_enter(doc, kPwMaskContent) || !has_font(doc)) return;
    size_t n = 0;
    if (!text_length(text, length, n) || n == 0) return;
    const PwTextState& ts = pw_ts(doc);
    draw_rules(doc, text, n, ts.textMatrix[4], ts.textMatrix[5]);
    // A new text object starts from the identity matrix, so the stored position is written with
    // Tm; an open object already holds it.
    pw_begin_text_object(doc, pw_cs(doc).textObjectState != PwInTextObject);
    show_literal(doc, text, n, "Tj ");
}

void pw_show_text_at(PwDocument* doc, const char* text, float x, float y) {
    pw_show_text_at_n(doc, text, 0, x, y);
}

void pw_show_text_at_n(PwDocument* doc, const char* text, int length, float x, float y) {
    if (!pw_enter(doc, kPwMaskContent) || !pw_finite(doc, {x, y})) return;
    PwTextState& ts = pw_ts(doc);
    // A null text only moves the stored position and writes nothing.
    if (text == nullptr) {
        ts.textMatrix[4] = ts.lineMatrix[4] = x;
        ts.textMatrix[5] = ts.lineMatrix[5] = y;
        return;
    }
    size_t n = 0;
    if (!text_length(text, length, n) || n == 0 || !has_font(doc)) return;
    // The rules are drawn at the new position before it is stored and the text is shown.
    draw_rules(doc, text, n, x, y);
    ts.textMatrix[4] = ts.lineMatrix[4] = x;
    ts.textMatrix[5] = ts.lineMatrix[5] = y;
    pw_begin_text_object(doc, 1);
    show_literal(doc, text, n, "Tj ");
}

void pw_show_next_line(PwDocument* doc, const char* text) { pw_show_next_line_n(doc, text, 0); }

void pw_show_next_line_n(PwDocument* doc, const char* text, int length) {
    if (!pw_enter(doc, kPwMaskContent)) return;
    size_t n = 0;
    // A null text shows an empty string, which still moves down one line.
    if (text == nullptr) text = "";
    if (!text_length(text, length, n)) return;
    PwTextState& ts = pw_ts(doc);
    if (!has_font(doc)) return;
    // Example: with leading 14 and y 700, the next line starts at y 686, back at the line's
    // starting x. Only the text matrix y moves; the line matrix y stays.
    ts.textMatrix[4] = ts.lineMatrix[4];
    ts.textMatrix[5] -= ts.leading;
    draw_rules(doc, text, n, ts.textMatrix[4], ts.textMatrix[5]);
    if (pw_cs(doc).textObjectState == PwInTextObject) {
        // Inside an open text object, the ' operator moves down by the leading written with TL and
        // shows the string. Otherwise a new object is opened at the computed position and Tj is
        // used.
        show_literal(doc, text, n, "'\n");
    } else {
        pw_begin_text_object(doc, 1);
        show_literal(doc, text, n, "Tj ");
    }
}

float pw_string_width(PwDocument* doc, const char* text, int font, float size) {
    return pw_string_width_n(doc, text, 0, font, size);
}

float pw_string_width_n(PwDocument* doc, const char* text, int length, int font, float size) {
    if (!pw_enter(doc, 0x3e)) return 0;
    size_t n = 0;
    if (!text_length(text, length, n) || n == 0) return 0;
    const PwFont* f = font_at(doc, font);
    if (f == nullptr || !std::isfinite(size)) {
        pw_report_error(doc, PwErrValue, "%d", font);
        return 0;
    }
    if (size == 0) pw_report_error(doc, PwErrValue, "");
    // CJK fonts are not measured and give 0.
    if (f->encoding == kPwEncodingCjk) return 0;
    const PwTextState& ts = pw_ts(doc);
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Widths are in thousandths of the size; each byte adds the char spacing and each space
        // byte also adds the word spacing. Example: two bytes of width 500 at size 10 with no
        // spacing sum to 10.
        sum += f->widths[c] * size * 0.001 + ts.charSpacing;
        if (c == 32) sum += ts.wordSpacing;
    }
    // The sum is then scaled by the horizontal scaling and the text matrix x scale.
    return static_cast<float>(sum * ts.horizScaling * ts.textMatrix[0]);
}
