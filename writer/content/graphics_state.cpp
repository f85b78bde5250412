/*
 * Writes graphics-state and path operators into the page content and mirrors each change in the
 * state of the current save level, so the setters can skip values that are already in effect. Save
 * copies the graphics, text and colour state one level up, and restore drops back a level. Path
 * calls push the path scope on the first m or re and pop it when the path is painted. Save,
 * restore, concat and path start first close an open text object.
 */
#include "writer/content/graphics_state.h"

#include <cmath>

#include "writer/content/color.h"
#include "writer/content/content_util.h"
#include "writer/content/text.h"

int pw_is_identity(const float m[6]) {
    return m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1 && m[4] == 0 && m[5] == 0;
}

void pw_matrix_concat(const float m[6], float ctm[6]) {
    // The products go into locals first because ctm is both input and output. Example: m = [1 0 0
    // 1 5 7] on ctm = [2 0 0 2 0 0] gives a = 2, b = 0, c = 0, d = 2, e = 5*2 + 7*0 + 0 = 10, f =
    // 14.
    const float a = m[0] * ctm[0] + m[1] * ctm[2];
    const float b = m[0] * ctm[1] + m[1] * ctm[3];
    const float c = m[2] * ctm[0] + m[3] * ctm[2];
    const float d = m[2] * ctm[1] + m[3] * ctm[3];
    const float e = m[4] * ctm[0] + m[5] * ctm[2] + ctm[4];
    const float f = m[4] * ctm[1] + m[5] * ctm[3] + ctm[5];
    ctm[0] = a, ctm[1] = b, ctm[2] = c, ctm[3] = d, ctm[4] = e, ctm[5] = f;
}

void pw_save_state(PwDocument* doc) {
    if (!pw_enter(doc, kPwMaskContent)) return;
    PwContentState& cs = pw_cs(doc);
    // The next save writes slot level + 1, so this check keeps that index below kPwSaveLevels.
    if (cs.gstateLevel >= kPwSaveLevels - 1) {
        pw_report_error(doc, PwErrOrder, "");
        return;
    }
    pw_end_text_object(doc);
    pw_out_puts(doc, "q ");
    const int old = cs.gstateLevel++;
    // The new level starts as a copy of the old one, so everything changed after q is undone by Q
    // just by returning to the lower level's untouched copies.
    cs.gstate[old + 1] = cs.gstate[old];
    cs.text[old + 1] = cs.text[old];
    cs.color[old + 1] = cs.color[old];
}

void pw_restore_state(PwDocument* doc) {
    if (!pw_enter(doc, kPwMaskContent)) return;
    PwContentState& cs = pw_cs(doc);
    if (cs.gstateLevel <= 0) {
        pw_report_error(doc, PwErrOrder, "");
        return;
    }
    pw_end_text_object(doc);
    pw_out_puts(doc, "Q ");
    // Nothing is copied back: the lower level still holds the state it had at q.
    cs.gstateLevel--;
}

void pw_concat_matrix(PwDocument* doc, const float m[6]) {
    if (!pw_enter(doc, kPwMaskContent)) return;
    if (!pw_finite(doc, {m[0], m[1], m[2], m[3], m[4], m[5]})) return;
    // The finite check comes first, so NaN entries are reported and not compared; an identity
    // matrix writes no cm and leaves the CTM alone.
    if (pw_is_identity(m)) return;
    pw_end_text_object(doc);
    pw_out_printf(doc, "%f %f %f %f %f %f cm ", m[0], m[1], m[2], m[3], m[4], m[5]);
    // The CTM is kept per save level, so a Q brings back the CTM from before the q.
    pw_matrix_concat(m, pw_gs(doc).ctm);
}

void pw_translate_axes(PwDocument* doc, float tx, float ty) {
    if (!pw_enter(doc, kPwMaskContent)) return;
    if (tx == 0 && ty == 0) return;
    const float m[6] = {1, 0, 0, 1, tx, ty};
    pw_concat_matrix(doc, m);
}

