/*
 * Draws a stamp's horizontal rule on the writer's current page. The length comes from the page
 * size and the element's percentages, and stamp_position and rotate_offset turn the position and
 * offsets into page coordinates. The stroke is emitted in the element's own content, inside a
 * saved graphics state. A turned rule is drawn in axes moved to the box centre and rotated.
 */
#include "tool/ShapeElement.h"

#include <cstdint>

#include "writer/PwDocument.h"
#include "writer/content/color.h"
#include "writer/content/content_util.h"
#include "writer/content/graphics_state.h"
#include "writer/content/stamp_support.h"
#include "writer/edit_page.h"

namespace {

// The rule's length: a percentage of the page height (B) or width (A), else the page width;
// on a page turned by 90 or 270 degrees width and height trade places.
int rule_length(const StampPage& page, const ShapeElement& e) {
    bool turned = page.rotation == 90 || page.rotation == 270;
    int across = turned ? page.height : page.width;
    int along = turned ? page.width : page.height;
    // B is tested first, so it wins when both are set, and values below 1 count as unset. On a 612
    // by 792 page, B of 50 gives 396 and A of 50 gives 306.
    if (e.lengthPercentB >= 1) return pw_to_int(double(e.lengthPercentB) * along / 100.0);
    if (e.lengthPercentA >= 1) return pw_to_int(double(e.lengthPercentA) * across / 100.0);
    return across;
}

void set_stroke_rgb(PwDocument* w, int color) {
    // The low byte is red, the next green and the third blue, each scaled to 0..1, so 0x0000FF is
    // pure red.
    pw_set_color(w, "stroke", "rgb", float(color & 0xFF) / 255.0f,
                 float((color >> 8) & 0xFF) / 255.0f, float((color >> 16) & 0xFF) / 255.0f, 0);
}

}  // namespace

int draw_shape_element(PwDocument* w, const ShapeElement& e) {
    if (!pw_is_valid(w)) return 0;
    const StampPage& page = w->stampPage;
    int length = rule_length(page, e);
    int x = e.x, y = e.y, cx = 0, cy = 0, dx = 0, dy = 0;
    // The rule's length and line width serve as the box size from which x, y and the centre cx, cy
    // are resolved.
    stamp_position(w->stampPage, length, e.lineWidth, 1, 1, &x, &y, &cx, &cy);
    rotate_offset(w->stampPage.rotation, e.xOffset, e.yOffset, &dx, &dy);
    double ox = page.originX, oy = page.originY, top = oy + page.height;
    double lw = e.lineWidth;
    pw_begin_element_content(w, e.underContent != 0);
    // Saving first keeps the colour and line width from reaching later drawing once the state is
    // restored.
    pw_save_state(w);
    set_stroke_rgb(w, e.color);
    pw_set_line_width(w, float(lw));
    int r = normalize_degrees(int64_t{e.rotation} + page.rotation);
    if (r != 0) {
        // Turned about the box centre; the rule runs through it.
        pw_translate_axes(w, float(ox + dx + cx), float(top + dy - cy));
        pw_rotate_axes(w, float(r));
        double startX = double(x) - cx, startY = lw / 2 + y - cy;
        pw_move_to(w, float(startX), float(startY));
        pw_line_to(w, float(startX + length), float(startY));
    } else {
        double startX = ox + dx + x, startY = top + dy - lw - y;
        pw_move_to(w, float(startX), float(startY));
        pw_line_to(w, float(startX + length), float(startY));
    }
    pw_stroke_path(w);
    pw_restore_state(w);
    pw_end_element_content(w);
    return 1;
}
