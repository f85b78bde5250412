/*
 * Keeps each document's table of image records and its list of XObject entries, and routes a load
 * request to the reader for the named file type. pw_load_image_file checks the scope and
 * arguments, takes the first free record from free_slot and hands that slot to the reader. The
 * reader fills the record and writes the XObject through pw_add_xobject. If the reader fails, the
 * record is reset here. The module hooks create both tables when a document starts, free them at
 * its end and delete the table object with the context. The option helpers are shared by the
 * readers to check "colorize" and "masked" against the colour-space list and other records.
 */
#include "writer/images/image_table.h"

#include <strings.h>

#include <cstring>

#include "writer/content/content_util.h"
#include "writer/images/image_readers.h"
#include "writer/images/image_xobject.h"

namespace {

// Starting sizes; both the record table and the XObject list double from here when they fill up.
constexpr size_t kInitialImages = 128;
constexpr size_t kInitialXObjects = 128;

// The table object is created only once, but its records are replaced by 128 fresh ones and the
// XObject list is emptied.
void image_module_init(PwDocument* doc) {
    if (!doc->images) doc->images = new PwImageTable();
    pw_create_image_table(doc);
    pw_reset_xobjects(doc);
}

// Closes the open files and drops all records and entries, but keeps the table object so the
// document can start again.
void image_module_free(PwDocument* doc) {
    pw_free_images(doc);
    pw_free_xobjects(doc);
}

// Also deletes the table object, so doc->images is null afterwards and every table function
// returns early.
void image_module_delete(PwDocument* doc) {
    if (!doc->images) return;
    pw_free_images(doc);
    delete doc->images;
    doc->images = nullptr;
}

using Reader = int (*)(PwDocument*, int, const char*, const char*, int);

// The type name is matched without regard to case, so "PNG" and "png" choose the same reader; an
// unknown name gives null.
Reader reader_for(const char* type) {
    if (strcasecmp(type, "png") == 0) return pw_load_png_image;
    if (strcasecmp(type, "gif") == 0) return pw_load_gif_image;
    if (strcasecmp(type, "tiff") == 0) return pw_load_tiff_image;
    if (strcasecmp(type, "jpeg") == 0) return pw_load_jpeg_image;
    return nullptr;
}

// The first free record, growing the table when every record is in use; -1 without a table.
int free_slot(PwDocument* doc) {
    PwImageTable* t = doc->images;
    if (!t) return -1;
    if (t->images.empty()) pw_create_image_table(doc);
    for (size_t i = 0; i < t->images.size(); ++i)
        if (!t->images[i].inUse) return static_cast<int>(i);
    // Example: with 128 records all in use, the table grows to 256 and index 128 is returned. If
    // the table did not grow, -1 is returned.
    const size_t first = t->images.size();
    pw_grow_image_table(doc);
    return first < t->images.size() ? static_cast<int>(first) : -1;
}

// Maps the numeric kinds of the kind entry points to the reader type names; any other number gives
// null.
const char* kind_type(int kind) {
    switch (kind) {
        case 1:
            return "tiff";
        case 2:
            return "jpeg";
        case 3:
            return "gif";
        case 4:
            return "png";
        default:
            return nullptr;
    }
}

}  // namespace

// Built once at static initialisation; hooks not set here keep the defaults of PwModule.
const PwModule kPwImageModule = [] {
    PwModule m;
    m.name = "images";
    m.initDocument = image_module_init;
    m.freeDocument = image_module_free;
    m.resourcesBeforeProcSet = pw_write_xobject_resources;
    m.deleteContext = image_module_delete;
    return m;
}();

// --- Table ----------------------------------------------------------------------------------

void pw_create_image_table(PwDocument* doc) {
    if (!pw_is_valid(doc) || !doc->images) return;
    // Replaces every record with a default one and does not close any file a record holds.
    doc->images->images.assign(kInitialImages, PwImage{});
}

void pw_grow_image_table(PwDocument* doc) {
    if (!pw_is_valid(doc) || !doc->images) return;
    auto& images = doc->images->images;
    // Example: 128 records become 256, keeping the existing records and their indices.
    images.resize(images.empty() ? kInitialImages : images.size() * 2);
}

void pw_init_image_record(PwImage& image) { image = PwImage{}; }