void pw_scale_axes(PwDocument* doc, float sx, float sy) {
    if (!pw_enter(doc, kPwMaskContent)) return;
    // A zero factor would make the matrix singular and everything after it invisible.
    if (sx == 0 || sy == 0) {
        pw_report_error(doc, PwErrValue, "");
        return;
    }
    if (sx == 1 && sy == 1) return;
    const float m[6] = {sx, 0, 0, sy, 0, 0};
    pw_concat_matrix(doc, m);
}

void pw_rotate_axes(PwDocument* doc, float degrees) {
    if (!pw_enter(doc, kPwMaskContent)) return;
    if (degrees == 0 || !pw_finite(doc, {degrees})) return;
    // Degrees to radians: 90 gives r = pi/2, c about 0 and s = 1, so the matrix is about [0 1 -1 0
    // 0 0], which turns the x axis onto y.
    const double r = degrees * 0.017453292519943295;
    const float c = static_cast<float>(std::cos(r));
    const float s = static_cast<float>(std::sin(r));
    const float m[6] = {c, s, -s, c, 0, 0};
    pw_concat_matrix(doc, m);
}

void pw_set_dash(PwDocument* doc, float on, float off) {
    if (!pw_enter(doc, kPwMaskContent)) return;
    // Negative, NaN or infinite lengths are dropped without any report.
    if (!(on >= 0 && off >= 0) || !std::isfinite(on) || !std::isfinite(off)) return;
    PwGState& gs = pw_gs(doc);
    // Both lengths 0 switch dashing off, but "[] 0 d" is written only when this level recorded a
    // dash. A line that was never dashed writes nothing.
    if (on != 0 || off != 0) {
        pw_out_printf(doc, "[%f %f] 0 d ", on, off);
        gs.dashSet = 1;
    } else if (gs.dashSet == 1) {
        pw_out_puts(doc, "[] 0 d ");
        gs.dashSet = 0;
    }
}

void pw_set_flatness(PwDocument* doc, float flatness) {
    if (!pw_enter(doc, kPwMaskContent)) return;
    PwGState& gs = pw_gs(doc);
    // The range is 0 to 100, and NaN fails both tests. An unchanged value writes no "i".
    if (!(flatness >= 0 && flatness <= 100) || gs.flatness == flatness) return;
    pw_out_printf(doc, "%f i ", flatness);
    gs.flatness = flatness;
}

void pw_set_line_join(PwDocument* doc, int join) {
    if (!pw_enter(doc, kPwMaskContent)) return;
    PwGState& gs = pw_gs(doc);
    if (join < 0 || join > 2 || gs.lineJoin == join) return;
    pw_out_printf(doc, "%d j ", join);
    gs.lineJoin = join;
}

void pw_set_line_cap(PwDocument* doc, int cap) {
    if (!pw_enter(doc, kPwMaskContent)) return;
    PwGState& gs = pw_gs(doc);
    if (cap < 0 || cap > 2 || gs.lineCap == cap) return;
    pw_out_printf(doc, "%d J ", cap);
    gs.lineCap = cap;
}

void pw_set_miter_limit(PwDocument* doc, float limit) {
    if (!pw_enter(doc, kPwMaskContent)) return;
    PwGState& gs = pw_gs(doc);
    // A limit below 1, NaN or infinity is dropped silently.
    if (!(limit >= 1) || !std::isfinite(limit) || gs.miterLimit == limit) return;
    pw_out_printf(doc, "%f M ", limit);
    gs.miterLimit = limit;
}

void pw_set_line_width(PwDocument* doc, float width) {
    if (!pw_enter(doc, kPwMaskContent)) return;
    PwGState& gs = pw_gs(doc);
    // The width must be positive and finite; 0 is dropped and does not become the thinnest line.
    if (!(width > 0) || !std::isfinite(width) || gs.lineWidth == width) return;
    pw_out_printf(doc, "%f w ", width);
    gs.lineWidth = width;
}

