// Fill and stroke colours of the page being written, the document's spot colour spaces and
// patterns, their page resources and their objects.
#pragma once

#include <string>

struct PwDocument;

// which: "fill", "stroke" or "both"; type: "gray" (c1), "rgb" (c1..c3), "cmyk" (c1..c4),
// "spot" (c1 = colour-space index, c2 = tint) or "pattern" (c1 = pattern index).
void pw_set_color(PwDocument* doc, const char* which, const char* type, float c1, float c2,
                  float c3, float c4);
void pw_set_gray(PwDocument* doc, const char* which, float gray);
void pw_set_rgb(PwDocument* doc, const char* which, float r, float g, float b);
void pw_set_cmyk(PwDocument* doc, const char* which, float c, float m, float y, float k);
void pw_set_spot_color(PwDocument* doc, const char* which, int index, float tint);
void pw_set_pattern_color(PwDocument* doc, const char* which, int index);
// Writes the fill (fill = 1) or stroke colour's components, without a trailing blank.
void pw_write_color_operands(PwDocument* doc, int fill);

// Page start: fill and stroke gray 0.
void pw_reset_color_state(PwDocument* doc);

void pw_init_colorspaces(PwDocument* doc);
void pw_free_colorspaces(PwDocument* doc);
// Adds a colour space of kind 7 (Pattern) or 8 (Separation, named) holding the current fill
// colour as its alternate; returns the new entry's index.
int pw_add_colorspace(PwDocument* doc, int kind, const char* name);
void pw_write_colorspace_resources(PwDocument* doc);  // page end: "/ColorSpace <<...>> "
void pw_write_colorspace_objects(PwDocument* doc);    // document end
void pw_init_patterns(PwDocument* doc);
void pw_free_patterns(PwDocument* doc);
void pw_write_pattern_resources(PwDocument* doc);  // page end: "/Pattern <<...>> "

// Edited pages: add the page's used colour spaces or patterns to its resource dictionary text
// ("<< ... >>"). Returns 1 when merged (or nothing to do), 0 when the text was left as it was.
int pw_merge_colorspace_resources(PwDocument* doc, std::string& resources);
int pw_merge_pattern_resources(PwDocument* doc, std::string& resources);
