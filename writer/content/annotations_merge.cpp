// /Annots of edited and appended pages: the new annotations' references are merged into the
// page dictionary text the update writes.
//
// The text is scanned with its strings skipped and its dictionary and array nesting tracked,
// so that only the page's own /Annots key counts and the array's own "]" is found, whatever
// the existing annotations' texts hold.
#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>

#include "writer/content/annotations.h"
#include "writer/output_stream.h"
#include "writer/pdi_import.h"
#include "writer/pdi_serialize.h"

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0;
}
bool is_delimiter(char c) { return is_space(c) || std::strchr("()<>[]{}/%", c) != nullptr; }

// The index just after a literal string that begins at i ("(").
size_t skip_literal(const std::string& t, size_t i) {
    int depth = 0;
    for (; i < t.size(); ++i) {
        if (t[i] == '\\')
            ++i;
        else if (t[i] == '(')
            ++depth;
        else if (t[i] == ')' && --depth == 0)
            return i + 1;
    }
    return t.size();
}

// The index after the token or balanced value that begins at i.
size_t value_end(const std::string& t, size_t i) {
    if (i >= t.size()) return i;
    if (t[i] == '(') return skip_literal(t, i);
    if (t[i] == '[' || t[i] == '<') {
        int depth = 0;
        for (size_t k = i; k < t.size();) {
            char c = t[k];
            if (c == '(') {
                k = skip_literal(t, k);
                continue;
            }
            if (c == '[' || c == '<')
                ++depth;
            else if ((c == ']' || c == '>') && --depth == 0)
                return k + 1;
            ++k;
        }
        return t.size();
    }
    size_t k = i + (t[i] == '/' ? 1 : 0);
    while (k < t.size() && !is_delimiter(t[k])) ++k;
    return k;
}

// Where the page's own /Annots value begins (npos without one) and where the dictionary's
// closing ">>" stands (npos when the text has none at the top).
struct PageTextScan {
    size_t valueStart = std::string::npos;
    size_t closing = std::string::npos;
};

PageTextScan scan_page_text(const std::string& t, bool entriesOnly) {
    PageTextScan s;
    int dictDepth = 0, arrayDepth = 0;
    const int top = entriesOnly ? 0 : 1;
    for (size_t i = 0; i < t.size();) {
        char c = t[i];
        if (c == '(') {
            i = skip_literal(t, i);
        } else if (c == '<' && i + 1 < t.size() && t[i + 1] == '<') {
            ++dictDepth, i += 2;
        } else if (c == '<') {
            size_t end = t.find('>', i);
            i = end == std::string::npos ? t.size() : end + 1;
        } else if (c == '>' && i + 1 < t.size() && t[i + 1] == '>') {
            if (--dictDepth == 0 && !entriesOnly && s.closing == std::string::npos) s.closing = i;
            i += 2;
        } else if (c == '[' || c == ']') {
            arrayDepth += c == '[' ? 1 : -1;
            ++i;
        } else if (c == '/') {
            size_t end = value_end(t, i);
            bool atTop = dictDepth == top && arrayDepth == 0;
            if (atTop && s.valueStart == std::string::npos && end - i == 7 &&
                strncasecmp(t.c_str() + i, "/Annots", 7) == 0) {
                s.valueStart = end;
                while (s.valueStart < t.size() && is_space(t[s.valueStart])) ++s.valueStart;
            }
            i = end;
        } else {
            ++i;
        }
    }
    return s;
}

// Parses "n g R" at i; returns the index after "R" (0 when it is no reference).
size_t parse_reference(const std::string& t, size_t i, int32_t* num, int32_t* gen) {
    int64_t values[2] = {0, 0};
    for (int v = 0; v < 2; ++v) {
        size_t start = i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])) && i - start < 10)
            values[v] = values[v] * 10 + (t[i++] - '0');
        if (i == start || i >= t.size() || !is_space(t[i])) return 0;
        while (i < t.size() && is_space(t[i])) ++i;
    }
    if (i >= t.size() || t[i] != 'R' || (i + 1 < t.size() && !is_delimiter(t[i + 1]))) return 0;
    if (values[0] > INT32_MAX || values[1] > 65535) return 0;
    *num = static_cast<int32_t>(values[0]);
    *gen = static_cast<int32_t>(values[1]);
    return i + 1;
}

