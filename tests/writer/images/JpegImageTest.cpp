// JPEG images: copied as DCTDecode data from the start-of-image marker, rendered against
// djpeg's decoding; markers for size, colour, resolution; options and damaged files.
#include <gtest/gtest.h>

#include "ImageTestUtil.h"
#include "writer/content/color.h"

using namespace image_test;

namespace {

// Every generated JPEG is 48 × 32 pixels.
constexpr int kW = 48, kH = 32;

// A smooth picture (JPEG's lossy steps stay small) written by cjpeg with its arguments.
std::string jpegFile(ScratchDir& dir, const std::string& name, bool color,
                     const std::string& args = "") {
    // A binary PPM (colour) or PGM (gray) header, followed by one byte per sample.
    std::string pnm = std::string(color ? "P6" : "P5") + "\n" + std::to_string(kW) + " " +
                      std::to_string(kH) + "\n255\n";
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < (color ? 3 : 1); ++c) pnm += char((x * 5 + y * 3 + c * 40) % 256);
    const std::string source = dir.file(name + ".pnm"), out = dir.file(name + ".jpg");
    writeFile(source, pnm);
    writer_test::RunResult r =
        run("cjpeg -quality 95 " + args + " -outfile '" + out + "' '" + source + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    return out;
}

// The reference pixels are djpeg's own decoding, read from its PNM output.
Pixels djpeg(const std::string& jpeg) {
    writer_test::RunResult r = run("djpeg -pnm '" + jpeg + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    return readPnm(r.out);
}

// The test pads the file with junk before the start-of-image marker, yet the stream must hold only
// the JPEG from that marker on, and the rendering must match djpeg's decoding of the unpadded
// file.
TEST(JpegImage, RendersLikeDjpeg) {
    struct Case {
        const char* name;
        bool color;
        const char* args;
        size_t junk;
        int compatibility;
    } cases[] = {
        {"gray", false, "", 0, 14},
        {"rgb", true, "", 0, 14},
        {"junk before soi", true, "", 200, 14},
        {"progressive", true, "-progressive", 0, 13},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string plain = jpegFile(dir, "j", c.color, c.args);
        const std::string jpeg = readFile(plain);
        const std::string file = saveFixture(dir, "junk.jpg", std::string(c.junk, 'x') + jpeg);
        const std::string pdf = dir.file("j.pdf");
        int image = -1;
        const std::string text = imagePdf(pdf, "jpeg", file, "", 0, &image, c.compatibility);
        ASSERT_FALSE(text.empty());
        EXPECT_NE(text.find(std::string("/ColorSpace/") + (c.color ? "DeviceRGB " : "DeviceGray ") +
                            "/Length"),
                  std::string::npos);
        // The data is the file from its start-of-image marker on.
        EXPECT_NE(text.find("stream\r\n" + jpeg + "\rendstream"), std::string::npos);
        expectValidPdf(pdf);
        EXPECT_EQ(countDifferences(render(pdf), djpeg(plain), 2), 0);
    }
}

TEST(JpegImage, RefusedFiles) {
    ScratchDir dir;
    const std::string jpeg = readFile(jpegFile(dir, "g", false));
    std::string twelve = jpeg;
    // In a baseline frame header the precision byte follows the marker and the two length bytes,
    // hence sof + 4; setting it to 12 makes a 12-bit JPEG.
    const size_t sof = twelve.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    twelve[sof + 4] = 12;
    const std::string progressive = jpegFile(dir, "p", true, "-progressive");
    struct Case {
        const char* name;
        std::string bytes;
        int compatibility;
    } cases[] = {
        {"junk 1000", std::string(1000, 'x') + jpeg, 14},
        {"12 bits", twelve, 14},
        {"progressive at 1.2", readFile(progressive), 12},
        {"arithmetic", jpeg.substr(0, sof) + "\xFF\xC9" + jpeg.substr(sof + 2), 14},
        {"empty", "", 14},
        {"no soi", "\xFF\xD9 nothing", 14},
        {"truncated", jpeg.substr(0, sof + 5), 14},
        {"bad segment length", jpeg.substr(0, 2) + std::string("\xFF\xE0\x00\x01", 4), 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageDoc d("", c.compatibility);
        EXPECT_EQ(d.load("jpeg", saveFixture(dir, "bad.jpg", c.bytes)), -1);
        // A refused file must leave slot 0 unused, so no half-filled record remains.
        EXPECT_FALSE(d.doc->images->images[0].inUse);
    }
}

// Marker-only files: size, colour and resolution come from the markers alone.
std::string segment(int marker, const std::string& data) {
    // The JPEG segment length counts its own two bytes but not the marker, stored big-endian.
    const size_t length = data.size() + 2;
    return std::string("\xFF", 1) + char(marker) + char(length >> 8) + char(length & 0xFF) + data;
}

std::string frame(int components) {
    // Builds an 8-bit frame of 32 × 16 pixels (the size the JFIF case expects), with one component
    // entry per colour for the given count.
    std::string sof = std::string("\x08\x00\x10\x00\x20", 5) + char(components);
    for (int i = 0; i < components; ++i) sof += char(i + 1) + std::string("\x11\x00", 2);
    return segment(0xC0, sof);
}

const std::string kSoi("\xFF\xD8", 2), kEoi("\xFF\xD9", 2);

TEST(JpegImage, MarkersGiveColourAndResolution) {
    std::string jfif("JFIF\0\1\2\2\0\x76\0\x76\0\0", 14);
    std::string photoshop("Photoshop 3.0\0", 14);
    photoshop += std::string("8BIM\x03\xED\0\0\0\0\0\x10", 12);
    photoshop += std::string("\x01\x2C\x00\x00\0\1\0\1\x00\x96\x00\x00\0\1\0\1", 16);
    const std::string adobe("Adobe\0\x64\0\0\0\0\2", 12);
    struct Case {
        const char* name;
        std::string bytes;
        const char* expected;  // in the image dictionary
        float resx;
    } cases[] = {
        {"cmyk adobe", kSoi + segment(0xEE, adobe) + frame(4) + kEoi,
         "/ColorSpace/DeviceCMYK /Length", 0},
        {"cmyk", kSoi + frame(4) + kEoi, "/ColorSpace/DeviceCMYK /Length", 0},
        {"jfif per cm", kSoi + segment(0xE0, jfif) + frame(3) + kEoi, "/Width 32 /Height 16 ",
         299.72f},
        {"photoshop", kSoi + segment(0xED, photoshop) + frame(1) + kEoi, "/DeviceGray ", 300},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageDoc d;
        const int i = d.load("jpeg", saveFixture(dir, "m.jpg", c.bytes));
        ASSERT_GE(i, 0);
        const std::string text = d.output();
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        // Only the CMYK file with an Adobe segment gets its four channels inverted by /Decode; the
        // plain CMYK file does not.
        EXPECT_EQ(text.find("/Decode[1 0 1 0 1 0 1 0] ") != std::string::npos,
                  std::string(c.name) == "cmyk adobe");
        // Files with no resolution marker must report 0.
        EXPECT_NEAR(pw_get_number(d.doc, "resx", float(i)), c.resx, 0.01);
    }
}

TEST(JpegImage, Options) {
    ScratchDir dir;
    const std::string gray = jpegFile(dir, "g", false), color = jpegFile(dir, "c", true);
    ImageDoc d;
    pw_set_color(d.doc, "fill", "cmyk", 0, 0, 1, 0);
    const int spot = pw_add_colorspace(d.doc, PwSeparation, "Yellow");
    const int colorized = d.load("jpeg", gray, "colorize", spot);
    ASSERT_GE(colorized, 0);
    // Colourising a gray JPEG ties the image to the spot colour space, stored as an offset from
    // the colour-space base kind.
    EXPECT_EQ(d.doc->images->images[size_t(colorized)].colorKind, PwImageColorSpaceBase + spot);
    EXPECT_NE(d.output().find("/Decode[1 0] "), std::string::npos);  // tint 1 is full ink
    d.errors.clear();
    // Colourising needs a gray image, a JPEG cannot be an image mask, and "masked" needs an image
    // mask; each refusal and the unknown option give one value error.
    EXPECT_EQ(d.load("jpeg", color, "colorize", spot), -1);
    EXPECT_EQ(d.load("jpeg", gray, "mask"), -1);
    EXPECT_EQ(d.load("jpeg", gray, "masked", colorized), -1);
    EXPECT_EQ(d.load("jpeg", gray, "other"), -1);
    EXPECT_EQ(d.errors, std::vector<int>(4, PwErrValue));
}

}  // namespace