void pw_close_image(PwDocument* doc, int image) {
    // The record is looked up without requiring inUse, so a slot a failed reader left half-filled
    // is also reset.
    PwImage* record = pw_image_at(doc, image, false);
    if (!record) return;
    if (record->file) std::fclose(record->file);
    pw_init_image_record(*record);
}

void pw_free_images(PwDocument* doc) {
    if (!pw_is_valid(doc) || !doc->images) return;
    auto& images = doc->images->images;
    for (size_t i = 0; i < images.size(); ++i)
        if (images[i].inUse) pw_close_image(doc, static_cast<int>(i));
    // After clear and shrink_to_fit the table is empty; free_slot creates it again at the next
    // load.
    images.clear();
    images.shrink_to_fit();
}

PwImage* pw_image_at(PwDocument* doc, int image, bool inUse) {
    if (!pw_is_valid(doc) || !doc->images || image < 0) return nullptr;
    auto& images = doc->images->images;
    if (static_cast<size_t>(image) >= images.size()) return nullptr;
    PwImage* record = &images[static_cast<size_t>(image)];
    // With inUse set, an index whose record is free is treated the same as one outside the table.
    return inUse && !record->inUse ? nullptr : record;
}

// --- XObject list ---------------------------------------------------------------------------

void pw_reset_xobjects(PwDocument* doc) {
    if (!pw_is_valid(doc) || !doc->images) return;
    PwImageTable* t = doc->images;
    // Allocates the list only when it is empty, so the space of an earlier document is reused;
    // every flag is cleared and counting starts from 0.
    if (t->xobjects.empty()) t->xobjects.resize(kInitialXObjects);
    t->xobjectCount = 0;
    for (PwXObjectEntry& e : t->xobjects) e.flags = 0;
}

int pw_add_xobject(PwDocument* doc, int kind, int32_t objectNumber) {
    if (!pw_is_valid(doc) || !doc->images) return -1;
    PwImageTable* t = doc->images;
    if (static_cast<size_t>(t->xobjectCount) >= t->xobjects.size())
        t->xobjects.resize(t->xobjects.empty() ? kInitialXObjects : t->xobjects.size() * 2);
    // Number 0 begins the object right now, so the caller's next output becomes that object's
    // body. pw_write_image_xobject relies on this when it writes the dictionary right after.
    if (objectNumber == 0) objectNumber = pw_begin_object(doc, 0);
    PwXObjectEntry& e = t->xobjects[static_cast<size_t>(t->xobjectCount)];
    e.objectNumber = objectNumber;
    e.kind = kind;
    e.flags = kPwXObjectInUse;
    // Returns the index the entry was stored at and then counts it, so indices run 0, 1, 2 and so
    // on.
    return t->xobjectCount++;
}

void pw_free_xobjects(PwDocument* doc) {
    if (!pw_is_valid(doc) || !doc->images) return;
    doc->images->xobjects.clear();
    doc->images->xobjects.shrink_to_fit();
    doc->images->xobjectCount = 0;
}

// --- Public entries -------------------------------------------------------------------------

int pw_load_image_file(PwDocument* doc, const char* type, const char* fileName,
                       const char* optionKey, int optionValue) {
    if (!pw_is_valid(doc)) return -1;
    const int top = pw_scope_top(doc);
    if ((top & (PwScopeDocument | PwScopePage)) == 0) {
        // An image object written now would land outside any document or inside a path.
        pw_report_scope_error(doc);
        return -1;
    }
    // These argument checks come after the scope check, so a call in the wrong scope is reported
    // even when its arguments are empty.
    if (!type || !*type || !fileName || !*fileName) return -1;
    if (!optionKey) optionKey = "";
    const Reader reader = reader_for(type);
    if (!reader) {
        pw_report_error(doc, PwErrValue, "%s %s", type, fileName);
        return -1;
    }
    // Only a report is made here: the load goes on.
    if (doc->compatibility == 12 && pw_option_is(optionKey, "masked"))
        pw_report_error(doc, PwErrOrder, " ");
    const int slot = free_slot(doc);
    if (slot < 0) return -1;
    const int result = reader(doc, slot, fileName, optionKey, optionValue);
    // A failed reader may leave fields or an open file in the slot; closing it resets the record,
    // so free_slot can hand it out again.
    if (result < 0) {
        pw_close_image(doc, slot);
        return -1;
    }
    return result;
}

