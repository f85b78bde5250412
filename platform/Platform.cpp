#include "platform/Platform.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace platform {

PathParts split_path(const std::string& path) {
    PathParts parts;
    size_t slash = path.rfind('/');
    size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    parts.dir = path.substr(0, name_start);
    std::string name = path.substr(name_start);
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        parts.fname = name;
    } else {
        parts.fname = name.substr(0, dot);
        parts.ext = name.substr(dot);
    }
    return parts;
}

std::string absolute_path(const std::string& path) {
    if (path.empty()) return std::filesystem::current_path().string() + "/";
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    if (ec) return path;
    std::string out = p.lexically_normal().string();
    if (path.back() == '/' && (out.empty() || out.back() != '/')) out += '/';
    return out;
}

bool file_exists(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return access(path.c_str(), R_OK) == 0;
}

bool is_directory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::vector<std::string> list_directory(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = opendir(path.c_str());
    if (!dir) return names;
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

void create_folders_for(const std::string& file_path) {
    size_t pos = 1;
    while ((pos = file_path.find('/', pos)) != std::string::npos) {
        std::string prefix = file_path.substr(0, pos);
        if (!prefix.empty() && !is_directory(prefix)) mkdir(prefix.c_str(), 0777);
        ++pos;
    }
}

std::string program_path() {
    std::string buf(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0) return std::string();
    buf.resize(static_cast<size_t>(n));
    return buf;
}

uint32_t tick_count() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms =
        static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms & 0xFFFFFFFFu);
}

namespace {
std::mutex g_source_mutex;
std::function<LocalTime()> g_time_source;
std::function<void(uint8_t*, size_t)> g_random_source;

LocalTime system_local_time() {
    time_t now = time(nullptr);
    struct tm tmv;
    localtime_r(&now, &tmv);
    LocalTime t;
    t.year = tmv.tm_year + 1900;
    t.month = tmv.tm_mon + 1;
    t.day = tmv.tm_mday;
    t.hour = tmv.tm_hour;
    t.minute = tmv.tm_min;
    t.second = tmv.tm_sec;
    t.weekday = tmv.tm_wday;
    t.utc_offset_minutes = static_cast<int>(tmv.tm_gmtoff / 60);
    return t;
}

void system_random(uint8_t* out, size_t n) {
    while (n > 0) {
        ssize_t got = getrandom(out, n, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            // No entropy source: fall back to time-based bytes rather than leaving garbage.
            uint64_t seed = static_cast<uint64_t>(time(nullptr)) ^ tick_count();
            for (size_t i = 0; i < n; ++i) {
                seed = seed * 6364136223846793005ull + 1442695040888963407ull;
                out[i] = static_cast<uint8_t>(seed >> 56);
            }
            return;
        }
        out += got;
        n -= static_cast<size_t>(got);
    }
}
}  // namespace

LocalTime local_time() {
    std::function<LocalTime()> source;
    {
        std::lock_guard<std::mutex> lock(g_source_mutex);
        source = g_time_source;
    }
    return source ? source() : system_local_time();
}

void set_time_source(std::function<LocalTime()> source) {
    std::lock_guard<std::mutex> lock(g_source_mutex);
    g_time_source = std::move(source);
}

void random_bytes(uint8_t* out, size_t n) {
    std::function<void(uint8_t*, size_t)> source;
    {
        std::lock_guard<std::mutex> lock(g_source_mutex);
        source = g_random_source;
    }
    if (source)
        source(out, n);
    else
        system_random(out, n);
}

void set_random_source(std::function<void(uint8_t*, size_t)> source) {
    std::lock_guard<std::mutex> lock(g_source_mutex);
    g_random_source = std::move(source);
}

