// Helpers of the image tests: a writer context with the image module, small encoders for
// PNG, TIFF and GIF files, and rendering a page with mutool into RGB pixels.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "../WriterTestUtil.h"
#include "writer/PwDocument.h"
#include "writer/content/content_module.h"
#include "writer/content/parameters.h"
#include "writer/file_structure.h"
#include "writer/images/image_table.h"
#include "writer/images/image_xobject.h"
#include "writer/output_stream.h"

namespace image_test {

using writer_test::expectValidPdf;
using writer_test::readFile;
using writer_test::run;
using writer_test::ScratchDir;
using writer_test::writeFile;

// A document with the content and image modules, written to path (empty: kept in memory).
struct ImageDoc {
    // Owned by the object: the destructor deletes it unless close() has already handed it to
    // pw_close_and_cleanup and set it to nullptr.
    PwDocument* doc = nullptr;
    // Error classes in the order the writer reported them; tests clear it between steps to check
    // one call at a time.
    std::vector<int> errors;

    // Error callback: the last argument of pw_new_context comes back as d->opaque, which is how a
    // static function reaches this object; the message text is dropped.
    static void record(PwDocument* d, int cls, const char*) {
        static_cast<ImageDoc*>(d->opaque)->errors.push_back(cls);
    }
    explicit ImageDoc(const std::string& path = "", int compatibility = 14, int compression = 6) {
        doc = pw_new_context(record, nullptr, nullptr, nullptr, this);
        pw_add_module(doc, &kPwContentModule);
        pw_add_module(doc, &kPwImageModule);
        doc->compatibility = compatibility;
        pw_open_file(doc, path.c_str());
        doc->compression = compression;
    }
    ~ImageDoc() {
        if (doc) pw_delete_context(doc);
    }
    bool reported(int cls) const {
        for (int e : errors)
            if (e == cls) return true;
        return false;
    }
    // Returns the image index, or -1 when the writer refused the file.
    int load(const char* type, const std::string& file, const char* key = "", int value = 0) {
        return pw_load_image_file(doc, type, file.c_str(), key, value);
    }
    // One page of the image's size with the image drawn over all of it (scale 1).
    void drawPage(int image) {
        // Parameter 1 of pw_get_image_size is the width and 2 the height, so the page is exactly
        // as large as the image at scale 1.
        const float w = pw_get_image_size(doc, 1, image), h = pw_get_image_size(doc, 2, image);
        pw_begin_page(doc, w, h);
        pw_draw_image(doc, image, 0, 0, 1);
        pw_end_page(doc);
    }
    // After this the destructor does nothing, so a test must not use doc again.
    bool close() {
        bool ok = pw_close_and_cleanup(doc);
        doc = nullptr;
        return ok;
    }
    // Copies what has been written so far; tests take its size before a call and search only past
    // that offset.
    std::string output() {
        size_t n = 0;
        const uint8_t* b = pw_out_buffer(doc, &n);
        return std::string(reinterpret_cast<const char*>(b), n);
    }
};

// Loads file as type into a new PDF at pdf with one page showing it; returns the PDF text
// ("" when the load failed, with the index in *image).
inline std::string imagePdf(const std::string& pdf, const char* type, const std::string& file,
                            const char* key = "", int value = 0, int* image = nullptr,
                            int compatibility = 14, int compression = 6) {
    ImageDoc d(pdf, compatibility, compression);
    const int i = d.load(type, file, key, value);
    if (image) *image = i;
    if (i < 0) return "";
    d.drawPage(i);
    // The file is read only after closing, when the document has been written out in full.
    EXPECT_TRUE(d.close());
    return readFile(pdf);
}

// Writes bytes to a file of the folder and returns its path.
inline std::string saveFixture(ScratchDir& dir, const std::string& name, const std::string& bytes) {
    const std::string path = dir.file(name);
    writeFile(path, bytes);
    return path;
}

// Runs a Python script that makes fixtures (with PIL and the image tools) in the folder, given
// as its one argument.
inline writer_test::RunResult runFixtureScript(ScratchDir& dir, const char* script) {
    // dir.file("") yields the folder itself, the script's only argument.
    return writer_test::runPython(dir.file("make.py"), script, {dir.file("")});
}

struct Pixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes per pixel, top row first
    // For example, with width 4, the pixel at x 2, y 1 starts at (1 * 4 + 2) * 3 = 18.
    uint8_t at(int x, int y, int c) const { return rgb[(size_t(y) * width + x) * 3 + c]; }
};

