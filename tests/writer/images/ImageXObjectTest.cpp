// The image XObject writer, placement and page resources, on records filled by hand.
#include <gtest/gtest.h>

#include "ImageTestUtil.h"
#include "writer/encryption.h"
#include "writer/images/data_source.h"

using namespace image_test;

namespace {

// Fills record slot with raw samples served from memory.
PwImage& rawImage(ImageDoc& d, int slot, int width, int height, int kind, int components,
                  std::vector<uint8_t> samples) {
    // Indexes the record array directly with no range check, so slot must be within the array the
    // document was built with; every field the writer reads is set here, and the caller changes
    // the rest afterwards.
    PwImage& img = d.doc->images->images[size_t(slot)];
    img.inUse = 1;
    img.width = float(width);
    img.height = float(height);
    img.colorKind = kind;
    img.components = components;
    img.bitsPerComponent = 8;
    // The samples are moved into the record, and the memory fill callback serves them to the
    // writer from there.
    img.source.buffer = std::move(samples);
    img.source.init = pw_source_noop;
    img.source.fill = pw_memory_source_fill;
    return img;
}

// Measures the output before and after the write so that only the bytes of this one XObject are
// returned, not the earlier document text.
std::string written(ImageDoc& d, int slot) {
    const size_t before = d.output().size();
    pw_write_image_xobject(d.doc, slot, 1);
    return d.output().substr(before);
}

// Each case is a 2×1 image of eight bytes of 7 that differs only in colour kind, colour key and
// inversion; the dictionary must carry the matching entry plus the size entries every image
// shares.
TEST(ImageXObject, DictionaryEntriesByRecord) {
    struct Case {
        const char* name;
        int kind, components;
        int transparency;
        uint8_t key[4];
        int invert;
        const char* expected;
    } cases[] = {
        {"gray key", PwImageGray, 1, 1, {255}, 0, "/Mask[255 255] /ColorSpace/DeviceGray "},
        {"rgb key", PwImageRgb, 3, 1, {1, 2, 3}, 0, "/Mask[1 1 2 2 3 3] /ColorSpace/DeviceRGB "},
        {"cmyk key",
         PwImageCmyk,
         4,
         1,
         {1, 2, 3, 4},
         0,
         "/Mask[1 1 2 2 3 3 4 4] /ColorSpace/DeviceCMYK "},
        {"inverted rgb", PwImageRgb, 3, 0, {}, 1, "/Decode[1 0 1 0 1 0] "},
        {"mask", PwImageMaskKind, 1, 0, {}, 0, "/ImageMask true "},
    };
    for (const Case& c : cases) {
        // A fresh document for each case keeps the object numbers and the output of one case out
        // of the next.
        ImageDoc d("", 14, 0);
        PwImage& img = rawImage(d, 0, 2, 1, c.kind, c.components, std::vector<uint8_t>(8, 7));
        img.transparency = c.transparency;
        // All four key bytes are copied even for gray, whose key uses only the first; the writer
        // emits as many key pairs as the image has components, for example 3 pairs for RGB.
        std::copy(c.key, c.key + 4, img.transparentKey);
        img.invert = c.invert;
        const std::string text = written(d, 0);
        EXPECT_NE(text.find(c.expected), std::string::npos) << c.name << ": " << text;
        EXPECT_NE(text.find("/Width 2 /Height 1 /BitsPerComponent 8 /Subtype /Image "),
                  std::string::npos)
            << c.name;
    }
}

// A colour key is only expressed for gray, RGB and CMYK; on a Lab image the writer reports an
// internal error and leaves /Mask out instead of guessing a range.
TEST(ImageXObject, ColourKeyForAnotherKindIsReported) {
    ImageDoc d("", 14, 0);
    PwImage& img = rawImage(d, 0, 1, 1, PwImageLab, 3, {1, 2, 3});
    img.transparency = 1;
    const std::string text = written(d, 0);
    EXPECT_TRUE(d.reported(PwErrInternal));
    EXPECT_EQ(text.find("/Mask"), std::string::npos);
}

TEST(ImageXObject, IndexedImageWritesPaletteObject) {
    ImageDoc d("", 14, 0);
    PwImage& img = rawImage(d, 0, 4, 1, PwImageIndexed, 1, {0, 5, 10, 15});
    // The palette buffer holds 768 bytes but paletteSize is 16, so the colour space says hival 15
    // and only 16 × 3 = 48 bytes may be written.
    img.paletteSize = 16;
    img.palette.assign(768, 0);
    for (int i = 0; i < 48; ++i) img.palette[size_t(i)] = uint8_t(i + 1);
    const std::string text = written(d, 0);
    // paletteObject is read after the write, so it is the object number the writer assigned to the
    // palette stream.
    const std::string ref = std::to_string(img.paletteObject) + " 0 R] ";
    EXPECT_NE(text.find("/ColorSpace[/Indexed/DeviceRGB 15 " + ref), std::string::npos) << text;
    const size_t palette = text.find(std::to_string(img.paletteObject) + " 0 obj ");
    ASSERT_NE(palette, std::string::npos);
    // The 8 added skips the "stream\r\n" opener, so data is the first palette byte.
    const size_t data = text.find("stream\r\n", palette) + 8;
    // Exactly the first 48 bytes must be followed at once by "\rendstream"; any extra byte from
    // the unused 720 would break the match.
    EXPECT_EQ(text.substr(data, 48 + 10),
              std::string(reinterpret_cast<char*>(img.palette.data()), 48) + "\rendstream");
}

// 1728 is the CCITT default width, so /Columns appears only for the 2048-wide case, and /Rows
// always comes after the caller's own parameters.
TEST(ImageXObject, CcittColumnsOnlyWhenNot1728) {
    for (int width : {1728, 2048}) {
        ImageDoc d("", 14, 0);
        PwImage& img = rawImage(d, 0, width, 3, PwImageGray, 1, {0, 1, 2});
        img.bitsPerComponent = 1;
        img.filter = PwFilterCcitt;
        // passThrough makes the writer copy the bytes as already encoded, which is why the three
        // sample bytes need not be real fax data.
        img.passThrough = 1;
        img.decodeParms = "/K -1";
        const std::string text = written(d, 0);
        const std::string expected = width == 1728 ? "/DecodeParms[<</K -1/Rows 3>>] "
                                                   : "/DecodeParms[<</K -1/Columns 2048/Rows 3>>] ";
        EXPECT_NE(text.find("/Filter[/CCITTFaxDecode] " + expected), std::string::npos) << text;
    }
}

// With compression 0 the nine RGB bytes must appear unchanged between the stream markers; with
// level 6 the writer adds /FlateDecode.
TEST(ImageXObject, RawSamplesDeflatedOnlyWithCompression) {
    for (int compression : {0, 6}) {
        ImageDoc d("", 14, compression);
        rawImage(d, 0, 3, 1, PwImageRgb, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
        const std::string text = written(d, 0);
        EXPECT_EQ(text.find("/Filter[/FlateDecode] ") != std::string::npos, compression != 0)
            << text;
        if (compression == 0) {
            EXPECT_NE(text.find("stream\r\n\x01\x02\x03\x04\x05\x06\x07\x08\x09\rendstream"),
                      std::string::npos);
        }
    }
}

// For passed-through LZW data the DecodeParms are built from the record: predictor 2, the width 5
// as Columns, the 4-bit depth and 3 colours from the component count.
TEST(ImageXObject, PredictorParametersOfPassedThroughData) {
    ImageDoc d("", 14, 6);
    PwImage& img = rawImage(d, 0, 5, 1, PwImageRgb, 3, {1});
    img.filter = PwFilterLzw;
    img.passThrough = 1;
    img.predictor = 2;
    img.bitsPerComponent = 4;
    const std::string text = written(d, 0);
    EXPECT_NE(text.find("/Filter[/LZWDecode] /DecodeParms[<</Predictor 2/Columns 5"
                        "/BitsPerComponent 4/Colors 3>>] "),
              std::string::npos)
        << text;
}

// 33 bytes give 66 hex digits: the writer breaks the line after 64 and ends the data with the ">"
// marker, so the last 2 digits stand alone before it.
TEST(ImageXObject, HexCopyBreaksLinesEvery64Digits) {
    ImageDoc d("", 14, 0);
    d.doc->fonts.hexOutput = 1;
    std::vector<uint8_t> bytes(33);
    for (int i = 0; i < 33; ++i) bytes[size_t(i)] = uint8_t(0xA0 + i);
    rawImage(d, 0, 11, 1, PwImageRgb, 3, bytes);
    const std::string text = written(d, 0);
    std::string digits;
    for (uint8_t b : bytes) {
        static const char* hex = "0123456789ABCDEF";
        digits += hex[b >> 4];
        digits += hex[b & 15];
    }
    EXPECT_NE(text.find("/Filter[/ASCIIHexDecode]  "), std::string::npos) << text;
    EXPECT_NE(
        text.find("stream\r\n" + digits.substr(0, 64) + "\r" + digits.substr(64) + "> \rendstream"),
        std::string::npos)
        << text;
}

// Strips of 30 rows of a 100-row image become four XObjects drawn from the top.
TEST(ImageXObject, StripsAreDrawnTopFirst) {
    ScratchDir dir;
    const std::string pdf = dir.file("strips.pdf");
    ImageDoc d(pdf, 14, 6);
    const int rows[] = {30, 30, 30, 10};
    PwImage& img = d.doc->images->images[0];
    int first = -1;
    for (int s = 0; s < 4; ++s) {
        rawImage(d, 0, 2, rows[s], PwImageGray, 1,
                 std::vector<uint8_t>(size_t(rows[s]) * 2, uint8_t(s * 60)));
        written(d, 0);
        // Only the first strip's XObject number is kept; drawing relies on the strips having been
        // written one after another, so later strips are reached from the first.
        if (s == 0) first = img.xobject;
    }
    // The record is turned back into the whole 100-row image split into 4 strips of 30 rows, which
    // the draw call uses to place each strip.
    img.xobject = first;
    img.height = 100;
    img.stripCount = 4;
    img.rowsPerStrip = 30;
    // On a 100-unit page at scale 1 the top strip goes at y = 100 − 30 = 70 and the 10-row last
    // strip at y = 0, the two placements checked below.
    pw_begin_page(d.doc, 2, 100);
    pw_draw_image(d.doc, 0, 0, 0, 1);
    pw_end_page(d.doc);
    ASSERT_TRUE(d.close());
    expectValidPdf(pdf);
    const std::string text = run("qpdf --qdf --object-streams=disable '" + pdf + "' -").out;
    EXPECT_NE(text.find("2 0 0 30 0 70 cm"), std::string::npos);
    EXPECT_NE(text.find("2 0 0 10 0 0 cm"), std::string::npos);
    const Pixels p = render(pdf);
    ASSERT_EQ(p.height, 100);
    const int expected[] = {0, 60, 120, 180};
    // Rendered rows count from the top, so rows 0–29 show strip 0 (value 0) and rows 90–99 show
    // strip 3 (value 180).
    for (int y = 0; y < 100; ++y) EXPECT_EQ(p.at(0, y, 0), expected[y / 30]) << "row " << y;
}

TEST(ImageXObject, ResourcesListEachUsedImageOnce) {
    ScratchDir dir;
    const std::string pdf = dir.file("twice.pdf");
    ImageDoc d(pdf);
    rawImage(d, 0, 1, 1, PwImageGray, 1, {128});
    written(d, 0);
    pw_begin_page(d.doc, 10, 10);
    // The same image is drawn twice on the first page; the second page draws nothing.
    pw_draw_image(d.doc, 0, 0, 0, 2);
    pw_draw_image(d.doc, 0, 5, 5, 2);
    pw_end_page(d.doc);
    pw_begin_page(d.doc, 10, 10);
    pw_end_page(d.doc);
    ASSERT_TRUE(d.close());
    expectValidPdf(pdf);
    const std::string text = readFile(pdf);
    size_t count = 0;
    // The two spaces match only the page resources entry and not the image's own /Type /XObject.
    const std::string key = "/XObject  <<";  // the resources entry (not /Type /XObject)
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) ++count;
    EXPECT_EQ(count, 1u);  // the second page has none
    const size_t xobject = text.find(key);
    const size_t end = text.find(">> ", xobject);
    const std::string entries = text.substr(xobject, end - xobject);
    // The first and last " 0 R " in the entry are the same match, so only one reference is listed
    // despite the two draws.
    EXPECT_EQ(entries.find(" 0 R "), entries.rfind(" 0 R ")) << entries;
    // A gray image brings /ImageB into the procedure set.
    EXPECT_NE(text.find("/ProcSet[/PDF /ImageB] "), std::string::npos);
}

TEST(ImageXObject, PlacementRefusedOutsideContentOrForBadIndex) {
    ImageDoc d("", 14, 0);
    rawImage(d, 0, 1, 1, PwImageGray, 1, {1});
    written(d, 0);
    const size_t before = d.output().size();
    // Before any page is open there is no content stream to draw into, so an order error is
    // reported.
    pw_draw_image(d.doc, 0, 0, 0, 1);  // document scope: no content stream
    EXPECT_TRUE(d.reported(PwErrOrder));
    pw_begin_page(d.doc, 10, 10);
    d.errors.clear();
    // Slot 1 is in range but was never filled, so it is refused like the negative and the far too
    // large index; each bad index gives one value error.
    for (int bad : {-1, 1, 100000}) pw_draw_image(d.doc, bad, 0, 0, 1);
    EXPECT_EQ(d.errors, std::vector<int>(3, PwErrValue));
    // None of the refused calls may have written a Do operator.
    EXPECT_EQ(d.output().find(" Do ", before), std::string::npos);
    pw_end_page(d.doc);
}

// Passed-through data in encrypted documents renders like the unencrypted document.
TEST(ImageXObject, EncryptedPassThroughData) {
    ScratchDir dir;
    // 16 × 8 × 3 = 384 bytes of noise are zlib-compressed once and passed through as Flate data,
    // so every variant carries identical encoded bytes.
    const std::vector<uint8_t> samples = noise(16 * 8 * 3, 7);
    const std::string plainZ = zlibCompress(std::string(samples.begin(), samples.end()));
    auto make = [&](const std::string& pdf, int mode, bool hex) {
        ImageDoc d(pdf);
        if (mode) {
            // An empty user password with an owner password; the permission bits are passed as
            // given.
            ASSERT_TRUE(pw_set_encryption(d.doc, mode, 0xFFFFFFFC, 16, "owner", ""));
        }
        d.doc->fonts.hexOutput = hex ? 1 : 0;
        PwImage& img = rawImage(d, 0, 16, 8, PwImageRgb, 3,
                                std::vector<uint8_t>(plainZ.begin(), plainZ.end()));
        img.filter = PwFilterFlate;
        img.passThrough = 1;
        written(d, 0);
        d.drawPage(0);
        ASSERT_TRUE(d.close());
        expectValidPdf(pdf);
    };
    make(dir.file("plain.pdf"), 0, false);
    const Pixels reference = render(dir.file("plain.pdf"));
    // Each cipher is checked with binary and hex output, and every rendering must match the
    // unencrypted one pixel for pixel.
    for (int mode : {int(PwCryptRc4), int(PwCryptAes128)}) {
        for (bool hex : {false, true}) {
            const std::string pdf =
                dir.file("enc" + std::to_string(mode) + (hex ? "h" : "") + ".pdf");
            make(pdf, mode, hex);
            EXPECT_EQ(countDifferences(render(pdf), reference), 0) << pdf;
        }
    }
}

}  // namespace

