// /Annots of edited and appended pages: the new annotations' references are merged into the
// page dictionary text the update writes.
//
// The text is scanned with its strings skipped and its dictionary and array nesting tracked,
// so that only the page's own /Annots key counts and the array's own "]" is found, whatever
// the existing annotations' texts hold.
#include <string>

#include "writer/content/annotations.h"
#include "writer/output_stream.h"
#include "writer/pdi_import.h"
#include "writer/pdi_serialize.h"
#include "writer/syntax.h"

namespace {

constexpr size_t npos = std::string::npos;

// The index after the value that begins at i (the text's end when it is cut short).
size_t value_end(const std::string& t, size_t i) {
    const size_t end = pw_syntax_object_end(t, i);
    return end == npos ? t.size() : end;
}

// Where the page's own /Annots value begins (npos without one) and where the dictionary's
// closing ">>" stands (npos when the text has none at the top).
struct PageTextScan {
    size_t valueStart = npos;
    size_t closing = npos;
};

PageTextScan scan_page_text(const std::string& t, bool entriesOnly) {
    PageTextScan s;
    size_t value = 0, end = 0, close = npos;
    bool found = false;
    if (entriesOnly) {
        found = pw_syntax_find_entry(t, 0, "/Annots", value, end, close, PwSyntaxMatch::IgnoreCase);
        close = npos;
    } else if (size_t dict = pw_syntax_object_dict(t); dict != npos) {
        found = pw_syntax_find_key(t, dict, "/Annots", value, end, close, PwSyntaxMatch::IgnoreCase);
    }
    if (found) s.valueStart = value;
    s.closing = close;
    return s;
}

// Parses "n g R" at i; returns the index after "R" (0 when it is no reference).
size_t parse_reference(const std::string& t, size_t i, int32_t* num, int32_t* gen) {
    const size_t end = pw_syntax_reference(t, i, num, gen);
    return end == npos ? 0 : end;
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