// Reads a binary PNM (P5 or P6) into RGB pixels.
inline Pixels readPnm(const std::string& bytes) {
    Pixels p;
    size_t pos = 0;
    // Skips whitespace and whole '#' comment lines, then returns the run of bytes up to the next
    // whitespace.
    auto token = [&]() {
        while (pos < bytes.size() && (isspace(uint8_t(bytes[pos])) || bytes[pos] == '#')) {
            if (bytes[pos] == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
            } else {
                ++pos;
            }
        }
        size_t start = pos;
        while (pos < bytes.size() && !isspace(uint8_t(bytes[pos]))) ++pos;
        return bytes.substr(start, pos - start);
    };
    const std::string magic = token();
    // Any other format leaves width 0, so countDifferences returns -1 against a real image.
    if (magic != "P5" && magic != "P6") return p;
    p.width = std::stoi(token());
    p.height = std::stoi(token());
    // The maximum sample value is read and ignored: one byte per sample is assumed.
    token();
    // Skips the single whitespace byte between the header and the binary samples.
    ++pos;
    const int channels = magic == "P6" ? 3 : 1;
    for (size_t i = 0; i < size_t(p.width) * p.height; ++i)
        for (int c = 0; c < 3; ++c)
            p.rgb.push_back(uint8_t(bytes[pos + i * channels + (channels == 3 ? c : 0)]));
    return p;
}

// Renders page 1 of pdf at 72 dpi in RGB.
inline Pixels render(const std::string& pdf) {
    const std::string out = pdf + ".ppm";
    writer_test::RunResult r =
        run("mutool draw -q -r 72 -c rgb -F pnm -o '" + out + "' '" + pdf + "' 1");
    EXPECT_EQ(r.status, 0) << r.err;
    return readPnm(readFile(out));
}

// Counts of differing samples beyond the tolerance.
inline int countDifferences(const Pixels& a, const Pixels& b, int tolerance = 0) {
    // -1 keeps a size mismatch apart from any count of differences.
    if (a.width != b.width || a.height != b.height) return -1;
    int n = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
        if (std::abs(int(a.rgb[i]) - int(b.rgb[i])) > tolerance) ++n;
    return n;
}

// --- PNG ----------------------------------------------------------------------------------

inline void putBe32(std::string& s, uint32_t v) {
    // Most significant byte first; for example, 13 becomes 00 00 00 0D.
    for (int i = 3; i >= 0; --i) s += char(v >> (i * 8));
}

