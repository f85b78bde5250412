// TIFF images: every compression made with tiffcp, passed through or decoded, rendered
// against the source pixels; strips, resolution, pages, options and damaged files.
#include <gtest/gtest.h>

#include "ImageTestUtil.h"

using namespace image_test;

namespace {

// The width 37 is not a multiple of 8, 2 or 16, so bilevel and 4-bit rows end in padding bits and
// 16-pixel tiles are cut at the right edge; the 23 rows also leave a partial tile row (16 + 7).
constexpr int kW = 37, kH = 23;

// One bit per pixel with rows padded to whole bytes: (37 + 7) / 8 = 5 bytes per row, 115 bytes in
// all. As expectedPixels reads them, photometric 0 shows a 0 bit as white and photometric 1 shows
// it as black.
TiffSpec bilevel(int photometric) {
    TiffSpec s;
    s.width = kW, s.height = kH, s.bits = 1, s.photometric = photometric;
    s.data = noise(size_t((kW + 7) / 8) * kH, 11);
    return s;
}

// One byte per pixel, judging by the data size; the height is a parameter so the strip test can
// make a 100-row image.
TiffSpec gray(int photometric, int height = kH) {
    TiffSpec s;
    s.width = kW, s.height = height, s.photometric = photometric;
    s.data = noise(size_t(kW) * height, 12);
    return s;
}

// Three interleaved samples per pixel with photometric 2, so expectedPixels copies them straight
// through.
TiffSpec rgb(int height = kH) {
    TiffSpec s;
    s.width = kW, s.height = height, s.samples = 3, s.photometric = 2;
    s.data = noise(size_t(kW) * height * 3, 13);
    return s;
}

// Indices are 4 bits, two per byte, so each row is (37 + 1) / 2 = 19 bytes. The map holds all 16
// reds, then all greens, then all blues, which is the c * 16 + i order expectedPixels reads. Each
// value is an 8-bit level times 257, so m * 255 / 65535 gives the level back; for example, i = 1
// and c = 1 gives 83, stored as 21331, which reads back as 83.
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
    // The fourth sample is written, but expectedPixels ignores it.
    TiffSpec s;
    s.width = kW, s.height = kH, s.samples = 4, s.photometric = 2;
    s.data = noise(size_t(kW) * kH * 4, 16);
    return s;
}

// RGB with unassociated alpha (ExtraSamples 2); about one pixel in eight fully transparent.
TiffSpec rgba() {
    TiffSpec s = rgbx();
    s.extraSamples = 2;
    // The alpha is every fourth byte, starting at index 3; values under 32 become 0.
    for (size_t i = 3; i < s.data.size(); i += 4)
        if (s.data[i] < 32) s.data[i] = 0;
    return s;
}

// Four separated samples (photometric 5, ink set 1); expectedPixels does not model them, so CMYK
// output is checked by comparing two renders.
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
    // Each row is rounded up to whole bytes; a bilevel row of 37 bits takes 5 bytes.
    const size_t rowBytes = (size_t(s.width) * s.samples * s.bits + 7) / 8;
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            // The bit offset of this pixel within its row; it is used only for samples narrower
            // than colour pixels.
            const size_t bit = size_t(x) * s.samples * s.bits;
            const uint8_t* row = &s.data[y * rowBytes];
            // Colour pixels take their first three samples as stored; a fourth sample (X or alpha)
            // is skipped, so alpha is never applied to the expected colour.
            if (s.samples >= 3) {
                for (int c = 0; c < 3; ++c) p.rgb.push_back(row[x * s.samples + c]);
                continue;
            }
            // Samples are packed most significant bit first. For 1-bit x = 10: bit 10 lies in byte
            // 1, and the shift is 8 - 1 - 2 = 5.
            uint32_t v = (row[bit / 8] >> (8 - s.bits - bit % 8)) & ((1u << s.bits) - 1);
            // A palette index selects one 16-bit entry per channel; each channel's block holds 1
            // << bits entries.
            if (s.photometric == 3) {
                for (int c = 0; c < 3; ++c) {
                    const uint32_t m = s.colormap[size_t(c) * (1u << s.bits) + v];
                    p.rgb.push_back(uint8_t(m * 255 / 65535));
                }
                continue;
            }
            // This stretches the sample to 0..255 (a 1-bit 1 becomes 255). Photometric 0 then
            // inverts it, so 0 shows as white.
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
    // The uncompressed file is always written; with no tiffcp arguments it is the file returned.
    const std::string plain = dir.file(name + ".plain.tif");
    writeFile(plain, tiffBytes(s));
    if (tiffcpArgs.empty()) return plain;
    const std::string out = dir.file(name + ".tif");
    // Both paths are single-quoted for the shell. A tiffcp failure is recorded but does not stop
    // the test, and the output path is still returned.
    writer_test::RunResult r = run("tiffcp " + tiffcpArgs + " '" + plain + "' '" + out + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    return out;
}

