/*
 * Writes an image's XObject, places it on a page and lists the images used on the page in its
 * resource dictionary. pw_write_image_xobject builds the image dictionary as a string through the
 * append helpers, then writes it and the stream data. The stream length goes into a separate
 * object, and the palette and own-mask objects follow. pw_place_image_at checks the record and
 * scope, then draws either a template entry or one "Do" per strip, setting kPwXObjectUsedOnPage on
 * each entry it draws. At page end, pw_xobject_entries_text turns the flagged entries into
 * "/I<prefix><i>" resource names and clears their flags, so the names in content and resources
 * line up.
 */
#include "writer/images/image_xobject.h"

#include <algorithm>
#include <cmath>

#include "writer/content/content_util.h"
#include "writer/content/graphics_state.h"
#include "writer/content/resource_merge.h"
#include "writer/content/text.h"
#include "writer/images/data_source.h"
#include "writer/images/image_table.h"

namespace {

constexpr int32_t kFlushContent = 2;  // flush mode bit: flush after every image

// Gives null for no filter or an unknown one, and callers then write no filter entry at all.
const char* filter_name(int filter) {
    switch (filter) {
        case PwFilterLzw:
            return "LZWDecode";
        case PwFilterRunLength:
            return "RunLengthDecode";
        case PwFilterCcitt:
            return "CCITTFaxDecode";
        case PwFilterDct:
            return "DCTDecode";
        case PwFilterFlate:
            return "FlateDecode";
        default:
            return nullptr;
    }
}

int32_t base(PwDocument* doc) { return pw_number_base(doc); }

// Colour-key masking or the mask image.
void append_mask(PwDocument* doc, PwImage& img, std::string& d) {
    const uint8_t* k = img.transparentKey;
    // Colour-key masking gives each component's key as both ends of its range, so only that exact
    // value is masked. Example: an RGB key {255, 0, 0} writes "/Mask[255 255 0 0 0 0]".
    if (img.transparency) {
        switch (img.colorKind) {
            case PwImageGray:
            case PwImageIndexed:
                d += pw_format(doc, "/Mask[%d %d] ", k[0], k[0]);
                break;
            case PwImageRgb:
                d +=
                    pw_format(doc, "/Mask[%d %d %d %d %d %d] ", k[0], k[0], k[1], k[1], k[2], k[2]);
                break;
            case PwImageCmyk:
                d += pw_format(doc, "/Mask[%d %d %d %d %d %d %d %d] ", k[0], k[0], k[1], k[1], k[2],
                               k[2], k[3], k[3]);
                break;
            default:
                pw_report_error(doc, PwErrInternal, " ");
        }
        return;
    }
    // The mask object's number is reserved now so the dictionary can refer to it; write_own_mask
    // writes that object after the image. Own mask 1 is a stencil /Mask, and any other non-zero
    // value is a /SMask.
    if (img.ownMask != 0) {
        img.ownMaskObject = pw_new_object_id(doc);
        d += pw_format(doc, img.ownMask == 1 ? "/Mask %ld 0 R " : "/SMask %ld 0 R ",
                       img.ownMaskObject + base(doc));
        return;
    }
    // A separate mask image is referred to only once its own XObject has been written; otherwise
    // no mask entry appears.
    const PwImageTable* t = doc->images;
    const PwImage* mask = pw_image_at(doc, img.maskImage);
    if (mask && mask->xobject >= 0 && mask->xobject < t->xobjectCount) {
        d += pw_format(doc, "/Mask %ld 0 R ",
                       t->xobjects[static_cast<size_t>(mask->xobject)].objectNumber + base(doc));
    }
}

void append_colorspace(PwDocument* doc, PwImage& img, int first, std::string& d) {
    static const char* const kNames[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK",
                                         "CalGray",    "CalRGB",    "Lab",
                                         nullptr,      "Pattern",   "Separation"};
    const int kind = img.colorKind;
    if (kind == PwImageIndexed) {
        // A new palette object is reserved on the first write, or when none was reserved.
        // write_palette writes it under this number after the image.
        if (first || img.paletteObject < 0) img.paletteObject = pw_new_object_id(doc);
        d += "/ColorSpace[/Indexed/DeviceRGB ";
        // The highest index is the palette size less one. Example: 16 entries write "15 <n> 0 R".
        d += pw_format(doc, "%d %ld 0 R] ", img.paletteSize - 1, img.paletteObject + base(doc));
    } else if (kind == PwImageMaskKind) {
        d += "/ImageMask true ";
    } else if (kind >= PwImageColorSpaceBase) {
        auto& spaces = doc->content.colorSpaces;
        const size_t index = static_cast<size_t>(kind - PwImageColorSpaceBase);
        if (index >= spaces.size()) {
            pw_report_error(doc, PwErrInternal, " ");
            d += "/ColorSpace/DeviceGray ";
            return;
        }
        // Marks the colour space as used on the page so it is written and listed; its object
        // number is shared, not written here.
        spaces[index].usedOnPage = 1;
        d += pw_format(doc, "/ColorSpace %ld 0 R ", spaces[index].objectNumber + base(doc));
        // A first write flips the invert flag, which decides whether the /Decode array is written.
        if (first) img.invert ^= 1;
    } else if (kind >= 0 && kind <= PwImageSeparation) {
        d += pw_format(doc, "/ColorSpace/%s ", kNames[kind]);
    } else {
        pw_report_error(doc, PwErrInternal, "%d", kind);
    }
}

// An image whose data lives outside the PDF: the dictionary ends the object.
void write_external(PwDocument* doc, const PwImage& img, std::string& d) {
    if (const char* name = filter_name(img.filter)) d += pw_format(doc, "/FFilter[/%s] ", name);
    if (img.filter == PwFilterCcitt) {
        d += "/FDecodeParms[<<";
        // The /Columns entry is left out when the width is 1728; /Rows is always written.
        if (pw_to_int(img.width) != 1728) d += pw_format(doc, "/Columns %d", pw_to_int(img.width));
        d += pw_format(doc, "/Rows %d", pw_to_int(img.height));
        d += img.decodeParms;
        d += ">>] ";
    }
    pw_out_write(doc, d.data(), d.size());
    // Kind 1 writes a plain file reference, and any other kind wraps it in a URL file
    // specification. The stream itself is empty, with /Length 0.
    pw_out_puts(doc, img.externalKind == 1 ? "/F" : "/F<</FS/URL/F");
    pw_out_literal(doc, img.reference.data(), img.reference.size());
    pw_out_puts(doc, img.externalKind == 1 ? "/Length 0" : ">>/Length 0");
    pw_out_puts(doc, ">> ");
    pw_out_puts(doc, " stream\r\n");
    pw_out_puts(doc, "\rendstream ");
    pw_out_puts(doc, "endobj ");
}

void append_filter(PwDocument* doc, PwImage& img, bool hex, std::string& d) {
    // In hex output the data is hex-encoded on top of its own filter, so ASCIIHexDecode comes
    // first and the original filter second in the array.
    if (hex) {
        d += "/Filter[/ASCIIHexDecode";
        if (const char* name = filter_name(img.filter)) d += pw_format(doc, "/%s", name);
        d += "]  ";
        return;
    }
    // Data that is not passed through is deflated while it is copied, so when compression is on
    // its filter becomes Flate.
    if (!img.passThrough && doc->compression != 0) img.filter = PwFilterFlate;
    if (const char* name = filter_name(img.filter)) d += pw_format(doc, "/Filter[/%s] ", name);
}

void append_decode_parms(PwDocument* doc, const PwImage& img, bool hex, std::string& d) {
    // In hex output the first /DecodeParms slot is null, matching ASCIIHexDecode's position in the
    // filter array.
    d += hex ? "/DecodeParms[null<<" : "/DecodeParms[<<";
    d += img.decodeParms;
    const int width = pw_to_int(img.width);
    // Predictor parameters are written only for Flate or LZW data whose predictor is not 1. Gray
    // and indexed data keep the default of one colour.
    if ((img.filter == PwFilterFlate || img.filter == PwFilterLzw) && img.predictor != 1) {
        d += pw_format(doc, "/Predictor %d", img.predictor);
        d += pw_format(doc, "/Columns %d", width);
        if (img.bitsPerComponent != 8)
            d += pw_format(doc, "/BitsPerComponent %d", img.bitsPerComponent);
        if (img.colorKind == PwImageRgb) {
            d += "/Colors 3";
        } else if (img.colorKind == PwImageCmyk) {
            d += "/Colors 4";
        } else if (img.colorKind >= PwImageCalGray && img.colorKind <= PwImageSeparation &&
                   img.colorKind != PwImageIndexed) {
            pw_report_error(doc, PwErrInternal, "%d", img.colorKind);
        }
    }
    if (img.filter == PwFilterCcitt) {
        if (width != 1728) d += pw_format(doc, "/Columns %d", width);
        d += pw_format(doc, "/Rows %d", pw_to_int(img.height));
    }
    d += ">>] ";
}

// The length is written as an object of its own because it is known only after the stream has been
// copied.
void write_length_object(PwDocument* doc, int32_t number, int64_t length) {
    pw_begin_object(doc, number);
    pw_out_printf(doc, "%ld ", length);
    pw_out_puts(doc, "endobj ");
}

// A stream object of its own from bytes in memory (a palette or a mask): " <<", the entries
// of head, the filter and length, then the data, hexadecimal or deflated and encrypted.
void write_memory_stream(PwDocument* doc, int32_t number, const std::string& head,
                         const uint8_t* bytes, size_t count, bool hex) {
    pw_begin_object(doc, number);
    pw_out_puts(doc, " <<");
    pw_out_write(doc, head.data(), head.size());
    if (hex) {
        pw_out_puts(doc, "/Filter[/ASCIIHexDecode] ");
    } else if (doc->compression != 0) {
        pw_out_puts(doc, "/Filter[/FlateDecode] ");
    }
    // The length object's number is reserved before the data, so the dictionary can refer to it
    // ahead of time.
    const int32_t length = pw_new_object_id(doc);
    pw_out_printf(doc, "/Length %ld 0 R ", length + base(doc));
    pw_out_puts(doc, ">> ");
    pw_out_puts(doc, " stream\r\n");
    PwDataSource source;
    source.init = pw_source_noop;
    source.fill = pw_memory_source_fill;
    source.terminate = pw_source_noop;
    // The bytes are copied into the source buffer, so the caller's storage is only read during
    // this call.
    source.buffer.assign(bytes, bytes + count);
    const int64_t start = pw_out_tell(doc);
    if (hex) {
        pw_copy_source_hex(doc, &source, number, 0);
    } else {
        pw_copy_source_deflated(doc, &source, number, 0);
    }
    const int64_t end = pw_out_tell(doc);
    pw_out_puts(doc, "\rendstream ");
    pw_out_puts(doc, "endobj ");
    write_length_object(doc, length, end - start);
}

// The palette of an indexed image as a stream object of its own.
void write_palette(PwDocument* doc, const PwImage& img, bool hex) {
    if (img.components != 1) pw_report_error(doc, PwErrInternal, "%d", img.components);
    // Pads the palette with zeros, or cuts it, to three bytes per entry. Example: 16 entries with
    // 30 palette bytes give 48 bytes, the last 18 zero.
    std::vector<uint8_t> bytes(static_cast<size_t>(img.paletteSize) * 3, 0);
    std::copy_n(img.palette.begin(), std::min(bytes.size(), img.palette.size()), bytes.begin());
    write_memory_stream(doc, img.paletteObject, "", bytes.data(), bytes.size(), hex);
}

// The reader's own mask of the image: an image mask or a gray soft mask of the same size.
void write_own_mask(PwDocument* doc, const PwImage& img, bool hex) {
    std::string head = pw_format(doc, "/Width %d ", pw_to_int(img.width));
    head += pw_format(doc, "/Height %d ", pw_to_int(img.height));
    // A stencil mask has 1 bit per pixel, and a soft mask has 8-bit gray values.
    head += pw_format(doc, "/BitsPerComponent %d ", img.ownMask == 1 ? 1 : 8);
    head += "/Subtype /Image /Type /XObject ";
    head += img.ownMask == 1 ? "/ImageMask true " : "/ColorSpace/DeviceGray ";
    write_memory_stream(doc, img.ownMaskObject, head, img.ownMaskRows.data(),
                        img.ownMaskRows.size(), hex);
}

void reopen_content(PwDocument* doc, bool inPage) {
    if (inPage) pw_begin_content(doc);
    if (doc->flushMode & kFlushContent) pw_out_flush(doc);
    // Clearing the masked flag makes the next load through pw_open_image_kind unmasked unless the
    // flag is set again.
    doc->images->masked = 0;
}

}  // namespace

