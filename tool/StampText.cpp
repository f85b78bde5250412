#include "tool/StampText.h"

#include <algorithm>
#include <cmath>

#include "reader/PdfDocument.h"
#include "tool/ElementLink.h"
#include "tool/StampLayer.h"
#include "tool/ToolDocument.h"
#include "tool/ToolOptions.h"
#include "writer/PwDocument.h"
#include "writer/content/color.h"
#include "writer/content/graphics_state.h"
#include "writer/content/parameters.h"
#include "writer/content/stamp_support.h"
#include "writer/content/text.h"
#include "writer/content/text_macros.h"
#include "writer/edit_page.h"
#include "writer/fonts/font_table.h"

namespace {

int round_up_width(double width) {
    if (!(width > 0)) return 0;
    return width >= 2147483647.0 ? 2147483647 : static_cast<int>(std::ceil(width));
}

// Collects lines up to the limit and keeps the widest width.
class LineSink {
  public:
    LineSink(const TextWidthFn& width, size_t limit, TextLines& out)
        : width_(width), limit_(limit), out_(out) {}
    bool full() const { return out_.lines.size() >= limit_; }
    void emit(std::string text) {
        if (full()) return;
        int w = round_up_width(width_(text));
        out_.widest = std::max(out_.widest, w);
        out_.lines.push_back({std::move(text), w});
    }

  private:
    const TextWidthFn& width_;
    size_t limit_;
    TextLines& out_;
};

}  // namespace

TextLines break_text_lines(const TextWidthFn& width, int size, int boxWidth, int boxHeight,
                           bool wrap, std::string_view text, double wrapLimit) {
    TextLines result;
    size_t limit = kMaxTextLines;
    if (boxHeight > 0 && size > 0) limit = std::min(limit, static_cast<size_t>(boxHeight / size));
    LineSink sink(width, limit, result);
    std::string line;
    double lineWidth = 0;
    bool skipBlanks = false;
    size_t i = 0;
    while (i < text.size() && !sink.full()) {
        char c = text[i];
        if (c == '\n') {
            sink.emit(std::move(line));
            line.clear();
            lineWidth = 0;
            skipBlanks = false;
            ++i;
            continue;
        }
        if (skipBlanks && c == ' ') {
            ++i;
            continue;
        }
        skipBlanks = false;
        double candidate = lineWidth + width(std::string_view(&c, 1));
        bool overBox = boxWidth > 0 && candidate > boxWidth;
        bool overPage = !overBox && candidate > wrapLimit;
        if ((!overBox && !overPage) || line.empty()) {
            // A line keeps at least one character, however wide.
            line += c;
            lineWidth = candidate;
            ++i;
            continue;
        }
        size_t blank = wrap ? line.rfind(' ') : std::string::npos;
        if (blank == std::string::npos || blank == 0) {
            // No blank to break at: cut before the character that overflows.
            sink.emit(std::move(line));
            line.clear();
            skipBlanks = overPage;
        } else if (overBox) {
            // The next line begins with the blank.
            std::string rest = line.substr(blank);
            line.resize(blank);
            sink.emit(std::move(line));
            line = std::move(rest);
        } else {
            // The blank is dropped, and so are blanks that begin the next line.
            size_t restStart = line.find_first_not_of(' ', blank);
            std::string rest = restStart == std::string::npos ? "" : line.substr(restStart);
            line.resize(blank);
            sink.emit(std::move(line));
            line = std::move(rest);
            skipBlanks = line.empty();
        }
        lineWidth = width(line);
        // The character is looked at again against the new line.
    }
    if (!line.empty()) sink.emit(std::move(line));
    return result;
}

void align_text_lines(const TextWidthFn& width, TextLines& lines, int target, bool centre,
                      bool right) {
    if (!centre && !right) return;
    double blank = width(" ");
    if (!(blank > 0)) return;
    for (TextLine& line : lines.lines) {
        if (line.width >= target) continue;
        int64_t gap = static_cast<int64_t>(target) - line.width;
        if (centre) gap /= 2;
        // The largest number of blanks whose width stays below the gap.
        int64_t n = static_cast<int64_t>(std::ceil(static_cast<double>(gap) / blank)) + 1;
        n = std::clamp<int64_t>(n, 0, 65536);
        while (n > 0 && width(std::string(static_cast<size_t>(n), ' ')) >= static_cast<double>(gap))
            --n;
        line.text.insert(0, static_cast<size_t>(n), ' ');
    }
}