struct RenderCase {
    const char* name;
    // A plain function pointer, so the table can use captureless lambdas as well as named makers.
    TiffSpec (*source)();
    const char* tiffcp;
    const char* filter;  // expected /Filter entry (null: decoded, deflated by the writer)
    const char* parms;   // expected text inside /DecodeParms (or null)
};

TEST(TiffImage, RendersLikeTheSource) {
    // Every tiled case, and RGB with a fourth sample, names no filter and so expects the decoded
    // path. The g3 1d case requires the parameters to begin directly with /Columns, with no /K
    // entry before it.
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
        // Every case reuses r.pdf and the r.*.tif files, overwriting the previous case's files.
        const std::string pdf = dir.file("r.pdf");
        const std::string text = imagePdf(pdf, "tiff", tiffFile(dir, "r", s, c.tiffcp));
        ASSERT_FALSE(text.empty());
        const std::string filter =
            std::string("/Filter[/") + (c.filter ? c.filter : "FlateDecode") + "] ";
        EXPECT_NE(text.find(filter), std::string::npos);
        // /DecodeParms must appear exactly when the case names a filter taken from the file, even
        // where no parameter text is checked. It must be absent when the writer deflates decoded
        // samples.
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
    // The leading 0x80 is a -128 header, a no-op in TIFF, before the first row.
    std::vector<uint8_t> out{0x80};
    const size_t rowBytes = size_t(s.width) * s.samples;
    for (int y = 0; y < s.height; ++y) {
        // A literal header holds its length minus one in one byte, so it fits only for rows of at
        // most 128 bytes. Gray rows are 37 bytes and RGB rows 111.
        out.push_back(uint8_t(rowBytes - 1));
        out.insert(out.end(), s.data.begin() + long(y * rowBytes),
                   s.data.begin() + long((y + 1) * rowBytes));
        // A no-op header follows every row, the last one included.
        out.push_back(0x80);
    }
    return out;
}

