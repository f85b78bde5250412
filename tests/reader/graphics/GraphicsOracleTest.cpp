// Colours from functions, shadings and colour spaces compared with an independent renderer:
// a page painted with an axial shading (a stitching of a sampled and a calculator function)
// and a Separation fill is rendered by mutool, and its pixels are checked against our values.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/graphics/AxialShading.h"
#include "reader/graphics/ColorSpace.h"
#include "reader/graphics/Shading.h"
#include "tests/reader/graphics/GraphicsTestUtil.h"

using gfxtest::streamText;

namespace {

// The pixels of a binary PPM (P6, maxval 255) as rows of RGB bytes.
struct Pixmap {
    int width = 0, height = 0;
    std::string data;
    int at(int x, int y, int ch) const {
        return static_cast<unsigned char>(data[static_cast<size_t>((y * width + x) * 3 + ch)]);
    }
};

bool readPpm(const std::string& bytes, Pixmap* out) {
    int maxval = 0, consumed = 0;
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &out->width, &out->height, &maxval,
                    &consumed) != 3 ||
        maxval != 255)
        return false;
    out->data = bytes.substr(static_cast<size_t>(consumed) + 1);
    return out->data.size() >= static_cast<size_t>(out->width * out->height * 3);
}

int to8(ColorComponent c) { return static_cast<int>(c / 65536.0 * 255 + 0.5); }

}  // namespace

TEST(GraphicsOracle, ShadingAndSeparationMatchMutool) {
    if (!doctest::haveTool("mutool")) return;
    std::string sampled = std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff", 9);
    std::vector<std::string> objects = doctest::simpleObjects(
        "/Contents 4 0 R /Resources << /Shading << /Sh0 5 0 R >> /ColorSpace << /CS0 9 0 R >> >>");
    objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 20] /Contents 4 0 R "
                 "/Resources << /Shading << /Sh0 5 0 R >> /ColorSpace << /CS0 9 0 R >> >> >>";
    std::vector<std::string> extra = {
        streamText("", "q 0 0 100 10 re W n /Sh0 sh Q /CS0 cs 0.3 scn 0 10 100 10 re f"),
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function 6 0 R >>",
        "<< /FunctionType 3 /Domain [0 1] /Functions [7 0 R 8 0 R] /Bounds [0.5] "
        "/Encode [0 1 0 1] >>",
        streamText("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [3] "
                   "/BitsPerSample 8",
                   sampled),
        streamText("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]",
                   "{ dup 1 exch sub exch dup mul 0.5 }"),
        "[/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] "
        "/C1 [0.2 0.4 0.8] /N 1 >>]"};
    objects.insert(objects.end(), extra.begin(), extra.end());
    doctest::TempDir dir;
    std::string pdf = dir.file("shade.pdf"), ppm = dir.file("shade.ppm");
    doctest::writeFile(pdf, doctest::makePdf(objects));
    ASSERT_EQ(doctest::run("mutool draw -q -r 72 -c rgb -o " + doctest::shellQuote(ppm) + " " +
                           doctest::shellQuote(pdf) + " 1")
                  .status,
              0);
    Pixmap pix;
    ASSERT_TRUE(readPpm(doctest::readFile(ppm), &pix));
    ASSERT_EQ(pix.width, 100);
    ASSERT_EQ(pix.height, 20);

    auto doc = doctest::openDoc(pdf);
    auto shObj = doctest::fetch(*doc, 5);
    std::unique_ptr<Shading> sh(Shading::fromObject(**shObj));
    ASSERT_TRUE(sh);
    auto* axial = static_cast<AxialShading*>(sh.get());
    // The renderer samples somewhere inside each pixel: its value must lie between ours at the
    // pixel's two edges (within rounding and its table of 256 samples of the function).
    auto rgbAt = [&](double t, int* out) {
        Color c;
        axial->colorAt(t, &c);
        RgbColor rgb;
        sh->colorSpace()->toRgb(c, &rgb);
        out[0] = to8(rgb.r), out[1] = to8(rgb.g), out[2] = to8(rgb.b);
    };
    for (int x = 2; x < 98; x += 3) {
        int lo[3], hi[3];
        rgbAt(x / 100.0, lo);
        rgbAt((x + 1) / 100.0, hi);
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_GE(pix.at(x, 15, ch), std::min(lo[ch], hi[ch]) - 5) << "column " << x << " " << ch;
            EXPECT_LE(pix.at(x, 15, ch), std::max(lo[ch], hi[ch]) + 5) << "column " << x << " " << ch;
        }
    }

    auto csObj = doctest::fetch(*doc, 9);
    std::unique_ptr<ColorSpace> cs(ColorSpace::fromObject(**csObj, 0));
    ASSERT_TRUE(cs);
    Color tint = {};
    tint.c[0] = doubleToColorComponent(0.3);
    RgbColor rgb;
    cs->toRgb(tint, &rgb);
    int want[3] = {to8(rgb.r), to8(rgb.g), to8(rgb.b)};
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(pix.at(50, 5, ch), want[ch], 2) << ch;
}
