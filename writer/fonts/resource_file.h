// The resource file: maps font and encoding names to files in the categories "FontAFM",
// "FontPFM", "FontOutline" and "Encoding". The file is read at most once per document.
#pragma once

#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

struct PwDocument;

struct PwResourceEntry {
    std::string key;
    std::string value;  // a file name
};

struct PwResourceCategory {
    std::string name;
    std::vector<PwResourceEntry> entries;  // in the order added
};

// The resource lists of one document.
struct PwResourceLists {
    std::vector<PwResourceCategory> categories;  // in the order first seen
    std::string resourceFile;                    // the "resourcefile" parameter (unset here)
    std::string searchPrefix;                    // the document's search prefix (unset here)
    bool fileRead = false;                       // the resource file was tried
};

// The document's resource lists, made empty on first use.
PwResourceLists& pw_resource_lists(PwDocument* doc);

// The value of name in category, or null. search 0 looks only at what is known; 1 also reads
// the resource file (once per document) when nothing or not the name is known yet. The text
// belongs to the document.
const char* pw_find_resource(PwDocument* doc, const char* category, const char* name, int search);
// Adds an entry (categories other than the four font ones are ignored). With a non-empty
// prefix the value becomes prefix + "/" + value; without one a leading "./" is dropped.
void pw_add_resource(PwDocument* doc, const char* category, const char* key, const char* value,
                     const char* prefix);
// Reads the resource file (named by the environment variable " ", else the "resourcefile"
// parameter, else the file " "); sets the read flag first.
void pw_load_resource_map(PwDocument* doc);
// The next logical line (comments stripped, empty lines skipped, "\" continuations joined,
// line end as LF), or false at the end of the file.
bool pw_read_resource_line(PwDocument* doc, std::FILE* file, std::string& line);
// Cuts the line at its first "%" that is not escaped by a backslash and drops trailing tabs,
// LF, CR and blanks.
void pw_strip_comment(std::string& line);
void pw_free_resources(PwDocument* doc);

// Opens a regular file of at most max_size bytes for reading (mode "r" or "rb"); null
// otherwise. Files named by resources are outside input.
std::FILE* pw_open_font_input(const std::string& path, const char* mode, long long max_size);
// Reads a whole regular file of at most max_size bytes; false when it cannot be read.
bool pw_read_font_input(const std::string& path, long long max_size, std::string& out);
bool pw_read_font_input(const std::string& path, long long max_size, std::vector<uint8_t>& out);
