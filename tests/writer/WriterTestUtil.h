// Helpers of the writer core tests: a scratch folder, oracle runs, fixed clock and random.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "writer/PwDocument.h"
#include "writer/output_stream.h"

namespace writer_test {

struct RunResult {
    int status = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

inline std::string readFile(const std::string& path);

// Runs a shell command line (tests only), capturing both outputs. posix_spawn keeps the
// start cheap under the sanitizers (fork of a sanitized process is slow).
inline RunResult run(const std::string& command) {
    static int serial = 0;
    std::string base = (std::filesystem::temp_directory_path() /
                        ("quire_h2_run_" + std::to_string(::getpid()) + "_" +
                         std::to_string(serial++)))
                           .string();
    std::string line = command + " >'" + base + ".out' 2>'" + base + ".err'";
    const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
    RunResult r;
    pid_t pid = 0;
    if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return r;
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFile(base + ".out");
    r.err = readFile(base + ".err");
    std::filesystem::remove(base + ".out");
    std::filesystem::remove(base + ".err");
    return r;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A fresh folder removed at the end of the test.
class ScratchDir {
public:
    ScratchDir() {
        path_ = std::filesystem::temp_directory_path() /
                ("quire_h2_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++));
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::filesystem::path path_;
};

// Fixes the clock (3 July 2024 14:05:09, UTC+05:30 unless given) and the random source for
// the lifetime of the object.
class FixedEnvironment {
public:
    explicit FixedEnvironment(int offsetMinutes = 330) {
        platform::set_time_source([offsetMinutes] {
            platform::LocalTime t;
            t.year = 2024, t.month = 7, t.day = 3, t.hour = 14, t.minute = 5, t.second = 9;
            t.utc_offset_minutes = offsetMinutes;
            return t;
        });
        platform::set_random_source([](uint8_t* out, size_t n) {
            for (size_t i = 0; i < n; ++i) out[i] = uint8_t(0xA5 ^ i);
        });
    }
    ~FixedEnvironment() {
        platform::set_time_source({});
        platform::set_random_source({});
    }
};

// The whole output of a buffer-only context.
inline std::string bufferOf(PwDocument* doc) {
    size_t size = 0;
    const uint8_t* bytes = pw_out_buffer(doc, &size);
    return std::string(reinterpret_cast<const char*>(bytes), size);
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Writes script to path and runs it with Python, each argument quoted for the shell. The
// system interpreter is preferred: version-manager shims start slowly.
inline RunResult runPython(const std::string& path, const std::string& script,
                           const std::vector<std::string>& args = {}) {
    writeFile(path, script);
    std::string line = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    line += " '" + path + "'";
    for (const std::string& arg : args) line += " '" + arg + "'";
    return run(line);
}

// qpdf --check passes with no warning; mutool renders with nothing on standard error but its
// ICC note.
inline void expectValidPdf(const std::string& path, const std::string& password = "") {
    std::string pw = password.empty() ? "" : " --password='" + password + "'";
    RunResult check = run("qpdf --check" + pw + " '" + path + "'");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_EQ(check.err, "") << path;
    EXPECT_NE(check.out.find("No syntax or stream encoding errors"), std::string::npos) << check.out;
    std::string mpw = password.empty() ? "" : " -p '" + password + "'";
    RunResult draw = run("mutool draw -q -o /dev/null -F txt" + mpw + " '" + path + "'");
    EXPECT_EQ(draw.status, 0) << draw.err;
    std::string err = draw.err;
    for (size_t at; (at = err.find("warning: ICC support is not available\n")) != std::string::npos;)
        err.erase(at, 38);
    EXPECT_EQ(err, "") << path;
}

// Runs body in a child process whose files may not grow past limit bytes (RLIMIT_FSIZE), with
// SIGXFSZ at its default action, which ends the process: the code under test must turn a
// write past the limit into a failure of its own. Returns body's result as the child's exit
// status, or 128 + the number of the signal that ended the child.
inline int run_with_file_size_limit(rlim_t limit, const std::function<int()>& body) {
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        struct rlimit r {};
        ::getrlimit(RLIMIT_FSIZE, &r);
        r.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &r);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace writer_test
