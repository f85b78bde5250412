// The per-document image table: loading an image file by type name, releasing it, the
// XObject list, and the image module's hooks.
#pragma once

#include <string>

#include "writer/PwDocument.h"
#include "writer/images/PwImageTable.h"

// The image module: creates the image table and XObject list when a document starts, writes
// the page's /XObject resources and frees everything at the end.
extern const PwModule kPwImageModule;

// Loads an image file: type "png", "gif", "tiff" or "jpeg" (any case), the reader's option
// key and value (empty key: none). Scope document or page. Returns the image index, or -1.
int pw_load_image_file(PwDocument* doc, const char* type, const char* fileName,
                       const char* optionKey, int optionValue);
// Kind 1 "tiff", 2 "jpeg", 3 "gif", 4 "png"; option "masked" when the masked flag is set.
int pw_open_image_kind(PwDocument* doc, int kind, const char* fileName);
// The same; a TIFF gets the option "page" with the page number.
int pw_open_image_kind_page(PwDocument* doc, int kind, const char* fileName, int page);
// Frees the image's record; the objects already written stay.
void pw_release_image(PwDocument* doc, int image);
// Sets the masked flag: the next load of pw_open_image_kind asks for a masked image.
void pw_set_image_masked(PwDocument* doc, int masked);

void pw_create_image_table(PwDocument* doc);
void pw_grow_image_table(PwDocument* doc);
void pw_free_images(PwDocument* doc);
void pw_init_image_record(PwImage& image);
void pw_close_image(PwDocument* doc, int image);

// The record of image index, or null when the index is outside the table or (with inUse) the
// record is not in use.
PwImage* pw_image_at(PwDocument* doc, int image, bool inUse = true);

void pw_reset_xobjects(PwDocument* doc);
// A new XObject entry of kind; number 0 begins a new object now ("N 0 obj "). Returns its
// index.
int pw_add_xobject(PwDocument* doc, int kind, int32_t objectNumber);
void pw_free_xobjects(PwDocument* doc);

// Reads "imagewidth", "imageheight", "resx" or "resy" of an image into out; false (reported,
// class 9) for an index without an image.
bool pw_image_parameter(PwDocument* doc, const char* name, int image, float& out);

// Option helpers shared by the readers. An empty key means no option.
bool pw_option_is(const char* key, const char* name);
// "colorize": the image has one component and index names a colour-space list entry; sets
// the colour kind. False (reported, class 9) otherwise.
bool pw_apply_colorize(PwDocument* doc, PwImage& image, int index);
// "masked": value below 0 is no mask; otherwise it must name an in-use image mask of one
// strip, and the image itself must have one strip. False (reported, class 9) otherwise.
bool pw_apply_masked(PwDocument* doc, PwImage& image, int value, const char* fileName);
// The class of an image file that cannot be used (shares its number with the page-size class).
inline constexpr int kPwErrImageFile = 11;
// A reader failure: class 11 with the file name, only while the image-warning flag is set.
void pw_image_warning(PwDocument* doc, const char* format, const char* fileName);
