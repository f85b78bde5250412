#include "writer/content/resource_merge.h"

#include <charconv>
#include <cstring>

#include "writer/content/content_util.h"

namespace {

constexpr size_t npos = std::string::npos;
constexpr int kMaxDepth = 64;

bool is_space(unsigned char c) {
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool is_delim(unsigned char c) { return std::strchr("()<>[]{}/%", c) != nullptr && c != 0; }

bool is_regular(unsigned char c) { return !is_space(c) && !is_delim(c); }

size_t regular_end(const std::string& t, size_t p) {
    while (p < t.size() && is_regular(static_cast<unsigned char>(t[p]))) ++p;
    return p;
}

size_t literal_end(const std::string& t, size_t p) {
    int depth = 0;
    for (; p < t.size(); ++p) {
        if (t[p] == '\\') {
            ++p;
        } else if (t[p] == '(') {
            ++depth;
        } else if (t[p] == ')' && --depth == 0) {
            return p + 1;
        }
    }
    return npos;
}

bool is_integer(const std::string& t, size_t b, size_t e) {
    if (b == e) return false;
    for (size_t i = b; i < e; ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
    }
    return true;
}

// After an integer token ending at e: the end of " g R" when a reference follows, else e.
size_t reference_end(const std::string& t, size_t e) {
    const size_t g = pw_syntax_skip_space(t, e);
    const size_t ge = regular_end(t, g);
    if (!is_integer(t, g, ge)) return e;
    const size_t r = pw_syntax_skip_space(t, ge);
    if (r < t.size() && t[r] == 'R' && regular_end(t, r) == r + 1) return r + 1;
    return e;
}

size_t object_end(const std::string& t, size_t p, int depth);

// Objects up to the closing text (">>" or "]") that starts at or after p.
size_t container_end(const std::string& t, size_t p, const char* close, int depth) {
    const size_t n = std::strlen(close);
    for (;;) {
        p = pw_syntax_skip_space(t, p);
        if (p >= t.size()) return npos;
        if (t.compare(p, n, close) == 0) return p + n;
        p = object_end(t, p, depth + 1);
        if (p == npos) return npos;
    }
}

size_t object_end(const std::string& t, size_t p, int depth) {
    if (depth > kMaxDepth) return npos;
    p = pw_syntax_skip_space(t, p);
    if (p >= t.size()) return npos;
    const char c = t[p];
    if (t.compare(p, 2, "<<") == 0) return container_end(t, p + 2, ">>", depth);
    if (c == '<') {
        const size_t e = t.find('>', p);
        return e == npos ? npos : e + 1;
    }
    if (c == '(') return literal_end(t, p);
    if (c == '[') return container_end(t, p + 1, "]", depth);
    if (c == '/') return regular_end(t, p + 1);
    if (!is_regular(static_cast<unsigned char>(c))) return npos;
    const size_t e = regular_end(t, p);
    return is_integer(t, p, e) ? reference_end(t, e) : e;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A name token with its #xx escapes decoded.
std::string decoded_name(const std::string& t, size_t b, size_t e) {
    std::string out;
    for (size_t i = b; i < e; ++i) {
        if (t[i] == '#' && i + 2 < e && hex_value(t[i + 1]) >= 0 && hex_value(t[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(t[i + 1]) * 16 + hex_value(t[i + 2]));
            i += 2;
        } else {
            out += t[i];
        }
    }
    return out;
}

// Inserts the entries before the closing ">>" of the dictionary that starts at pos.
bool insert_into_dict(std::string& t, size_t pos, const std::string& entries) {
    pos = pw_syntax_skip_space(t, pos);
    if (t.compare(pos, 2, "<<") != 0) return false;
    const size_t end = object_end(t, pos, 0);
    if (end == npos) return false;
    t.insert(end - 2, " " + entries);
    return true;
}

bool merge_into_reference(PwDocument* doc, const std::string& t, size_t pos,
                          const std::string& entries) {
    int32_t number = 0;
    const size_t e = regular_end(t, pos);
    if (std::from_chars(t.data() + pos, t.data() + e, number).ec != std::errc() || number <= 0) {
        return false;
    }
    PwContentState& cs = pw_cs(doc);
    for (PwResourceRewrite& r : cs.resourceRewrites) {
        if (r.number == number) return insert_into_dict(r.dictText, 0, entries);
    }
    PwResourceRewrite rewrite;
    rewrite.number = number;
    if (!cs.fetchInputObject || !cs.fetchInputObject(number, rewrite.dictText)) return false;
    if (!insert_into_dict(rewrite.dictText, 0, entries)) return false;
    cs.resourceRewrites.push_back(std::move(rewrite));
    return true;
}

}  // namespace

size_t pw_syntax_skip_space(const std::string& t, size_t p) {
    while (p < t.size()) {
        const unsigned char c = static_cast<unsigned char>(t[p]);
        if (c == '%') {
            while (p < t.size() && t[p] != '\r' && t[p] != '\n') ++p;
        } else if (is_space(c)) {
            ++p;
        } else {
            break;
        }
    }
    return p;
}

size_t pw_syntax_object_end(const std::string& text, size_t pos) {
    return object_end(text, pos, 0);
}

bool pw_syntax_find_key(const std::string& t, size_t dict_pos, const char* key, size_t& value_pos,
                        size_t& value_end, size_t& close_pos) {
    close_pos = npos;
    size_t p = pw_syntax_skip_space(t, dict_pos);
    if (t.compare(p, 2, "<<") != 0) return false;
    p += 2;
    for (;;) {
        p = pw_syntax_skip_space(t, p);
        if (p >= t.size()) return false;
        if (t.compare(p, 2, ">>") == 0) {
            close_pos = p;
            return false;
        }
        const size_t key_end = object_end(t, p, 1);
        const size_t v = pw_syntax_skip_space(t, key_end == npos ? t.size() : key_end);
        const size_t v_end = object_end(t, v, 1);
        if (key_end == npos || v_end == npos || t[p] != '/') return false;
        if (decoded_name(t, p, key_end) == key) {
            value_pos = v;
            value_end = v_end;
            return true;
        }
        p = v_end;
    }
}

int pw_merge_resource_entries(PwDocument* doc, std::string& resources, const char* key,
                              const std::string& entries) {
    if (!pw_is_valid(doc)) return 0;
    size_t v = 0, v_end = 0, close = npos;
    const size_t start = pw_syntax_skip_space(resources, 0);
    bool ok = false;
    if (pw_syntax_object_end(resources, start) == npos) {
        // Not a complete object: leave it as it is.
    } else if (pw_syntax_find_key(resources, start, key, v, v_end, close)) {
        if (resources.compare(v, 2, "<<") == 0) {
            ok = insert_into_dict(resources, v, entries);
        } else if (is_integer(resources, v, regular_end(resources, v)) &&
                   reference_end(resources, regular_end(resources, v)) == v_end) {
            ok = merge_into_reference(doc, resources, v, entries);
        }
    } else if (close != npos) {
        resources.insert(start + 2, std::string(key) + " << " + entries + " >> ");
        ok = true;
    }
    if (!ok) pw_report_error(doc, PwErrInternal, "");
    return ok ? 1 : 0;
}

void pw_write_resource_rewrites(PwDocument* doc,
                                const std::function<void(int32_t, int64_t)>& record) {
    if (!pw_is_valid(doc)) return;
    for (const PwResourceRewrite& r : pw_cs(doc).resourceRewrites) {
        if (record) record(r.number, pw_out_tell(doc));
        pw_out_printf(doc, "%d 0 obj ", r.number);
        pw_out_write(doc, r.dictText.data(), r.dictText.size());
        pw_out_puts(doc, " endobj ");
    }
    pw_cs(doc).resourceRewrites.clear();
}
