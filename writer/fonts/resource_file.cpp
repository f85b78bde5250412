/*
 * Looks up font and encoding file names per document. Entries come from pw_add_resource calls or
 * from a resource file read line by line, and pw_find_resource searches them, loading the file on
 * demand. The file is scanned for a first line starting with "."; after it, "/" lines set a path
 * prefix, other lines name a category, and key=value lines up to the next "." line belong to that
 * category. The lists live behind a shared pointer in the document, created empty by
 * pw_resource_lists and dropped by pw_free_resources. Size-checked openers and whole-file readers
 * for font inputs sit here too.
 */
#include "writer/fonts/resource_file.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "writer/PwDocument.h"

namespace {

// Longer physical lines are still consumed up to their line end, but the excess bytes are dropped.
constexpr size_t kLineMax = 1023;              // bytes kept of one physical line
// Joining stops once the logical line reaches this length; its trailing backslash then stays and
// the next physical line starts a line of its own.
constexpr size_t kLogicalLineMax = 64 * 1024;  // joined continuation lines
// Largest resource file, in bytes, that pw_load_resource_map opens.
constexpr long long kResourceFileMax = 4LL << 20;

// Only entries in these categories are stored; pw_add_resource drops the rest.
const char* const kCategories[] = {"FontOutline", "FontAFM", "Encoding", "FontPFM"};

bool known_category(const char* name) {
    for (const char* c : kCategories) {
        if (std::strcmp(c, name) == 0) return true;
    }
    return false;
}

// Reports only when the document's font warnings are on; the text goes through "%s", so a "%" in a
// file name is not read as a format.
void warn(PwDocument* doc, int cls, const char* text) {
    if (doc->fonts.fontWarning) pw_report_error(doc, cls, "%s", text);
}

// One physical line without its line end (at most kLineMax bytes are kept); false at the end.
bool read_physical_line(std::FILE* file, std::string& line) {
    line.clear();
    int c = std::fgetc(file);
    if (c == EOF) return false;
    while (c != EOF && c != '\n' && c != '\r') {
        if (line.size() < kLineMax) line += static_cast<char>(c);
        c = std::fgetc(file);
    }
    // A CR, an LF or the pair CR LF each ends a line; after a CR, any character other than LF is
    // pushed back to start the next line.
    if (c == '\r') {
        const int next = std::fgetc(file);
        if (next != '\n' && next != EOF) std::ungetc(next, file);
    }
    return true;
}

// Position of the "=" that separates key and value: not the first character and not escaped.
size_t entry_separator(const std::string& line) {
    // Starting at 1 means a key is never empty: "=abc" has no separator, and "a\=b=c" splits at
    // the second "=", giving key "a\=b" with its backslash kept.
    for (size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '=' && line[i - 1] != '\\') return i;
    }
    return std::string::npos;
}

void add_entry(PwDocument* doc, const std::string& category, const std::string& line,
               const std::string& prefix) {
    const size_t eq = entry_separator(line);
    // Lines without a separator are skipped silently.
    if (eq == std::string::npos) return;
    const std::string key = line.substr(0, eq);
    std::string value = line.substr(eq + 1);
    // Example: "Times==/abs/t.pfb" gives value "/abs/t.pfb" with no prefix, while "Times=t.pfb"
    // under section prefix "fonts" gives "fonts/t.pfb".
    if (!value.empty() && value[0] == '=') {
        value.erase(0, 1);  // absolute: no prefix
        pw_add_resource(doc, category.c_str(), key.c_str(), value.c_str(), "");
        return;
    }
    // With no section prefix the document's search prefix is used; if that is empty too,
    // pw_add_resource only drops a leading "./".
    const std::string& p = prefix.empty() ? pw_resource_lists(doc).searchPrefix : prefix;
    pw_add_resource(doc, category.c_str(), key.c_str(), value.c_str(), p.c_str());
}

// The resource file's name: the environment variable " " or the "resourcefile" parameter;
// empty (no resource file) when neither is set.
std::string resource_file_name(PwDocument* doc) {
    // The environment variable wins over the parameter whenever it is set and non-empty.
    const char* env = std::getenv(" ");
    if (env != nullptr && *env != 0) return env;
    return pw_resource_lists(doc).resourceFile;
}

void read_sections(PwDocument* doc, std::FILE* file) {
    std::string line;
    std::string prefix;
    // The caller has already consumed the first "." line, and every line returned here is
    // non-empty, so line[0] is valid.
    while (pw_read_resource_line(doc, file, line)) {
        if (line[0] == '/') {
            // Example: "/./fonts" sets prefix "fonts", which holds for all later categories until
            // the next "/" line.
            prefix = line.substr(1);
            if (prefix.compare(0, 2, "./") == 0) prefix.erase(0, 2);
            continue;
        }
        const std::string category = line;
        // Entries run until a line starting with "." or the end of the file; a "/" line met here
        // is taken as an entry, not as a prefix.
        while (pw_read_resource_line(doc, file, line) && line[0] != '.') {
            add_entry(doc, category, line, prefix);
        }
    }
}

}  // namespace

std::FILE* pw_open_font_input(const std::string& path, const char* mode, long long max_size) {
    struct stat st;
    // Directories, devices and files over max_size are rejected before opening; read_whole_file
    // checks again on the opened file.
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > max_size) {
        return nullptr;
    }
    return std::fopen(path.c_str(), mode);
}

