// Helpers for the JBIG2 decoder tests: a builder of embedded JBIG2 segment streams, decoding
// with our decoder and with the jbig2dec oracle, and extraction of JBIG2 streams from PDFs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "../StreamTestUtil.h"
#include "reader/PdfDict.h"
#include "reader/PdfObject.h"
#include "reader/decoders/Jbig2Decoder.h"

namespace jbig2test {

// Appends big-endian fields and whole segments to a byte string.
struct Builder {
    std::string bytes;
    Builder& u8(uint32_t v) {
        bytes += static_cast<char>(v & 0xFF);
        return *this;
    }
    Builder& u16(uint32_t v) { return u8(v >> 8).u8(v); }
    Builder& u32(uint32_t v) { return u16(v >> 16).u16(v); }
    Builder& raw(const std::string& s) {
        bytes += s;
        return *this;
    }
    // A segment header (short forms) followed by its data.
    Builder& segment(uint32_t number, uint32_t type, const std::vector<uint32_t>& refs,
                     const std::string& data) {
        u32(number).u8(type).u8(static_cast<uint32_t>(refs.size()) << 5);
        for (uint32_t r : refs) number <= 256 ? u8(r) : number <= 65536 ? u16(r) : u32(r);
        return u8(1).u32(static_cast<uint32_t>(data.size())).raw(data);
    }
};

inline std::string pageInfo(uint32_t w, uint32_t h, uint32_t flags = 0, uint32_t striping = 0) {
    return Builder().u32(w).u32(h).u32(0).u32(0).u8(flags).u16(striping).bytes;
}

// Region segment information: width, height, x, y, combination operator.
inline std::string regionInfo(uint32_t w, uint32_t h, int32_t x, int32_t y, uint32_t op = 0) {
    return Builder().u32(w).u32(h).u32(static_cast<uint32_t>(x)).u32(static_cast<uint32_t>(y)).u8(op).bytes;
}

inline std::string randomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

struct Page {
    int width = 0, height = 0;
    std::string bits;  // rows padded to bytes, 1 = black
    bool operator==(const Page&) const = default;
};

// Our decode of an embedded stream (with optional globals), turned back to 1 = black. With
// an image size, the stream's dictionary gives it as /Width and /Height.
inline std::string decodeOurs(const std::string& data, const std::string* globals = nullptr,
                              int imageWidth = 0, int imageHeight = 0) {
    PdfObject g;
    if (globals) g.makeStream(testutil::memStream(*globals));
    PdfObject dict, v;
    if (imageWidth > 0) {
        dict.makeDict(nullptr);
        dict.getDict()->addCopy("Width", *v.makeInt(imageWidth));
        dict.getDict()->addCopy("Height", *v.makeInt(imageHeight));
    }
    Stream* s = new Jbig2Decoder(testutil::memStream(data, dict), g);
    g.release();
    std::string out = testutil::readAll(s);
    delete s;
    for (char& c : out) c = static_cast<char>(~c);
    return out;
}

// jbig2dec's decode of the same stream; fails the test when jbig2dec is missing.
inline Page decodeOracle(const std::string& data, const std::string* globals = nullptr) {
    testutil::TempDir dir;
    testutil::writeFile(dir.file("page"), data);
    std::string cmd = "jbig2dec -q -e -o " + dir.file("out.pbm") + " --format pbm ";
    if (globals) {
        testutil::writeFile(dir.file("globals"), *globals);
        cmd += dir.file("globals") + " ";
    }
    cmd += dir.file("page") + " > /dev/null 2>&1";
    EXPECT_EQ(testutil::run("command -v jbig2dec > /dev/null"), 0) << "jbig2dec is missing";
    testutil::run(cmd);
    std::string pbm = testutil::readFile(dir.file("out.pbm"));
    Page p;
    int consumed = 0;
    if (std::sscanf(pbm.c_str(), "P4 %d %d%n", &p.width, &p.height, &consumed) == 2)
        p.bits = pbm.substr(static_cast<size_t>(consumed) + 1);
    return p;
}

// The JBIG2 image streams of a PDF: raw data and globals data (empty when none), found
// with qpdf's JSON output.
struct PdfJbig2Stream {
    std::string data, globals;
    int width = 0, height = 0;
};
std::vector<PdfJbig2Stream> extractJbig2Streams(const std::string& pdfPath);
// The same for the image streams whose only filter is the one named (for example
// "/JPXDecode"); globals stay empty.
std::vector<PdfJbig2Stream> extractImageStreams(const std::string& pdfPath,
                                                const std::string& filter);

}  // namespace jbig2test
