// A writer context whose whole output stays in memory, with one page open, and helpers to
// capture the bytes a call writes and the error classes it reports. The tests' scratch
// folders are TempFolders, removed with their files when the test ends.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/TempFolder.h"
#include "writer/PwDocument.h"
#include "writer/content/content_module.h"
#include "writer/file_structure.h"
#include "writer/output_stream.h"

struct PageFixture {
    PwDocument* doc = nullptr;
    std::vector<int> errors;
    std::vector<std::string> messages;  // the message of each report, in order

    static void record(PwDocument* d, int cls, const char* message) {
        static_cast<PageFixture*>(d->opaque)->errors.push_back(cls);
        static_cast<PageFixture*>(d->opaque)->messages.push_back(message);
    }

    // Opens an uncompressed document; with a file name it is written there, else kept in
    // memory. With page, a 612 x 792 page is begun.
    explicit PageFixture(bool page = true, const char* file = "", int compatibility = 14) {
        doc = pw_new_context(record, nullptr, nullptr, nullptr, this);
        pw_add_module(doc, &kPwContentModule);
        doc->compatibility = compatibility;
        pw_open_file(doc, file);
        doc->compression = 0;
        if (page) pw_begin_page(doc, 612, 792);
    }
    ~PageFixture() { pw_delete_context(doc); }

    std::string output() {
        size_t n = 0;
        const uint8_t* b = pw_out_buffer(doc, &n);
        return std::string(reinterpret_cast<const char*>(b), n);
    }
    // The bytes written by f.
    template <class F>
    std::string run(F f) {
        const size_t before = output().size();
        f();
        return output().substr(before);
    }
    bool reported(int cls) const {
        for (int e : errors) {
            if (e == cls) return true;
        }
        return false;
    }
    bool reported(int cls, const std::string& message) const {
        for (size_t i = 0; i < errors.size(); ++i) {
            if (errors[i] == cls && messages[i] == message) return true;
        }
        return false;
    }
};

// Runs a command and returns its standard output (and error unless stdout_only); status
// receives the exit code. mutool's note about its own build ("ICC support is not available")
// is dropped.
inline std::string run_command(const std::string& command, int* status = nullptr,
                               bool stdout_only = false) {
    std::string out;
    FILE* p = popen((command + (stdout_only ? " 2>/dev/null" : " 2>&1")).c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int rc = pclose(p);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    const std::string icc = "warning: ICC support is not available\n";
    for (size_t at = out.find(icc); at != std::string::npos; at = out.find(icc)) {
        out.erase(at, icc.size());
    }
    return out;
}

inline std::string read_file(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

inline size_t count_of(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t p = text.find(piece); p != std::string::npos; p = text.find(piece, p + 1)) ++n;
    return n;
}