void pw_write_image_xobject(PwDocument* doc, int image, int first) {
    PwImage* img = pw_image_at(doc, image, false);
    if (!img) return;
    // An object cannot be written inside the page's content stream, so that stream is closed here
    // and reopened by reopen_content.
    const bool inPage = pw_scope_top(doc) == PwScopePage;
    if (inPage) pw_end_content(doc);
    if (img->colorKind == PwImageIndexed && (img->paletteSize < 1 || img->paletteSize > 256)) {
        pw_report_error(doc, PwErrInternal, "%d", img->paletteSize);
        // Example: a palette size of 300 is reported and then written as 256.
        img->paletteSize = std::clamp(img->paletteSize, 1, 256);
    }
    // Number 0 begins the object now, so the dictionary written below directly follows its "N 0
    // obj".
    const int entry = pw_add_xobject(doc, PwXObjectImage, 0);
    img->xobject = entry;
    const int32_t number = doc->images->xobjects[static_cast<size_t>(entry)].objectNumber;
    std::string d = " <<";
    d += pw_format(doc, "/Width %d ", pw_to_int(img->width));
    d += pw_format(doc, "/Height %d ", pw_to_int(img->height));
    d += pw_format(doc, "/BitsPerComponent %d ", img->bitsPerComponent);
    d += "/Subtype /Image ";
    d += "/Type /XObject ";
    append_mask(doc, *img, d);
    append_colorspace(doc, *img, first, d);
    if (img->externalKind == 1 || img->externalKind == 2) {
        write_external(doc, *img, d);
        reopen_content(doc, inPage);
        return;
    }
    // The stream length is written later as an indirect object with this reserved number.
    const int32_t length = pw_new_object_id(doc);
    d += pw_format(doc, "/Length %ld 0 R ", length + base(doc));
    const bool hex = doc->fonts.hexOutput != 0;
    append_filter(doc, *img, hex, d);
    if (img->passThrough) append_decode_parms(doc, *img, hex, d);
    // One "1 0" pair is written per component. Example: three components give "/Decode[1 0 1 0 1
    // 0]".
    if (img->invert) {
        d += "/Decode[1 0";
        for (int i = 1; i < img->components; ++i) d += " 1 0";
        d += "] ";
    }
    d += ">> ";
    d += " stream\r\n";
    pw_out_write(doc, d.data(), d.size());
    const int64_t start = pw_out_tell(doc);
    // Hex output takes precedence. Data passed through, such as JPEG, is copied as it is, and all
    // other data is deflated.
    if (hex) {
        pw_copy_source_hex(doc, &img->source, number, 0);
    } else if (img->passThrough) {
        pw_copy_source_encrypted(doc, &img->source, number, 0);
    } else {
        pw_copy_source_deflated(doc, &img->source, number, 0);
    }
    const int64_t end = pw_out_tell(doc);
    pw_out_puts(doc, "\rendstream ");
    pw_out_puts(doc, "endobj ");
    write_length_object(doc, length, end - start);
    if (doc->flushMode & kFlushContent) pw_out_flush(doc);
    // The palette object is written only on a first write, under the number append_colorspace
    // reserved.
    if (first && img->colorKind == PwImageIndexed) write_palette(doc, *img, hex);
    // The own mask is written only after append_mask has reserved its object number.
    if (img->ownMask != 0 && img->ownMaskObject >= 0) write_own_mask(doc, *img, hex);
    reopen_content(doc, inPage);
}

