// The page tree of an append-mode file: every leaf in page order, with the attributes it
// inherits (/Resources, /MediaBox, /CropBox, /Rotate) added to its text when it lacks them.
#include <set>

#include "writer/PwDocument.h"
#include "writer/append.h"
#include "writer/append_scan.h"
#include "writer/output_stream.h"
#include "writer/syntax.h"

namespace {

constexpr size_t npos = kPwSyntaxNpos;
constexpr int kMaxTreeDepth = 256;   // as the reader's page tree walk
constexpr int kMaxIndirections = 8;  // references followed to reach a value
constexpr int64_t kLargeFile = 10485760;

struct Inherited {
    std::string resources;  // a dictionary or array value text
    std::string mediaBox;   // "[x1 y1 x2 y2]"
    std::string cropBox;
    std::string rotate;  // a number
};

struct Walk {
    PwDocument* doc;
    std::set<int32_t> visited;
};

std::string entry(const std::string& text, size_t dict, const char* key) {
    size_t v = 0, e = 0, close = 0;
    if (!pw_syntax_find_key(text, dict, key, v, e, close)) return {};
    return text.substr(v, e - v);
}

// A reference value becomes the value of the object it names (a few levels at most).
std::string resolved(PwDocument* doc, std::string value) {
    for (int i = 0; i < kMaxIndirections; ++i) {
        int32_t n = 0, g = 0;
        if (pw_syntax_reference(value, 0, &n, &g) == npos) return value;
        if (!pw_append_object_value(doc, n, value)) return {};
    }
    return {};
}

// "[x1 y1 x2 y2]" written with the writer's number format; empty unless four numbers.
std::string box_text(PwDocument* doc, const std::string& value) {
    size_t p = pw_syntax_skip_space(value, 0);
    if (p >= value.size() || value[p] != '[') return {};
    std::string out = "[";
    ++p;
    for (int i = 0; i < 4; ++i) {
        double v = 0;
        if (!pw_syntax_number(value, p, &v, &p)) return {};
        if (i) out += ' ';
        pw_format_real(doc, out, v);
    }
    return out + "]";
}

std::string rotate_text(PwDocument* doc, const std::string& value) {
    int64_t r = 0;
    return pw_syntax_integer(value, 0, &r, nullptr) ? pw_format(doc, "%ld", r) : std::string();
}

void inherit(PwDocument* doc, const std::string& text, size_t dict, Inherited& inh) {
    std::string v = resolved(doc, entry(text, dict, "/Resources"));
    if (!v.empty()) inh.resources = v;
    v = box_text(doc, resolved(doc, entry(text, dict, "/MediaBox")));
    if (!v.empty()) inh.mediaBox = v;
    v = box_text(doc, resolved(doc, entry(text, dict, "/CropBox")));
    if (!v.empty()) inh.cropBox = v;
    v = rotate_text(doc, resolved(doc, entry(text, dict, "/Rotate")));
    if (!v.empty()) inh.rotate = v;
}

// The largest stream /Length among the first stream the page refers to (files above 10 MB).
void scan_stream_length(PwDocument* doc, const std::string& text, size_t dict) {
    std::string contents = entry(text, dict, "/Contents");
    for (size_t p = 0; p < contents.size(); ++p) {
        int32_t n = 0, g = 0;
        const size_t end = pw_syntax_reference(contents, p, &n, &g);
        if (end == npos) continue;
        std::string object;
        if (!pw_append_object_value(doc, n, object)) return;
        int64_t length = 0;
        std::string value = resolved(doc, entry(object, 0, "/Length"));
        if (pw_syntax_integer(value, 0, &length, nullptr) && length > 0) {
            doc->edit.maxStreamLength = std::max(doc->edit.maxStreamLength, length);
            return;
        }
        p = end;
    }
}

void add_leaf(Walk& w, int32_t number, std::string text, size_t dict, const Inherited& inh) {
    PwDocument* doc = w.doc;
    const size_t end = pw_syntax_object_end(text, dict);
    if (end != npos) {
        std::string added;
        if (entry(text, dict, "/Resources").empty() && !inh.resources.empty())
            added += " /Resources " + inh.resources;
        if (entry(text, dict, "/MediaBox").empty() && !inh.mediaBox.empty())
            added += " /MediaBox " + inh.mediaBox;
        if (entry(text, dict, "/CropBox").empty() && !inh.cropBox.empty())
            added += " /CropBox " + inh.cropBox;
        if (entry(text, dict, "/Rotate").empty() && !inh.rotate.empty())
            added += " /Rotate " + inh.rotate;
        if (!added.empty()) text.insert(end - 2, added + " ");
    }
    if (doc->edit.openedLength > kLargeFile) scan_stream_length(doc, text, dict);
    doc->edit.appendPageNumbers.push_back(number);
    doc->edit.appendPageTexts.push_back(std::move(text));
}

bool walk_node(Walk& w, int32_t number, int depth, Inherited inh);

bool walk_kids(Walk& w, const std::string& kids, int depth, const Inherited& inh) {
    size_t p = pw_syntax_skip_space(kids, 0);
    if (p >= kids.size() || kids[p] != '[') return true;  // not an array: no kids
    ++p;
    for (;;) {
        p = pw_syntax_skip_space(kids, p);
        if (p >= kids.size() || kids[p] == ']') return true;
        int32_t n = 0, g = 0;
        size_t end = pw_syntax_reference(kids, p, &n, &g);
        if (end != npos) {
            if (!walk_node(w, n, depth + 1, inh)) return false;
        } else {
            end = pw_syntax_object_end(kids, p);
            if (end == npos) return true;
        }
        p = end;
    }
}

bool walk_node(Walk& w, int32_t number, int depth, Inherited inh) {
    if (depth > kMaxTreeDepth) return false;
    if (!w.visited.insert(number).second) return true;  // a cycle: the node counted already
    std::string text;
    if (!pw_append_object_text(w.doc, number, text)) return true;  // a missing node: skipped
    const size_t dict = pw_syntax_object_dict(text);
    if (dict == npos) return true;
    inherit(w.doc, text, dict, inh);
    std::string kids = entry(text, dict, "/Kids");
    if (kids.empty()) {
        add_leaf(w, number, std::move(text), dict, inh);
        return true;
    }
    return walk_kids(w, resolved(w.doc, kids), depth, inh);
}

}  // namespace

int pw_append_read_pages(PwDocument* doc) {
    PwEditState& e = doc->edit;
    e.appendPageNumbers.clear();
    e.appendPageTexts.clear();
    Walk w{doc, {}};
    if (!walk_node(w, e.pagesNumber, 0, Inherited{})) return 0;
    return 1;
}

int32_t pw_append_page_count(const PwDocument* doc) {
    return int32_t(doc->edit.appendPageNumbers.size());
}
