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

// Converts between character sets with iconv ("UTF-8", "UTF-16BE", "CP1252", ...).
// Returns false when the conversion cannot be set up or the input holds an invalid
// sequence; unmappable characters become "?" when lossy is true, else fail.
bool convert_charset(const char* from, const char* to, const std::string& in, std::string& out,
                     bool lossy);

// Overwrites memory so the compiler cannot drop the write (for secrets).
void secure_wipe(void* p, size_t n);

}  // namespace platform
