/*
 * Turns a link kind and its text into one link annotation over a rectangle: it guards the kind and
 * text, sets a solid border of width 0, then dispatches on the kind to the matching writer call.
 */
#include "tool/ElementLink.h"

#include <algorithm>

#include "writer/content/annotations.h"

void add_element_link(PwDocument* writer, double llx, double lly, double urx, double ury, int kind,
                      const std::string& text, int page, int pageCount, bool rotated) {
    // Kind 2 needs no text because its target is a page number; kinds 1, 3 and 4 are dropped when
    // the text is empty.
    if (kind < 1 || kind > 4 || (kind != 2 && text.empty())) return;
    pw_set_annotation_border(writer, "solid", 0);
    float l = static_cast<float>(llx), b = static_cast<float>(lly);
    float r = static_cast<float>(urx), t = static_cast<float>(ury);
    // Clamps the page for kinds 2 and 4, e.g. page 0 with pageCount 5 gives 1, and page 9 gives 5.
    int target = std::max(1, std::min(page, pageCount));
    switch (kind) {
        case 1:
            pw_add_uri_link(writer, l, b, r, t, text.c_str());
            break;
        case 2:
            pw_add_goto_link(writer, l, b, r, t, target, rotated ? "retain" : nullptr);
            break;
        case 3: {
            std::string name = text;
            std::replace(name.begin(), name.end(), '\\', '/');
            pw_add_launch_action(writer, l, b, r, t, name.c_str());
            break;
        }
        case 4:
            pw_add_remote_goto_link(writer, l, b, r, t, text.c_str(), target, nullptr);
            break;
    }
}
