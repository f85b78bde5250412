// JPEG 2000 decoding against openjpeg: images are encoded with opj_compress in the variants
// the decoder supports and compared with opj_decompress's samples (exact for the reversible
// path, within 1 for 9/7 with 8-bit samples). Hand-made boxes and marker patches cover the
// container, the main header and the failure paths; truncated and corrupted streams must
// decode without harm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Jbig2TestSupport.h"
#include "reader/Stream.h"
#include "reader/StreamTestUtil.h"
#include "reader/decoders/JpxDecoder.h"

namespace {

using testutil::DiagCapture;

// ----- images and the oracle -----

enum class Kind { Gray8, Rgb8, Gray12, Gray16 };

int channels(Kind k) { return k == Kind::Rgb8 ? 3 : 1; }
int precision(Kind k) { return k == Kind::Gray12 ? 12 : k == Kind::Gray16 ? 16 : 8; }

// A PGM/PPM of smooth waves with noise, so that every sub-band carries data.
std::string makePnm(Kind kind, int w, int h) {
    int ch = channels(kind), prec = precision(kind);
    int maxval = (1 << prec) - 1;
    std::string out = (ch == 1 ? "P5\n" : "P6\n") + std::to_string(w) + " " + std::to_string(h) +
                      "\n" + std::to_string(maxval) + "\n";
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < ch; ++c) {
                seed = seed * 1103515245 + 12345;
                double wave = std::sin(x * (c + 1) / 7.0 + y / 11.0) * 0.4 + 0.5;
                int noise = static_cast<int>((seed >> 16) % 41) - 20;
                int v = static_cast<int>(wave * maxval) + noise * (maxval / 255);
                v = std::clamp(v, 0, maxval);
                if (maxval > 255) out += static_cast<char>(v >> 8);
                out += static_cast<char>(v & 0xFF);
            }
        }
    }
    return out;
}

void requireOpenjpeg() {
    ASSERT_EQ(0, testutil::run("command -v opj_compress >/dev/null && "
                               "command -v opj_decompress >/dev/null"))
        << "openjpeg's tools are missing (scripts/setup installs libopenjp2-tools)";
}

// Encodes an image with opj_compress; returns the encoded file's bytes.
std::string encode(const testutil::TempDir& dir, const std::string& pnm, Kind kind,
                   const std::string& options, bool jp2) {
    std::string in = dir.file(channels(kind) == 1 ? "in.pgm" : "in.ppm");
    std::string out = dir.file(jp2 ? "out.jp2" : "out.j2k");
    testutil::writeFile(in, pnm);
    EXPECT_EQ(0, testutil::run("opj_compress -i " + in + " -o " + out + " " + options +
                               " >/dev/null 2>&1"))
        << options;
    return testutil::readFile(out);
}

// The samples opj_decompress gives for an encoded file (its PNM output, header skipped).
std::vector<uint32_t> reference(const testutil::TempDir& dir, const std::string& encoded, Kind kind,
                                bool jp2) {
    std::string in = dir.file(jp2 ? "ref.jp2" : "ref.j2k");
    std::string out = dir.file(channels(kind) == 1 ? "ref.pgm" : "ref.ppm");
    testutil::writeFile(in, encoded);
    EXPECT_EQ(0, testutil::run("opj_decompress -i " + in + " -o " + out + " >/dev/null 2>&1"));
    std::string pnm = testutil::readFile(out);
    size_t pos = 0;
    for (int fields = 0; fields < 4 && pos < pnm.size();) {
        while (pos < pnm.size() && std::isspace(static_cast<unsigned char>(pnm[pos]))) ++pos;
        if (pos < pnm.size() && pnm[pos] == '#') {
            while (pos < pnm.size() && pnm[pos] != '\n') ++pos;
            continue;
        }
        while (pos < pnm.size() && !std::isspace(static_cast<unsigned char>(pnm[pos]))) ++pos;
        ++fields;
    }
    ++pos;
    std::vector<uint32_t> v;
    bool wide = precision(kind) > 8;
    for (; pos + (wide ? 1 : 0) < pnm.size(); pos += wide ? 2 : 1) {
        uint32_t s = static_cast<uint8_t>(pnm[pos]);
        if (wide) s = s << 8 | static_cast<uint8_t>(pnm[pos + 1]);
        v.push_back(s);
    }
    return v;
}

std::string decodeJpx(const std::string& data) { return testutil::decode("JPXDecode", data); }

// Unpacks rows of samples of prec bits, each row starting on a byte boundary.
std::vector<uint32_t> unpack(const std::string& bytes, int prec, int perRow) {
    std::vector<uint32_t> v;
    size_t rowBytes = (static_cast<size_t>(perRow) * prec + 7) / 8;
    for (size_t row = 0; row + rowBytes <= bytes.size(); row += rowBytes) {
        size_t bit = row * 8;
        for (int i = 0; i < perRow; ++i) {
            uint32_t s = 0;
            for (int k = 0; k < prec; ++k, ++bit)
                s = s << 1 | ((static_cast<uint8_t>(bytes[bit / 8]) >> (7 - bit % 8)) & 1);
            v.push_back(s);
        }
    }
    return v;
}

// ----- the oracle table -----

struct OracleCase {
    const char* name;
    Kind kind;
    int width, height;
    const char* options;
    bool jp2;
    uint32_t tolerance;
};

