// Graphics state and paths of the page being written: save levels, transformations, line
// parameters and the path operators. Operators are written only when a value changes.
#pragma once

struct PwDocument;

// Scope masks of the page-content calls (sets of PwScope codes).
inline constexpr int kPwMaskContent = 0x1c;      // page, pattern or template
inline constexpr int kPwMaskContentPath = 0x3c;  // those or path
inline constexpr int kPwMaskPath = 0x20;         // path only

void pw_save_state(PwDocument* doc);     // "q "; refused at level 9 (class 3)
void pw_restore_state(PwDocument* doc);  // "Q "; refused at level 0 (class 3)
// Writes "a b c d e f cm " and multiplies the matrix into the current level's CTM; an
// identity matrix writes nothing. Only in page, pattern or template scope.
void pw_concat_matrix(PwDocument* doc, const float matrix[6]);
void pw_translate_axes(PwDocument* doc, float tx, float ty);
void pw_scale_axes(PwDocument* doc, float sx, float sy);  // a factor of 0 is refused
void pw_rotate_axes(PwDocument* doc, float degrees);
void pw_set_dash(PwDocument* doc, float on, float off);
void pw_set_flatness(PwDocument* doc, float flatness);
void pw_set_line_join(PwDocument* doc, int join);
void pw_set_line_cap(PwDocument* doc, int cap);
void pw_set_miter_limit(PwDocument* doc, float limit);
void pw_set_line_width(PwDocument* doc, float width);
void pw_move_to(PwDocument* doc, float x, float y);
void pw_line_to(PwDocument* doc, float x, float y);
void pw_rectangle(PwDocument* doc, float x, float y, float width, float height);
void pw_stroke_path(PwDocument* doc);
void pw_fill_and_stroke(PwDocument* doc);

// 1 for exactly [1 0 0 1 0 0].
int pw_is_identity(const float matrix[6]);
// ctm = matrix x ctm (PDF order).
void pw_matrix_concat(const float matrix[6], float ctm[6]);
// Page start: the current level's graphics state to its initial values, fill rule 0.
void pw_reset_gstate(PwDocument* doc);
// Before an image: default colour and line parameters, writing only what changes.
void pw_reset_graphics(PwDocument* doc);
// Pushes the path scope (closing an open text object); 1 on success or when already in a
// path, 0 when the scope stack is full (reported).
int pw_begin_path(PwDocument* doc);
void pw_end_path(PwDocument* doc);
// Page end: closes an open path scope and text object.
void pw_content_page_end(PwDocument* doc);