int pw_open_image_kind(PwDocument* doc, int kind, const char* fileName) {
    if (!pw_is_valid(doc)) return -1;
    const char* type = kind_type(kind);
    if (!type) return -1;
    const bool masked = doc->images && doc->images->masked;
    // The masked flag picks the "masked" option with value 0; reopen_content clears the flag after
    // each XObject is written.
    return pw_load_image_file(doc, type, fileName, masked ? "masked" : "", 0);
}

int pw_open_image_kind_page(PwDocument* doc, int kind, const char* fileName, int page) {
    if (!pw_is_valid(doc)) return -1;
    const char* type = kind_type(kind);
    if (!type) return -1;
    // Only a TIFF reader receives the page number; for other kinds the page argument is ignored.
    if (kind == 1) return pw_load_image_file(doc, type, fileName, "page", page);
    return pw_load_image_file(doc, type, fileName, "", 0);
}

void pw_set_image_masked(PwDocument* doc, int masked) {
    if (pw_is_valid(doc) && doc->images) doc->images->masked = masked ? 1 : 0;
}

void pw_release_image(PwDocument* doc, int image) {
    if (!pw_is_valid(doc)) return;
    // A call in the wrong scope is reported but the release still goes ahead.
    if ((pw_scope_top(doc) & (PwScopeDocument | PwScopePage)) == 0) pw_report_scope_error(doc);
    PwImage* record = pw_image_at(doc, image);
    const PwImageTable* t = doc->images;
    // An image whose XObject entry is marked refused, or an index without an in-use record, is
    // reported and keeps its record.
    if (!record || (record->xobject >= 0 && record->xobject < t->xobjectCount &&
                    t->xobjects[static_cast<size_t>(record->xobject)].kind == PwXObjectRefused)) {
        pw_report_error(doc, PwErrValue, "%d", image);
        return;
    }
    pw_close_image(doc, image);
}

bool pw_image_parameter(PwDocument* doc, const char* name, int image, float& out) {
    const PwImage* record = pw_image_at(doc, image);
    if (!record) {
        pw_report_error(doc, PwErrValue, "%d %s", image, name);
        return false;
    }
    if (std::strcmp(name, "imagewidth") == 0) {
        out = record->width;
    } else if (std::strcmp(name, "imageheight") == 0) {
        out = record->height;
    } else if (std::strcmp(name, "resx") == 0) {
        out = record->resolutionX;
    } else {
        out = record->resolutionY;
    }
    return true;
}

// --- Option helpers -------------------------------------------------------------------------

bool pw_option_is(const char* key, const char* name) { return key && strcasecmp(key, name) == 0; }

bool pw_apply_colorize(PwDocument* doc, PwImage& image, int index) {
    const int count = static_cast<int>(doc->content.colorSpaces.size());
    // Requires a one-component image and an index inside the document's colour-space list.
    if (image.components != 1 || index < 0 || index >= count) {
        pw_report_error(doc, PwErrValue, " ");
        return false;
    }
    // Example: index 2 gives PwImageColorSpaceBase + 2, which append_colorspace turns back into
    // entry 2 of the list.
    image.colorKind = PwImageColorSpaceBase + index;
    return true;
}

bool pw_apply_masked(PwDocument* doc, PwImage& image, int value, const char* fileName) {
    if (value < 0) {
        image.maskImage = -1;
        return true;
    }
    const PwImage* mask = pw_image_at(doc, value);
    // The mask must be an in-use record of mask kind, and both the mask and the image must have
    // exactly one strip.
    if (!mask || mask->colorKind != PwImageMaskKind || mask->stripCount != 1 ||
        image.stripCount != 1) {
        pw_report_error(doc, PwErrValue, "%d %s", value, fileName);
        return false;
    }
    image.maskImage = value;
    return true;
}

void pw_image_warning(PwDocument* doc, const char* format, const char* fileName) {
    // Reader failures stay silent unless the table's imageWarning flag is set.
    if (doc->images && doc->images->imageWarning)
        pw_report_error(doc, kPwErrImageFile, format, fileName);
}