// The length counts only the data, while the CRC covers the type and the data.
inline void pngChunk(std::string& out, const char* type, const std::string& data) {
    putBe32(out, uint32_t(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    putBe32(out,
            uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// compressBound gives the largest possible output; compress2 lowers size to the bytes actually
// written, and the string is cut to that.
inline std::string zlibCompress(const std::string& raw) {
    uLongf size = compressBound(uLong(raw.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 6);
    out.resize(size);
    return out;
}

struct PngSpec {
    int width = 0, height = 0, colorType = 0, depth = 8;
    std::vector<uint8_t> rows;  // packed rows without filter bytes, top first
    bool interlace = false;     // Adam7 (depth 8 or 16 only)
    std::string plte, trns, phys;
    std::vector<std::pair<std::string, std::string>> extra;  // chunks before PLTE
    size_t idatSplit = 0;                                    // >0: IDAT chunks of this size
};

// Colour type 2 is RGB, 4 is grey with alpha and 6 is RGBA; grey (0) and palette (3) have one
// channel.
inline int pngChannels(int colorType) {
    switch (colorType) {
        case 2:
            return 3;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            return 1;
    }
}

// rowBytes rounds up to whole bytes; for example, width 3 at depth 1 in grey gives (3 + 7) / 8 =
// 1.
inline std::string pngBytes(const PngSpec& s) {
    const size_t bitsPerPixel = size_t(pngChannels(s.colorType)) * s.depth;
    const size_t rowBytes = (size_t(s.width) * bitsPerPixel + 7) / 8;
    std::string raw;
    if (!s.interlace) {
        for (int y = 0; y < s.height; ++y) {
            // Filter type 0 (None) before each row, so the samples are stored exactly as given.
            raw += char(0);
            raw.append(reinterpret_cast<const char*>(&s.rows[y * rowBytes]), rowBytes);
        }
    } else {
        // Interlaced pixels are copied in whole bytes, which is why interlacing needs depth 8 or
        // 16.
        const size_t bpp = bitsPerPixel / 8;
        // Adam7's seven passes: the start column and row of each, then the column and row steps
        // below.
        const int xs[] = {0, 4, 0, 2, 0, 1, 0}, ys[] = {0, 0, 4, 0, 2, 0, 1};
        const int dx[] = {8, 8, 4, 4, 2, 2, 1}, dy[] = {8, 8, 8, 4, 4, 2, 2};
        for (int p = 0; p < 7; ++p) {
            // A pass whose first column lies past the width has no pixels and writes no rows; with
            // width 3, pass 2 (start column 4) is skipped.
            if (xs[p] >= s.width) continue;
            for (int y = ys[p]; y < s.height; y += dy[p]) {
                raw += char(0);
                for (int x = xs[p]; x < s.width; x += dx[p])
                    raw.append(reinterpret_cast<const char*>(&s.rows[y * rowBytes + x * bpp]), bpp);
            }
        }
    }
    std::string out = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    putBe32(ihdr, uint32_t(s.width));
    putBe32(ihdr, uint32_t(s.height));
    ihdr += char(s.depth);
    ihdr += char(s.colorType);
    // Compression method 0 and filter method 0, the only ones PNG defines.
    ihdr += std::string("\0\0", 2);
    ihdr += char(s.interlace ? 1 : 0);
    pngChunk(out, "IHDR", ihdr);
    if (!s.phys.empty()) pngChunk(out, "pHYs", s.phys);
    for (const auto& [type, data] : s.extra) pngChunk(out, type.c_str(), data);
    if (!s.plte.empty()) pngChunk(out, "PLTE", s.plte);
    if (!s.trns.empty()) pngChunk(out, "tRNS", s.trns);
    const std::string z = zlibCompress(raw);
    const size_t step = s.idatSplit ? s.idatSplit : z.size();
    // For example, 10 compressed bytes with idatSplit 4 give IDAT chunks of 4, 4 and 2 bytes.
    for (size_t at = 0; at < z.size(); at += step) pngChunk(out, "IDAT", z.substr(at, step));
    pngChunk(out, "IEND", "");
    return out;
}

// --- TIFF ---------------------------------------------------------------------------------

struct TiffSpec {
    int width = 0, height = 0, samples = 1, bits = 8, photometric = 1;
    std::vector<uint8_t> data;       // packed rows, top first
    std::vector<uint16_t> colormap;  // 3 x 2^bits values (photometric 3)
    uint32_t xres = 0, yres = 0;     // whole numbers (0: none)
    int resUnit = 2;
    int inkSet = 0;        // 0: no tag
    int compression = 1;   // data already compressed this way (one strip)
    int extraSamples = -1; // ExtraSamples value of the last sample (-1: no tag)
};

// Little-endian TIFF with one strip placed right after the 8-byte header; the IFD goes last, and
// its offset is patched into bytes 4 to 7 at the end.
inline std::string tiffBytes(const TiffSpec& s) {
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    std::string out("II*\0\0\0\0\0", 8);
    auto le16 = [](std::string& o, uint32_t v) { o += char(v), o += char(v >> 8); };
    auto le32 = [](std::string& o, uint32_t v) {
        for (int i = 0; i < 4; ++i) o += char(v >> (8 * i));
    };
    const uint32_t dataOffset = uint32_t(out.size());
    out.append(reinterpret_cast<const char*>(s.data.data()), s.data.size());
    // Pads to an even offset, since TIFF places the values that follow on word boundaries.
    if (out.size() & 1) out += '\0';
    uint32_t bitsOffset = 0, mapOffset = 0, xresOffset = 0, yresOffset = 0;
    // With more than two samples the BitsPerSample shorts do not fit the 4-byte entry field, so
    // they are stored here and the entry points to them.
    if (s.samples > 2) {
        bitsOffset = uint32_t(out.size());
        for (int i = 0; i < s.samples; ++i) le16(out, uint32_t(s.bits));
    }
    if (!s.colormap.empty()) {
        mapOffset = uint32_t(out.size());
        for (uint16_t v : s.colormap) le16(out, v);
    }
    if (s.xres) {
        xresOffset = uint32_t(out.size());
        // Each resolution is a RATIONAL with a denominator of 1.
        le32(out, s.xres), le32(out, 1);
        yresOffset = uint32_t(out.size());
        le32(out, s.yres), le32(out, 1);
    }
    // Entries are in ascending tag order, as TIFF requires; RowsPerStrip (278) equals the height,
    // so StripOffsets and StripByteCounts describe one strip. Type 3 is SHORT, 4 is LONG and 5 is
    // RATIONAL.
    std::vector<Entry> e = {
        {256, 4, 1, uint32_t(s.width)},
        {257, 4, 1, uint32_t(s.height)},
        {258, 3, uint32_t(s.samples), s.samples > 2 ? bitsOffset : uint32_t(s.bits)},
        {259, 3, 1, uint32_t(s.compression)},
        {262, 3, 1, uint32_t(s.photometric)},
        {273, 4, 1, dataOffset},
        {277, 3, 1, uint32_t(s.samples)},
        {278, 4, 1, uint32_t(s.height)},
        {279, 4, 1, uint32_t(s.data.size())},
    };
    if (s.xres) {
        e.push_back({282, 5, 1, xresOffset});
        e.push_back({283, 5, 1, yresOffset});
    }
    // PlanarConfiguration 1: samples interleaved per pixel.
    e.push_back({284, 3, 1, 1});
    if (s.xres) e.push_back({296, 3, 1, uint32_t(s.resUnit)});
    if (!s.colormap.empty()) e.push_back({320, 3, uint32_t(s.colormap.size()), mapOffset});
    if (s.inkSet) e.push_back({332, 3, 1, uint32_t(s.inkSet)});
    if (s.extraSamples >= 0) e.push_back({338, 3, 1, uint32_t(s.extraSamples)});
    const uint32_t ifd = uint32_t(out.size());
    le16(out, uint32_t(e.size()));
    for (const Entry& x : e) {
        le16(out, x.tag), le16(out, x.type), le32(out, x.count);
        // A single SHORT sits in the first two bytes of the value field, padded with zeros.
        if (x.type == 3 && x.count == 1) {
            le16(out, x.value), le16(out, 0);
        } else {
            le32(out, x.value);
        }
    }
    // A next-IFD offset of 0 ends the chain: the file has one image.
    le32(out, 0);
    for (int i = 0; i < 4; ++i) out[4 + i] = char(ifd >> (8 * i));
    return out;
}

// --- GIF ----------------------------------------------------------------------------------

struct GifSpec {
    int width = 0, height = 0;
    std::vector<uint8_t> palette;  // RGB triples (2..256 entries, a power of two)
    std::vector<uint8_t> indices;  // one byte per pixel, top row first
    // -1 writes no graphic control extension at all.
    int transparentIndex = -1;
    int controls = 1;  // graphic control extensions written (each marking transparentIndex)
    // Written unchanged as the screen descriptor's aspect byte.
    int aspect = 0;
    int minCodeSize = 8;
    bool interlaced = false;
    bool neverClear = false;  // keep coding after the table is full (invalid for the repacker)
    bool endCode = true;
    bool localTable = false;
};

// GIF LZW: codes of growing width, least significant bit first, in sub-blocks.
inline std::string gifLzw(const GifSpec& s) {
    // For example, minCodeSize 8 gives clear 256 and end 257, with codes starting 9 bits wide.
    const uint32_t clear = 1u << s.minCodeSize, end = clear + 1;
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    int width = s.minCodeSize + 1;
    // Tracks the next slot a decoder would fill: the first code after a clear adds no entry, so
    // after clear, x, y the count is 259. Width grows only once this reaches 1 << width (512 for 9
    // bits), the GIF timing that the PDF writes as EarlyChange 0.
    uint32_t decoderNext = clear + 1;  // the decoder's table size (as the repacker counts)
    auto emit = [&](uint32_t code) {
        // Codes are packed least significant bit first; fewer than 8 bits wait between calls, so
        // at most 19 bits are ever held.
        bits |= code << count;
        count += width;
        while (count >= 8) {
            out += char(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
        ++decoderNext;
        if (code == clear) {
            width = s.minCodeSize + 1;
            decoderNext = clear + 1;
        } else if (decoderNext == (1u << width) && width < 12) {
            ++width;
        }
    };
    // Maps (prefix code << 8 | next index) to the code of that string; prefixes stay below 4096,
    // so keys never collide.
    std::map<uint32_t, uint32_t> table;
    uint32_t next = end + 1;
    emit(clear);
    int32_t prefix = -1;
    // Greedy LZW: the prefix is extended while the longer string is known; on a miss the prefix is
    // sent, the new string is added and matching restarts at c.
    for (uint8_t c : s.indices) {
        if (prefix < 0) {
            prefix = c;
            continue;
        }
        const uint32_t key = uint32_t(prefix) << 8 | c;
        auto it = table.find(key);
        if (it != table.end()) {
            prefix = int32_t(it->second);
            continue;
        }
        emit(uint32_t(prefix));
        // 4096 is the 12-bit code limit. A full table is either cleared, or with neverClear coding
        // goes on at 12 bits without new entries.
        if (next < 4096) {
            table[key] = next++;
        } else if (!s.neverClear) {
            emit(clear);
            table.clear();
            next = end + 1;
        }
        prefix = c;
    }
    if (prefix >= 0) emit(uint32_t(prefix));
    if (s.endCode) emit(end);
    // Flushes the last partial byte, whose high bits are zero.
    if (count > 0) out += char(bits & 0xFF);
    std::string blocks;
    blocks += char(s.minCodeSize);
    // Data sub-blocks of at most 255 bytes, each after its length byte, end with a zero-length
    // block.
    for (size_t at = 0; at < out.size(); at += 255) {
        const std::string part = out.substr(at, 255);
        blocks += char(part.size());
        blocks += part;
    }
    blocks += '\0';
    return blocks;
}

inline std::string gifBytes(const GifSpec& s) {
    int bits = 1;
    while ((2 << (bits - 1)) < int(s.palette.size() / 3)) ++bits;
    std::string out = "GIF89a";
    auto le16 = [&](int v) { out += char(v & 0xFF), out += char(v >> 8); };
    le16(s.width), le16(s.height);
    // Global table flag 0x80 with the table size; colour resolution and sort bits are left at
    // zero, and the byte is 0 when a local table is used.
    out += char(s.localTable ? 0 : 0x80 | (bits - 1));
    out += '\0';
    out += char(s.aspect);
    const std::string table(s.palette.begin(), s.palette.end());
    if (!s.localTable) out += table;
    for (int i = 0; s.transparentIndex >= 0 && i < s.controls; ++i) {
        out += "\x21\xF9\x04";
        // Block size 4, flags 1 (transparent index valid), delay 0, the index, then the block
        // terminator.
        out += char(1), out += '\0', out += '\0', out += char(s.transparentIndex), out += '\0';
    }
    out +=
        "\x21\xFE\x03"
        "abc" +
        std::string(1, '\0');  // a comment extension
    out += ',';
    le16(0), le16(0), le16(s.width), le16(s.height);
    // Interlace flag 0x40 and the local table flag with its size; the indices themselves are never
    // reordered.
    out += char((s.interlaced ? 0x40 : 0) | (s.localTable ? 0x80 | (bits - 1) : 0));
    if (s.localTable) out += table;
    out += gifLzw(s);
    out += ';';
    return out;
}

// Deterministic pseudo-random bytes.
inline std::vector<uint8_t> noise(size_t n, uint32_t seed, int modulo = 256) {
    // Linear congruential generator; modulo bounds each value, for example to 0..3 when modulo is
    // 4.
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        v[i] = uint8_t((seed >> 16) % uint32_t(modulo));
    }
    return v;
}

}  // namespace image_test
