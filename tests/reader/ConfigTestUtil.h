// Helpers for the configuration, encoding and CMap tests: temporary folders, files, captured
// diagnostics, environment overrides and running oracle scripts.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "reader/Diagnostics.h"

namespace h7test {

class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/quire-h7-XXXXXX";
        path_ = mkdtemp(tmpl) ? tmpl : "";
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Collects every diagnostic while alive.
class ErrorCapture {
public:
    ErrorCapture()
    {
        old_ = setErrorHook([this](ErrorCategory c, int64_t, const std::string& m) {
            categories.push_back(c);
            messages.push_back(m);
        });
    }
    ~ErrorCapture() { setErrorHook(old_); }
    bool has(const std::string& m) const
    {
        for (const std::string& s : messages)
            if (s == m)
                return true;
        return false;
    }
    std::vector<ErrorCategory> categories;
    std::vector<std::string> messages;

private:
    ErrorHook old_;
};

// Sets (or with null unsets) an environment variable for the scope.
class EnvGuard {
public:
    EnvGuard(const char* name, const char* value) : name_(name)
    {
        const char* old = getenv(name);
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvGuard()
    {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    bool had_ = false;
};

// Runs a shell command and returns its standard output; fails the test on a non-zero exit.
inline std::string runOracle(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        ADD_FAILURE() << "cannot run: " << command;
        return out;
    }
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int rc = pclose(p);
    EXPECT_EQ(rc, 0) << "oracle failed: " << command;
    return out;
}

// Runs a python3 script given as text.
inline std::string runPython(const std::string& script, const std::string& args = "")
{
    TempDir dir;
    writeFile(dir.file("oracle.py"), script);
    // Debian's interpreter directly: a version-manager shim on PATH costs seconds per start.
    const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    return runOracle(std::string(python) + " " + dir.file("oracle.py") + " " + args);
}

// Lines "stem code name" ("-" for an empty code) of reportlab's encoding data files, for the
// given stems (standard, macroman, winansi, macexpert, symbol, zapfdingbats).
inline std::string reportlabEncodingLines(const std::string& stems)
{
    return runPython(R"(
import sys
base = '/usr/lib/python3/dist-packages/reportlab/pdfbase/_fontdata_enc_%s.py'
for stem in sys.argv[1:]:
    ns = {}
    exec(open(base % stem).read(), ns)
    t = [v for k, v in ns.items() if not k.startswith('__')][0]
    for c, n in enumerate(t):
        print(stem, c, n or '-')
)",
                     stems);
}

}  // namespace h7test