// LZW in the old bit order (codes least significant bit first, no early change): 9-bit
// literal codes with a clear code before every 250 of them, so the table never widens.
std::vector<uint8_t> oldStyleLzw(const TiffSpec& s) {
    // bits holds pending output least significant bit first, and count is how many of those bits
    // are valid.
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    auto put = [&](uint32_t code) {
        // Each 9-bit code is placed above the pending bits, and whole bytes are emitted from the
        // bottom. The first clear code, 256, emits 0x00 and leaves one bit pending.
        bits |= code << count;
        for (count += 9; count >= 8; count -= 8, bits >>= 8) out.push_back(uint8_t(bits));
    };
    for (size_t i = 0; i < s.data.size(); ++i) {
        // After a clear code the table starts at 258 and gains at most one entry per code. Within
        // 250 codes it stays below 512, so 9-bit codes suffice.
        if (i % 250 == 0) put(256);
        put(s.data[i]);
    }
    // Code 257 ends the data; any bits still pending then go out as one last byte.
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
        // The source pixels are replaced by their encoded form, and compression names the encoding
        // to the TIFF writer.
        packed.data = c.encode(c.source);
        const std::string file = saveFixture(dir, "c.tif", std::string(packed.data.begin(),
                                                                        packed.data.end()));
        writeFile(file, tiffBytes(packed));
        // libtiff must be able to read the fixture before the writer's refusal to pass it through
        // means anything.
        ASSERT_EQ(run("tiffcp -c none '" + file + "' '" + dir.file("check.tif") + "'").status, 0);
        const std::string pdf = dir.file("c.pdf");
        const std::string text = imagePdf(pdf, "tiff", file);
        ASSERT_FALSE(text.empty());
        // The encoded strips must come out decoded, with no filter from the file and no
        // parameters.
        EXPECT_EQ(text.find("/DecodeParms"), std::string::npos);
        EXPECT_EQ(text.find("RunLengthDecode"), std::string::npos);
        EXPECT_EQ(text.find("LZWDecode"), std::string::npos);
        expectValidPdf(pdf);
        EXPECT_EQ(countDifferences(render(pdf), expectedPixels(c.source)), 0);
    }
}

TEST(TiffImage, CmykDecodedAndPassedThrough) {
    ScratchDir dir;
    // The CMYK source is written once uncompressed, which is decoded to DeviceCMYK, and once as
    // LZW with predictor, which is passed through with /Colors 4.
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
    // expectedPixels cannot model CMYK, so the test only requires the two PDFs to render alike.
    EXPECT_EQ(countDifferences(render(plainPdf), render(lzwPdf)), 0);
}

TEST(TiffImage, StripsBecomeXObjectsOfTheirRows) {
    ScratchDir dir;
    // 100 rows in strips of 30 give strips of 30, 30, 30 and 10 rows. Each strip is expected to
    // become its own image with that height.
    const TiffSpec s = gray(1, 100);
    const std::string pdf = dir.file("s.pdf");
    const std::string text = imagePdf(pdf, "tiff", tiffFile(dir, "s", s, "-c lzw -r 30"));
    std::vector<std::string> heights;
    // This collects the number after every "/Height ", up to the next space, so any other /Height
    // in the output would also be counted.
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
        // Resolution is queried by image handle, passed as a float.
        EXPECT_NEAR(pw_get_number(d.doc, "resx", float(i)), c.expected, 0.01) << c.unit;
    }
}

TEST(TiffImage, PagesAndOptions) {
    ScratchDir dir;
    const std::string one = tiffFile(dir, "one", bilevel(0), "-c g4");
    const std::string two = tiffFile(dir, "two", rgb(), "");
    const std::string both = dir.file("both.tif");
    // both.tif holds the G4 bilevel page first and the RGB page second.
    ASSERT_EQ(run("tiffcp '" + one + "' '" + two + "' '" + both + "'").status, 0);
    ImageDoc d;
    // Slot 0 is expected to stay unused before any load.
    EXPECT_EQ(d.doc->images->images[0].inUse, 0);
    // Pages are counted from 1. Page 2 is RGB with 3 components, while page 3 (past the end) and
    // page 0 are refused.
    const int second = pw_open_image_kind_page(d.doc, 1, both.c_str(), 2);
    ASSERT_GE(second, 0);
    EXPECT_EQ(d.doc->images->images[size_t(second)].components, 3);
    EXPECT_EQ(pw_open_image_kind_page(d.doc, 1, both.c_str(), 3), -1);
    EXPECT_EQ(pw_open_image_kind_page(d.doc, 1, both.c_str(), 0), -1);
    // Page 1 of both.tif is bilevel, so it can be loaded as an image mask and used for "masked"
    // below.
    const int mask = d.load("tiff", both, "mask");
    ASSERT_GE(mask, 0);
    EXPECT_NE(d.output().find("/ImageMask true "), std::string::npos);
    const int inverted = d.load("tiff", two, "invert");
    ASSERT_GE(inverted, 0);
    // Inverting a three-component image gives one 1 0 pair per component.
    EXPECT_NE(d.output().find("/Decode[1 0 1 0 1 0] "), std::string::npos);
    EXPECT_GE(d.load("tiff", two, "masked", mask), 0);
    // Only the four refusals that follow may add errors: mask on colour, colorize with 0, masked
    // by a non-mask image, and an unknown option.
    d.errors.clear();
    EXPECT_EQ(d.load("tiff", two, "mask"), -1);
    EXPECT_EQ(d.load("tiff", two, "colorize", 0), -1);
    EXPECT_EQ(d.load("tiff", two, "masked", inverted), -1);
    EXPECT_EQ(d.load("tiff", two, "bogus"), -1);
    EXPECT_EQ(d.errors, std::vector<int>(4, PwErrValue));
}