namespace {

// Reads the whole regular file into out at once (its size taken from the open file); false
// when it is larger than max_size, changes while it is read, or cannot be read.
template <class Buffer>
bool read_whole_file(const std::string& path, long long max_size, Buffer& out) {
    out.clear();
    std::FILE* file = pw_open_font_input(path, "rb", max_size);
    if (file == nullptr) return false;
    struct stat st;
    // The size is taken again from the open file, because the path could by now name a different
    // file than the one stat saw.
    bool ok = fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
              st.st_size <= max_size;
    if (ok) {
        out.resize(static_cast<size_t>(st.st_size));
        // The extra fgetc must hit EOF, so a file that grew after fstat fails instead of being cut
        // short.
        ok = std::fread(out.data(), 1, out.size(), file) == out.size() &&
             std::fgetc(file) == EOF && !std::ferror(file);
    }
    std::fclose(file);
    // On any failure out is left empty, never half filled.
    if (!ok) out.clear();
    return ok;
}

}  // namespace

bool pw_read_font_input(const std::string& path, long long max_size, std::string& out) {
    return read_whole_file(path, max_size, out);
}

bool pw_read_font_input(const std::string& path, long long max_size, std::vector<uint8_t>& out) {
    return read_whole_file(path, max_size, out);
}

PwResourceLists& pw_resource_lists(PwDocument* doc) {
    auto& lists = doc->fonts.resources;
    // Created on first use, so callers never need to check the pointer for null.
    if (!lists) lists = std::make_shared<PwResourceLists>();
    return *lists;
}

void pw_strip_comment(std::string& line) {
    for (size_t i = 0; i < line.size(); ++i) {
        // Only an unescaped "%" starts a comment, and a "\%" keeps its backslash. Example:
        // "a=b.pfb % note" becomes "a=b.pfb".
        if (line[i] == '%' && (i == 0 || line[i - 1] != '\\')) {
            line.resize(i);
            break;
        }
    }
    while (!line.empty() && std::strchr("\t\n\r ", line.back()) != nullptr) line.pop_back();
}

bool pw_read_resource_line(PwDocument*, std::FILE* file, std::string& line) {
    std::string part;
    do {
        if (!read_physical_line(file, line)) return false;
        pw_strip_comment(line);
    } while (line.empty());
    // A trailing backslash joins the next physical line; an empty or missing next line ends the
    // joining with the backslash already removed. Example: "a=b\" followed by "c.afm" gives
    // "a=bc.afm".
    while (line.back() == '\\' && line.size() < kLogicalLineMax) {
        line.pop_back();
        if (!read_physical_line(file, part)) break;
        pw_strip_comment(part);
        if (part.empty()) break;
        line += part;
    }
    return !line.empty();
}

void pw_add_resource(PwDocument* doc, const char* category, const char* key, const char* value,
                     const char* prefix) {
    if (!pw_is_valid(doc) || category == nullptr || key == nullptr || value == nullptr) return;
    if (!known_category(category)) return;
    std::string v = value;
    // Example: prefix "fonts" with value "x.pfb" gives "fonts/x.pfb"; with no prefix, "./x.pfb"
    // becomes "x.pfb".
    if (prefix != nullptr && *prefix != 0) {
        v = std::string(prefix) + "/" + v;
    } else if (v.compare(0, 2, "./") == 0) {
        v.erase(0, 2);
    }
    auto& categories = pw_resource_lists(doc).categories;
    // Duplicate keys are appended, and pw_find_resource returns the first match, so the earliest
    // entry wins.
    for (PwResourceCategory& c : categories) {
        if (c.name == category) {
            c.entries.push_back({key, v});
            return;
        }
    }
    categories.push_back({category, {{key, v}}});
}

void pw_load_resource_map(PwDocument* doc) {
    PwResourceLists& lists = pw_resource_lists(doc);
    // The flag is set before opening, so a missing or unreadable file is tried, and warned about,
    // at most once until pw_free_resources.
    if (lists.fileRead) return;
    lists.fileRead = true;
    const std::string name = resource_file_name(doc);
    if (name.empty()) return;
    std::FILE* file = pw_open_font_input(name, "r", kResourceFileMax);
    if (file == nullptr) {
        warn(doc, PwErrWrite, name.c_str());
        return;
    }
    std::string line;
    bool started = false;
    while (!started && read_physical_line(file, line)) started = !line.empty() && line[0] == '.';
    if (started) read_sections(doc, file);
    std::fclose(file);
}

const char* pw_find_resource(PwDocument* doc, const char* category, const char* name, int search) {
    if (!pw_is_valid(doc) || category == nullptr || name == nullptr) return nullptr;
    PwResourceLists& lists = pw_resource_lists(doc);
    // Tracing search 1: on the first pass, an empty list with the file unread loads the file
    // first. A found key returns its value. A known category without the key returns null once the
    // file has been read; otherwise the file is loaded and a second pass searches again. A
    // category still unknown after the file was read gives a warning naming that category.
    for (int pass = 0; pass < 2; ++pass) {
        if (search == 1 && lists.categories.empty() && !lists.fileRead) pw_load_resource_map(doc);
        for (const PwResourceCategory& c : lists.categories) {
            if (c.name != category) continue;
            for (const PwResourceEntry& e : c.entries) {
                if (e.key == name) return e.value.c_str();
            }
            if (lists.fileRead) return nullptr;
            break;
        }
        if (search == 0) return nullptr;
        if (lists.fileRead) {
            warn(doc, PwErrInternal, category);
            return nullptr;
        }
        pw_load_resource_map(doc);
    }
    return nullptr;
}

void pw_free_resources(PwDocument* doc) {
    // After the reset, the next pw_resource_lists call starts empty with the read flag cleared, so
    // the file would be read again.
    if (pw_is_valid(doc)) doc->fonts.resources.reset();
}