void pw_reset_graphics(PwDocument* doc) {
    // Each setter writes only on a change, so when the state already has these defaults nothing is
    // written.
    pw_set_color(doc, "both", "gray", 0, 0, 0, 0);
    pw_set_line_width(doc, 1);
    pw_set_line_cap(doc, 0);
    pw_set_line_join(doc, 0);
    pw_set_miter_limit(doc, 10);
    pw_set_dash(doc, 0, 0);
    // pw_gs is reached directly here, hence the validity check. Flatness is set back to 1 only
    // when the level's flatness is not -1.
    if (pw_is_valid(doc) && pw_gs(doc).flatness != -1) pw_set_flatness(doc, 1);
}

void pw_reset_gstate(PwDocument* doc) {
    if (!pw_is_valid(doc)) return;
    // Only the current level is reset; at page start the content module has already put the level
    // to 0.
    pw_gs(doc) = PwGState();
    pw_cs(doc).fillRule = 0;
}

int pw_begin_path(PwDocument* doc) {
    // A second m or re while a path is open joins the same path without another push.
    if (pw_scope_top(doc) == PwScopePath) return 1;
    pw_end_text_object(doc);
    if (!pw_scope_push(doc, PwScopePath)) {
        pw_report_error(doc, PwErrOrder, "");
        return 0;
    }
    // Records that the open object is a path, not a text object.
    pw_cs(doc).textObjectState = PwPathObject;
    return 1;
}

void pw_end_path(PwDocument* doc) {
    pw_cs(doc).textObjectState = PwNoTextObject;
    if (!pw_scope_pop(doc)) pw_report_error(doc, PwErrOrder, "");
    PwGState& gs = pw_gs(doc);
    // After painting, the current point goes back to 0,0.
    gs.currentX = gs.currentY = 0;
}

void pw_move_to(PwDocument* doc, float x, float y) {
    // Content or path scope: m starts a path from page content or adds a subpath inside one.
    if (!pw_enter(doc, kPwMaskContentPath) || !pw_finite(doc, {x, y})) return;
    if (!pw_begin_path(doc)) return;
    PwGState& gs = pw_gs(doc);
    gs.currentX = gs.startX = x;
    gs.currentY = gs.startY = y;
    pw_out_printf(doc, "%f %f m ", x, y);
}

void pw_line_to(PwDocument* doc, float x, float y) {
    // Path scope only, so a current point from m or re already exists.
    if (!pw_enter(doc, kPwMaskPath) || !pw_finite(doc, {x, y})) return;
    pw_out_printf(doc, "%f %f l ", x, y);
    PwGState& gs = pw_gs(doc);
    gs.currentX = x;
    gs.currentY = y;
}

void pw_rectangle(PwDocument* doc, float x, float y, float width, float height) {
    if (!pw_enter(doc, kPwMaskContentPath) || !pw_finite(doc, {x, y, width, height})) return;
    if (!pw_begin_path(doc)) return;
    PwGState& gs = pw_gs(doc);
    gs.currentX = gs.startX = x;
    gs.currentY = gs.startY = y;
    pw_out_printf(doc, "%f %f %f %f re ", x, y, width, height);
}

void pw_stroke_path(PwDocument* doc) {
    if (!pw_enter(doc, kPwMaskPath)) return;
    pw_out_puts(doc, "S ");
    pw_end_path(doc);
}

void pw_fill_and_stroke(PwDocument* doc) {
    // A wrong scope returns here without a scope report, unlike stroke_path.
    if (!pw_is_valid(doc) || pw_scope_top(doc) != PwScopePath) return;
    const int rule = pw_cs(doc).fillRule;
    // Fill rule 0 writes B (nonzero winding) and 1 writes B* (even-odd). Any other value writes no
    // operator, but the path is still ended.
    if (rule == 0) {
        pw_out_puts(doc, "B ");
    } else if (rule == 1) {
        pw_out_puts(doc, "B* ");
    } else {
        pw_report_error(doc, PwErrValue, "");
    }
    pw_end_path(doc);
}

void pw_content_page_end(PwDocument* doc) {
    if (!pw_is_valid(doc)) return;
    // A path left unpainted: end it with the no-op painter so the stream stays well formed.
    if (pw_scope_top(doc) == PwScopePath) {
        pw_out_puts(doc, "n ");
        pw_end_path(doc);
    }
    // The text object is closed after the path, so both are closed by the time the content stream
    // ends.
    pw_end_text_object(doc);
}
