// Text output on the page being written: text objects, the text state, showing and
// measuring strings, and underline, overline and strike-out rules.
#pragma once

struct PwDocument;

void pw_set_font(PwDocument* doc, int font, float size);
void pw_set_text_pos(PwDocument* doc, float x, float y);
void pw_show_text(PwDocument* doc, const char* text);
// length 0: up to the NUL byte.
void pw_show_text_n(PwDocument* doc, const char* text, int length);
void pw_show_text_at(PwDocument* doc, const char* text, float x, float y);
void pw_show_text_at_n(PwDocument* doc, const char* text, int length, float x, float y);
void pw_show_next_line(PwDocument* doc, const char* text);
void pw_show_next_line_n(PwDocument* doc, const char* text, int length);
float pw_string_width(PwDocument* doc, const char* text, int font, float size);
float pw_string_width_n(PwDocument* doc, const char* text, int length, int font, float size);

void pw_set_char_spacing(PwDocument* doc, float spacing);
void pw_set_word_spacing(PwDocument* doc, float spacing);
void pw_set_horiz_scaling(PwDocument* doc, float percent);
void pw_set_leading(PwDocument* doc, float leading);
void pw_set_text_rendering(PwDocument* doc, int mode);
void pw_set_text_rise(PwDocument* doc, float rise);

// Opens a text object ("BT ") unless one is open; with write_matrix also writes "Tm ".
void pw_begin_text_object(PwDocument* doc, int write_matrix);
void pw_end_text_object(PwDocument* doc);  // "ET " when a text object is open
void pw_reset_text_state(PwDocument* doc);

// Test support: no public call sets the rule flags.
void pw_set_text_rules_for_test(PwDocument* doc, int underline, int overline, int strikeout);