// --- Placement ------------------------------------------------------------------------------

namespace {

void mark_used(PwDocument* doc, int entry) {
    PwImageTable* t = doc->images;
    if (entry >= 0 && entry < t->xobjectCount)
        t->xobjects[static_cast<size_t>(entry)].flags |= kPwXObjectUsedOnPage;
}

void do_entry(PwDocument* doc, int entry) {
    // The resource name is built from the entry index and the prefix, the same way
    // pw_xobject_entries_text builds it.
    pw_out_printf(doc, "/I%s%d Do ", pw_prefix(doc), entry);
    mark_used(doc, entry);
}

// Image kinds from the colour-space list add no ProcSet bits; the return value is always true.
bool add_procset(PwDocument* doc, int kind) {
    if (kind == PwImageGray || kind == PwImageMaskKind) {
        doc->procSetBits |= PwUsesImageB;
    } else if (kind == PwImageRgb || kind == PwImageCmyk) {
        doc->procSetBits |= PwUsesImageC;
    } else if (kind == PwImageIndexed) {
        doc->procSetBits |= PwUsesImageC | PwUsesImageI;
    } else if (kind < PwImageColorSpaceBase) {
        pw_report_error(doc, PwErrInternal, "%d", kind);
    }
    return true;
}

// A template is scaled only, since its bounding box already gives its size in its own units.
void place_template(PwDocument* doc, int entry, float x, float y, float scale) {
    pw_end_text_object(doc);
    pw_begin_content(doc);
    pw_save_state(doc);
    const float m[6] = {scale, 0, 0, scale, x, y};
    pw_concat_matrix(doc, m);
    // Unless inheritGState is set, the template starts from reset graphics parameters instead of
    // the current ones.
    if (!doc->images->inheritGState) pw_reset_graphics(doc);
    do_entry(doc, entry);
    pw_restore_state(doc);
}

void place_strips(PwDocument* doc, PwImage& img, float x, float y, float scale) {
    add_procset(doc, img.colorKind);
    pw_end_text_object(doc);
    pw_begin_content(doc);
    const int height = pw_to_int(img.height);
    // A single-strip image is drawn as one strip of its full height.
    if (img.stripCount <= 1) img.rowsPerStrip = height;
    if (height <= 0) return;
    const int rows = img.rowsPerStrip > 0 ? img.rowsPerStrip : height;
    int sum = 0;
    int entry = img.xobject;
    const PwImage* mask = pw_image_at(doc, img.maskImage);
    // Strips are consecutive XObject entries starting at img.xobject; the bound keeps the loop
    // inside the list even when the strip count is larger.
    const int last = std::min(img.xobject + std::max(img.stripCount, 1), doc->images->xobjectCount);
    for (; entry < last && sum < height; ++entry) {
        // Strips are stacked from the top down. Example: height 100, 40 rows per strip, scale 1, y
        // 0 give strips of 40, 40 and 20 rows at heights 60, 20 and 0; the loop then stops because
        // sum reaches 120.
        const int g = std::min(rows, height - sum);
        pw_save_state(doc);
        const float m[6] = {scale * img.width,
                            0,
                            0,
                            scale * static_cast<float>(g),
                            x,
                            scale * static_cast<float>(height - sum - g) + y};
        pw_concat_matrix(doc, m);
        do_entry(doc, entry);
        // The mask entry is flagged as well, so the page's resources list the mask that the image
        // dictionary refers to.
        if (mask) mark_used(doc, mask->xobject);
        pw_restore_state(doc);
        sum += rows;
    }
}

}  // namespace

