// DCT decoding against libjpeg (cjpeg encodes test images, djpeg decodes them as the oracle)
// and Ghostscript (CMYK and YCCK images), plus hand-edited JPEG files for the edge behaviour.
//
// The samples may differ by a little from djpeg's: its inverse DCT (islow) rounds differently
// from ours and its colour conversion uses other rounding constants. djpeg runs with -nosmooth
// so that subsampled chroma is replicated, as here.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "reader/ByteString.h"
#include "reader/PdfDict.h"
#include "reader/StreamTestUtil.h"
#include "reader/decoders/DctDecoder.h"

namespace {

struct Image {
    int width = 0, height = 0, comps = 0;
    std::string samples;  // interleaved, rows top to bottom
};

// Smooth gradients, a few sharp edges and some noise in every component.
Image makeImage(int width, int height, int comps, unsigned seed) {
    std::mt19937 rng(seed);
    Image img{width, height, comps, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < comps; ++c) {
                double v = 128 + 90 * std::sin((x + 7 * c) * 0.09 + y * 0.05 * (c + 1));
                if (((x / 11) + (y / 13) + c) % 5 == 0) v = 255 - v;
                v += static_cast<int>(rng() % 17) - 8;
                img.samples += static_cast<char>(std::clamp(static_cast<int>(v), 0, 255));
            }
        }
    }
    return img;
}

std::string pnm(const Image& img) {
    return std::string(img.comps == 1 ? "P5\n" : "P6\n") + std::to_string(img.width) + " " +
           std::to_string(img.height) + "\n255\n" + img.samples;
}

// The samples of a binary PGM or PPM file.
Image readPnm(const std::string& data) {
    Image img;
    size_t pos = 2;
    auto number = [&]() {
        while (pos < data.size() && std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
        int v = 0;
        while (pos < data.size() && std::isdigit(static_cast<unsigned char>(data[pos])))
            v = v * 10 + (data[pos++] - '0');
        return v;
    };
    if (data.size() < 2 || data[0] != 'P') return img;
    img.comps = data[1] == '5' ? 1 : 3;
    img.width = number();
    img.height = number();
    number();
    img.samples = data.substr(pos + 1);
    return img;
}

std::string cjpeg(const Image& img, const std::string& args, const std::string& scans = "") {
    testutil::TempDir dir;
    testutil::writeFile(dir.file("in.pnm"), pnm(img));
    std::string extra;
    if (!scans.empty()) {
        testutil::writeFile(dir.file("scans.txt"), scans);
        extra = " -scans " + dir.file("scans.txt");
    }
    std::string cmd = "cjpeg " + args + extra + " -outfile " + dir.file("out.jpg") + " " +
                      dir.file("in.pnm");
    EXPECT_EQ(testutil::run(cmd), 0) << "libjpeg-turbo-progs (cjpeg) is required: " << cmd;
    return testutil::readFile(dir.file("out.jpg"));
}

Image djpeg(const std::string& jpeg) {
    testutil::TempDir dir;
    testutil::writeFile(dir.file("in.jpg"), jpeg);
    std::string cmd = "djpeg -nosmooth -pnm -outfile " + dir.file("out.pnm") + " " +
                      dir.file("in.jpg");
    EXPECT_EQ(testutil::run(cmd), 0) << "libjpeg-turbo-progs (djpeg) is required: " << cmd;
    return readPnm(testutil::readFile(dir.file("out.pnm")));
}

std::string dct(const std::string& jpeg, int colorTransform = -1, int blockSize = 0) {
    PdfObject d, v;
    d.makeDict(nullptr);
    if (colorTransform != -1) d.getDict()->addCopy("ColorTransform", *v.makeInt(colorTransform));
    std::string out = testutil::decode("DCTDecode", jpeg, &d, blockSize);
    d.release();
    return out;
}

// "ok", or how the decoded samples differ from the oracle's beyond the tolerance.
std::string compare(const std::string& got, const std::string& want, int tolerance) {
    if (got.size() != want.size())
        return std::to_string(got.size()) + " bytes instead of " + std::to_string(want.size());
    int worst = 0;
    double sum = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        int d = std::abs(static_cast<uint8_t>(got[i]) - static_cast<uint8_t>(want[i]));
        worst = std::max(worst, d);
        sum += d;
    }
    double mean = got.empty() ? 0 : sum / static_cast<double>(got.size());
    if (worst > tolerance || mean > 0.25)
        return "max difference " + std::to_string(worst) + ", mean " + std::to_string(mean);
    return "ok";
}

