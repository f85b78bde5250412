// TIFF images: every compression made with tiffcp, passed through or decoded, rendered
// against the source pixels; strips, resolution, pages, options and damaged files.
#include <gtest/gtest.h>

#include "ImageTestUtil.h"

using namespace image_test;

namespace {

constexpr int kW = 37, kH = 23;

TiffSpec bilevel(int photometric) {
    TiffSpec s;
    s.width = kW, s.height = kH, s.bits = 1, s.photometric = photometric;
    s.data = noise(size_t((kW + 7) / 8) * kH, 11);
    return s;
}

TiffSpec gray(int photometric, int height = kH) {
    TiffSpec s;
    s.width = kW, s.height = height, s.photometric = photometric;
    s.data = noise(size_t(kW) * height, 12);
    return s;
}

TiffSpec rgb(int height = kH) {
    TiffSpec s;
    s.width = kW, s.height = height, s.samples = 3, s.photometric = 2;
    s.data = noise(size_t(kW) * height * 3, 13);
    return s;
}

TiffSpec palette4() {
    TiffSpec s;
    s.width = kW, s.height = kH, s.bits = 4, s.photometric = 3;
    s.data = noise(size_t((kW + 1) / 2) * kH, 14);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 16; ++i) s.colormap.push_back(uint16_t((i * 13 + c * 70) % 256 * 257));
    return s;
}

// Four samples that are not CMYK (no ExtraSamples tag): shown as RGB.
TiffSpec rgbx() {
    TiffSpec s;
    s.width = kW, s.height = kH, s.samples = 4, s.photometric = 2;
    s.data = noise(size_t(kW) * kH * 4, 16);
    return s;
}

// RGB with unassociated alpha (ExtraSamples 2); about one pixel in eight fully transparent.
TiffSpec rgba() {
    TiffSpec s = rgbx();
    s.extraSamples = 2;
    for (size_t i = 3; i < s.data.size(); i += 4)
        if (s.data[i] < 32) s.data[i] = 0;
    return s;
}

TiffSpec cmyk() {
    TiffSpec s;
    s.width = kW, s.height = kH, s.samples = 4, s.photometric = 5, s.inkSet = 1;
    s.data = noise(size_t(kW) * kH * 4, 15);
    return s;
}

// The RGB pixels a viewer shows for the uncompressed source (not for CMYK).
Pixels expectedPixels(const TiffSpec& s) {
    Pixels p;
    p.width = s.width, p.height = s.height;
    const size_t rowBytes = (size_t(s.width) * s.samples * s.bits + 7) / 8;
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            const size_t bit = size_t(x) * s.samples * s.bits;
            const uint8_t* row = &s.data[y * rowBytes];
            if (s.samples >= 3) {
                for (int c = 0; c < 3; ++c) p.rgb.push_back(row[x * s.samples + c]);
                continue;
            }
            uint32_t v = (row[bit / 8] >> (8 - s.bits - bit % 8)) & ((1u << s.bits) - 1);
            if (s.photometric == 3) {
                for (int c = 0; c < 3; ++c) {
                    const uint32_t m = s.colormap[size_t(c) * (1u << s.bits) + v];
                    p.rgb.push_back(uint8_t(m * 255 / 65535));
                }
                continue;
            }
            v = v * 255 / ((1u << s.bits) - 1);
            if (s.photometric == 0) v = 255 - v;
            for (int c = 0; c < 3; ++c) p.rgb.push_back(uint8_t(v));
        }
    }
    return p;
}

