// PNG images: passed-through and decoded data rendered against the source pixels,
// transparency keys, resolution, options and damaged files.
#include <gtest/gtest.h>

#include "ImageTestUtil.h"
#include "writer/content/color.h"
#include "writer/encryption.h"

using namespace image_test;

namespace {

constexpr int kW = 13, kH = 7;

// The sample at (x, y) of packed rows of the given depth.
uint32_t sample(const std::vector<uint8_t>& rows, size_t rowBytes, int depth, int x, int y, int c,
                int channels) {
    const size_t index = size_t(x) * channels + c;
    // 16-bit samples are compared by their high byte only, matching an 8-bit rendering.
    if (depth == 16) return rows[y * rowBytes + index * 2];  // high byte
    if (depth == 8) return rows[y * rowBytes + index];
    const size_t bit = index * depth;
    const uint8_t byte = rows[y * rowBytes + bit / 8];
    // Sub-byte samples are packed from the most significant bit; for depth 2 at index 5, bit 10
    // lies in byte 1 with shift 8 − 2 − 2 = 4.
    const uint32_t v = (byte >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
    // Scales the sample to 0–255, e.g. depth 2 value 1 becomes 1 × 255 / 3 = 85.
    return v * 255 / ((1u << depth) - 1);
}

// The RGB pixels a viewer shows for a PNG (alpha ignored).
Pixels expectedPixels(const PngSpec& s) {
    Pixels p;
    p.width = s.width;
    p.height = s.height;
    const int channels = pngChannels(s.colorType);
    // Rows are rounded up to whole bytes, e.g. 13 one-bit gray pixels take 2 bytes.
    const size_t rowBytes = (size_t(s.width) * channels * s.depth + 7) / 8;
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                uint32_t v;
                // Colour type 3 is paletted: the packed value is an index into PLTE, one byte per
                // RGB channel.
                if (s.colorType == 3) {
                    const size_t bit = size_t(x) * s.depth;
                    const uint8_t byte = s.rows[y * rowBytes + bit / 8];
                    const uint32_t i = (byte >> (8 - s.depth - bit % 8)) & ((1u << s.depth) - 1);
                    v = uint8_t(s.plte[i * 3 + c]);
                } else {
                    // Bit 2 of the colour type marks colour; gray types repeat channel 0 for R, G
                    // and B, and any alpha channel is skipped.
                    const bool color = s.colorType & 2;
                    v = sample(s.rows, rowBytes, s.depth, x, y, color ? c : 0, channels);
                }
                p.rgb.push_back(uint8_t(v));
            }
        }
    }
    return p;
}

PngSpec spec(int colorType, int depth, uint32_t seed) {
    PngSpec s;
    s.width = kW;
    s.height = kH;
    s.colorType = colorType;
    s.depth = depth;
    const size_t rowBytes = (size_t(kW) * pngChannels(colorType) * depth + 7) / 8;
    s.rows = noise(rowBytes * kH, seed);
    if (colorType == 3) {
        // 3 << depth gives a full palette of 2^depth entries, so every random index has a colour.
        const std::vector<uint8_t> colors = noise(size_t(3) << depth, seed + 1);
        s.plte.assign(colors.begin(), colors.end());
    }
    return s;
}

std::string pngFile(ScratchDir& dir, const std::string& name, const PngSpec& s) {
    return saveFixture(dir, name + ".png", pngBytes(s));
}

// Plain 8-bit-or-less gray, RGB and palette data are passed through with PNG predictor 15, while
// 16-bit, alpha and interlaced data are decoded first.
TEST(PngImage, RendersLikeTheSource) {
    struct Case {
        const char* name;
        int colorType, depth;
        bool interlace;
        bool passThrough;
    } cases[] = {
        {"gray8", 0, 8, false, true},      {"gray1", 0, 1, false, true},
        {"gray2", 0, 2, false, true},      {"gray4", 0, 4, false, true},
        {"rgb8", 2, 8, false, true},       {"palette8", 3, 8, false, true},
        {"palette4", 3, 4, false, true},   {"palette1", 3, 1, false, true},
        {"gray16", 0, 16, false, false},   {"rgb16", 2, 16, false, false},
        {"grayalpha", 4, 8, false, false}, {"rgba", 6, 8, false, false},
        {"interlaced", 2, 8, true, false}, {"interlacedgray", 0, 8, true, false},
    };
    ScratchDir dir;
    uint32_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PngSpec s = spec(c.colorType, c.depth, seed++);
        s.interlace = c.interlace;
        // Splitting the data over several IDAT chunks checks that they are joined in order.
        s.idatSplit = 40;  // several IDAT chunks
        if (std::string(c.name) == "interlacedgray") s.extra = {{"sBIT", std::string(1, '\5')}};
        const std::string pdf = dir.file(std::string(c.name) + ".pdf");
        const std::string text = imagePdf(pdf, "png", pngFile(dir, c.name, s));
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.find("/Predictor 15") != std::string::npos, c.passThrough);
        expectValidPdf(pdf);
        EXPECT_EQ(countDifferences(render(pdf), expectedPixels(s)), 0);
    }
}