namespace {

// An image whose data stays in an outside file: the dictionary names it and the stream is
// empty.
TEST(ImageXObject, ExternalReference) {
    ScratchDir dir;
    const std::string pdf = dir.file("external.pdf");
    ImageDoc d(pdf);
    PwImage& img = rawImage(d, 0, 2048, 40, PwImageGray, 1, {});
    img.bitsPerComponent = 1;
    img.filter = PwFilterCcitt;
    // With an external kind the filter and parameters go under /FFilter and /FDecodeParms, which
    // here list Columns and Rows before the caller's /K -1.
    img.externalKind = 1;
    // The parentheses in the file name must come out backslash-escaped inside the PDF string.
    img.reference = "scan (1).tif";
    img.decodeParms = "/K -1";
    const std::string text = written(d, 0);
    EXPECT_NE(text.find("/FFilter[/CCITTFaxDecode] /FDecodeParms[<</Columns 2048/Rows 40/K -1>>] "
                        "/F(scan \\(1\\).tif)/Length 0>> "),
              std::string::npos)
        << text;
    d.drawPage(0);
    ASSERT_TRUE(d.close());
    // qpdf's check must still accept the file with its empty stream and outside file reference.
    writer_test::RunResult check = run("qpdf --check '" + pdf + "'");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
}

}  // namespace
