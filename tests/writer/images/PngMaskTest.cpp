// PNG transparency that one colour key cannot express: palettes with several or partial
// alpha values and 16-bit colour keys. Fixtures are made by PIL and ImageMagick; the expected
// pixels are PIL's reading of the file composited over white, compared with mutool's render.
#include <gtest/gtest.h>

#include "ImageTestUtil.h"
#include "writer/encryption.h"

using namespace image_test;

namespace {

// Writes the fixtures and, for each, name.ppm: the pixels PIL reads, over white. A 16-bit
// key is compared with PIL's full 16-bit reading of the key; the colour shown is the sample's
// high byte (the image is written with 8 bits).
const char* const kMakeFixtures = R"PY(
import random, struct, subprocess, sys
from PIL import Image
out = sys.argv[1]
random.seed(7)
W, H = 23, 17

def save_expected(name, rgba):
    white = Image.new("RGBA", rgba.size, (255, 255, 255, 255))
    Image.alpha_composite(white, rgba).convert("RGB").save(f"{out}/{name}.ppm")

def palette(name, depth, alphas, interlace=False):
    im = Image.new("P", (W, H))
    n = 1 << depth
    im.putpalette([random.randrange(256) for _ in range(3 * n)])
    im.putdata([random.randrange(n) for _ in range(W * H)])
    path = f"{out}/{name}.png"
    im.save(path, transparency=bytes(alphas), bits=depth)
    if interlace:
        subprocess.run(["convert", path, "-interlace", "PNG", path], check=True)
    save_expected(name, Image.open(path).convert("RGBA"))

def wide(name, channels, interlace=False):
    values = [0x1234, 0x1299, 0x12FF, 0x8000, 0x80FF, 0xFFFF]
    samples = [[random.choice(values) for _ in range(channels)] for _ in range(W * H)]
    key = samples[5]
    for i in range(0, W * H, 4):
        samples[i] = list(key)
    magic = b"P5" if channels == 1 else b"P6"
    with open(f"{out}/{name}.pnm", "wb") as f:
        f.write(magic + b" %d %d 65535\n" % (W, H))
        f.write(b"".join(struct.pack(">H", v) for s in samples for v in s))
    pct = ",".join("%.6f%%" % (v * 100 / 65535) for v in key)
    color = ("gray(" if channels == 1 else "rgb(") + pct + ")"
    args = ["convert", f"{out}/{name}.pnm", "-transparent", color,
            "-define", "png:bit-depth=16", "-define", "png:color-type=%d" % (0 if channels == 1 else 2)]
    if interlace:
        args += ["-interlace", "PNG"]
    subprocess.run(args + [f"{out}/{name}.png"], check=True)
    read = Image.open(f"{out}/{name}.png")
    trns = read.info["transparency"]
    trns = [trns] if channels == 1 else list(trns)
    if channels == 1:
        assert read.mode == "I" and list(read.getdata()) == [s[0] for s in samples]
    rgba = Image.new("RGBA", (W, H))
    rgba.putdata([(255, 255, 255, 0) if s == trns else
                  tuple(v >> 8 for v in (s * 3 if channels == 1 else s)) + (255,)
                  for s in samples])
    save_expected(name, rgba)

palette("several", 4, [0, 255, 0, 128, 200, 255, 10])
palette("partial8", 8, [random.randrange(256) for _ in range(200)])
palette("interlaced", 4, [0, 64, 0, 255, 0, 192], interlace=True)
palette("binary", 2, [0, 255, 0])
palette("bilevel", 1, [0, 0])
wide("gray16", 1)
wide("rgb16", 3)
wide("gray16i", 1, interlace=True)
)PY";

struct Fixtures {
    ScratchDir dir;
    bool made = false;
    Fixtures() {
        const writer_test::RunResult r = runFixtureScript(dir, kMakeFixtures);
        made = r.status == 0;
        EXPECT_TRUE(made) << r.err;
    }
};