// The JPEG's marker segments before its first scan: offset of each marker.
std::vector<size_t> segmentOffsets(const std::string& jpeg) {
    std::vector<size_t> offsets;
    size_t pos = 2;
    while (pos + 4 <= jpeg.size() && static_cast<uint8_t>(jpeg[pos]) == 0xFF) {
        offsets.push_back(pos);
        if (static_cast<uint8_t>(jpeg[pos + 1]) == 0xDA) break;
        pos += 2 + (static_cast<uint8_t>(jpeg[pos + 2]) << 8 | static_cast<uint8_t>(jpeg[pos + 3]));
    }
    return offsets;
}

size_t findSegment(const std::string& jpeg, int marker) {
    for (size_t at : segmentOffsets(jpeg)) {
        if (static_cast<uint8_t>(jpeg[at + 1]) == marker) return at;
    }
    return std::string::npos;
}

std::string withoutSegment(std::string jpeg, int marker) {
    size_t at = findSegment(jpeg, marker);
    if (at == std::string::npos) return jpeg;
    size_t len = static_cast<uint8_t>(jpeg[at + 2]) << 8 | static_cast<uint8_t>(jpeg[at + 3]);
    return jpeg.erase(at, len + 2);
}

std::string afterSoi(const std::string& jpeg, const std::string& segment) {
    return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

const std::string jfifSegment("\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);

std::string adobeSegment(int transform) {
    return std::string("\xff\xee\x00\x0e" "Adobe\x00\x64\x00\x00\x00\x00", 15) +
           static_cast<char>(transform);
}

}  // namespace

TEST(DctDecoder, MatchesLibjpeg) {
    struct Case {
        int width, height, comps;
        std::string args;
        std::string scans = "";
    };
    const Case cases[] = {
        {64, 48, 1, "-grayscale -quality 75"},
        {37, 29, 3, "-sample 1x1,1x1,1x1 -quality 90"},
        {17, 9, 3, "-quality 75"},  // 4:2:0
        {50, 30, 3, "-sample 2x1,1x1,1x1"},
        {50, 30, 3, "-sample 1x2,1x1,1x1"},
        {61, 45, 3, "-sample 2x2,2x1,1x1"},
        {100, 70, 3, "-restart 1B"},  // every MCU: the markers wrap from D7 to D0
        {90, 33, 1, "-grayscale -restart 3B"},
        {80, 60, 3, "-progressive"},
        {77, 51, 1, "-grayscale -progressive"},
        {80, 60, 3, "-progressive -restart 2B -sample 1x1,1x1,1x1"},
        {64, 64, 3, "-optimize -quality 60"},
        {40, 40, 3, "-quality 100 -sample 1x1,1x1,1x1"},
        {48, 40, 3, "-quality 80", "0;\n1;\n2;\n"},  // three sequential scans: frame mode
        {320, 240, 3, "-quality 85"},
    };
    for (const Case& c : cases) {
        Image img = makeImage(c.width, c.height, c.comps, static_cast<unsigned>(c.width));
        std::string jpeg = cjpeg(img, c.args, c.scans);
        Image want = djpeg(jpeg);
        ASSERT_EQ(want.samples.size(), static_cast<size_t>(c.width * c.height * c.comps)) << c.args;
        EXPECT_EQ(compare(dct(jpeg), want.samples, 3), "ok") << c.args;
        EXPECT_EQ(compare(dct(jpeg, -1, 1000), want.samples, 3), "ok") << c.args;
    }
}

TEST(DctDecoder, FlatBlocksMatchExactly) {
    // Blocks of one grey level have only DC coefficients: both transforms are exact there.
    Image img{64, 32, 1, {}};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) img.samples += static_cast<char>(((x / 8) * 37 + (y / 8) * 61) % 256);
    }
    std::string jpeg = cjpeg(img, "-grayscale -quality 100");
    EXPECT_EQ(dct(jpeg), djpeg(jpeg).samples);
}

TEST(DctDecoder, ColourTransformFollowsMarkersAndIds) {
    Image img = makeImage(40, 24, 3, 5);
    std::string ycc = cjpeg(img, "-sample 1x1,1x1,1x1 -quality 95");
    std::string rgb = cjpeg(img, "-rgb -quality 95");  // ids R, G, B and Adobe transform 0
    std::string plain = dct(rgb);
    EXPECT_EQ(compare(plain, djpeg(rgb).samples, 3), "ok");
    // Ids 1, 2, 3 without JFIF or Adobe segment: converted from YCbCr.
    std::string bare = withoutSegment(ycc, 0xE0);
    ASSERT_EQ(findSegment(bare, 0xE0), std::string::npos);
    EXPECT_EQ(compare(dct(bare), djpeg(ycc).samples, 3), "ok");
    // Ids R, G, B without either segment: delivered as they are.
    std::string rgbBare = withoutSegment(rgb, 0xEE);
    EXPECT_EQ(dct(rgbBare), plain);
    // Ids R, G, B with a JFIF segment: converted (as libjpeg does).
    std::string rgbJfif = afterSoi(rgbBare, jfifSegment);
    EXPECT_EQ(compare(dct(rgbJfif), djpeg(rgbJfif).samples, 3), "ok");
    EXPECT_NE(compare(dct(rgbJfif), plain, 3), "ok");
    // ColorTransform 0 leaves YCbCr unconverted, unless an Adobe segment asks for it.
    EXPECT_NE(compare(dct(ycc, 0), djpeg(ycc).samples, 3), "ok");
    std::string yccAdobe = afterSoi(withoutSegment(ycc, 0xE0), adobeSegment(1));
    EXPECT_EQ(compare(dct(yccAdobe, 0), djpeg(ycc).samples, 3), "ok");
    // ColorTransform 1 converts R, G, B data as if it were YCbCr.
    EXPECT_EQ(dct(rgbBare, 1), dct(rgbJfif));
}