const OracleCase oracleCases[] = {
    {"Gray", Kind::Gray8, 67, 45, "", false, 0},
    {"Rgb", Kind::Rgb8, 67, 45, "", false, 0},
    {"RgbJp2", Kind::Rgb8, 67, 45, "", true, 0},
    {"GrayJp2", Kind::Gray8, 40, 33, "-n 3", true, 0},
    {"OneLevel", Kind::Rgb8, 67, 45, "-n 1", false, 0},
    {"SixLevels", Kind::Gray8, 67, 45, "-n 6", false, 0},
    {"Tiles", Kind::Rgb8, 67, 45, "-t 16,16 -n 3", false, 0},
    {"OddTiles", Kind::Gray8, 67, 45, "-t 7,9 -n 2", false, 0},
    {"Layers", Kind::Rgb8, 67, 45, "-r 40,20,10", false, 0},
    {"LayersLevels", Kind::Gray8, 67, 45, "-r 30,10,1 -n 4", false, 0},
    {"TallCodeBlocks", Kind::Gray8, 67, 45, "-b 4,64", false, 0},
    {"SmallCodeBlocks", Kind::Rgb8, 67, 45, "-b 16,16", false, 0},
    {"Precincts", Kind::Rgb8, 67, 45, "-c [16,16],[8,8],[4,4] -n 3", false, 0},
    {"PrecinctsTinyBlocks", Kind::Gray8, 67, 45, "-c [8,8],[4,4] -b 4,4 -n 3", false, 0},
    {"Lrcp", Kind::Rgb8, 67, 45, "-p LRCP -r 20,10,1 -c [32,32],[16,16]", false, 0},
    {"Rlcp", Kind::Rgb8, 67, 45, "-p RLCP -r 20,10,1 -c [32,32],[16,16]", false, 0},
    {"Rpcl", Kind::Rgb8, 67, 45, "-p RPCL -r 20,10,1 -c [32,32],[16,16]", false, 0},
    {"Pcrl", Kind::Rgb8, 67, 45, "-p PCRL -r 20,10,1 -c [32,32],[16,16]", false, 0},
    {"Cprl", Kind::Rgb8, 67, 45, "-p CPRL -r 20,10,1 -c [32,32],[16,16]", false, 0},
    {"SopEph", Kind::Gray8, 67, 45, "-SOP -EPH -r 20,5,1 -c [32,32] -p RPCL", false, 0},
    {"Offsets", Kind::Rgb8, 67, 45, "-d 7,11 -t 16,16 -T 3,8 -n 3 -p PCRL -c [16,16]", false, 0},
    {"ResetContexts", Kind::Gray8, 67, 45, "-M 2", false, 0},
    {"TerminateLayers", Kind::Gray8, 67, 45, "-M 4 -r 20,10,1", false, 0},
    {"VerticallyCausal", Kind::Gray8, 67, 45, "-M 8", false, 0},
    {"Segmentation", Kind::Gray8, 67, 45, "-M 32", false, 0},
    {"TileParts", Kind::Rgb8, 67, 45, "-TP R -t 32,32 -n 3", false, 0},
    {"Tiny", Kind::Gray8, 5, 3, "-n 2", false, 0},
    {"OnePixel", Kind::Gray8, 1, 1, "-n 1", false, 0},
    {"Gray12", Kind::Gray12, 23, 17, "-n 2", false, 0},
    {"Gray16", Kind::Gray16, 23, 17, "-n 3 -r 4,1", false, 0},
    {"Irreversible", Kind::Gray8, 67, 45, "-I", false, 1},
    {"IrreversibleRgbJp2", Kind::Rgb8, 67, 45, "-I", true, 1},
    {"IrreversibleLayers", Kind::Rgb8, 67, 45, "-I -r 20,10,5", false, 1},
    {"IrreversibleTiles", Kind::Rgb8, 67, 45, "-I -t 30,20 -n 3", false, 1},
    {"IrreversiblePrecincts", Kind::Rgb8, 67, 45, "-I -c [32,32],[16,16] -p RPCL -r 30,10", false,
     1},
    {"Irreversible16", Kind::Gray16, 23, 17, "-I -n 2", false, 2},
};

// Failures name the case rather than print its bytes.
void PrintTo(const OracleCase& c, std::ostream* os) { *os << c.name << " (" << c.options << ")"; }

class JpxOracle : public testing::TestWithParam<OracleCase> {};

TEST_P(JpxOracle, MatchesOpenjpeg) {
    requireOpenjpeg();
    const OracleCase& c = GetParam();
    testutil::TempDir dir;
    std::string encoded = encode(dir, makePnm(c.kind, c.width, c.height), c.kind, c.options, c.jp2);
    ASSERT_FALSE(encoded.empty());
    std::vector<uint32_t> ref = reference(dir, encoded, c.kind, c.jp2);
    std::vector<uint32_t> got =
        unpack(decodeJpx(encoded), precision(c.kind), c.width * channels(c.kind));
    ASSERT_EQ(ref.size(), static_cast<size_t>(c.width * c.height * channels(c.kind)));
    ASSERT_EQ(got.size(), ref.size());
    uint32_t worst = 0;
    size_t differ = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
        uint32_t d = ref[i] > got[i] ? ref[i] - got[i] : got[i] - ref[i];
        worst = std::max(worst, d);
        differ += d != 0;
    }
    EXPECT_LE(worst, c.tolerance);
    // Irreversible 8-bit output is rounded to nearest as openjpeg's: off-by-one samples stay
    // rare (flooring made about a quarter of them one lower).
    if (precision(c.kind) == 8) {
        EXPECT_LE(differ, ref.size() / 50) << differ << " of " << ref.size();
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, JpxOracle, testing::ValuesIn(oracleCases),
                         [](const testing::TestParamInfo<OracleCase>& i) { return i.param.name; });