void pw_draw_image(PwDocument* doc, int image, float x, float y, float scale) {
    pw_place_image_at(doc, image, x, y, scale);
}

void pw_place_image_at(PwDocument* doc, int image, float x, float y, float scale) {
    if (!pw_is_valid(doc) || !doc->images) return;
    PwImageTable* t = doc->images;
    PwImage* img = pw_image_at(doc, image);
    if (!img || img->xobject < 0 || img->xobject >= t->xobjectCount ||
        t->xobjects[static_cast<size_t>(img->xobject)].kind == PwXObjectRefused) {
        pw_report_error(doc, PwErrValue, " %d  ", image);
        return;
    }
    if ((pw_scope_top(doc) & kPwMaskContent) == 0) {
        pw_report_scope_error(doc);
        return;  // a "Do" needs a content stream of a page, pattern or template
    }
    // An image cannot be placed inside the template that is being defined for that same entry.
    if (img->xobject == t->definingTemplate) {
        pw_report_error(doc, PwErrValue, " ");
        return;
    }
    if (!(std::fabs(scale) >= 0.000015f)) pw_report_error(doc, PwErrValue, "%s", img->reference);
    if (!pw_finite(doc, {x, y, scale})) return;
    if (doc->content.gstateLevel >= kPwSaveLevels - 1) {
        pw_report_error(doc, PwErrOrder);  // no save level left for the image's "q"
        return;
    }
    // The entry's kind, not the record, decides between placing a template and drawing strips.
    if (t->xobjects[static_cast<size_t>(img->xobject)].kind == PwXObjectTemplate) {
        place_template(doc, img->xobject, x, y, scale);
    } else {
        place_strips(doc, *img, x, y, scale);
    }
}

