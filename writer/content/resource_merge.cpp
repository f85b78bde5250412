/*
 * Adds resource entries to a page's resource dictionary text without duplicating keys.
 * pw_merge_resource_entries finds the sub-dictionary under a key and handles it in one of three
 * ways: it edits an inline dictionary in place, inserts a new one, or follows a reference into an
 * input object. Referenced objects are fetched through the content state's fetchInputObject
 * callback and kept in resourceRewrites as pending copies. A later merge into the same object
 * number reuses the edited copy. pw_write_resource_rewrites must run after all merges of the
 * update: it emits each pending copy as an object and empties the list.
 */
#include "writer/content/resource_merge.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "writer/content/content_util.h"

namespace {

constexpr size_t npos = std::string::npos;

// The entries ("/Key value" pairs) whose keys the dictionary at pos does not hold yet: a
// resource dictionary that several pages share receives each entry once. Entries that
// cannot be read are kept as they stand.
std::string missing_entries(const std::string& t, size_t pos, const std::string& entries) {
    std::string missing;
    for (size_t p = pw_syntax_skip_space(entries, 0); p < entries.size();
         p = pw_syntax_skip_space(entries, p)) {
        // An entry must start with a name; the key runs from the '/' to the token end, so the
        // lookup below includes the slash.
        const size_t keyEnd = entries[p] == '/' ? pw_syntax_token_end(entries, p + 1) : npos;
        const size_t end = keyEnd == npos ? npos : pw_syntax_object_end(entries, keyEnd);
        // Once an entry cannot be read, it and everything after it is appended unchecked, so no
        // input text is dropped.
        if (end == npos) return missing + entries.substr(p);
        size_t v = 0, e = 0, close = 0;
        if (!pw_syntax_find_key(t, pos, entries.substr(p, keyEnd - p).c_str(), v, e, close))
            missing += entries.substr(p, end - p) + " ";
        p = end;
    }
    return missing;
}

// Inserts the entries that it lacks before the closing ">>" of the dictionary that starts
// at pos.
bool insert_into_dict(std::string& t, size_t pos, const std::string& entries) {
    pos = pw_syntax_skip_space(t, pos);
    if (t.compare(pos, 2, "<<") != 0) return false;
    const size_t end = pw_syntax_object_end(t, pos);
    if (end == npos) return false;
    const std::string missing = missing_entries(t, pos, entries);
    // Nothing is inserted when every key is present, and that still counts as success; end - 2
    // puts the text before the two closing characters, with a leading space as separator.
    if (!missing.empty()) t.insert(end - 2, " " + missing);
    return true;
}

bool merge_into_reference(PwDocument* doc, const std::string& t, size_t pos,
                          const std::string& entries) {
    int32_t number = 0, generation = 0;
    // The generation read here is not used; the written object takes its generation from the old
    // cross-reference table instead.
    if (pw_syntax_reference(t, pos, &number, &generation) == npos || number <= 0) return false;
    PwContentState& cs = pw_cs(doc);
    for (PwResourceRewrite& r : cs.resourceRewrites) {
        // A later page that references an already rewritten object merges into that edited copy,
        // so the entries of both pages end up in the one object written at the end.
        if (r.number == number) return insert_into_dict(r.dictText, 0, entries);
    }
    PwResourceRewrite rewrite;
    rewrite.number = number;
    if (!cs.fetchInputObject || !cs.fetchInputObject(number, rewrite.dictText)) return false;
    if (!insert_into_dict(rewrite.dictText, 0, entries)) return false;
    // Only a successfully edited copy is queued; on any failure the list stays unchanged.
    cs.resourceRewrites.push_back(std::move(rewrite));
    return true;
}

}  // namespace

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
        } else if (int32_t n = 0, g = 0; pw_syntax_reference(resources, v, &n, &g) == v_end) {
            ok = merge_into_reference(doc, resources, v, entries);
        }
    } else if (close != npos) {
        // With the key absent, a fresh sub-dictionary goes right after the opening "<<" at start;
        // close != npos is taken as the sign that the text was scanned as a dictionary.
        resources.insert(start + 2, std::string(key) + " << " + entries + " >> ");
        ok = true;
    }
    if (!ok) pw_report_error(doc, PwErrInternal, "");
    return ok ? 1 : 0;
}

void pw_write_resource_rewrites(PwDocument* doc,
                                const std::function<void(int32_t, int64_t)>& record) {
    if (!pw_is_valid(doc)) return;
    const std::vector<int32_t>& generations = doc->edit.oldXrefGenerations;
    for (const PwResourceRewrite& r : pw_cs(doc).resourceRewrites) {
        // The object keeps its generation, which its cross-reference entry keeps too.
        const auto at = static_cast<size_t>(r.number);
        // A number beyond the table, or a negative stored generation, gives generation 0.
        const int32_t generation = at < generations.size() ? std::max(generations[at], 0) : 0;
        // The offset is taken before the "obj" header is written, so it points at the start of the
        // object.
        if (record) record(r.number, pw_out_tell(doc));
        pw_out_printf(doc, "%d %d obj ", r.number, generation);
        pw_out_write(doc, r.dictText.data(), r.dictText.size());
        pw_out_puts(doc, " endobj ");
    }
    // Clearing the list makes a second call write nothing.
    pw_cs(doc).resourceRewrites.clear();
}
