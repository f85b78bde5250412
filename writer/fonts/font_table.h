// The writer's font table: lookups by name and encoding (standard fonts, CJK fonts over
// predefined CMaps; metric files, TrueType files and installed fonts are sources that report
// "not found" here), the encodings, and the font-descriptor flags.
#pragma once

#include <cstdint>

struct PwDocument;
struct PwFont;

// Font index (0..count-1) of name in encoding ("winansi", "macroman", "ebcdic", "host" =
// "winansi", "builtin" = the font's own, or a CMap name for a CJK font), or -1. embed is 0
// or 1. Names longer than 63 bytes are refused (class 3).
int pw_find_font(PwDocument* doc, const char* name, const char* encoding, int embed);
// An installed font by face name; no installed-font source exists yet: -1.
int pw_load_installed_font(PwDocument* doc, const char* face, int embed);
int pw_current_font(PwDocument* doc);
float pw_current_fontsize(PwDocument* doc);

void pw_create_font_table(PwDocument* doc);
void pw_free_fonts(PwDocument* doc);
void pw_grow_font_table(PwDocument* doc);

// Loader helpers.
void pw_init_font_record(PwDocument* doc, PwFont& font);
void pw_font_descriptor_flags(PwDocument* doc, PwFont& font);
// Fills font from the standard record of name whose encoding equals encoding; 1 or 0.
int pw_load_core_font(PwDocument* doc, PwFont& font, const char* name, int encoding);
int pw_find_cjk_font(PwDocument* doc, const char* name, const char* cmap);
int pw_load_cjk_font(PwDocument* doc, PwFont& font, const char* name, const char* cmap);

// Decodes the #xx escapes of a PDF name's characters.
void pw_decode_name(const char* in, char* out, int out_size);