TEST(PngMask, RendersLikePil) {
    struct Case {
        const char* name;
        const char* entry;  // the mask entry written
    } cases[] = {
        {"several", "/SMask "}, {"partial8", "/SMask "}, {"interlaced", "/SMask "},
        {"binary", "/Mask "},   {"gray16", "/Mask "},    {"rgb16", "/Mask "},
        {"gray16i", "/Mask "},
    };
    Fixtures f;
    ASSERT_TRUE(f.made);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = f.dir.file(std::string(c.name) + ".pdf");
        const std::string text = imagePdf(pdf, "png", f.dir.file(std::string(c.name) + ".png"));
        ASSERT_FALSE(text.empty());
        EXPECT_NE(text.find(c.entry), std::string::npos);
        EXPECT_EQ(text.find("/Mask["), std::string::npos);
        expectValidPdf(pdf);
        const Pixels expected = readPnm(readFile(f.dir.file(std::string(c.name) + ".ppm")));
        EXPECT_EQ(countDifferences(render(pdf), expected, 2), 0);
    }
}

// Without soft masks (before PDF 1.4) the palette's alpha becomes an image mask: entries
// below one half are transparent. "ignoremask" writes no mask at all.
TEST(PngMask, ImageMaskBeforeSoftMasksAndIgnoreMask) {
    Fixtures f;
    ASSERT_TRUE(f.made);
    const std::string png = f.dir.file("several.png");
    const std::string pdf = f.dir.file("old.pdf");
    int image = -1;
    const std::string text = imagePdf(pdf, "png", png, "", 0, &image, 13);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find("/SMask"), std::string::npos);
    EXPECT_NE(text.find("/ImageMask true "), std::string::npos);
    expectValidPdf(pdf);
    // Alpha 0, 10 and 128 of "several": 128 is opaque under the one-half cut.
    const writer_test::RunResult cut = run(
        "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + png +
        "').convert('RGBA'); im.putalpha(im.getchannel('A').point(lambda a: 255 if a >= 128 else "
        "0)); w = Image.new('RGBA', im.size, 'white'); "
        "Image.alpha_composite(w, im).convert('RGB').save('" +
        f.dir.file("cut.ppm") + "')\"");
    ASSERT_EQ(cut.status, 0) << cut.err;
    EXPECT_EQ(countDifferences(render(pdf), readPnm(readFile(f.dir.file("cut.ppm"))), 2), 0);

    const std::string plain = imagePdf(f.dir.file("plain.pdf"), "png", png, "ignoremask");
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(plain.find("Mask"), std::string::npos);

    // An image that is itself an image mask carries no mask.
    const std::string stencil = f.dir.file("stencil.pdf");
    const std::string text2 = imagePdf(stencil, "png", f.dir.file("bilevel.png"), "mask");
    ASSERT_FALSE(text2.empty());
    EXPECT_NE(text2.find("/ImageMask true "), std::string::npos);
    EXPECT_EQ(text2.find("/SMask"), std::string::npos);
    EXPECT_EQ(text2.find("/Mask "), std::string::npos);
    expectValidPdf(stencil);
}

// The masks are streams of their own: encrypted for their own objects, or written as
// hexadecimal.
TEST(PngMask, EncryptedAndHexadecimalMasks) {
    struct Case {
        const char* name;
        int crypt;
        bool hex;
    } cases[] = {{"rc4", PwCryptRc4, false}, {"aes", PwCryptAes128, false}, {"hex", 0, true}};
    Fixtures f;
    ASSERT_TRUE(f.made);
    for (const Case& c : cases) {
        for (const char* image : {"several", "gray16"}) {
            SCOPED_TRACE(std::string(c.name) + " " + image);
            const std::string pdf = f.dir.file(std::string(c.name) + image + ".pdf");
            {
                ImageDoc d(pdf);
                if (c.crypt) {
                    ASSERT_TRUE(pw_set_encryption(d.doc, c.crypt, 0xFFFFFFFCu, 16, "owner", ""));
                }
                d.doc->fonts.hexOutput = c.hex ? 1 : 0;
                const int i = d.load("png", f.dir.file(std::string(image) + ".png"));
                ASSERT_GE(i, 0);
                d.drawPage(i);
                EXPECT_TRUE(d.close());
            }
            expectValidPdf(pdf);
            const Pixels expected = readPnm(readFile(f.dir.file(std::string(image) + ".ppm")));
            EXPECT_EQ(countDifferences(render(pdf), expected, 2), 0);
        }
    }
}

}  // namespace