namespace {

// Where the element's box lies on the page and how it turns.
struct Placement {
    int rotation = 0;                            // element + page rotation, 0..359
    int width = 0, height = 0;                   // the box, rotated extent when turned
    int width0 = 0, height0 = 0;                 // the unrotated box
    int x = 0, y = 0, centreX = 0, centreY = 0;  // from the top left of the page
    int dx = 0, dy = 0;                          // offsets in page space
};

Placement place_box(PwDocument* w, const StampText& e, const TextLines& lines, int size) {
    Placement p;
    p.width0 = e.boxWidth < 1 ? lines.widest : e.boxWidth;
    p.height0 = e.boxHeight < 1
                    ? static_cast<int>(std::min<int64_t>(
                          int64_t{size + 2} * static_cast<int64_t>(lines.lines.size()), 2147483647))
                    : e.boxHeight;
    p.rotation = normalize_degrees(int64_t{e.rotation} + w->stampPage.rotation);
    p.width = p.width0;
    p.height = p.height0;
    if (p.rotation != 0) {
        double rw = p.width0, rh = p.height0;
        pw_rotated_extent(&rw, &rh, p.rotation);
        // Rounded up so the box never ends inside the ink.
        p.width = static_cast<int>(std::min(std::ceil(rw - 1e-9), 2147483647.0));
        p.height = static_cast<int>(std::min(std::ceil(rh - 1e-9), 2147483647.0));
    }
    p.x = e.x == 0 ? 1 : e.x;
    p.y = e.y == 0 ? 1 : e.y;
    stamp_position(w->stampPage, p.width, p.height, 1, 1, &p.x, &p.y, &p.centreX, &p.centreY);
    rotate_offset(w->stampPage.rotation, e.xOffset, e.yOffset, &p.dx, &p.dy);
    return p;
}

// Places the text: y is measured down from the top of the page; a turned box turns about
// its centre.
void draw_text_lines(PwDocument* w, const TextLines& lines, const Placement& p, int size) {
    const StampPage& page = w->stampPage;
    double left = static_cast<double>(page.originX) + p.dx;
    double top = static_cast<double>(page.originY) + page.height + p.dy;
    if (p.rotation == 0) {
        pw_set_text_pos(w, static_cast<float>(left + p.x),
                        static_cast<float>(top - size - p.y + 2));
    } else {
        // The centre of the placed box, exact also for odd sizes (the text then stays
        // inside the margin).
        pw_translate_axes(w, static_cast<float>(left + p.x + p.width / 2.0),
                          static_cast<float>(top - p.y - p.height / 2.0));
        pw_rotate_axes(w, static_cast<float>(p.rotation));
        pw_set_text_pos(w, static_cast<float>(-p.width0 / 2.0),
                        static_cast<float>(p.height0 / 2.0 - size + 2));
    }
    for (const TextLine& line : lines.lines) {
        if (!line.text.empty())
            pw_show_text_n(w, line.text.data(), static_cast<int>(line.text.size()));
        pw_show_next_line(w, "");
    }
}

// The element's link over its placed box: unrotated, from the top of the first line's
// ascent (baseline + size) down by the box height; turned, the rotated extent centred on
// the point the box turns about.
void add_text_link(PwDocument* w, const StampText& e, const Placement& p, int pageCount) {
    if (e.linkKind < 1 || e.linkKind > 4) return;
    const StampPage& page = w->stampPage;
    double left = static_cast<double>(page.originX) + p.dx;
    double top = static_cast<double>(page.originY) + page.height + p.dy;
    // Turned, the centre is (left + x + width / 2, top - y - height / 2) as in draw_text_lines,
    // so the box centred on it starts at left + x and ends at top - y.
    double llx = left + p.x;
    double ury = p.rotation == 0 ? top - p.y + 2 : top - p.y;
    add_element_link(w, llx, ury - p.height, llx + p.width, ury, e.linkKind, e.linkText,
                     e.linkPage, pageCount, p.rotation != 0);
}

int find_font(PwDocument* w, const StampText& e) {
    if (pw_base14_code(e.fontName) != 0) return pw_find_font(w, e.fontName.c_str(), "host", 0);
    return pw_load_installed_font(w, e.fontName.c_str(), 0);
}

int draw_text(PwDocument* w, const StampText& e, const std::string& expanded, int pageCount) {
    int font = find_font(w, e);
    if (font < 0) return 0;
    int size = e.fontSize;
    pw_set_font(w, font, static_cast<float>(size));
    std::string text = stamp_encode_text(expanded, pw_base14_code(e.fontName));
    TextWidthFn width = [w, font, size](std::string_view t) -> double {
        if (t.empty()) return 0;
        return pw_string_width_n(w, t.data(), static_cast<int>(t.size()), font,
                                 static_cast<float>(size));
    };
    int turn = normalize_degrees(int64_t{e.rotation} + w->stampPage.rotation);
    double along = turn == 90 || turn == 270 ? w->stampPage.height : w->stampPage.width;
    TextLines lines =
        break_text_lines(width, size, e.boxWidth, e.boxHeight, e.wordWrap != 0, text, along - 2);
    int target = e.boxWidth < 1 ? lines.widest : e.boxWidth;
    align_text_lines(width, lines, target, e.alignment == kStampAlignCentre,
                     e.alignment == kStampAlignRight);
    Placement placement = place_box(w, e, lines, size);
    pw_save_state(w);
    pw_set_font(w, font, static_cast<float>(size));
    pw_set_color(w, "both", "rgb", static_cast<float>(e.color & 0xFF) / 255.0f,
                 static_cast<float>((e.color >> 8) & 0xFF) / 255.0f,
                 static_cast<float>((e.color >> 16) & 0xFF) / 255.0f, 0);
    if (e.outline != 0) pw_set_number(w, pw_textrendering_key(), 1);
    draw_text_lines(w, lines, placement, size);
    add_text_link(w, e, placement, pageCount);
    if (e.outline != 0) pw_set_number(w, pw_textrendering_key(), 0);
    pw_restore_state(w);
    return 1;
}

StampText user_stamp_element() {
    const ToolOptions& options = tool_options();
    StampText e;
    e.fontName = "Times-Roman";
    e.text = options.stamp_text;
    int preset =
        options.stamp_position >= 1 && options.stamp_position <= 9 ? options.stamp_position : 1;
    e.x = e.y = -preset;
    e.color = options.stamp_color;
    e.fontSize = options.stamp_font_size >= 1 ? options.stamp_font_size : 16;
    e.rotation = options.stamp_rotation;
    e.underContent = options.stamp_under_content ? 1 : 0;
    e.boxWidth = e.boxHeight = 0;
    e.alignment = 1;
    e.xOffset = options.stamp_x_offset;
    e.yOffset = options.stamp_y_offset;
    return e;
}

}  // namespace

