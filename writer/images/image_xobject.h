// Image XObjects: writing an image's objects, placing images on a page and the page's
// /XObject resources.
#pragma once

#include <string>

#include "writer/PwDocument.h"

// Writes the image's XObject (and, when first, its palette object) from its record and data
// source. In page scope the page's content stream is closed first and opened again after.
void pw_write_image_xobject(PwDocument* doc, int image, int first);

// Places the image with its lower left corner at (x, y), one pixel = scale units.
void pw_draw_image(PwDocument* doc, int image, float x, float y, float scale);
void pw_place_image_at(PwDocument* doc, int image, float x, float y, float scale);

// Page end: "/XObject << ... >> " with the entries used on the page (clearing their flags);
// nothing when none is used.
void pw_write_xobject_resources(PwDocument* doc);
// The entries text "/I<prefix><i> <n> 0 R " of the entries used on the page, clearing their
// flags; empty when none is used.
std::string pw_xobject_entries_text(PwDocument* doc);
// A page of an existing document: adds the used entries to the "/XObject" sub-dictionary of
// its resource dictionary text (inline, indirect or absent). Returns 1 when merged or when
// nothing was used, 0 when the text was left as it was.
int pw_merge_xobject_resources(PwDocument* doc, std::string& resources);