// Sub-sampled components: opj_compress -s takes the image as the component size, so the
// reference grid is about twice as large; each grid position shows the component sample that
// covers it (opj_decompress -upsample replicates the same way).
TEST(JpxOracleForms, SubsampledComponentsCoverTheGrid) {
    requireOpenjpeg();
    for (const char* options : {"-s 2,2", "-s 2,2 -n 3 -b 16,16", "-s 2,2 -I"}) {
        testutil::TempDir dir;
        std::string encoded = encode(dir, makePnm(Kind::Rgb8, 33, 21), Kind::Rgb8, options, false);
        ASSERT_FALSE(encoded.empty()) << options;
        testutil::writeFile(dir.file("sub.j2k"), encoded);
        ASSERT_EQ(0, testutil::run("opj_decompress -upsample -i " + dir.file("sub.j2k") + " -o " +
                                   dir.file("sub.ppm") + " >/dev/null 2>&1"));
        std::string pnm = testutil::readFile(dir.file("sub.ppm"));
        int w = 0, h = 0, consumed = 0;
        ASSERT_EQ(std::sscanf(pnm.c_str(), "P6 # OpenJPEG-%*s %d %d 255%n", &w, &h, &consumed), 2)
            << options;
        std::string ref = pnm.substr(static_cast<size_t>(consumed) + 1);
        std::string got = decodeJpx(encoded);
        ASSERT_EQ(got.size(), ref.size()) << options << " " << w << " x " << h;
        size_t differ = 0;
        int worst = 0;
        for (size_t i = 0; i < ref.size(); ++i) {
            int d = std::abs(static_cast<uint8_t>(got[i]) - static_cast<uint8_t>(ref[i]));
            differ += d != 0;
            worst = std::max(worst, d);
        }
        EXPECT_LE(worst, std::strchr(options, 'I') ? 1 : 0) << options;
        EXPECT_LE(differ, ref.size() / 100) << options;
    }
}

// The corpus's JPEG 2000 image against opj_decompress, within one step per sample.
TEST(JpxCorpus, SamplePdfMatchesOpenjpeg) {
    const std::string corpus = std::string(QUIRE_CORPUS_DIR) + "/pdfjs";
    if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "corpus not found at " << corpus;
    requireOpenjpeg();
    std::vector<jbig2test::PdfJbig2Stream> streams =
        jbig2test::extractImageStreams(corpus + "/jp2k-resetprob.pdf", "/JPXDecode");
    ASSERT_EQ(streams.size(), 1u);
    for (const auto& s : streams) {
        testutil::TempDir dir;
        bool jp2 = !s.data.empty() && s.data[0] != '\xFF';
        std::string in = dir.file(jp2 ? "c.jp2" : "c.j2k");
        testutil::writeFile(in, s.data);
        ASSERT_EQ(0, testutil::run("opj_decompress -i " + in + " -o " + dir.file("c.pnm") +
                                   " >/dev/null 2>&1"));
        std::string pnm = testutil::readFile(dir.file("c.pnm"));
        int w = 0, h = 0, consumed = 0;
        char kind = 0;
        ASSERT_EQ(std::sscanf(pnm.c_str(), "P%c # OpenJPEG-%*s %d %d 255%n", &kind, &w, &h,
                              &consumed),
                  3);
        std::string ref = pnm.substr(static_cast<size_t>(consumed) + 1);
        std::string got = decodeJpx(s.data);
        ASSERT_EQ(got.size(), ref.size());
        EXPECT_EQ(static_cast<size_t>(w) * h * (kind == '6' ? 3 : 1), ref.size());
        int worst = 0;
        for (size_t i = 0; i < ref.size(); ++i)
            worst = std::max(worst, std::abs(static_cast<uint8_t>(got[i]) -
                                             static_cast<uint8_t>(ref[i])));
        EXPECT_LE(worst, 1);
    }
}

// ----- code-stream patches -----

// A small reversible grey code stream from openjpeg, and its decoded bytes.
struct Sample {
    std::string stream;
    std::string decoded;
};

const Sample& graySample() {
    static Sample s = [] {
        Sample r;
        testutil::TempDir dir;
        r.stream = encode(dir, makePnm(Kind::Gray8, 10, 6), Kind::Gray8, "-n 2", false);
        r.decoded = decodeJpx(r.stream);
        return r;
    }();
    return s;
}

// The offset of the first marker segment with this code in the main header, or npos.
size_t findMarker(const std::string& cs, int code) {
    size_t p = 2;  // after SOC
    while (p + 4 <= cs.size()) {
        int m = static_cast<uint8_t>(cs[p + 1]);
        if (m == code) return p;
        if (m == 0x90) break;
        p += 2 + (static_cast<uint8_t>(cs[p + 2]) << 8 | static_cast<uint8_t>(cs[p + 3]));
    }
    return std::string::npos;
}