// The source written uncompressed, then through tiffcp with the given arguments.
std::string tiffFile(ScratchDir& dir, const std::string& name, const TiffSpec& s,
                     const std::string& tiffcpArgs) {
    const std::string plain = dir.file(name + ".plain.tif");
    writeFile(plain, tiffBytes(s));
    if (tiffcpArgs.empty()) return plain;
    const std::string out = dir.file(name + ".tif");
    writer_test::RunResult r = run("tiffcp " + tiffcpArgs + " '" + plain + "' '" + out + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    return out;
}

struct RenderCase {
    const char* name;
    TiffSpec (*source)();
    const char* tiffcp;
    const char* filter;  // expected /Filter entry (null: decoded, deflated by the writer)
    const char* parms;   // expected text inside /DecodeParms (or null)
};

TEST(TiffImage, RendersLikeTheSource) {
    const RenderCase cases[] = {
        {"g4 white0", [] { return bilevel(0); }, "-c g4", "CCITTFaxDecode", "/K -1"},
        {"g4 black0", [] { return bilevel(1); }, "-c g4", "CCITTFaxDecode", "/K -1/BlackIs1 true"},
        {"g4 lsb", [] { return bilevel(0); }, "-c g4 -f lsb2msb", "CCITTFaxDecode", "/K -1"},
        {"g3 1d", [] { return bilevel(0); }, "-c g3:1d", "CCITTFaxDecode", "<</Columns"},
        {"g3 2d", [] { return bilevel(0); }, "-c g3:2d", "CCITTFaxDecode", "/K 1"},
        {"g3 2d black0", [] { return bilevel(1); }, "-c g3:2d", "CCITTFaxDecode",
         "/K 1/BlackIs1 true"},
        {"g3 fill", [] { return bilevel(0); }, "-c g3:2d:fill", "CCITTFaxDecode", "/K 1"},
        {"bilevel plain", [] { return bilevel(0); }, "", nullptr, nullptr},
        {"bilevel packbits", [] { return bilevel(0); }, "-c packbits", "RunLengthDecode", nullptr},
        {"gray plain", [] { return gray(1); }, "", nullptr, nullptr},
        {"gray white0 plain", [] { return gray(0); }, "", nullptr, nullptr},
        {"gray white0 zip", [] { return gray(0); }, "-c zip", "FlateDecode", nullptr},
        {"gray white0 lzw", [] { return gray(0); }, "-c lzw", "LZWDecode", nullptr},
        {"gray lzw pred", [] { return gray(1); }, "-c lzw:2", "LZWDecode",
         "/Predictor 2/Columns 37>>"},
        {"gray zip pred", [] { return gray(1); }, "-c zip:2", "FlateDecode", "/Predictor 2"},
        {"gray tiled packbits", [] { return gray(1); }, "-c packbits -t -w 16 -l 16", nullptr,
         nullptr},
        {"rgb plain", [] { return rgb(); }, "", nullptr, nullptr},
        {"rgb lzw pred", [] { return rgb(); }, "-c lzw:2", "LZWDecode",
         "/Predictor 2/Columns 37/Colors 3"},
        {"rgb packbits", [] { return rgb(); }, "-c packbits", "RunLengthDecode", nullptr},
        {"rgb strips", [] { return rgb(); }, "-c zip -r 5", "FlateDecode", nullptr},
        {"rgbx lzw", rgbx, "-c lzw", nullptr, nullptr},
        {"palette lzw", palette4, "-c lzw", "LZWDecode", nullptr},
        {"palette plain", palette4, "", nullptr, nullptr},
        {"gray tiled plain", [] { return gray(1); }, "-c none -t -w 16 -l 16", nullptr, nullptr},
        {"rgb tiled plain", [] { return rgb(); }, "-c none -t -w 16 -l 16", nullptr, nullptr},
        // Colour with unassociated alpha shows as the file holds it, transparent pixels too.
        {"rgba plain", rgba, "", nullptr, nullptr},
        {"rgba packbits", rgba, "-c packbits", nullptr, nullptr},
        {"rgba tiled", rgba, "-c none -t -w 16 -l 16", nullptr, nullptr},
        {"rgba tiled packbits", rgba, "-c packbits -t -w 16 -l 16", nullptr, nullptr},
    };
    ScratchDir dir;
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TiffSpec s = c.source();
        const std::string pdf = dir.file("r.pdf");
        const std::string text = imagePdf(pdf, "tiff", tiffFile(dir, "r", s, c.tiffcp));
        ASSERT_FALSE(text.empty());
        const std::string filter =
            std::string("/Filter[/") + (c.filter ? c.filter : "FlateDecode") + "] ";
        EXPECT_NE(text.find(filter), std::string::npos);
        EXPECT_EQ(text.find("/DecodeParms") != std::string::npos, c.filter != nullptr);
        if (c.parms) {
            EXPECT_NE(text.find(c.parms), std::string::npos) << text.substr(0, 600);
        }
        expectValidPdf(pdf);
        EXPECT_EQ(countDifferences(render(pdf), expectedPixels(s)), 0);
    }
}

