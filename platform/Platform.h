// The operating-system layer: the only code that calls POSIX or Linux services directly.
// Paths are UTF-8 bytes with "/" as the separator; there are no drive letters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// A path split like the runtime's path splitter: drive is always empty, dir keeps its
// trailing "/", ext keeps its leading ".".
struct PathParts {
    std::string drive;
    std::string dir;
    std::string fname;
    std::string ext;
};
PathParts split_path(const std::string& path);

// The absolute, lexically normal form of a path; a trailing "/" is kept.
std::string absolute_path(const std::string& path);

// True for a readable regular file (links followed).
bool file_exists(const std::string& path);
// True for a folder (links followed). Never changes the current folder.
bool is_directory(const std::string& path);
// True when both paths name the same existing file (device and inode).
bool same_file(const std::string& a, const std::string& b);

// The names (not paths) of a folder's entries, "." and ".." left out, sorted in byte order.
std::vector<std::string> list_directory(const std::string& path);

// Creates every missing folder of a path (the part after the last "/" is a file name and
// is not created). Failures are ignored, as callers only try.
void create_folders_for(const std::string& file_path);

// The full path of the running program.
std::string program_path();

// Milliseconds of a monotonic clock, wrapping at 2^32.
uint32_t tick_count();

struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int utc_offset_minutes = 0;  // east of UTC is positive
    int weekday = 0;             // 0 = Sunday
};
// The current local time. Tests replace the source with set_time_source.
LocalTime local_time();
void set_time_source(std::function<LocalTime()> source);  // empty function restores the clock

// Fills the buffer with random bytes from getrandom(). Tests replace the source.
void random_bytes(uint8_t* out, size_t n);
void set_random_source(std::function<void(uint8_t*, size_t)> source);

// Creates a new file exclusively in the folder, named prefix + random suffix; returns its
// descriptor (or -1) and its path through path_out. The file gets mode 0600.
int create_temp_file(const std::string& folder, const std::string& prefix, std::string& path_out);

// Gives an open file the mode a newly created file would get (0666 less the umask).
bool set_new_file_mode(int fd);
// Closes a descriptor; false when close reports an error (data may not have been written).
bool close_file(int fd);
// rename(2): replaces `to` atomically when both are in one file system. False on error.
bool rename_file(const std::string& from, const std::string& to);
// Removes a file (not a folder). False on error.
bool remove_file(const std::string& path);
// A path that is a symbolic link, resolved to the file it finally names (absolute); any other
// path (also a link that leads nowhere) is returned as it is.
std::string resolve_symlinks(const std::string& path);
// True when something of any kind exists at path (links not followed).
bool path_exists(const std::string& path);
// True when path can be opened for writing by this process (access W_OK).
bool is_writable_file(const std::string& path);

// Writes text to standard output exactly as it is (no line-end translation) and flushes it.
void console_write(const std::string& text);

// One installed font face as fontconfig lists it.
struct InstalledFont {
    std::string family;           // first family name
    std::string style;            // first style name ("Regular", "Bold Italic", ...)
    std::string full_name;        // first full name, empty when the font has none
    std::string postscript_name;  // empty when the font has none
    std::string file;
    int index = 0;       // face index within a collection file
    std::string format;  // "TrueType", "CFF", "Type 1", ...
};
// Every font face fontconfig knows, sorted by file, then index. With an empty config_file the
// default configuration is used; otherwise a private configuration built from that file alone
// (tests point it at fixture folders). An empty list on any failure.
std::vector<InstalledFont> list_installed_fonts(const std::string& config_file = "");
// Finds an installed face by name, compared without regard to ASCII case: its PostScript name,
// else its full name, else its family (the upright regular face of the family when it has one,
// else its first face). Never a substitute: false when no face carries the name.
bool find_installed_font(const std::vector<InstalledFont>& fonts, const std::string& name,
                         InstalledFont& out);

// Converts between character sets with iconv ("UTF-8", "UTF-16BE", "CP1252", ...).
// Returns false when the conversion cannot be set up. An invalid sequence or a character the
// target lacks fails the conversion, or when lossy is true becomes one "?" written as the target
// writes it in running text (a stateful target shifts back to ASCII before it; no second
// byte-order mark). A character the target lacks is one "?" for all of its source bytes.
bool convert_charset(const char* from, const char* to, const std::string& in, std::string& out,
                     bool lossy);

// Shows a help file. When standard output is a terminal, a desktop session exists (DISPLAY or
// WAYLAND_DISPLAY is set) and xdg-open is on PATH, the file is opened with xdg-open (its output
// to /dev/null); otherwise, or when xdg-open cannot be started, the file's text is written to
// standard output. Tests replace the way it is shown with set_help_opener.
void show_help_file(const std::string& path);
void set_help_opener(std::function<void(const std::string&)> opener);  // empty: the default
// Starts xdg-open (found on PATH) on the file without waiting for it, its standard streams on
// /dev/null; false when it cannot be started.
bool launch_desktop_opener(const std::string& path);
// True when the desktop opener may be used (the conditions above).
bool desktop_opener_available();
// True when one folder of path_list (folders separated by ":") holds an executable regular
// file called name.
bool find_in_path_list(const std::string& name, const std::string& path_list);
// Writes the bytes of the file to standard output as they are; false when it cannot be read.
bool print_file_to_stdout(const std::string& path);

// Overwrites memory so the compiler cannot drop the write (for secrets).
void secure_wipe(void* p, size_t n);

}  // namespace platform