// RGBA made by PIL, written by ImageMagick with associated alpha (colour stored multiplied by
// alpha) and with unassociated alpha, and copied by tiffcp tiled and in PackBits; for each,
// name.ppm holds the colour PIL reads (divided by the alpha, without it).
const char* const kMakeAlphaFixtures = R"PY(
import subprocess, sys
from PIL import Image
out = sys.argv[1]
W, H = 29, 17
px = []
for y in range(H):
    for x in range(W):
        a = [0, 1, 2, 127, 128, 200, 254, 255][(x + y) % 8]
        px.append(((x * 37 + y * 5) % 256, (y * 41 + x) % 256, ((x ^ y) * 23) % 256, a))
px[0] = (120, 16, 110, 127)
im = Image.new("RGBA", (W, H))
im.putdata(px)
im.save(f"{out}/src.png")
for kind in ["associated", "unassociated"]:
    names = [kind, kind + "-tiled", kind + "-packbits"]
    subprocess.run(["convert", f"{out}/src.png", "-depth", "8", "-compress", "none",
                    "-define", f"tiff:alpha={kind}", f"{out}/{kind}.tif"], check=True)
    for name, args in zip(names[1:], [["-t", "-w", "16", "-l", "16"], ["-c", "packbits"]]):
        subprocess.run(["tiffcp"] + args + [f"{out}/{kind}.tif", f"{out}/{name}.tif"], check=True)
    for name in names:
        read = Image.open(f"{out}/{name}.tif")
        assert read.tag_v2[338] == ((1,) if kind == "associated" else (2,))
        read.convert("RGBA").convert("RGB").save(f"{out}/{name}.ppm")
)PY";

// Colour with associated alpha is divided by the alpha (alpha 0 gives 0), as PIL reads it;
// PIL truncates the quotient where the writer rounds it.
TEST(TiffImage, AlphaIsDividedOutOfTheColour) {
    ScratchDir dir;
    const writer_test::RunResult made = runFixtureScript(dir, kMakeAlphaFixtures);
    ASSERT_EQ(made.status, 0) << made.err;
    for (const char* kind : {"associated", "unassociated"}) {
        for (const char* form : {"", "-tiled", "-packbits"}) {
            const std::string name = std::string(kind) + form;
            SCOPED_TRACE(name);
            const std::string pdf = dir.file(name + ".pdf");
            ASSERT_FALSE(imagePdf(pdf, "tiff", dir.file(name + ".tif")).empty());
            expectValidPdf(pdf);
            const Pixels shown = render(pdf);
            EXPECT_EQ(countDifferences(shown, readPnm(readFile(dir.file(name + ".ppm"))), 1), 0);
            // The width is checked before the first pixel is read. Associated data stores 120, 16,
            // 110 at alpha 127 as 60, 8, 55, which divide back to 120.5, 16.1 and 110.4; these
            // round to the values below.
            ASSERT_EQ(shown.width, 29);
            // Stored as (60,8,55) at alpha 127 when associated.
            EXPECT_EQ(std::vector<int>(shown.rgb.begin(), shown.rgb.begin() + 3),
                      (std::vector<int>{120, 16, 110}));
        }
    }
}

