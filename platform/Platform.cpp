#include "platform/Platform.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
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

bool convert_charset(const char* from, const char* to, const std::string& in, std::string& out,
                     bool lossy) {
    out.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string buf(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    bool ok = true;
    while (src_left > 0) {
        char* dst = buf.data();
        size_t dst_left = buf.size();
        size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
        out.append(buf.data(), buf.size() - dst_left);
        if (r != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        if (errno == EILSEQ && lossy) {
            out += '?';
            // Skip one input unit; UTF-16 inputs step by two bytes.
            size_t step = (std::string(from).find("16") != std::string::npos) ? 2 : 1;
            step = std::min(step, src_left);
            src += step;
            src_left -= step;
            continue;
        }
        ok = false;
        break;
    }
    iconv_close(cd);
    if (!ok) out.clear();
    return ok;
}

void secure_wipe(void* p, size_t n) {
    volatile unsigned char* q = static_cast<volatile unsigned char*>(p);
    while (n--) *q++ = 0;
}

}  // namespace platform
