// Helpers shared by the reader-core tests: streams over strings, whole-stream reads and a
// capture of the engine's diagnostics.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "reader/Diagnostics.h"
#include "reader/MemoryStream.h"
#include "reader/PdfObject.h"
#include "reader/Stream.h"

namespace testutil {

// data compressed with zlib (the FlateDecode format).
inline std::string zcompress(const std::string& data) {
    uLongf n = compressBound(static_cast<uLong>(data.size()));
    std::string out(n, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.data()),
             static_cast<uLong>(data.size()));
    out.resize(n);
    return out;
}

// A MemoryStream over a copy of data (the stream owns the copy), with dict as its dictionary
// (the stream takes it over).
inline Stream* memStream(const std::string& data, const PdfObject& dict = PdfObject()) {
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(data.size() + 1));
    std::memcpy(copy, data.data(), data.size());
    MemoryStream* s = new MemoryStream(copy, 0, static_cast<int64_t>(data.size()), dict);
    s->setOwnsBuffer(true);
    return s;
}

// Restarts s and reads it to the end with readByte (or readBlock of the given size).
inline std::string readAll(Stream* s, int blockSize = 0) {
    std::string out;
    s->restart();
    if (blockSize <= 0) {
        for (int c; (c = s->readByte()) >= 0;) out += static_cast<char>(c);
    } else {
        std::vector<uint8_t> buf(static_cast<size_t>(blockSize));
        for (int32_t n; (n = s->readBlock(buf.data(), blockSize)) > 0;)
            out.append(reinterpret_cast<const char*>(buf.data()), static_cast<size_t>(n));
    }
    s->finish();
    return out;
}

// Decodes data through one filter (with an optional parameter dictionary object).
inline std::string decode(const char* filter, const std::string& data,
                          const PdfObject* params = nullptr, int blockSize = 0) {
    Stream* s = Stream::createFilter(filter, memStream(data), params);
    std::string out = readAll(s, blockSize);
    delete s;
    return out;
}

struct Diag {
    ErrorCategory category;
    int64_t pos;
    std::string msg;
};

// Captures every diagnostic while alive.
class DiagCapture {
public:
    DiagCapture() {
        old = setErrorHook([this](ErrorCategory c, int64_t p, const std::string& m) {
            list.push_back({c, p, m});
        });
    }
    ~DiagCapture() { setErrorHook(old); }
    int count(const std::string& msg) const {
        int n = 0;
        for (const Diag& d : list) n += d.msg == msg;
        return n;
    }
    std::vector<Diag> list;

private:
    ErrorHook old;
};

// A temporary folder removed at the end of the test.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/quire-reader-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

inline void writeFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a shell command; returns its exit status.
inline int run(const std::string& cmd) { return std::system(cmd.c_str()); }

}  // namespace testutil