// Decoded CMYK (scanlines) and passed-through CMYK (LZW) render alike.
// PackBits rows, each a literal run, with -128 run headers (no-ops in TIFF) at the start and
// between the rows.
std::vector<uint8_t> packbitsWithNoops(const TiffSpec& s) {
    std::vector<uint8_t> out{0x80};
    const size_t rowBytes = size_t(s.width) * s.samples;
    for (int y = 0; y < s.height; ++y) {
        out.push_back(uint8_t(rowBytes - 1));
        out.insert(out.end(), s.data.begin() + long(y * rowBytes),
                   s.data.begin() + long((y + 1) * rowBytes));
        out.push_back(0x80);
    }
    return out;
}

// LZW in the old bit order (codes least significant bit first, no early change): 9-bit
// literal codes with a clear code before every 250 of them, so the table never widens.
std::vector<uint8_t> oldStyleLzw(const TiffSpec& s) {
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    auto put = [&](uint32_t code) {
        bits |= code << count;
        for (count += 9; count >= 8; count -= 8, bits >>= 8) out.push_back(uint8_t(bits));
    };
    for (size_t i = 0; i < s.data.size(); ++i) {
        if (i % 250 == 0) put(256);
        put(s.data[i]);
    }
    put(257);
    if (count > 0) out.push_back(uint8_t(bits));
    return out;
}

// Strips that PDF's filters would read differently from libtiff are decoded instead of being
// passed through; libtiff reads both fixtures (tiffcp turns them into plain files).
TEST(TiffImage, StripsPdfFiltersMisreadAreDecoded) {
    struct Case {
        const char* name;
        TiffSpec source;
        int compression;
        std::vector<uint8_t> (*encode)(const TiffSpec&);
    } cases[] = {
        {"packbits -128", gray(1), 32773, packbitsWithNoops},
        {"packbits -128 rgb", rgb(), 32773, packbitsWithNoops},
        {"old lzw", gray(1), 5, oldStyleLzw},
        {"old lzw rgb", rgb(), 5, oldStyleLzw},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiffSpec packed = c.source;
        packed.compression = c.compression;
        packed.data = c.encode(c.source);
        const std::string file = saveFixture(dir, "c.tif", std::string(packed.data.begin(),
                                                                        packed.data.end()));
        writeFile(file, tiffBytes(packed));
        ASSERT_EQ(run("tiffcp -c none '" + file + "' '" + dir.file("check.tif") + "'").status, 0);
        const std::string pdf = dir.file("c.pdf");
        const std::string text = imagePdf(pdf, "tiff", file);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.find("/DecodeParms"), std::string::npos);
        EXPECT_EQ(text.find("RunLengthDecode"), std::string::npos);
        EXPECT_EQ(text.find("LZWDecode"), std::string::npos);
        expectValidPdf(pdf);
        EXPECT_EQ(countDifferences(render(pdf), expectedPixels(c.source)), 0);
    }
}

TEST(TiffImage, CmykDecodedAndPassedThrough) {
    ScratchDir dir;
    const TiffSpec s = cmyk();
    const std::string plainPdf = dir.file("plain.pdf"), lzwPdf = dir.file("lzw.pdf");
    const std::string plain = imagePdf(plainPdf, "tiff", tiffFile(dir, "p", s, ""));
    const std::string lzw = imagePdf(lzwPdf, "tiff", tiffFile(dir, "l", s, "-c lzw:2"));
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(lzw.empty());
    EXPECT_NE(plain.find("/ColorSpace/DeviceCMYK "), std::string::npos);
    EXPECT_NE(lzw.find("/Colors 4"), std::string::npos);
    expectValidPdf(plainPdf);
    expectValidPdf(lzwPdf);
    EXPECT_EQ(countDifferences(render(plainPdf), render(lzwPdf)), 0);
}