TEST(DctDecoder, CmykAndYcckMatchGhostscript) {
    Image img = makeImage(33, 20, 4, 9);
    for (int transform : {0, 2}) {
        testutil::TempDir dir;
        testutil::writeFile(dir.file("in.raw"), img.samples);
        std::string params = "<< /Columns 33 /Rows 20 /Colors 4 /ColorTransform " +
                             std::to_string(transform) + " /QFactor 0.3 >>";
        std::string ps =
            "/i (" + dir.file("in.raw") + ") (r) file def /f (" + dir.file("out.jpg") +
            ") (w) file def /o f " + params +
            " /DCTEncode filter def {i 4096 string readstring exch o exch writestring not "
            "{exit} if} loop o closefile f closefile /j (" + dir.file("out.jpg") +
            ") (r) file /DCTDecode filter def /p (" + dir.file("back.raw") +
            ") (w) file def {j 4096 string readstring exch p exch writestring not {exit} if} "
            "loop p closefile quit";
        testutil::writeFile(dir.file("run.ps"), ps);
        ASSERT_EQ(testutil::run("gs -q -dNODISPLAY -dNOSAFER -dBATCH " + dir.file("run.ps")), 0)
            << "Ghostscript (gs) is required for this test";
        std::string jpeg = testutil::readFile(dir.file("out.jpg"));
        std::string decoded = dct(jpeg);
        EXPECT_EQ(compare(decoded, testutil::readFile(dir.file("back.raw")), 3), "ok") << transform;
        // And close to the original: no component is inverted or swapped.
        double sum = 0;
        for (size_t i = 0; i < decoded.size() && i < img.samples.size(); ++i)
            sum += std::abs(static_cast<uint8_t>(decoded[i]) - static_cast<uint8_t>(img.samples[i]));
        EXPECT_LT(sum / static_cast<double>(img.samples.size()), 8.0) << transform;
    }
}

TEST(DctDecoder, UndecodableHeadersGiveNoData) {
    Image gray = makeImage(24, 16, 1, 3);
    std::string base = cjpeg(gray, "-grayscale");
    size_t sof = findSegment(base, 0xC0);
    ASSERT_NE(sof, std::string::npos);
    std::string lossless = base, arith = base, precision12 = base;
    lossless[sof + 1] = '\xc3';
    arith[sof + 1] = '\xc9';
    precision12[sof + 4] = 12;
    EXPECT_EQ(dct(lossless), "");
    EXPECT_EQ(dct(arith), "");
    {
        // Arithmetic coding is reported, never an empty image without a word.
        testutil::DiagCapture diags;
        EXPECT_EQ(dct(cjpeg(gray, "-grayscale -arithmetic")), "");
        EXPECT_EQ(dct(cjpeg(makeImage(24, 16, 3, 4), "-arithmetic -progressive")), "");
        EXPECT_EQ(diags.count("Arithmetic-coded DCT streams are not supported"), 2);
        diags.list.clear();
        EXPECT_EQ(dct(lossless), "");
        EXPECT_EQ(diags.count("Arithmetic-coded DCT streams are not supported"), 0);
    }
    EXPECT_EQ(dct(precision12), "");
    // An Adobe segment of length 13.
    EXPECT_EQ(dct(afterSoi(base, std::string("\xff\xee\x00\x0d" "Adobe\x00\x64\x00\x00\x00\x00", 15))), "");
    // A scan naming Huffman table 4.
    std::string table4 = base;
    size_t sos = findSegment(base, 0xDA);
    table4[sos + 6] = '\x44';
    EXPECT_EQ(dct(table4), "");
    // A Huffman table of more than 256 codes.
    std::string big = afterSoi(base, std::string("\xff\xc4\x00\x13\x00", 5) + std::string(16, '\x20'));
    EXPECT_EQ(dct(big), "");
    EXPECT_EQ(dct(""), "");
    EXPECT_EQ(dct(base.substr(0, sof + 6)), "");
}