std::string be16(uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
std::string be32(uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }

uint32_t beAt(const std::string& s, size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
    return v;
}

// Marker segments of this code carrying data, each with its index byte (counted on in *z),
// of at most maxBytes of data each; with reversed set they are stored last index first.
std::string indexedSegments(int code, const std::string& data, int* z, size_t maxBytes = 40000,
                            bool reversed = false) {
    std::vector<std::string> segments;
    size_t at = 0;
    do {
        size_t n = std::min<size_t>(data.size() - at, maxBytes);
        segments.push_back(std::string("\xFF") + static_cast<char>(code) +
                           be16(static_cast<uint32_t>(n + 3)) + static_cast<char>((*z)++) +
                           data.substr(at, n));
        at += n;
    } while (at < data.size());
    if (reversed) std::reverse(segments.begin(), segments.end());
    std::string out;
    for (const std::string& seg : segments) out += seg;
    return out;
}

// A tile part: its SOT segment, the marker segments up to SOD and the data after it.
struct TilePart {
    std::string sot;
    uint32_t tile = 0;
    std::string markers, data;
};

// Splits a code stream into its main header, its tile parts and what follows them (EOC).
std::vector<TilePart> splitTileParts(const std::string& cs, std::string* mainHeader,
                                     std::string* end) {
    std::vector<TilePart> parts;
    size_t p = findMarker(cs, 0x90);
    *mainHeader = cs.substr(0, p);
    while (p + 12 <= cs.size() && static_cast<uint8_t>(cs[p + 1]) == 0x90) {
        size_t partEnd = p + beAt(cs, p + 6, 4);
        TilePart t;
        t.sot = cs.substr(p, 12);
        t.tile = beAt(cs, p + 4, 2);
        size_t q = p + 12;
        while (cs.compare(q, 2, "\xFF\x93") != 0) q += 2 + beAt(cs, q + 2, 2);
        t.markers = cs.substr(p + 12, q - p - 12);
        t.data = cs.substr(q + 2, partEnd - q - 2);
        parts.push_back(t);
        p = partEnd;
    }
    *end = cs.substr(p);
    return parts;
}

// The tile part's bytes, its length set to fit.
std::string joinTilePart(const TilePart& t) {
    std::string part = t.markers + "\xFF\x93" + t.data;
    return t.sot.substr(0, 6) + be32(static_cast<uint32_t>(12 + part.size())) +
           t.sot.substr(10, 2) + part;
}

// Splits the packets of an `opj_compress -SOP -EPH` tile part into their headers (from after
// the SOP segment to the EPH marker) and their bodies (the SOP segment and the packet data);
// neither marker can occur inside a header or inside packet data.
void splitPackets(const std::string& data, std::string* headers, std::string* bodies,
                  bool keepEph) {
    const std::string sop("\xFF\x91", 2), eph("\xFF\x92", 2);
    for (size_t q = 0; q < data.size();) {
        ASSERT_EQ(data.compare(q, 2, sop), 0) << "no SOP at " << q;
        size_t headerEnd = data.find(eph, q + 6);
        ASSERT_NE(headerEnd, std::string::npos);
        size_t next = std::min(data.find(sop, headerEnd + 2), data.size());
        *headers += data.substr(q + 6, headerEnd - q - 6);
        if (keepEph) *headers += eph;
        headerEnd += 2;
        *bodies += data.substr(q, 6) + data.substr(headerEnd, next - headerEnd);
        q = next;
    }
}

// Where packHeaders puts the packet headers.
enum class Packing {
    Ppt,             // in PPT segments of each tile-part header, as other encoders write them
    Ppm,             // in PPM segments of the main header, one Nppm, Ippm pair per tile part
    PptReversed,     // as Ppt, in about 8 segments a part stored last index first
    PptInFirstPart,  // all of a tile's headers in PPT segments of its first tile part
    // Malformed forms:
    PptFirstPartOnly,  // as Ppt in a tile's first part; its later parts keep them in place
    PptInMainHeader,   // as Ppt, with the first tile part's segments in the main header
    PptAndPpm,         // both in PPT and in PPM segments
};

// Moves the packet headers of an `opj_compress -SOP -EPH` code stream into packed segments.
std::string packHeaders(const std::string& cs, Packing packing, bool keepEph = true) {
    std::string mainHeader, end, ppmData;
    std::vector<TilePart> parts = splitTileParts(cs, &mainHeader, &end);
    std::vector<std::string> headers(parts.size()), bodies(parts.size());
    std::map<uint32_t, std::string> tileHeaders;
    for (size_t i = 0; i < parts.size(); ++i) {
        splitPackets(parts[i].data, &headers[i], &bodies[i], keepEph);
        tileHeaders[parts[i].tile] += headers[i];
        ppmData += be32(static_cast<uint32_t>(headers[i].size())) + headers[i];
    }
    std::map<uint32_t, int> pptIndex;  // PPT segments are counted per tile
    std::map<uint32_t, bool> seen;
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        TilePart t = parts[i];
        bool first = !seen[t.tile];
        seen[t.tile] = true;
        int* z = &pptIndex[t.tile];
        if (packing == Packing::PptFirstPartOnly && !first) {
            out += joinTilePart(t);
            continue;
        }
        t.data = bodies[i];
        if (packing == Packing::PptInFirstPart) {
            if (first) t.markers += indexedSegments(0x61, tileHeaders[t.tile], z);
        } else if (packing == Packing::PptReversed) {
            t.markers += indexedSegments(0x61, headers[i], z, headers[i].size() / 8 + 1, true);
        } else if (packing != Packing::Ppm) {
            std::string segments = indexedSegments(0x61, headers[i], z);
            if (packing == Packing::PptInMainHeader && i == 0)
                mainHeader += segments;
            else
                t.markers += segments;
        }
        out += joinTilePart(t);
    }
    if (!keepEph) mainHeader[findMarker(mainHeader, 0x52) + 4] &= ~4;  // COD: no EPH
    int ppmIndex = 0;
    if (packing == Packing::Ppm || packing == Packing::PptAndPpm)
        mainHeader += indexedSegments(0x60, ppmData, &ppmIndex);
    return mainHeader + out + end;
}

// Whether opj_decompress decodes the code stream.
bool openjpegDecodes(const testutil::TempDir& dir, const std::string& cs) {
    testutil::writeFile(dir.file("try.j2k"), cs);
    return testutil::run("opj_decompress -i " + dir.file("try.j2k") + " -o " +
                         dir.file("try.pgm") + " >/dev/null 2>&1") == 0;
}