// The offset of the ColorMap values in a little-endian classic TIFF (0 when there is none).
uint32_t colormapOffset(const std::string& tif) {
    // This reads n bytes at an offset as a little-endian number.
    auto le = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = v << 8 | uint8_t(tif[at + size_t(i)]);
        return v;
    };
    // In a classic little-endian header, bytes 4 to 7 hold the first IFD's offset.
    const uint32_t ifd = le(4, 4);
    // The IFD starts with a 2-byte entry count followed by 12-byte entries. Tag 320 is ColorMap,
    // and bytes 8 to 11 of its entry hold the offset of its values.
    for (uint32_t e = 0, n = le(ifd, 2); e < n; ++e)
        if (le(ifd + 2 + e * 12, 2) == 320) return le(ifd + 2 + e * 12 + 8, 4);
    return 0;
}

// A palette image whose colour map is missing (tiffset -u) or cut off is refused with a report
// (libtiff would read it as gray; PIL refuses it too). Big-endian and BigTIFF files alike.
TEST(TiffImage, PaletteWithoutColorMapIsRefused) {
    // One byte per pixel, so the map needs 256 entries per channel.
    TiffSpec s = gray(1);
    s.photometric = 3;
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) s.colormap.push_back(uint16_t((i * 7 + c * 90) % 256 * 257));
    ScratchDir dir;
    // The layouts are tiffcp's default (little-endian classic), -B (big-endian) and -8 (BigTIFF).
    for (const char* layout : {"", "-B", "-8"}) {
        SCOPED_TRACE(layout);
        const std::string whole = tiffFile(dir, "whole", s, std::string("-c none ") + layout);
        const std::string pdf = dir.file("whole.pdf");
        ASSERT_FALSE(imagePdf(pdf, "tiff", whole).empty());
        EXPECT_EQ(countDifferences(render(pdf), expectedPixels(s)), 0);
        std::vector<std::string> broken = {dir.file("unset.tif")};
        writeFile(broken[0], readFile(whole));
        ASSERT_EQ(run("tiffset -u ColorMap '" + broken[0] + "'").status, 0);
        // colormapOffset parses only little-endian classic files, so the cut-off map is made only
        // for the default layout.
        if (*layout == 0) {
            const std::string bytes = readFile(whole);
            const uint32_t map = colormapOffset(bytes);
            ASSERT_GT(map, 0u);
            // The file ends exactly where the colour map values would begin.
            broken.push_back(saveFixture(dir, "cut.tif", bytes.substr(0, map)));
        }
        for (const std::string& file : broken) {
            SCOPED_TRACE(file);
            // PIL must refuse each broken file too, so that it serves as the reference.
            EXPECT_NE(run("/usr/bin/python3 -c \"from PIL import Image; Image.open('" + file +
                          "').load()\"")
                          .status,
                      0);
            ImageDoc d;
            EXPECT_EQ(d.load("tiff", file), -1);
            // A refused load must leave slot 0 unused and report exactly one PwErrWrite.
            EXPECT_FALSE(d.doc->images->images[0].inUse);
            EXPECT_EQ(d.errors, std::vector<int>{PwErrWrite});
        }
    }
}

TEST(TiffImage, RefusedAndDamagedFiles) {
    ScratchDir dir;
    TiffSpec sixteen = gray(1);
    sixteen.bits = 16;
    sixteen.data = noise(size_t(kW) * kH * 2, 3);
    // A valid G4 file; its halves serve as the truncated cases.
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
        // Every case must fail to load and leave slot 0 unused.
        EXPECT_EQ(d.load("tiff", path), -1);
        EXPECT_FALSE(d.doc->images->images[0].inUse);
    }
}

}  // namespace