TEST(PngImage, TransparencyKeys) {
    struct Case {
        const char* name;
        int colorType, depth;
        std::string trns;
        const char* key;   // option
        const char* mask;  // expected entry, null: none
    } cases[] = {
        {"gray", 0, 8, std::string("\0\xC8", 2), "", "/Mask[200 200] "},
        {"gray ignored", 0, 8, std::string("\0\xC8", 2), "ignoremask", nullptr},
        {"gray16 own mask", 0, 16, std::string("\x12\x34", 2), "", "/Mask "},
        {"rgb", 2, 8, std::string("\0\1\0\2\0\3", 6), "", "/Mask[1 1 2 2 3 3] "},
        {"palette", 3, 8, std::string("\xFF\xFF\xFF\x00", 4), "", "/Mask[3 3] "},
        {"palette partial", 3, 8, std::string("\xFF\xFF\x64\x00", 4), "", "/SMask "},
        {"palette alpha above one half", 3, 8, std::string("\xFF\xC0", 2), "", "/SMask "},
        {"palette all opaque", 3, 8, std::string("\xFF\xFF", 2), "", nullptr},
        {"no key ignored", 2, 8, "", "ignoremask", nullptr},  // no /Mask[0 0 0 0 0 0]
        {"palette partial ignored", 3, 8, std::string("\xFF\xC0", 2), "ignoremask", nullptr},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PngSpec s = spec(c.colorType, c.depth, 5);
        s.trns = c.trns;
        const std::string pdf = dir.file("t.pdf");
        const std::string text = imagePdf(pdf, "png", pngFile(dir, "t", s), c.key);
        ASSERT_FALSE(text.empty());
        if (c.mask) {
            EXPECT_NE(text.find(c.mask), std::string::npos);
        } else {
            EXPECT_EQ(text.find("Mask"), std::string::npos);
        }
        expectValidPdf(pdf);
    }
}

TEST(PngImage, ResolutionFromPhysicalPixelSize) {
    ScratchDir dir;
    PngSpec s = spec(0, 8, 3);
    std::string phys;
    // pHYs with unit 1 counts pixels per metre: 11811 × 0.0254 ≈ 300 dpi and 5906 × 0.0254 ≈
    // 150.01, hence the wider tolerance for resy.
    putBe32(phys, 11811);
    putBe32(phys, 5906);
    phys += '\1';
    s.phys = phys;
    ImageDoc d;
    const int i = d.load("png", pngFile(dir, "r", s));
    ASSERT_GE(i, 0);
    EXPECT_NEAR(pw_get_number(d.doc, "resx", float(i)), 300.0, 0.01);
    EXPECT_NEAR(pw_get_number(d.doc, "resy", float(i)), 150.0, 0.02);
}