TEST(TiffImage, StripsBecomeXObjectsOfTheirRows) {
    ScratchDir dir;
    const TiffSpec s = gray(1, 100);
    const std::string pdf = dir.file("s.pdf");
    const std::string text = imagePdf(pdf, "tiff", tiffFile(dir, "s", s, "-c lzw -r 30"));
    std::vector<std::string> heights;
    for (size_t at = text.find("/Height "); at != std::string::npos;
         at = text.find("/Height ", at + 1))
        heights.push_back(text.substr(at + 8, text.find(' ', at + 8) - at - 8));
    EXPECT_EQ(heights, (std::vector<std::string>{"30", "30", "30", "10"}));
    expectValidPdf(pdf);
    EXPECT_EQ(countDifferences(render(pdf), expectedPixels(s)), 0);
}

TEST(TiffImage, Resolution) {
    struct Case {
        int unit;
        float expected;
    } cases[] = {{2, 300}, {3, 762}, {1, -300}};
    ScratchDir dir;
    for (const Case& c : cases) {
        TiffSpec s = gray(1);
        s.xres = s.yres = 300;
        s.resUnit = c.unit;
        ImageDoc d;
        const int i = d.load("tiff", tiffFile(dir, "res", s, ""));
        ASSERT_GE(i, 0);
        EXPECT_NEAR(pw_get_number(d.doc, "resx", float(i)), c.expected, 0.01) << c.unit;
    }
}

TEST(TiffImage, PagesAndOptions) {
    ScratchDir dir;
    const std::string one = tiffFile(dir, "one", bilevel(0), "-c g4");
    const std::string two = tiffFile(dir, "two", rgb(), "");
    const std::string both = dir.file("both.tif");
    ASSERT_EQ(run("tiffcp '" + one + "' '" + two + "' '" + both + "'").status, 0);
    ImageDoc d;
    EXPECT_EQ(d.doc->images->images[0].inUse, 0);
    const int second = pw_open_image_kind_page(d.doc, 1, both.c_str(), 2);
    ASSERT_GE(second, 0);
    EXPECT_EQ(d.doc->images->images[size_t(second)].components, 3);
    EXPECT_EQ(pw_open_image_kind_page(d.doc, 1, both.c_str(), 3), -1);
    EXPECT_EQ(pw_open_image_kind_page(d.doc, 1, both.c_str(), 0), -1);
    const int mask = d.load("tiff", both, "mask");
    ASSERT_GE(mask, 0);
    EXPECT_NE(d.output().find("/ImageMask true "), std::string::npos);
    const int inverted = d.load("tiff", two, "invert");
    ASSERT_GE(inverted, 0);
    EXPECT_NE(d.output().find("/Decode[1 0 1 0 1 0] "), std::string::npos);
    EXPECT_GE(d.load("tiff", two, "masked", mask), 0);
    d.errors.clear();
    EXPECT_EQ(d.load("tiff", two, "mask"), -1);
    EXPECT_EQ(d.load("tiff", two, "colorize", 0), -1);
    EXPECT_EQ(d.load("tiff", two, "masked", inverted), -1);
    EXPECT_EQ(d.load("tiff", two, "bogus"), -1);
    EXPECT_EQ(d.errors, std::vector<int>(4, PwErrValue));
}

TEST(TiffImage, RefusedAndDamagedFiles) {
    ScratchDir dir;
    TiffSpec sixteen = gray(1);
    sixteen.bits = 16;
    sixteen.data = noise(size_t(kW) * kH * 2, 3);
    const std::string good = readFile(tiffFile(dir, "g4", bilevel(0), "-c g4"));
    std::string badOffsets = good;
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"16 bits", readFile(tiffFile(dir, "16", sixteen, ""))},
        {"jpeg", readFile(tiffFile(dir, "jpeg", rgb(32), "-c jpeg"))},
        {"tiled lzw", readFile(tiffFile(dir, "tlzw", gray(1), "-c lzw -t -w 16 -l 16"))},
        {"empty", ""},
        {"garbage", "II*\0garbage garbage garbage"},
        {"truncated", good.substr(0, good.size() / 2)},
        {"truncated data", good.substr(0, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("bad.tif");
        writeFile(path, c.bytes);
        ImageDoc d;
        EXPECT_EQ(d.load("tiff", path), -1);
        EXPECT_FALSE(d.doc->images->images[0].inUse);
    }
}

}  // namespace