// Packet headers packed into PPT (tile-part headers) or PPM (main header) segments decode as
// the stream they were moved out of, which opj_decompress also decodes identically; so do PPT
// segments stored out of the order of their indices, and a tile's headers all packed in its
// first tile part.
TEST(JpxCodestream, PackedPacketHeaders) {
    requireOpenjpeg();
    const char* options[] = {
        "-SOP -EPH -n 3 -r 20,10,1 -c [32,32],[16,16] -p RPCL",
        "-SOP -EPH -t 32,32 -n 3 -r 10,1 -p LRCP",
        "-SOP -EPH -TP R -t 32,32 -n 3 -c [16,16] -p RLCP",
    };
    for (const char* opt : options) {
        testutil::TempDir dir;
        std::string source = encode(dir, makePnm(Kind::Rgb8, 67, 45), Kind::Rgb8, opt, false);
        ASSERT_FALSE(source.empty()) << opt;
        std::vector<uint32_t> ref = reference(dir, source, Kind::Rgb8, false);
        ASSERT_EQ(ref.size(), 67u * 45 * 3) << opt;
        std::string fromSource = decodeJpx(source);
        for (Packing packing :
             {Packing::Ppt, Packing::Ppm, Packing::PptReversed, Packing::PptInFirstPart}) {
            SCOPED_TRACE(testing::Message() << opt << " packing " << static_cast<int>(packing));
            std::string packed = packHeaders(source, packing);
            ASSERT_NE(packed, source);
            testutil::TempDir other;  // no file of the source's decode is left to be read
            ASSERT_TRUE(reference(other, packed, Kind::Rgb8, false) == ref);
            DiagCapture diags;
            std::string got = decodeJpx(packed);
            EXPECT_EQ(diags.list.size(), 1u);  // the bare code stream
            EXPECT_TRUE(unpack(got, 8, 67 * 3) == ref);
            EXPECT_TRUE(got == fromSource);
            // Packed headers cut short or overstated fail (or decode less) without harm.
            for (size_t cut = 16; cut < packed.size(); cut += packed.size() / 7 + 1)
                decodeJpx(packed.substr(0, cut));
            if (packing == Packing::Ppm) {
                std::string bad = packed;
                bad.replace(findMarker(packed, 0x60) + 5, 4, be32(0x7FFFFFFF));  // first Nppm
                DiagCapture badDiags;
                EXPECT_EQ(decodeJpx(bad), "");
                EXPECT_EQ(badDiags.count("Error in JPX PPM marker segment"), 1);
            }
        }
    }
}