TEST(PngImage, Options) {
    ScratchDir dir;
    const std::string bilevel = pngFile(dir, "bilevel", spec(0, 1, 9));
    const std::string gray = pngFile(dir, "gray", spec(0, 8, 9));
    ImageDoc d;
    const int mask = d.load("png", bilevel, "mask");
    ASSERT_GE(mask, 0);
    EXPECT_NE(d.output().find("/ImageMask true "), std::string::npos);
    const int masked = d.load("png", gray, "masked", mask);
    ASSERT_GE(masked, 0);
    // The first XObject written is the image mask, so the masked image must reference that object
    // number.
    EXPECT_NE(d.output().find("/Mask " + std::to_string(d.doc->images->xobjects[0].objectNumber) +
                              " 0 R "),
              std::string::npos);
    d.errors.clear();
    // Only 1-bit images may become masks, colour space 0 is refused, a masked image cannot itself
    // act as a mask, and unknown options fail: four value errors.
    EXPECT_EQ(d.load("png", gray, "mask"), -1);            // not one bit
    EXPECT_EQ(d.load("png", gray, "colorize", 0), -1);     // no colour space
    EXPECT_EQ(d.load("png", gray, "masked", masked), -1);  // not an image mask
    EXPECT_EQ(d.load("png", gray, "shiny"), -1);
    EXPECT_EQ(d.errors, std::vector<int>(4, PwErrValue));
    pw_set_color(d.doc, "fill", "cmyk", 0, 1, 0, 0);
    const int spot = pw_add_colorspace(d.doc, PwSeparation, "Magenta");
    const int colorized = d.load("png", gray, "colorize", spot);
    ASSERT_GE(colorized, 0);
    EXPECT_EQ(d.doc->images->images[size_t(colorized)].colorKind, PwImageColorSpaceBase + spot);
}

TEST(PngImage, DamagedFilesFailCleanly) {
    ScratchDir dir;
    PngSpec s = spec(2, 8, 4);
    const std::string good = pngBytes(s);
    PngSpec interlaced = s;
    interlaced.interlace = true;
    const std::string goodInterlaced = pngBytes(interlaced);
    std::string badCrc = good;
    // 8 signature bytes, 8 chunk header bytes and 13 IHDR bytes put the IHDR CRC at offset 29.
    badCrc[29] ^= 1;  // IHDR's CRC
    std::string huge = good;
    huge[16] = 0x40;  // width 2^30
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not png", "GIF89a not a png at all"},
        {"signature only", good.substr(0, 8)},
        {"truncated header", good.substr(0, 20)},
        {"bad ihdr crc", badCrc},
        {"huge", huge},
        {"truncated data", good.substr(0, good.size() - 30)},
        {"truncated interlaced", goodInterlaced.substr(0, goodInterlaced.size() - 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("bad.png");
        writeFile(path, c.bytes);
        ImageDoc d;
        // Warnings are turned on, yet every case must still fail and leave slot 0 unused.
        d.doc->images->imageWarning = 1;
        EXPECT_EQ(d.load("png", path), -1);
        EXPECT_FALSE(d.doc->images->images[0].inUse);
    }
    ImageDoc d;
    // An empty name gives the scratch folder itself.
    EXPECT_EQ(d.load("png", dir.file("")), -1);  // a folder
    EXPECT_EQ(d.load("png", dir.file("missing.png")), -1);
}

}  // namespace

// AES streams are encrypted whole once complete: with the flush mode that writes the buffer
// whenever it is full, an image larger than the buffer still comes out whole and encrypted,
// whether passed through or decoded and deflated (or written raw without compression).
TEST(PngImage, LargeImagesUnderAesWithFlushWhenFull) {
    struct Case {
        const char* name;
        bool interlace;
        int compression;
    } cases[] = {{"passed through", false, 6}, {"decoded", true, 6}, {"raw", true, 0}};
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PngSpec s;
        s.width = 200, s.height = 160, s.colorType = 2, s.interlace = c.interlace;
        // 200 × 160 × 3 = 96,000 random bytes that deflate cannot shrink, large enough to pass the
        // flush buffer.
        s.rows = noise(size_t(s.width) * 3 * s.height, 21);  // about 96 KB that does not shrink
        const std::string png = pngFile(dir, "big", s);
        const std::string pdf = dir.file("aes.pdf");
        {
            ImageDoc d(pdf, 14);
            ASSERT_TRUE(pw_set_encryption(d.doc, PwCryptAes128, 0xFFFFFFFCu, 16, "owner", ""));
            d.doc->compression = c.compression;
            // Flushing whenever the buffer is full forces the image stream out in pieces, while
            // AES still needs the stream encrypted as one whole.
            d.doc->flushMode = PwFlushWhenFull | PwFlushPage;
            const int i = d.load("png", png);
            ASSERT_GE(i, 0);
            d.drawPage(i);
            // close runs inside the block so the document is finished before the file is validated
            // and rendered.
            EXPECT_TRUE(d.close());
        }
        expectValidPdf(pdf);
        EXPECT_EQ(countDifferences(render(pdf), expectedPixels(s)), 0);
    }
}