// Reads an input object of the edit context as PDF text.
bool read_edit_input(PwDocument* doc, int32_t num, int32_t gen, std::string& out) {
    PdfDocument* input = doc->edit.document;
    if (!input) return false;
    ScopedObject obj;
    pdi_input_fetch(input, num, gen, obj.get());
    if (obj->isNull()) return false;
    pw_serialize_object(input, doc, *obj, out, PwSerializeAsIs);
    return true;
}

std::string new_references(PwDocument* doc) {
    std::string refs;
    for (PwAnnotation* a = doc->annotations->first; a; a = a->next) {
        a->objectNumber = pw_new_object_id(doc);
        refs += pw_format(doc, " %ld 0 R ", a->objectNumber + doc->edit.base);
    }
    return refs;
}

// Turns the /Annots value at s into an array: a reference to an array object becomes that
// array, a lone annotation reference is wrapped, anything else is replaced by "[ ]".
void make_array_value(PwDocument* doc, std::string& t, size_t s, const PwObjectTextReader& reader) {
    if (s < t.size() && t[s] == '[') return;
    int32_t num = 0, gen = 0;
    size_t after = parse_reference(t, s, &num, &gen);
    if (after > 0) {
        std::string target;
        bool read = reader ? reader(num, gen, target) : read_edit_input(doc, num, gen, target);
        size_t first = target.find_first_not_of(" \t\r\n");
        if (read && first != std::string::npos && target[first] == '[') {
            size_t end = value_end(target, first);
            t.replace(s, after - s, target.substr(first, end - first) + " ");
        } else {
            t.replace(s, after - s, "[ " + t.substr(s, after - s) + " ] ");
        }
        return;
    }
    t.replace(s, value_end(t, s) - s, "[ ] ");
}

// An appended page's array whose first element refers to an array object: that object's
// elements take the reference's place.
void inline_first_element(std::string& t, size_t s, const PwObjectTextReader& reader) {
    size_t at = t.find_first_not_of(" \t\r\n", s + 1);
    int32_t num = 0, gen = 0;
    size_t after = at == std::string::npos ? 0 : parse_reference(t, at, &num, &gen);
    std::string target;
    if (after == 0 || !reader || !reader(num, gen, target)) return;
    size_t first = target.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || target[first] != '[') return;
    size_t end = value_end(target, first);
    if (end - first < 2 || target[end - 1] != ']') return;
    t.replace(at, after - at, target.substr(first + 1, end - first - 2));
}

void merge(PwDocument* doc, std::string& t, bool entriesOnly, const PwObjectTextReader& reader,
           bool appended) {
    if (!pw_is_valid(doc) || !doc->annotations || !doc->annotations->first) return;
    PageTextScan s = scan_page_text(t, entriesOnly);
    if (s.valueStart != std::string::npos) {
        make_array_value(doc, t, s.valueStart, reader);
        if (appended) inline_first_element(t, s.valueStart, reader);
        size_t close = value_end(t, s.valueStart);
        if (close == 0 || close > t.size() || t[close - 1] != ']') close = t.size() + 1;
        std::string refs = new_references(doc);
        if (close > t.size())
            t += "[" + refs + "] ";  // unterminated array: a new one
        else
            t.insert(close - 1, refs);
        return;
    }
    std::string entry = " /Annots [" + new_references(doc) + "] ";
    if (s.closing == std::string::npos)
        t += entry;
    else
        t.insert(s.closing, entry);
}

}  // namespace

void pw_merge_annots_append(PwDocument* doc, std::string& pageText, bool entriesOnly,
                            const PwObjectTextReader& reader) {
    merge(doc, pageText, entriesOnly, reader, false);
}

void pw_merge_annots(PwDocument* doc, std::string& pageText, const PwObjectTextReader& reader) {
    merge(doc, pageText, false, reader, true);
}
