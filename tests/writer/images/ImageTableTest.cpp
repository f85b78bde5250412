// The image table: loading by type, the checks of the public entries, growth, release and
// the image size parameters.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ImageTestUtil.h"
#include "writer/content/graphics_state.h"

using namespace image_test;

namespace {

std::string smallPng(ScratchDir& dir) {
    PngSpec s;
    s.width = 3, s.height = 2, s.colorType = 0, s.depth = 8;
    s.rows = {0, 50, 100, 150, 200, 250};
    const std::string path = dir.file("small.png");
    writeFile(path, pngBytes(s));
    return path;
}

TEST(ImageTable, LoadChecksTypeNameAndScope) {
    ScratchDir dir;
    const std::string png = smallPng(dir);
    ImageDoc d;
    EXPECT_EQ(d.load("PnG", png), 0);  // any case
    EXPECT_EQ(pw_load_image_file(d.doc, "", png.c_str(), "", 0), -1);
    EXPECT_EQ(pw_load_image_file(d.doc, "png", "", "", 0), -1);
    EXPECT_EQ(pw_load_image_file(d.doc, nullptr, png.c_str(), nullptr, 0), -1);
    EXPECT_TRUE(d.errors.empty());
    EXPECT_EQ(d.load("bmp", png), -1);
    EXPECT_EQ(d.errors, std::vector<int>{PwErrValue});
    EXPECT_EQ(pw_load_image_file(nullptr, "png", png.c_str(), "", 0), -1);
    // Inside a path an image object would be written into the page's content stream.
    pw_begin_page(d.doc, 10, 10);
    pw_move_to(d.doc, 1, 1);
    d.errors.clear();
    const size_t before = d.output().size();
    EXPECT_EQ(d.load("png", png), -1);
    EXPECT_EQ(d.errors, std::vector<int>{PwErrOrder});
    EXPECT_EQ(d.output().size(), before);
    pw_stroke_path(d.doc);
    EXPECT_EQ(d.load("png", png), 1);  // in a page the content stream is split around it
    pw_draw_image(d.doc, 1, 0, 0, 1);
    pw_end_page(d.doc);
}

TEST(ImageTable, KindsMapToTypes) {
    ScratchDir dir;
    const std::string png = smallPng(dir);
    ImageDoc d;
    EXPECT_EQ(pw_open_image_kind(d.doc, 4, png.c_str()), 0);
    EXPECT_EQ(pw_open_image_kind(d.doc, 1, png.c_str()), -1);  // read as TIFF
    EXPECT_EQ(pw_open_image_kind(d.doc, 5, png.c_str()), -1);
    EXPECT_EQ(pw_open_image_kind_page(d.doc, 4, png.c_str(), 7), 1);  // page only for TIFF
    // The masked flag asks for image 0 as mask: not an image mask, so the load fails once,
    // and the flag is cleared by the next image written.
    pw_set_image_masked(d.doc, 1);
    EXPECT_EQ(pw_open_image_kind(d.doc, 4, png.c_str()), -1);
    EXPECT_EQ(d.doc->images->masked, 1);
    pw_set_image_masked(d.doc, 0);
    EXPECT_EQ(pw_open_image_kind(d.doc, 4, png.c_str()), 2);
}

TEST(ImageTable, MaskedOptionUnderPdf12IsReported) {
    ScratchDir dir;
    ImageDoc d("", 12);
    EXPECT_EQ(d.load("png", smallPng(dir), "masked", -1), 0);
    EXPECT_EQ(d.errors, std::vector<int>{PwErrOrder});
}

TEST(ImageTable, GrowsAndReusesReleasedRecords) {
    ScratchDir dir;
    const std::string png = smallPng(dir);
    ImageDoc d("", 14, 0);
    for (int i = 0; i < 130; ++i) ASSERT_EQ(d.load("png", png), i);
    EXPECT_EQ(d.doc->images->images.size(), 256u);
    EXPECT_EQ(pw_get_image_size(d.doc, 1, 129), 3);
    EXPECT_EQ(pw_get_image_size(d.doc, 2, 129), 2);
    EXPECT_EQ(pw_get_image_size(d.doc, 3, 129), -1);
    pw_release_image(d.doc, 5);
    EXPECT_EQ(d.load("png", png), 5);
    d.errors.clear();
    pw_release_image(d.doc, 200);
    pw_release_image(d.doc, -1);
    pw_release_image(d.doc, 100000);
    EXPECT_EQ(d.errors, std::vector<int>(3, PwErrValue));
    EXPECT_EQ(pw_get_image_size(d.doc, 1, 200), 0);  // reported, 0
}

TEST(ImageTable, OnlyRegularFilesAreOpened) {
    ScratchDir dir;
    const std::string fifo = dir.file("fifo.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ImageDoc d;
    for (const char* type : {"png", "gif", "tiff", "jpeg"}) {
        EXPECT_EQ(d.load(type, fifo), -1) << type;  // returns at once: no reader blocks
        EXPECT_EQ(d.load(type, dir.file("")), -1) << type;
        EXPECT_EQ(d.load(type, "/dev/zero"), -1) << type;
    }
}

}  // namespace