// --- Resources ------------------------------------------------------------------------------

std::string pw_xobject_entries_text(PwDocument* doc) {
    std::string entries;
    if (!pw_is_valid(doc) || !doc->images) return entries;
    PwImageTable* t = doc->images;
    for (int i = 0; i < t->xobjectCount; ++i) {
        PwXObjectEntry& e = t->xobjects[static_cast<size_t>(i)];
        // Only entries drawn since the last page end are listed.
        if (!(e.flags & kPwXObjectUsedOnPage)) continue;
        entries += pw_format(doc, "/I%s%d %ld 0 R ", pw_prefix(doc), i, e.objectNumber + base(doc));
        // Clearing the flag makes the next page list only the entries it uses itself.
        e.flags &= ~kPwXObjectUsedOnPage;
    }
    return entries;
}

void pw_write_xobject_resources(PwDocument* doc) {
    const std::string entries = pw_xobject_entries_text(doc);
    if (entries.empty()) return;
    pw_out_puts(doc, "/XObject ");
    pw_out_puts(doc, " <<");
    pw_out_write(doc, entries.data(), entries.size());
    pw_out_puts(doc, ">> ");
}

int pw_merge_xobject_resources(PwDocument* doc, std::string& resources) {
    const std::string entries = pw_xobject_entries_text(doc);
    // When nothing was used the resources are left untouched and 1 is returned.
    if (entries.empty()) return 1;
    return pw_merge_resource_entries(doc, resources, "/XObject", entries);
}
