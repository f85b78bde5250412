// Named numeric parameters of the writer: a table of known names with the scopes in which
// each may be read or written, a setter and a getter.
#pragma once

struct PwDocument;

// Row index of name in the parameter table (exact, case-sensitive), or -1.
int pw_find_parameter(const char* name);
void pw_set_number(PwDocument* doc, const char* name, float value);
float pw_get_number(PwDocument* doc, const char* name, float modifier);
// Reports when the compatibility is below minimum_compatibility and when value is not above
// 0; returns value.
float pw_check_positive(PwDocument* doc, const char* name, float value, int minimum_compatibility);
// which 1: "imagewidth", 2: "imageheight" of image; any other which gives -1.
float pw_get_image_size(PwDocument* doc, int which, int image);
