/*
 * Places one image file on the current page. The file's signature picks the loader, then the
 * loaded size is checked and scaled into a box. The image is drawn inside a saved graphics state,
 * with an optional link over its area. draw_image_element runs these steps in order and releases
 * the image on every path after loading. Element content is begun before placing, and the streams
 * opened since then are flagged afterwards when the element goes under the page content.
 */
#include "tool/ImageElement.h"

#include <cstdio>
#include <cstring>

#include "tool/ElementLink.h"
#include "writer/PwDocument.h"
#include "writer/content/content_util.h"
#include "writer/content/graphics_state.h"
#include "writer/content/parameters.h"
#include "writer/content/stamp_support.h"
#include "writer/edit_page.h"
#include "writer/images/data_source.h"
#include "writer/images/image_table.h"
#include "writer/images/image_xobject.h"

namespace {

// An image whose width or height reaches this many points is refused before scaling.
constexpr double kMaxImagePoints = 14400;

// The image kind by the file's first ten bytes (1 TIFF, 2 JPEG, 3 GIF, 4 PNG), 0 when the
// file cannot be read as a regular file or has no known signature.
int image_kind(const std::string& fileName) {
    FILE* f = pw_open_regular_file(fileName.c_str());
    if (!f) return 0;
    unsigned char b[10];
    size_t got = std::fread(b, 1, sizeof b, f);
    std::fclose(f);
    // A file shorter than ten bytes has no kind, even if its first bytes match a signature.
    if (got < sizeof b) return 0;
    if ((b[0] == 'I' && b[1] == 'I') || (b[0] == 'M' && b[1] == 'M')) return 1;
    if (b[0] == 0xFF && b[1] == 0xD8) return 2;
    if (std::memcmp(b, "GIF", 3) == 0) return 3;
    if (b[0] == 0x89 && std::memcmp(b + 1, "PNG", 3) == 0) return 4;
    return 0;
}

// Streams begun for the element since index first get its under-content flag (writing an
// image's objects in page scope closes the open stream and begins a new one).
void flag_element_streams(PwDocument* w, size_t first, bool under) {
    if (!under) return;
    for (size_t i = first; i < w->contentFlags.size(); ++i) w->contentFlags[i] = 1;
}

struct ImageBox {
    double sx = 1, sy = 1;  // scale
    double w = 0, h = 0;    // placed size
};

// The placed size: a given width or height scales the image to it; otherwise a percentage.
ImageBox scale_box(const ImageElement& e, double iw, double ih) {
    ImageBox box;
    box.w = iw;
    box.h = ih;
    // A given width sets the scale, e.g. width 200 on a 400-point image gives sx 0.5.
    if (e.width > 0) box.sx = e.width / iw, box.w = e.width;
    if (e.height > 0) box.sy = e.height / ih, box.h = e.height;
    // The percentage applies only while sx is still 1, so a given width normally wins. The placed
    // size is truncated to whole points, e.g. 50% of 301 gives 150.5, stored as 150.
    if (e.widthPercent > 0 && box.sx == 1) {
        box.sx = e.widthPercent / 100.0;
        box.w = static_cast<double>(static_cast<int64_t>(box.sx * box.w));
    }
    if (e.heightPercent > 0 && box.sy == 1) {
        box.sy = e.heightPercent / 100.0;
        box.h = static_cast<double>(static_cast<int64_t>(box.sy * box.h));
    }
    return box;
}

void place_image(PwDocument* w, const ImageElement& e, int image, const ImageBox& box,
                 int pageCount) {
    const StampPage& page = w->stampPage;
    // The element's rotation is added to the page's and normalized; a nonzero result switches to
    // centre-based placement.
    int r = normalize_degrees(int64_t{e.rotation} + page.rotation);
    double bw = box.w, bh = box.h;
    // For a turned image the box becomes its rotated extent, which then sizes both the position
    // and the link area.
    if (r != 0) pw_rotated_extent(&bw, &bh, r);
    // A zero x or y is taken as 1; stamp_position may rewrite x and y and gives cx, cy, which the
    // rotated case uses as the centre.
    int x = e.x == 0 ? 1 : e.x, y = e.y == 0 ? 1 : e.y, cx = 0, cy = 0, dx = 0, dy = 0;
    stamp_position(w->stampPage, pw_to_int(bw), pw_to_int(bh), 1, 1, &x, &y, &cx, &cy);
    // The element's offsets are turned by the page rotation into dx and dy.
    rotate_offset(w->stampPage.rotation, e.xOffset, e.yOffset, &dx, &dy);
    // top is the page's top edge; y is measured downwards from it.
    double ox = page.originX, top = double(page.originY) + page.height;
    pw_save_state(w);
    double llx, lly, px, py;
    // The axes are moved to the centre, turned and then scaled, so drawing at minus half the size
    // in scaled units makes the image spin around its centre.
    if (r != 0) {
        double centreX = ox + cx + dx, centreY = top + dy - cy;
        pw_translate_axes(w, float(centreX), float(centreY));
        pw_rotate_axes(w, float(r));
        pw_scale_axes(w, float(box.sx), float(box.sy));
        llx = centreX - bw / 2, lly = centreY - bh / 2;
        px = -box.w / 2 / box.sx, py = -box.h / 2 / box.sy;
    } else {
        pw_scale_axes(w, float(box.sx), float(box.sy));
        // The lower left is y below the top, less the height; dividing by the scale gives the
        // drawing point in scaled axes, e.g. lly 500 with sy 0.5 draws at 1000.
        llx = ox + dx + x, lly = top + dy - box.h - y;
        px = llx / box.sx, py = lly / box.sy;
    }
    // The link uses page coordinates from llx and lly, not the scaled axes; rotated is passed so
    // that a page link keeps the view.
    add_element_link(w, llx, lly, llx + bw, lly + bh, e.linkKind, e.linkText, e.linkPage, pageCount,
                     r != 0);
    pw_draw_image(w, image, float(px), float(py), 1);
    pw_restore_state(w);
}

}  // namespace

int draw_image_element(PwDocument* w, const ImageElement& e, int pageCount) {
    if (!pw_is_valid(w)) return 0;
    pw_set_image_masked(w, 0);
    int kind = image_kind(e.fileName);
    if (kind == 0) return 0;
    int image = kind == 1 ? pw_open_image_kind_page(w, kind, e.fileName.c_str(), e.tiffPage)
                          : pw_open_image_kind(w, kind, e.fileName.c_str());
    if (image < 0) return 0;
    double iw = pw_get_image_size(w, 1, image), ih = pw_get_image_size(w, 2, image);
    if (!(iw > 0 && ih > 0) || iw >= kMaxImagePoints || ih >= kMaxImagePoints) {
        pw_release_image(w, image);
        return 0;
    }
    ImageBox box = scale_box(e, iw, ih);
    if (!(box.sx > 0 && box.sy > 0)) {  // a percentage that leaves nothing to draw
        pw_release_image(w, image);
        return 0;
    }
    pw_begin_element_content(w, e.underContent != 0);
    // Index of the currently open stream (0 when none), so that streams begun while placing are
    // counted from it.
    size_t first = w->contentStreams.empty() ? 0 : w->contentStreams.size() - 1;
    place_image(w, e, image, box, pageCount);
    // Flagging runs after placing because writing the image can close the open stream and begin
    // new ones.
    flag_element_streams(w, first, e.underContent != 0);
    pw_release_image(w, image);
    pw_end_element_content(w);
    return 1;
}