TEST(DctDecoder, SamplingAndSizeRules) {
    // One component with sampling factors 2 x 2 counts as 1 x 1.
    Image gray = makeImage(30, 20, 1, 4);
    std::string jpeg = cjpeg(gray, "-grayscale");
    std::string sampled = jpeg;
    sampled[findSegment(jpeg, 0xC0) + 11] = '\x22';
    EXPECT_EQ(dct(sampled), dct(jpeg));
    // 17 x 9 with luminance 2 x 2: 459 bytes in line mode and in frame mode.
    Image small = makeImage(17, 9, 3, 6);
    EXPECT_EQ(dct(cjpeg(small, "-sample 2x2,1x1,1x1")).size(), 459u);
    EXPECT_EQ(dct(cjpeg(small, "-sample 2x2,1x1,1x1 -progressive")).size(), 459u);
    // Sampling factors that do not divide the largest ones (3 against 2) are refused.
    std::string odd = cjpeg(small, "-sample 2x2,1x1,1x1");
    odd[findSegment(odd, 0xC0) + 11] = '\x32';
    odd[findSegment(odd, 0xC0) + 14] = '\x21';
    EXPECT_EQ(dct(odd), "");
    // A frame too large for its buffers gives nothing; so does a scan without data.
    std::string huge = cjpeg(gray, "-grayscale -progressive");
    size_t sof = findSegment(huge, 0xC2);
    huge[sof + 5] = huge[sof + 6] = huge[sof + 7] = huge[sof + 8] = '\xff';
    EXPECT_EQ(dct(huge.substr(0, findSegment(huge, 0xDA) + 10)), std::string(0, '\0'));
}

TEST(DctDecoder, DamagedDataEndsTheImage) {
    Image img = makeImage(100, 70, 3, 8);
    std::string jpeg = cjpeg(img, "-restart 1B");
    Image want = djpeg(jpeg);
    // A restart marker out of sequence (the 10th, in the second MCU row) ends the data there.
    size_t at = findSegment(jpeg, 0xDA);
    int seen = 0;
    for (size_t i = at + 2; i + 1 < jpeg.size(); ++i) {
        uint8_t b = static_cast<uint8_t>(jpeg[i + 1]);
        if (static_cast<uint8_t>(jpeg[i]) == 0xFF && b >= 0xD0 && b <= 0xD7 && ++seen == 10) {
            std::string bad = jpeg;
            bad[i + 1] = static_cast<char>(b == 0xD7 ? 0xD0 : b + 1);
            std::string got = dct(bad);
            EXPECT_EQ(compare(got, want.samples.substr(0, 16 * 100 * 3), 3), "ok");
            break;
        }
    }
    EXPECT_EQ(seen, 10);
    // Truncated baseline data: whole MCU rows up to the damage, matching libjpeg's samples.
    std::string cut = dct(jpeg.substr(0, jpeg.size() / 2));
    EXPECT_GT(cut.size(), 0u);
    EXPECT_LT(cut.size(), want.samples.size());
    EXPECT_EQ(cut.size() % (16 * 100 * 3), 0u);
    EXPECT_EQ(compare(cut, want.samples.substr(0, cut.size()), 3), "ok");
    // Truncated progressive data: the whole image, with what was decoded.
    std::string prog = cjpeg(img, "-progressive");
    EXPECT_EQ(dct(prog.substr(0, prog.size() / 2)).size(), want.samples.size());
    // Garbage entropy data never crashes and never gives more than the image.
    std::mt19937 rng(3);
    for (int i = 0; i < 20; ++i) {
        std::string noisy = i % 2 ? prog : jpeg;
        for (int j = 0; j < 30; ++j)
            noisy[at + 20 + rng() % (noisy.size() - at - 20)] = static_cast<char>(rng());
        EXPECT_LE(dct(noisy).size(), want.samples.size());
    }
}

TEST(DctDecoder, StreamInterface) {
    Image img = makeImage(20, 10, 3, 2);
    std::string jpeg = cjpeg(img, "");
    Stream* s = Stream::createFilter("DCT", testutil::memStream(jpeg), nullptr);
    EXPECT_EQ(s->kind(), StreamKind::Dct);
    ByteString* ps = s->postScriptFilter(2, " ");
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(std::string(ps->data(), static_cast<size_t>(ps->length())),
              " << >> /DCTDecode filter\n");
    delete ps;
    EXPECT_EQ(s->postScriptFilter(1, ""), nullptr);
    std::string first = testutil::readAll(s);
    EXPECT_EQ(first.size(), 600u);
    s->restart();
    int a = s->peekByte();
    EXPECT_EQ(s->readByte(), a);
    s->finish();
    EXPECT_EQ(s->readByte(), -1);  // the buffers are gone until the next restart
    EXPECT_EQ(testutil::readAll(s), first);
    delete s;
}
