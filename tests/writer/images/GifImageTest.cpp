// GIF images: LZW data repacked for LZWDecode, rendered against the source pixels;
// transparency, aspect ratio, options and damaged files.
#include <gtest/gtest.h>

#include "ImageTestUtil.h"

using namespace image_test;

namespace {

// Palette and indices come from different seeds, and every index is below colors, so it points
// into the palette.
GifSpec image(int width, int height, int colors, uint32_t seed) {
    GifSpec s;
    s.width = width, s.height = height;
    s.palette = noise(size_t(colors) * 3, seed);
    s.indices = noise(size_t(width) * height, seed + 1, colors);
    return s;
}

// The exact RGB the rendered page must show: each index is replaced by its palette triple.
Pixels expectedPixels(const GifSpec& s) {
    Pixels p;
    p.width = s.width, p.height = s.height;
    for (uint8_t i : s.indices)
        for (int c = 0; c < 3; ++c) p.rgb.push_back(s.palette[size_t(i) * 3 + c]);
    return p;
}

std::string gifFile(ScratchDir& dir, const std::string& name, const GifSpec& s) {
    return saveFixture(dir, name + ".gif", gifBytes(s));
}

// Large noisy images run the code width up to 12 bits and through several clear codes;
// flat ones give long strings; a local colour table replaces the global one.
TEST(GifImage, RendersLikeTheSource) {
    struct Case {
        const char* name;
        GifSpec spec;
    } cases[] = {
        {"noise", image(200, 150, 256, 1)},    {"few colours", image(61, 47, 4, 2)},
        {"flat", image(300, 20, 256, 3)},      {"no end code", image(33, 9, 256, 4)},
        {"local table", image(40, 30, 16, 5)},
    };
    // One colour in every pixel makes each new string one index longer than the last.
    std::fill(cases[2].spec.indices.begin(), cases[2].spec.indices.end(), 7);
    // The data ends after the last pixel code with no end code, and it must still render.
    cases[3].spec.endCode = false;
    // The colour table then follows the image descriptor, and the screen descriptor has none.
    cases[4].spec.localTable = true;
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = dir.file("g.pdf");
        const std::string text = imagePdf(pdf, "gif", gifFile(dir, "g", c.spec));
        ASSERT_FALSE(text.empty());
        // LZW data is repacked, not decoded; EarlyChange 0 matches GIF's later code-width change.
        EXPECT_NE(text.find("/Filter[/LZWDecode] /DecodeParms[<</EarlyChange 0>>] "),
                  std::string::npos);
        // The highest index; for example, 4 colours give 12 palette bytes, 4 entries and
        // "/Indexed/DeviceRGB 3 ".
        const int entries = int(c.spec.palette.size() / 3);
        EXPECT_NE(text.find("/Indexed/DeviceRGB " + std::to_string(entries - 1) + " "),
                  std::string::npos);
        expectValidPdf(pdf);
        // The page has the image's size, so each pixel is rendered once and must match exactly.
        EXPECT_EQ(countDifferences(render(pdf), expectedPixels(c.spec)), 0);
    }
}

TEST(GifImage, TransparencyAndAspect) {
    ScratchDir dir;
    GifSpec s = image(10, 10, 256, 6);
    s.transparentIndex = 5;
    // With any aspect byte set, resx and resy are expected to read -1.
    s.aspect = 49;
    const std::string file = gifFile(dir, "t", s);
    ImageDoc d;
    const int i = d.load("gif", file);
    ASSERT_GE(i, 0);
    // Index 5 becomes a colour-key mask covering that index alone.
    EXPECT_NE(d.output().find("/Mask[5 5] "), std::string::npos);
    EXPECT_EQ(pw_get_number(d.doc, "resx", float(i)), -1);
    EXPECT_EQ(pw_get_number(d.doc, "resy", float(i)), -1);
    // Only output after this offset, written by the second load, is searched for a mask.
    const size_t before = d.output().size();
    ASSERT_GE(d.load("gif", file, "ignoremask"), 0);
    EXPECT_EQ(d.output().find("/Mask", before), std::string::npos);
}

// Each graphic control extension states the transparency for itself (two of them do not
// cancel out); "ignoremask" without any transparency writes no /Mask.
TEST(GifImage, TransparencyOfSeveralControlsAndIgnoreMask) {
    ScratchDir dir;
    GifSpec twice = image(10, 10, 256, 6);
    twice.transparentIndex = 5;
    twice.controls = 2;
    const std::string two = gifFile(dir, "two", twice);
    const std::string none = gifFile(dir, "none", image(10, 10, 256, 6));
    struct Case {
        const std::string& file;
        const char* key;
        bool masked;
    } cases[] = {{two, "", true}, {two, "ignoremask", false}, {none, "ignoremask", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string pdf = dir.file("c.pdf");
        const std::string text = imagePdf(pdf, "gif", c.file, c.key);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.find("/Mask[5 5] ") != std::string::npos, c.masked);
        // No colour key starting at index 0 may appear in any case.
        EXPECT_EQ(text.find("/Mask[0"), std::string::npos);
        expectValidPdf(pdf);
    }
}

TEST(GifImage, Options) {
    ScratchDir dir;
    const std::string file = gifFile(dir, "o", image(8, 8, 256, 7));
    ImageDoc d;
    // Reported as a value error, yet the image still loads.
    EXPECT_GE(d.load("gif", file, "mask"), 0);  // reported and ignored
    EXPECT_TRUE(d.reported(PwErrValue));
    d.errors.clear();
    EXPECT_GE(d.load("gif", file, "sparkle"), 0);
    EXPECT_EQ(d.errors, std::vector<int>{PwErrValue});
    // The value names image 0, which is a plain image, so the load fails.
    EXPECT_EQ(d.load("gif", file, "masked", 0), -1);  // image 0 is no image mask
}

TEST(GifImage, RefusedAndDamagedFiles) {
    ScratchDir dir;
    GifSpec small = image(20, 20, 256, 8);
    GifSpec sixteen = image(20, 20, 16, 9);
    // A minimum code size other than 8 is refused even though the GIF is valid.
    sixteen.minCodeSize = 4;
    GifSpec interlaced = small;
    interlaced.interlaced = true;
    GifSpec full = image(300, 300, 256, 10);
    // 300 * 300 noisy pixels fill the 4096-entry table, and the codes after it are refused.
    full.neverClear = true;  // codes after a full table
    const std::string good = gifBytes(small);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"min code size 4", gifBytes(sixteen)},
        {"interlaced", gifBytes(interlaced)},
        {"full table", gifBytes(full)},
        {"not a gif", "GIF90a......"},
        {"header only", good.substr(0, 13)},
        {"trailer first", good.substr(0, 13 + 768) + ";"},
        {"truncated colour table", good.substr(0, 100)},
        {"truncated data", good.substr(0, good.size() - 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("bad.gif");
        writeFile(path, c.bytes);
        const std::string pdf = dir.file("bad.pdf");
        {
            ImageDoc d(pdf);
            // The slot of the failed load must be left free.
            d.doc->images->imageWarning = 1;
            EXPECT_EQ(d.load("gif", path), -1);
            EXPECT_FALSE(d.doc->images->images[0].inUse);
            // A page is still written, and closing must succeed.
            pw_begin_page(d.doc, 10, 10);
            pw_end_page(d.doc);
            EXPECT_TRUE(d.close());
        }
        expectValidPdf(pdf);  // objects written before a data error stay valid
    }
}

}  // namespace