int create_temp_file(const std::string& folder, const std::string& prefix, std::string& path_out) {
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string base = folder;
    if (!base.empty() && base.back() != '/') base += '/';
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint8_t rnd[8];
        system_random(rnd, sizeof rnd);
        std::string name = base + prefix;
        for (uint8_t b : rnd) name += kDigits[b % 36];
        int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            path_out = name;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

namespace {
mode_t current_umask() {
    // /proc/self/status reads the mask without changing it (umask() would, for a moment).
    if (FILE* status = fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned int mask = 0;
        bool found = false;
        while (!found && fgets(line, sizeof line, status))
            found = sscanf(line, "Umask: %o", &mask) == 1;
        fclose(status);
        if (found) return static_cast<mode_t>(mask);
    }
    mode_t mask = umask(022);
    umask(mask);
    return mask;
}
}  // namespace

bool set_new_file_mode(int fd) { return fchmod(fd, 0666 & ~current_umask()) == 0; }

bool close_file(int fd) { return close(fd) == 0; }

bool rename_file(const std::string& from, const std::string& to) {
    return rename(from.c_str(), to.c_str()) == 0;
}

bool remove_file(const std::string& path) { return unlink(path.c_str()) == 0; }

std::string resolve_symlinks(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return path;
    std::string out = resolved;
    free(resolved);
    return out;
}

bool path_exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool is_writable_file(const std::string& path) { return access(path.c_str(), W_OK) == 0; }

void console_write(const std::string& text) {
    fwrite(text.data(), 1, text.size(), stdout);
    fflush(stdout);
}

namespace {
// The bytes of the invalid sequence at src that become one "?": a UTF-8 lead byte with its
// continuation bytes, one unit of a UTF-16 or UTF-32 source (a lone surrogate must not swallow
// the character after it), one byte otherwise.
size_t invalid_sequence_length(const char* from, const char* src, size_t left) {
    std::string charset = from;
    for (char& c : charset) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    auto starts = [&charset](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (charset.compare(0, strlen(name), name) == 0) return true;
        return false;
    };
    const unsigned char* p = reinterpret_cast<const unsigned char*>(src);
    if (charset == "UTF-8" || charset == "UTF8") {
        size_t n = 1;
        while (n < left && n < 4 && (p[n] & 0xC0) == 0x80) ++n;
        return (p[0] & 0xC0) == 0x80 ? 1 : n;
    }
    if (starts({"UTF-16", "UTF16", "UCS-2", "UCS2", "UNICODE"})) return 2;
    if (starts({"UTF-32", "UTF32", "UCS-4", "UCS4"})) return 4;
    return 1;
}

// An iconv descriptor, closed when it goes out of scope.
class Iconv {
  public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

  private:
    iconv_t cd_;
};

// Appends what brings cd back to its initial shift state (nothing for stateless targets).
bool iconv_reset(iconv_t cd, std::string& out) {
    char buf[64];
    char* dst = buf;
    size_t dst_left = sizeof buf;
    if (iconv(cd, nullptr, nullptr, &dst, &dst_left) == static_cast<size_t>(-1)) return false;
    out.append(buf, sizeof buf - dst_left);
    return true;
}

// Handles a piece of input that iconv refused at src (left bytes from there on): appends its
// replacement to out and sets step to the number of input bytes it stands for; false when
// there is no replacement.
using RefusedPiece =
    std::function<bool(const char* src, size_t left, std::string& out, size_t& step)>;

// Converts all of in with cd, appending to out without returning to the initial shift state.
// A piece cd refuses fails the conversion, or is handed to refused when there is one.
bool iconv_run(iconv_t cd, const std::string& in, std::string& out, const RefusedPiece& refused) {
    std::string buf(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    while (src_left > 0) {
        char* dst = buf.data();
        size_t dst_left = buf.size();
        const size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
        const int error = errno;
        out.append(buf.data(), buf.size() - dst_left);
        if (r != static_cast<size_t>(-1) || error == E2BIG) continue;
        size_t step = 0;
        if ((error != EILSEQ && error != EINVAL) || !refused || !refused(src, src_left, out, step))
            return false;
        step = std::clamp<size_t>(step, 1, src_left);
        src += step;
        src_left -= step;
    }
    return true;
}

// Text between the two halves of a conversion: one 4-byte unit per character, no byte-order
// mark, no shift states.
constexpr const char* kUnits = "UTF-32BE";
const std::string kQuestionMark("\0\0\0?", 4);
}  // namespace

// The source is decoded into UTF-32 and that is encoded into the target, each half with its
// own descriptor. An invalid source sequence becomes a "?" unit in the middle; a character the
// target lacks is one unit there, so stepping over it steps over its whole source character.
// Either way the "?" goes through the target's own encoder, which writes it as it would in
// running text: a stateful target shifts back to ASCII first, and nothing restarts the
// encoder (a restart would repeat a byte-order mark or an ISO-2022-KR header).
bool convert_charset(const char* from, const char* to, const std::string& in, std::string& out,
                     bool lossy) {
    out.clear();
    Iconv decoder(kUnits, from), encoder(to, kUnits);
    if (!decoder.ok() || !encoder.ok()) return false;
    RefusedPiece invalid, unencodable;
    if (lossy) {
        invalid = [from](const char* src, size_t left, std::string& units, size_t& step) {
            units += kQuestionMark;
            step = invalid_sequence_length(from, src, left);
            return true;
        };
        unencodable = [&encoder](const char*, size_t, std::string& bytes, size_t& step) {
            step = 4;
            return iconv_run(encoder.get(), kQuestionMark, bytes, nullptr);
        };
    }
    std::string units;
    const bool ok =
        iconv_run(decoder.get(), in, units, invalid) && iconv_reset(decoder.get(), units) &&
        iconv_run(encoder.get(), units, out, unencodable) && iconv_reset(encoder.get(), out);
    if (!ok) out.clear();
    return ok;
}

namespace {
std::function<void(const std::string&)> g_help_opener;

void default_help_opener(const std::string& path) {
    if (desktop_opener_available() && launch_desktop_opener(path)) return;
    if (!print_file_to_stdout(path)) fprintf(stderr, "Help file not found: %s\n", path.c_str());
}
}  // namespace

bool launch_desktop_opener(const std::string& path) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "xdg-open";
    std::string argument = path;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
}

void show_help_file(const std::string& path) {
    std::function<void(const std::string&)> opener;
    {
        std::lock_guard<std::mutex> lock(g_source_mutex);
        opener = g_help_opener;
    }
    if (opener)
        opener(path);
    else
        default_help_opener(path);
}

void set_help_opener(std::function<void(const std::string&)> opener) {
    std::lock_guard<std::mutex> lock(g_source_mutex);
    g_help_opener = std::move(opener);
}

bool desktop_opener_available() {
    if (!isatty(STDOUT_FILENO)) return false;
    const char* display = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    bool desktop = (display && *display) || (wayland && *wayland);
    const char* path_list = getenv("PATH");
    return desktop && path_list && find_in_path_list("xdg-open", path_list);
}

bool find_in_path_list(const std::string& name, const std::string& path_list) {
    size_t start = 0;
    while (start <= path_list.size()) {
        size_t colon = path_list.find(':', start);
        if (colon == std::string::npos) colon = path_list.size();
        std::string folder = path_list.substr(start, colon - start);
        if (folder.empty()) folder = ".";
        std::string candidate = folder + "/" + name;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return true;
        start = colon + 1;
    }
    return false;
}

bool print_file_to_stdout(const std::string& path) {
    if (!file_exists(path)) return false;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return false;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) fwrite(buffer, 1, n, stdout);
    fclose(file);
    fflush(stdout);
    return true;
}

void secure_wipe(void* p, size_t n) {
    volatile unsigned char* q = static_cast<volatile unsigned char*>(p);
    while (n--) *q++ = 0;
}

}  // namespace platform