int ToolDocument::drawTextElement(const StampText& element) {
    PwDocument* w = writer();
    if (!pw_is_valid(w)) return 0;
    std::string expanded;
    pw_expand_text_macros(w, element.text, macroFilePath.empty() ? w->fileName : macroFilePath,
                          expanded);
    // The element's drawing stands in content streams of its own.
    pw_begin_element_content(w, element.underContent != 0);
    int drawn = draw_text(w, element, expanded, pageCount());
    pw_end_element_content(w);
    return drawn;
}

StampResult apply_text_stamp(const std::string& file_path, const std::string& final_path) {
    const ToolOptions& options = tool_options();
    if (!options.stamp_text_set || options.stamp_text.empty() || file_path.empty())
        return StampResult::NothingToDo;
    StampText element = user_stamp_element();
    ToolDocument doc;
    int opened = doc.open(file_path, nullptr, nullptr, nullptr, 0, true);
    if (opened == ToolDocument::WrongPassword)
        opened = doc.open(file_path, "", "", nullptr, 0, true);
    if (opened != ToolDocument::Opened) return StampResult::Failed;
    doc.macroFilePath = final_path;
    bool ok = true;
    for (int i = 1; ok && i <= doc.pageCount(); ++i) {
        StampLayer layer;
        layer.addText(element);
        ok = doc.addPage(&layer, 1, i) == 1;
        layer.freeElements();
    }
    if (!ok && doc.writer() != nullptr) doc.writer()->edit.modified = 1;  // the update undoes
    int closed = doc.close();
    return ok && closed == 1 ? StampResult::Done : StampResult::Failed;
}
