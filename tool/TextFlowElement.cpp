/*
 * Reads a text file into lines and draws them on the writer's current page, starting new pages
 * when needed. The bytes are converted to CP1252 according to their byte-order mark, then split
 * into lines, with tabs expanded and each form feed kept as a line of its own. The lines can then
 * be wrapped at the layer width, and after that either the page height grows to hold them or
 * form-feed lines are inserted wherever a page fills up. draw_text_flow_element runs these steps
 * in a fixed order: load, begin element content, set the font, wrap, fit, draw, end content.
 * Wrapping must come after the font is set, because widths are measured with the writer's current
 * font and size. Page growth goes through set_page_width and set_page_height, which keep the
 * writer's size and stampPage in step; drawing converts y with stampPage.height.
 */
#include "tool/TextFlowElement.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/Platform.h"
#include "tool/StampLayer.h"
#include "writer/PwDocument.h"
#include "writer/content/color.h"
#include "writer/content/content_util.h"
#include "writer/content/graphics_state.h"
#include "writer/content/parameters.h"
#include "writer/content/stamp_support.h"
#include "writer/content/text.h"
#include "writer/edit_page.h"
#include "writer/file_structure.h"
#include "writer/fonts/font_table.h"
#include "writer/images/data_source.h"

namespace {

// Upper limit for a grown page side, and the bound on every background rectangle coordinate.
constexpr int kMaxPagePoints = 14400;
// The one-character line that read_text_line produces, fit_text_flow inserts, and draw_flow_lines
// turns into a new page.
const std::string kFormFeed(1, '\f');

// Only ASCII letters count, so accented CP1252 bytes act as word boundaries for wrapping.
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Takes the byte at shift and scales it to 0..1. For example, color 255 gives red 1 (shift 0),
// green 0 (shift 8) and blue 0 (shift 16).
float channel(int color, int shift) { return float((color >> shift) & 0xFF) / 255.0f; }

void set_rgb(PwDocument* w, const char* which, int color) {
    pw_set_color(w, which, "rgb", channel(color, 0), channel(color, 8), channel(color, 16), 0);
}

// Measures with the writer's current font and size, so a font must be set first. An empty text
// gives 0 without asking the writer.
double flow_text_width(PwDocument* w, const std::string& text) {
    if (text.empty()) return 0;
    return pw_string_width_n(w, text.data(), int(text.size()), pw_current_font(w),
                             pw_current_fontsize(w));
}

// Skips markLength bytes (the byte-order mark) before converting; std::min keeps substr in range
// on shorter texts. On failure, text is left unchanged.
bool convert(const char* from, std::string& text, size_t markLength) {
    std::string in = text.substr(std::min(markLength, text.size())), out;
    if (!platform::convert_charset(from, "CP1252", in, out, true)) return false;
    text = std::move(out);
    return true;
}

// Fails when the file cannot be opened, when its size is negative or above kMaxTextFlowFile, or
// when fewer bytes are read than its size. Once opened, the file is closed on every path.
bool read_file(const std::string& name, std::string& bytes) {
    FILE* f = pw_open_regular_file(name.c_str());
    if (!f) return false;
    int64_t size = pw_file_size(f);
    bool ok = size >= 0 && uint64_t(size) <= kMaxTextFlowFile;
    if (ok) {
        bytes.resize(size_t(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    std::fclose(f);
    return ok;
}

// Sets the page size the writer will write and place on.
void set_page_width(PwDocument* w, int width) {
    w->pageWidth = float(width);
    w->stampPage.width = width;
}

void set_page_height(PwDocument* w, int height) {
    w->pageHeight = float(height);
    w->stampPage.height = height;
}

struct FlowPen {
    int font = -1;
    int size = 12;
    int rotation = 0;  // drawing rotation
};

// y is measured from the top of the page to the top of the line. Without rotation the baseline is
// at pageHeight - y - size; for example, page 792, y 64, size 12 gives 716.
void draw_flow_line(PwDocument* w, const TextFlowElement& e, const FlowPen& pen,
                    const std::string& line, double x, double y) {
    double lineWidth = flow_text_width(w, line), size = pen.size;
    double pageHeight = w->stampPage.height;
    // The background runs from y - 2 to y + size - 2 in top-down units, across the measured line
    // width.
    if (e.background != -1)
        draw_background_rect(w, pw_to_int(x), pw_to_int(y - 2), pw_to_int(x + lineWidth),
                             pw_to_int(y + size - 2), 1, e.background, true, e.background);
    if (e.outline) pw_set_number(w, pw_textrendering_key(), 1);
    double tx = x, ty = pageHeight - y - size;
    // With rotation, the origin moves to the centre of the rotated line's extent and the axes turn
    // there. The text then starts at minus half its width and minus half its size, so the line
    // turns about its own centre.
    if (pen.rotation != 0) {
        double rw = lineWidth, rh = size;
        pw_rotated_extent(&rw, &rh, pen.rotation);
        pw_save_state(w);
        pw_translate_axes(w, float(x + rw / 2), float(pageHeight - rh / 2 - y));
        pw_rotate_axes(w, float(pen.rotation));
        tx = -lineWidth / 2, ty = -size / 2;
    }
    pw_set_text_pos(w, float(tx), float(ty));
    set_rgb(w, "both", e.color);
    pw_show_text_n(w, line.data(), int(line.size()));
    pw_show_next_line(w, "");
    if (pen.rotation != 0) pw_restore_state(w);
    // Rendering mode 1 was set only for this line and is put back to 0, so the next element draws
    // filled text.
    if (e.outline) pw_set_number(w, pw_textrendering_key(), 0);
}

// Walks the lines. A page break cannot be taken while a page of an opened document is being
// edited: the lines after it are not drawn.
void draw_flow_lines(PwDocument* w, const TextFlowElement& e, FlowPen pen, StampLayer* layer,
                     const TextFlowLines& lines) {
    // Each line moves y down by the font size, starting again at the top margin on each new page.
    double y = e.topMargin;
    for (const std::string& line : lines) {
        if (line == kFormFeed) {
            if (w->edit.document) return;
            pw_end_page(w);
            // The new page takes the layer's size, not a width grown on the previous page. The
            // font is set again for that page.
            pw_begin_page(w, float(layer->width(-1)), float(layer->height(-1)));
            pw_set_font(w, pen.font, float(pen.size));
            y = e.topMargin;
            continue;
        }
        // Widens the page to fit the line plus both margins. For example, a 500-point line with
        // 64-point margins needs 628, which exceeds 612, so the width becomes 628 (at most
        // kMaxPagePoints). The width only ever grows.
        if (e.growWidth && !w->edit.document) {  // an opened document's page keeps its size
            double needed = flow_text_width(w, line) + e.rightMargin + e.leftMargin;
            if (needed > w->stampPage.width)
                set_page_width(w, std::min(kMaxPagePoints, pw_to_int(needed)));
        }
        draw_flow_line(w, e, pen, line, e.leftMargin, y);
        y += pen.size;
    }
}

}  // namespace

// --- Reading the file ---------------------------------------------------------------------

int detect_text_encoding(const std::string& b) {
    // Reads past the end as 0, so files shorter than a mark never match one.
    auto at = [&b](size_t i) { return i < b.size() ? static_cast<unsigned char>(b[i]) : 0u; };
    if (at(0) == 0xFF && at(1) == 0xFE) return 3;
    if (at(0) == 0xFE && at(1) == 0xFF) return 4;
    if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) return 2;
    return 1;
}

bool utf8_to_ansi(std::string& text) { return convert("UTF-8", text, 3); }

bool utf16le_to_ansi(std::string& text) {
    // Keeps whole two-byte units only.
    if (text.size() % 2) text.pop_back();  // an odd last byte is no character
    return convert("UTF-16LE", text, 2);
}

bool utf16be_to_ansi(std::string& text) {
    if (text.size() % 2) text.pop_back();
    return convert("UTF-16BE", text, 2);
}

size_t read_text_line(const std::string& text, size_t& pos, std::string& out, int tabWidth,
                      bool formFeeds) {
    out.clear();
    // A zero byte ends the text just as its end does, so nothing after it is read.
    if (pos >= text.size() || text[pos] == 0) return 0;
    while (pos < text.size() && text[pos] != 0) {
        char c = text[pos];
        if (c == '\r' || c == '\n') {
            // A CR LF pair counts as one break; a lone CR or LF is also one.
            pos += (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
            break;
        }
        if (c == '\f' && formFeeds) {
            // A form feed at the start of a line returns at once as a kFormFeed line. One in
            // mid-line ends the line without being consumed, so "ab\fcd" reads as "ab", "\f",
            // "cd".
            if (out.empty()) {
                ++pos;
                out = kFormFeed;
                return 1;
            }
            break;  // the form feed stays for the next call
        }
        ++pos;
        if (c == '\t')
            out.append(size_t(tabWidth), ' ');
        else if (c != '\f')
            out += c;
    }
    // An empty line becomes one blank, so its length is not 0 and the caller's loop does not stop
    // at blank lines.
    if (out.empty()) out = " ";
    return out.size();
}

int load_text_file_lines(const TextFlowElement& e, TextFlowLines& lines) {
    // Out-of-range tab widths are mapped: 20 becomes 16, and 0 becomes 4.
    int tab = e.tabWidth > 16 ? 16 : (e.tabWidth < 1 ? 4 : e.tabWidth);
    // Form feeds become page breaks only when pageBreak is exactly 1 and the height does not grow;
    // otherwise read_text_line drops them.
    bool formFeeds = !e.growHeight && e.pageBreak == 1;
    std::string text;
    if (!read_file(e.fileName, text)) return 0;
    bool ok = true;
    // Encoding 1 is kept as raw bytes and taken as CP1252 already.
    switch (detect_text_encoding(text)) {
        case 2:
            ok = utf8_to_ansi(text);
            break;
        case 3:
            ok = utf16le_to_ansi(text);
            break;
        case 4:
            ok = utf16be_to_ansi(text);
            break;
        default:
            break;
    }
    if (!ok) return 0;
    size_t pos = 0;
    std::string line;
    while (read_text_line(text, pos, line, tab, formFeeds) > 0) lines.push_back(line);
    return 1;
}

// --- Layout -------------------------------------------------------------------------------

int word_boundary_shift(const std::string& line, size_t cut) {
    // n counts letters from cut forward; m counts letters backward, starting with the letter at
    // cut. For "hello world" with cut 3, n is 2 and m is 4, so the result is +2 and the cut moves
    // to the blank after "hello". A cut on a blank gives 0.
    int n = 0, m = 0;
    for (size_t i = cut; i < line.size() && is_letter(line[i]); ++i) ++n;
    // The i-- > 0 idiom starts i at cut and walks down to 0. The size check stops at once when cut
    // is at or past the end.
    for (size_t i = cut + 1; i-- > 0;) {
        if (i >= line.size() || !is_letter(line[i])) break;
        ++m;
    }
    return n < m ? n : -m;
}

void wrap_text_line(PwDocument* w, FlowWidthFn width, const std::string& line, double available,
                    const TextFlowElement& e, bool wrap, TextFlowLines& out) {
    double room = available - e.rightMargin - e.leftMargin;
    size_t start = 0;
    while (start < line.size()) {
        std::string rest = line.substr(start);
        // A remainder that fits goes out whole, ending the line.
        if (width(w, rest) <= room) {
            out.push_back(rest);
            return;
        }
        size_t cut = 1;  // at least one character, so that every piece makes progress
        while (cut < rest.size() && width(w, rest.substr(0, cut + 1)) <= room) ++cut;
        if (wrap) {
            // A move is kept only if it leaves 1..rest.size() characters. A piece made only of
            // letters gives -m equal to cut, so moved is 0 and the character cut stays.
            int64_t moved = int64_t(cut) + word_boundary_shift(rest, cut);
            if (moved > 0 && moved <= int64_t(rest.size())) cut = size_t(moved);
        }
        out.push_back(rest.substr(0, cut));
        start += cut;
    }
}

void wrap_text_flow(PwDocument* w, FlowWidthFn width, const TextFlowElement& e, double layerWidth,
                    TextFlowLines& lines) {
    // With width growth the page widens instead of the lines being wrapped.
    if (e.growWidth || !e.wordWrap) return;
    TextFlowLines wrapped;
    for (const std::string& line : lines) {
        if (line == kFormFeed)
            wrapped.push_back(line);
        else
            wrap_text_line(w, width, line, layerWidth, e, true, wrapped);
    }
    lines = std::move(wrapped);
}

// With height growth no form-feed lines exist (read_text_line drops them then), so lines.size() is
// the number of drawn lines.
void fit_text_flow(PwDocument* w, const TextFlowElement& e, int layerHeight, TextFlowLines& lines) {
    if (e.growHeight) {
        if (w->edit.document) return;  // an opened document's page keeps its size
        // For example, 64 + 60 lines × 12 + 64 = 848, which exceeds 792, so the height becomes
        // 848.
        double needed = double(e.bottomMargin) + double(lines.size()) * e.fontSize + e.topMargin;
        if (needed > layerHeight) set_page_height(w, std::min(kMaxPagePoints, pw_to_int(needed)));
        return;
    }
    if (!e.pageBreak) return;
    TextFlowLines paged;
    int64_t count = 0;
    for (const std::string& line : lines) {
        if (line == kFormFeed) {
            count = 0;
        } else if (double(e.topMargin) + double(++count) * e.fontSize + e.bottomMargin >
                       layerHeight &&
                   count > 1) {  // a line alone on its page stays there
            paged.push_back(kFormFeed);
            count = 1;
        }
        paged.push_back(line);
    }
    lines = std::move(paged);
}

int select_flow_font(PwDocument* w, const TextFlowElement& e) {
    // A size below 1 is refused before any font is looked up.
    if (e.fontSize < 1) return -1;
    // Names that pw_base14_code recognises go through pw_find_font; any other name is loaded as an
    // installed font.
    int font = pw_base14_code(e.fontName) != 0 ? pw_find_font(w, e.fontName.c_str(), "host", 0)
                                               : pw_load_installed_font(w, e.fontName.c_str(), 0);
    if (font < 0) return -1;
    pw_set_font(w, font, float(e.fontSize));
    return font;
}

int draw_background_rect(PwDocument* w, int x1, int y1, int x2, int y2, int lineWidth,
                         int strokeColor, bool fill, int fillColor) {
    // Any coordinate outside 0..14399, or a zero-width or zero-height rectangle, is refused
    // without drawing anything.
    for (int v : {x1, y1, x2, y2})
        if (v < 0 || v >= kMaxPagePoints) return 0;
    if (x1 == x2 || y1 == y2) return 0;
    lineWidth = lineWidth <= 0 ? 1 : std::min(lineWidth, 1000);
    double top = w->stampPage.height;
    // Saving and restoring the state keeps the colours and line width from reaching later drawing.
    pw_save_state(w);
    set_rgb(w, "stroke", strokeColor);
    if (fill) set_rgb(w, "fill", fillColor);
    pw_set_line_width(w, float(lineWidth));
    // Converts to bottom-up coordinates. For example, height 792 with y from 62 to 74 gives a
    // bottom edge at 718 and a height of 12.
    pw_rectangle(w, float(std::min(x1, x2)), float(top - std::max(y1, y2)),
                 float(std::abs(x2 - x1)), float(std::abs(y2 - y1)));
    if (fill)
        pw_fill_and_stroke(w);
    else
        pw_stroke_path(w);
    pw_restore_state(w);
    return 1;
}

// --- Drawing ------------------------------------------------------------------------------

int draw_text_flow_element(PwDocument* w, const TextFlowElement& e, StampLayer* layer) {
    if (!pw_is_valid(w) || !layer) return 0;
    int layerWidth = layer->width(-1), layerHeight = layer->height(-1);
    // The writer takes the layer's rotation before anything is drawn.
    w->pageRotation = layer->rotation(-1);
    FlowPen pen;
    // The element's angle is subtracted from 360 before normalize_degrees; for example, 90 gives
    // 270. int64_t keeps the subtraction from overflowing.
    pen.rotation = normalize_degrees(360 - int64_t{e.rotation});
    pen.size = e.fontSize;
    TextFlowLines lines;
    // The file is loaded before element content begins, so a failure here leaves nothing open.
    if (!load_text_file_lines(e, lines)) return 0;
    pw_begin_element_content(w, false);
    pen.font = select_flow_font(w, e);
    // Element content was begun, so it is ended before refusing.
    if (pen.font < 0) {
        pw_end_element_content(w);
        return 0;
    }
    // Wrapping runs before fitting so that page breaks count the wrapped lines.
    wrap_text_flow(w, flow_text_width, e, layerWidth, lines);
    fit_text_flow(w, e, layerHeight, lines);
    draw_flow_lines(w, e, pen, layer, lines);
    pw_end_element_content(w);
    return 1;
}