// Packed headers that the packets cannot follow give an empty stream with a diagnostic, where
// opj_decompress refuses them too: headers both in PPM and PPT segments, a PPT segment in the
// main header or a PPM segment in a tile-part header, and a tile whose later tile parts carry
// packets but no PPT segment while its first part's are used up.
TEST(JpxCodestream, MalformedPackedHeadersGiveAnEmptyStream) {
    requireOpenjpeg();
    testutil::TempDir dir;
    std::string source = encode(dir, makePnm(Kind::Rgb8, 67, 45), Kind::Rgb8,
                                "-SOP -EPH -TP R -t 32,32 -n 3 -c [16,16] -p RLCP", false);
    ASSERT_FALSE(source.empty());
    std::string ppmInTilePart = packHeaders(source, Packing::Ppt);
    ppmInTilePart[ppmInTilePart.find("\xFF\x61", findMarker(ppmInTilePart, 0x90)) + 1] = 0x60;
    // The PPT form without the PPT segments of each tile's later parts.
    std::string main, end;
    std::vector<TilePart> parts = splitTileParts(packHeaders(source, Packing::Ppt), &main, &end);
    std::string headersMissing = main;
    std::map<uint32_t, bool> seen;
    for (TilePart& t : parts) {
        if (seen[t.tile]) t.markers.clear();
        seen[t.tile] = true;
        headersMissing += joinTilePart(t);
    }
    headersMissing += end;
    struct Case {
        const char* name;
        std::string stream;
        const char* message;
    } cases[] = {
        {"PPM and PPT", packHeaders(source, Packing::PptAndPpm),
         "JPX stream has both PPM and PPT marker segments"},
        {"PPT in the main header", packHeaders(source, Packing::PptInMainHeader),
         "JPX PPT marker segment in the main header"},
        {"PPM in a tile part", ppmInTilePart, "JPX PPM marker segment in a tile-part header"},
        {"later parts unpacked", packHeaders(source, Packing::PptFirstPartOnly),
         "Missing packet headers for a JPX tile part"},
        {"later parts' headers missing", headersMissing,
         "Missing packet headers for a JPX tile part"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(openjpegDecodes(dir, c.stream)) << c.name;
        DiagCapture diags;
        EXPECT_EQ(decodeJpx(c.stream), "") << c.name;
        EXPECT_EQ(diags.count(c.message), 1) << c.name;
    }
}

// Where packet headers lie in a code stream from packHeaders or `opj_compress -SOP -EPH`: the
// offsets of the bytes of its PPM segment's headers (its Nppm fields left out), or else of the
// bytes from each SOP segment to its EPH marker.
std::vector<size_t> packetHeaderBytes(const std::string& cs) {
    std::vector<size_t> at;
    size_t ppm = findMarker(cs, 0x60);
    if (ppm != std::string::npos) {
        size_t p = ppm + 5, end = ppm + 2 + beAt(cs, ppm + 2, 2);
        while (p + 4 <= end) {
            size_t n = beAt(cs, p, 4);
            for (size_t k = p + 4; k < p + 4 + n && k < end; ++k) at.push_back(k);
            p += 4 + n;
        }
        return at;
    }
    for (size_t q = cs.find("\xFF\x91"); q != std::string::npos; q = cs.find("\xFF\x91", q + 2)) {
        for (size_t k = q + 6; k < cs.size() && cs.compare(k, 2, "\xFF\x92") != 0; ++k)
            at.push_back(k);
    }
    return at;
}

const char* const damageMessages[] = {
    "JPX packet data runs past the end of its tile part",
    "JPX packet headers end before the data of their tile part",
    "JPX tile part holds data past its last packet",
    "Missing EPH marker after a JPX packet header",
};

int damageReports(const DiagCapture& d) {
    int n = 0;
    for (const char* m : damageMessages) n += d.count(m);
    return n;
}

struct FlipCounts {
    int refused = 0;   // by opj_decompress
    int reported = 0;  // of those, reported by us
};

// Flips one bit in every third byte of the packet headers; each decode must report its damage
// at most once.
FlipCounts flipHeaderBits(const testutil::TempDir& dir, const std::string& cs) {
    FlipCounts counts;
    std::vector<size_t> at = packetHeaderBytes(cs);
    EXPECT_GT(at.size(), 60u);
    for (size_t i = 0; i < at.size(); i += 3) {
        std::string bad = cs;
        bad[at[i]] = static_cast<char>(bad[at[i]] ^ (1 << (i % 8)));
        // Flips that make or break a 0xFF byte change the bit stuffing, not just a bit.
        if (bad[at[i]] == '\xFF' || cs[at[i]] == '\xFF' || bad[at[i] - 1] == '\xFF') continue;
        DiagCapture diags;
        decodeJpx(bad);
        EXPECT_LE(damageReports(diags), 1) << at[i];
        if (!openjpegDecodes(dir, bad)) {
            ++counts.refused;
            counts.reported += diags.list.size() > 1;  // beyond the bare code stream's
        }
    }
    return counts;
}

// Packets whose headers do not fit their data are reported once a decode, and what they hold
// is still decoded: packet data cut short by the end of its tile part, data left over after
// the packed headers of a tile part or after the tile's last packet, and bit flips in packet
// headers (in the packets or in a PPM segment), which opj_decompress refuses.
TEST(JpxCodestream, DamagedPacketsAreReportedOnce) {
    requireOpenjpeg();
    testutil::TempDir dir;
    std::string source = encode(dir, makePnm(Kind::Gray8, 40, 33), Kind::Gray8,
                                "-SOP -EPH -n 3 -r 20,10,1 -c [32,32],[16,16] -p RPCL", false);
    ASSERT_FALSE(source.empty());
    const std::string clean = decodeJpx(source);

    // The tile part with the last byte of its packet data cut, or 4 bytes added: in the PPM
    // form (where the added bytes have no packet header) and in the source (where they follow
    // the last packet).
    std::string ppm = packHeaders(source, Packing::Ppm);
    struct Case {
        const std::string* stream;
        int added;  // bytes, or -1 for the last byte cut
        const char* message;
    } cases[] = {
        {&ppm, -1, damageMessages[0]},
        {&ppm, 4, damageMessages[1]},
        {&source, 4, damageMessages[2]},
    };
    for (const Case& c : cases) {
        std::string main, end;
        std::vector<TilePart> parts = splitTileParts(*c.stream, &main, &end);
        ASSERT_EQ(parts.size(), 1u);
        if (c.added < 0)
            parts[0].data.pop_back();
        else
            parts[0].data += std::string(static_cast<size_t>(c.added), '\0');
        DiagCapture diags;
        std::string got = decodeJpx(main + joinTilePart(parts[0]) + end);
        if (c.added > 0) EXPECT_EQ(got, clean) << c.message;
        EXPECT_EQ(got.size(), clean.size()) << c.message;
        EXPECT_EQ(diags.count(c.message), 1) << c.message;
        EXPECT_EQ(damageReports(diags), 1) << c.message;
    }

    // A flip may leave a header that still reads right, or damage it in a way no check sees;
    // most are seen.
    for (const std::string& cs : {source, ppm}) {
        FlipCounts n = flipHeaderBits(dir, cs);
        EXPECT_GE(n.refused, 8);
        EXPECT_GE(n.reported * 10, n.refused * 9) << n.reported << " of " << n.refused;
    }
}

// Without EPH markers a damaged header in a PPM segment is seen where the tile's packets end
// before its tile part does (opj_decompress reads on into the next tile part's headers and
// finds a code block's data longer than what is left): every stream it refuses is reported.
TEST(JpxCodestream, DamagedPackedHeadersWithoutEphAreReported) {
    requireOpenjpeg();
    testutil::TempDir dir;
    std::string source = encode(dir, makePnm(Kind::Gray8, 67, 45), Kind::Gray8,
                                "-SOP -EPH -t 32,32 -n 3 -r 10,1 -p LRCP", false);
    ASSERT_FALSE(source.empty());
    std::string ppm = packHeaders(source, Packing::Ppm, false);
    ASSERT_EQ(ppm.find("\xFF\x92"), std::string::npos);
    {
        DiagCapture diags;
        std::string got = decodeJpx(ppm);
        EXPECT_EQ(diags.list.size(), 1u);  // the bare code stream
        EXPECT_TRUE(got == decodeJpx(source));
        EXPECT_TRUE(unpack(got, 8, 67) == reference(dir, ppm, Kind::Gray8, false));
    }
    FlipCounts n = flipHeaderBits(dir, ppm);
    EXPECT_GE(n.refused, 10);
    EXPECT_EQ(n.reported, n.refused);
}

TEST(JpxCodestream, BareStreamIsReportedAndDecoded) {
    requireOpenjpeg();
    DiagCapture diags;
    EXPECT_EQ(graySample().decoded.size(), 60u);
    EXPECT_EQ(1, diags.count("Naked JPEG 2000 codestream, missing JP2/JPX wrapper"));
}

TEST(JpxCodestream, SegmentsThatAreReportedAndSkipped) {
    requireOpenjpeg();
    struct Insert {
        std::string segment, message;
    } inserts[] = {
        {"\xFF\x5E" + be16(5) + std::string("\x00\x00\x03", 3), "got a JPX RGN segment"},
        {"\xFF\x64" + be16(6) + std::string("\x00\x01hi", 4), ""},
        {"\xFF\x6F" + be16(3) + std::string("\x00", 1), "Unknown marker segment 6f in JPX stream"},
    };
    for (const Insert& ins : inserts) {
        std::string cs = graySample().stream;
        cs.insert(findMarker(cs, 0x90), ins.segment);
        DiagCapture diags;
        EXPECT_EQ(graySample().decoded, decodeJpx(cs)) << ins.message;
        if (!ins.message.empty()) {
            EXPECT_EQ(1, diags.count(ins.message));
        }
    }
}

// Each patch makes the decode fail: the stream reads as empty, with the message given.
TEST(JpxCodestream, FailuresLeaveTheStreamEmpty) {
    requireOpenjpeg();
    const std::string& base = graySample().stream;
    size_t siz = findMarker(base, 0x51), cod = findMarker(base, 0x52);
    size_t sot = findMarker(base, 0x90);
    ASSERT_NE(siz, std::string::npos);
    struct Patch {
        size_t at;
        std::string bytes;
        const char* message;
    } patches[] = {
        {siz + 30, be32(1), "Error in JPX SIZ marker segment"},  // XTOsiz > XOsiz
        {siz + 6, be32(100000) + be32(100000) + be32(0) + be32(0) + be32(100000) + be32(100000),
         "JPX image is too large"},
        {sot + 4, be16(1), "Weird tile index in JPX stream"},  // index = tile count
        {cod + 8, std::string("\x01", 1), nullptr},            // MCT on one component
        {cod + 10, std::string("\x07\x07", 2), "Error in JPX COD marker segment"},  // 512 x 512
        {base.size() - 2, "\xFF\x90", "Error in JPX codestream"},                   // no EOC
    };
    for (const Patch& p : patches) {
        std::string cs = base;
        cs.replace(p.at, p.bytes.size(), p.bytes);
        DiagCapture diags;
        EXPECT_EQ("", decodeJpx(cs)) << p.at;
        if (p.message) {
            EXPECT_EQ(1, diags.count(p.message)) << p.message;
        }
    }
}

// Coding features the decoder does not follow give an empty stream and say so, never wrong
// samples: selective arithmetic-coding bypass (-M 1, also with other modes) and progression
// order changes.
TEST(JpxCodestream, UnsupportedCodingIsReportedAndEmpty) {
    requireOpenjpeg();
    struct Case {
        const char* options;
        const char* message;
    } cases[] = {
        {"-M 1", "JPX selective arithmetic-coding bypass is not supported"},
        {"-M 7 -r 20,10,1", "JPX selective arithmetic-coding bypass is not supported"},
        {"-POC T1=0,0,1,3,3,CPRL/T1=3,0,1,6,3,LRCP", "Got a JPX POC segment"},
    };
    for (const Case& c : cases) {
        testutil::TempDir dir;
        std::string encoded =
            encode(dir, makePnm(Kind::Rgb8, 67, 45), Kind::Rgb8, c.options, false);
        ASSERT_FALSE(encoded.empty()) << c.options;
        DiagCapture diags;
        EXPECT_EQ("", decodeJpx(encoded)) << c.options;
        EXPECT_EQ(1, diags.count(c.message)) << c.options;
    }
}

// 65536 one-pixel tiles of 17 components: every tile would copy the component records.
TEST(JpxCodestream, TooManyTileComponentsAreRefused) {
    std::string siz = be16(0) + be32(256) + be32(256) + be32(0) + be32(0) + be32(1) + be32(1) +
                      be32(0) + be32(0) + be16(17);
    for (int c = 0; c < 17; ++c) siz += std::string("\x07\x01\x01", 3);
    std::string cs = "\xFF\x4F\xFF\x51" + be16(static_cast<uint32_t>(siz.size() + 2)) + siz;
    DiagCapture diags;
    EXPECT_EQ("", decodeJpx(cs + "\xFF\xD9"));
    EXPECT_EQ(1, diags.count("JPX image is too large"));
}

TEST(JpxCodestream, TilePartRunningToTheEnd) {
    requireOpenjpeg();
    std::string cs = graySample().stream;
    cs.replace(findMarker(cs, 0x90) + 6, 4, be32(0));  // Psot
    EXPECT_EQ(graySample().decoded, decodeJpx(cs));
}

// Changing a component's Ssiz re-reads the same coefficients at another precision or sign.
TEST(JpxCodestream, PrecisionAndSignFromSiz) {
    requireOpenjpeg();
    const Sample& s = graySample();
    size_t ssiz = findMarker(s.stream, 0x51) + 40;
    std::string oneBit = s.stream, signedCs = s.stream;
    oneBit[ssiz] = 0x00;
    signedCs[ssiz] = static_cast<char>(0x87);
    std::string bits = decodeJpx(oneBit), sgn = decodeJpx(signedCs);
    ASSERT_EQ(bits.size(), 12u);  // 6 rows of 10 pixels: 2 bytes each
    ASSERT_EQ(sgn.size(), 60u);
    std::vector<uint32_t> v = unpack(bits, 1, 10);
    for (size_t i = 0; i < 60; ++i) {
        uint8_t ref = static_cast<uint8_t>(s.decoded[i]);
        EXPECT_EQ(v[i], ref >= 128 ? 1u : 0u) << i;
        EXPECT_EQ(static_cast<uint8_t>(sgn[i]), ref ^ 0x80) << i;
    }
}

// A lower sample cap for tests whose corrupted sizes would make large images.
class SampleCap {
  public:
    explicit SampleCap(int64_t cap) : old(JpxDecoder::maxSamples()) {
        JpxDecoder::setMaxSamples(cap);
    }
    ~SampleCap() { JpxDecoder::setMaxSamples(old); }

  private:
    int64_t old;
};

TEST(JpxCodestream, TruncatedAndCorruptedStreamsAreHarmless) {
    requireOpenjpeg();
    SampleCap cap(1 << 16);
    testutil::TempDir dir;
    std::string cs = encode(dir, makePnm(Kind::Rgb8, 19, 13), Kind::Rgb8,
                            "-n 2 -r 10,1 -c [8,8] -SOP -EPH -t 12,12", false);
    for (size_t len = 0; len < cs.size(); len += 3) decodeJpx(cs.substr(0, len));
    uint32_t seed = 99;
    for (int round = 0; round < 300; ++round) {
        std::string bad = cs;
        for (int k = 0; k < 1 + round % 4; ++k) {
            seed = seed * 1103515245 + 12345;
            size_t at = (seed >> 8) % bad.size();
            bad[at] = static_cast<char>(seed >> 24);
        }
        EXPECT_LE(decodeJpx(bad).size(), size_t{1} << 21);
    }
}

TEST(JpxStream, RestartDecodesAgainAndReadsAgree) {
    requireOpenjpeg();
    const Sample& s = graySample();
    Stream* jpx = Stream::createFilter("JPXDecode", testutil::memStream(s.stream), nullptr);
    EXPECT_EQ(StreamKind::Jpx, jpx->kind());
    int bpc = 0, mode = 0;
    jpx->imageParams(&bpc, &mode);
    EXPECT_EQ(8, bpc);
    EXPECT_EQ(1, mode);
    EXPECT_EQ(s.decoded, testutil::readAll(jpx, 7));
    jpx->restart();
    EXPECT_EQ(static_cast<uint8_t>(s.decoded[0]), jpx->peekByte());
    jpx->imageParams(&bpc, &mode);  // between reads: the decoded image stays
    std::string bytewise;
    for (int c; (c = jpx->readByte()) >= 0;) bytewise += static_cast<char>(c);
    EXPECT_EQ(s.decoded, bytewise);
    EXPECT_EQ(-1, jpx->peekByte());
    jpx->finish();
    delete jpx;
}

// ----- boxes -----

std::string box(const char* type, const std::string& data) {
    return be32(static_cast<uint32_t>(data.size() + 8)) + type + data;
}

std::string ihdr(int h, int w, int comps, int depth, int compression = 7) {
    return box("ihdr", be32(h) + be32(w) + be16(comps) + static_cast<char>(depth) +
                           static_cast<char>(compression) + std::string(2, '\0'));
}

std::string colrEnum(uint32_t space, int precedence) {
    return box("colr", std::string("\x01", 1) + static_cast<char>(precedence) + '\0' + be32(space));
}

std::string jp2(const std::string& header, const std::string& codestream) {
    return box("jP  ", "\x0D\x0A\x87\x0A") + box("ftyp", "jp2 " + be32(0) + "jp2 ") +
           box("jp2h", header) + box("jp2c", codestream);
}

TEST(JpxBoxes, ColourSpecificationsAndImageParameters) {
    requireOpenjpeg();
    const Sample& s = graySample();
    struct Case {
        std::string header;
        int mode;
    } cases[] = {
        {ihdr(6, 10, 1, 7) + colrEnum(16, 0) + colrEnum(17, 2), 1},  // higher precedence wins
        {ihdr(6, 10, 1, 7) + colrEnum(16, 2) + colrEnum(17, 2), 2},  // first of equals stays
        {ihdr(6, 10, 1, 7) + colrEnum(12, 0), 3},
        {ihdr(6, 10, 1, 7) + colrEnum(14, 0), 1},  // CIELab has no mode: SIZ gives grey
    };
    for (const Case& c : cases) {
        std::string file = jp2(c.header, s.stream);
        Stream* jpx = Stream::createFilter("JPXDecode", testutil::memStream(file), nullptr);
        int bpc = 0, mode = 0;
        jpx->imageParams(&bpc, &mode);
        EXPECT_EQ(8, bpc);
        EXPECT_EQ(c.mode, mode);
        DiagCapture diags;
        EXPECT_EQ(s.decoded, testutil::readAll(jpx));
        EXPECT_EQ(0, diags.count("Error in JPX color spec"));
        delete jpx;
    }
}

TEST(JpxBoxes, BadBoxesFailTheDecode) {
    requireOpenjpeg();
    const std::string& cs = graySample().stream;
    std::string lab11 = box("colr", std::string("\x01\x00\x00", 3) + be32(14) + be32(0));
    struct Case {
        std::string file;
        const char* message;
    } cases[] = {
        {jp2(ihdr(6, 10, 1, 7, 6), cs), "Unknown compression type in JPX stream"},
        {jp2(ihdr(6, 10, 1, 7) + lab11, cs), "Error in JPX color spec"},
        {jp2(colrEnum(17, 0) + box("bpcc", std::string(1, '\x07')) + ihdr(6, 10, 1, 7), cs),
         "Found bits per component box before image header box in JPX stream"},
        {jp2(ihdr(6, 10, 1, 7), cs) + be32(1) + "xtra" + be32(1) + be32(0),
         "JPX stream contains a box larger than 2^32 bytes"},
        {jp2(ihdr(6, 10, 3, 7), cs), "Different number of components in JPX SIZ marker segment"},
        {box("jP  ", "\x0D\x0A\x87\x0A") + box("junk", std::string(40, 'x')).substr(0, 30),
         "Unexpected EOF in JPX stream"},
    };
    for (const Case& c : cases) {
        DiagCapture diags;
        EXPECT_EQ("", decodeJpx(c.file)) << c.message;
        EXPECT_EQ(1, diags.count(c.message)) << c.message;
    }
}

TEST(JpxBoxes, LenientCases) {
    requireOpenjpeg();
    const Sample& s = graySample();
    std::string lab7 = box("colr", std::string("\x01\x00\x00", 3) + be32(14));
    DiagCapture diags;
    EXPECT_EQ(s.decoded, decodeJpx(jp2(ihdr(6, 10, 1, 7) + lab7, s.stream)));
    EXPECT_EQ(s.decoded, decodeJpx(jp2(colrEnum(17, 0), s.stream)));
    EXPECT_EQ(1, diags.count("JPX stream is missing the image header box"));
    EXPECT_EQ(s.decoded, decodeJpx(jp2(ihdr(6, 10, 1, 7), s.stream)));
    EXPECT_EQ(1, diags.count("JPX stream has no supported color spec"));
    // Boxes that end before any code stream give an empty image.
    EXPECT_EQ("", decodeJpx(box("jP  ", "\x0D\x0A\x87\x0A") + box("jp2h", ihdr(6, 10, 1, 7))));
    EXPECT_EQ(0, diags.count("Error in JPX color spec"));
}

}  // namespace
