// Shape, image and text-flow elements drawn on new pages; placement checked on mutool's
// renderings and text extraction, the files with qpdf.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>

#include "../writer/WriterTestUtil.h"
#include "../writer/content/AnnotationLister.h"
#include "tool/ImageElement.h"
#include "tool/ShapeElement.h"
#include "tool/StampLayer.h"
#include "tool/TextFlowElement.h"
#include "tool/ToolDocument.h"
#include "writer/PwDocument.h"
#include "writer/content/annotations.h"
#include "writer/edit_page.h"
#include "writer/file_structure.h"
#include "writer/images/image_table.h"

using namespace writer_test;

namespace {

// Creates a writer with the annotation and image modules and opens path for writing. Returns null
// when opening does not return 1.
PwDocument* newWriter(const std::string& path) {
    PwDocument* doc = pw_create_default();
    pw_add_module(doc, &kPwAnnotationModule);  // no effect once they are standard modules
    pw_add_module(doc, &kPwImageModule);
    if (pw_open_file(doc, path.c_str()) != 1) return nullptr;
    return doc;
}

// Writes a document of one page per drawing call.
void writePages(const std::string& path, int width, int height,
                const std::vector<std::function<void(PwDocument*)>>& pages) {
    // ASSERT macros return from this void helper, so on failure no page is written and the file is
    // not checked.
    PwDocument* doc = newWriter(path);
    ASSERT_NE(doc, nullptr);
    for (const auto& draw : pages) {
        // All pages share one size, and each callback draws between the start and end of its own
        // page.
        pw_begin_page(doc, float(width), float(height));
        draw(doc);
        pw_end_page(doc);
    }
    ASSERT_TRUE(pw_close_and_cleanup(doc));
    expectValidPdf(path);
}

// An RGB rendering of one page at 72 dpi (one pixel per point).
struct Raster {
    int width = 0, height = 0;
    std::string pixels;
    // 'r', 'g', 'b', 'w' (white), 'k' (dark) or '?' for the pixel at (x, y from the top).
    char at(int x, int y) const {
        // Points outside the raster read as '-', which no colour class uses, so a check beyond the
        // edge fails instead of reading past the buffer.
        if (x < 0 || y < 0 || x >= width || y >= height) return '-';
        // Pixels take three bytes each, with rows counted from the top. In a 612-wide raster, (2,
        // 1) starts at byte (612 + 2) * 3 = 1842.
        size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
        int r = uint8_t(pixels[i]), g = uint8_t(pixels[i + 1]), b = uint8_t(pixels[i + 2]);
        // Bright means above 200 in a channel and dark means below 60. White is tested first, and
        // any mix outside these classes is '?'.
        if (r > 200 && g > 200 && b > 200) return 'w';
        if (r > 200 && g < 60 && b < 60) return 'r';
        if (g > 200 && r < 60 && b < 60) return 'g';
        if (b > 200 && r < 60 && g < 60) return 'b';
        if (r < 60 && g < 60 && b < 60) return 'k';
        return '?';
    }
};

Raster render(const ScratchDir& dir, const std::string& pdf, int page) {
    std::string ppm = dir.file("page.ppm");
    // Paths are wrapped in single quotes for the shell. At -r 72 one point is one pixel.
    RunResult r =
        run("mutool draw -q -r 72 -c rgb -o '" + ppm + "' '" + pdf + "' " + std::to_string(page));
    EXPECT_EQ(r.status, 0) << r.err;
    std::string bytes = readFile(ppm);
    Raster raster;
    size_t at = 0;
    auto field = [&]() {
        while (at < bytes.size() && std::isspace(uint8_t(bytes[at]))) ++at;
        size_t start = at;
        while (at < bytes.size() && !std::isspace(uint8_t(bytes[at]))) ++at;
        return bytes.substr(start, at - start);
    };
    // The binary PPM header has four whitespace-separated fields: magic, width, height, and the
    // maximum sample value, which is read and ignored.
    EXPECT_EQ(field(), "P6");
    raster.width = std::stoi(field());
    raster.height = std::stoi(field());
    field();
    // Exactly one whitespace byte follows the maximum value, hence at + 1 before the samples.
    raster.pixels = bytes.substr(at + 1);
    EXPECT_EQ(raster.pixels.size(), size_t(raster.width) * size_t(raster.height) * 3);
    return raster;
}

std::string pageText(const std::string& pdf, int page) {
    RunResult r = run("mutool draw -q -F txt -o - '" + pdf + "' " + std::to_string(page));
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// A PNG of w x h pixels in one colour, written by python's zlib.
void writePng(const std::string& path, int w, int h, const char* rgb) {
    // Each row is filter byte 0 followed by the six-hex-digit colour repeated w times. IHDR asks
    // for 8 bits per sample, colour type 2 (RGB) and no interlace.
    std::string script =
        "import struct, zlib, sys\n"
        "w, h = " +
        std::to_string(w) + ", " + std::to_string(h) +
        "\n"
        "def chunk(t, d):\n"
        "    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
        "row = b'\\0' + bytes.fromhex('" +
        rgb +
        "') * w\n"
        "png = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, "
        "0, 0))\n"
        "png += chunk(b'IDAT', zlib.compress(row * h)) + chunk(b'IEND', b'')\n"
        "open(sys.argv[1], 'wb').write(png)\n";
    writeFile(path + ".py", script);
    // The script stays beside the PNG. The image test later uses that .py file as a file that is
    // not an image.
    RunResult r = run("python3 '" + path + ".py' '" + path + "'");
    ASSERT_EQ(r.status, 0) << r.err;
}

}  // namespace

TEST(ElementTest, ShapeRulesArePlacedAndTurned) {
    ScratchDir dir;
    std::string pdf = dir.file("shape.pdf");
    ShapeElement half;  // half the page width, red, 4 points thick
    // Colours pack red in the low byte, green in the next and blue in the third, as 255, 255 << 8
    // and 255 << 16 show. 50 % of the 612-point width is 306.
    half.x = 100, half.y = 100, half.color = 255, half.lineWidth = 4, half.lengthPercentA = 50;
    ShapeElement turned = half;  // centred on the page, turned about its centre, green
    // x and y of -9 centre the rule on the page; the second page's checks show this.
    turned.x = turned.y = -9, turned.rotation = 90, turned.color = 255 << 8;
    ShapeElement full;  // whole width, blue, 10 % of the height would win over A
    full.x = 0, full.y = 300, full.color = 255 << 16, full.lineWidth = 2, full.lengthPercentA = 10;
    // With both percentages set, the rule takes B of the page height, 198 points, not A's 61 of
    // the width.
    full.lengthPercentB = 25;
    writePages(pdf, 612, 792,
               {[&](PwDocument* w) { EXPECT_EQ(draw_shape_element(w, half), 1); },
                [&](PwDocument* w) { EXPECT_EQ(draw_shape_element(w, turned), 1); },
                [&](PwDocument* w) { EXPECT_EQ(draw_shape_element(w, full), 1); }});

    Raster p1 = render(dir, pdf, 1);  // stroke centre 4 points below y: rows 102..105
    // A length of 306 from x 100 ends at 406, so 404 is still red and 410 is white. Row 110 lies
    // below the 4-point stroke.
    EXPECT_EQ(p1.at(102, 104), 'r');
    EXPECT_EQ(p1.at(404, 104), 'r');
    EXPECT_EQ(p1.at(410, 104), 'w') << "306 points long";
    EXPECT_EQ(p1.at(200, 110), 'w');
    Raster p2 = render(dir, pdf, 2);  // vertical through the centre (306, 396), 306 long
    EXPECT_EQ(p2.at(306, 396), 'g');
    // A vertical rule 306 long, centred on 396, reaches 153 each way: 145 is inside and 160 is
    // outside.
    EXPECT_EQ(p2.at(306, 396 - 145), 'g');
    EXPECT_EQ(p2.at(306, 396 + 145), 'g');
    EXPECT_EQ(p2.at(306, 396 - 160), 'w');
    EXPECT_EQ(p2.at(330, 396), 'w');
    Raster p3 = render(dir, pdf, 3);  // 25 % of 792 = 198 long
    // The rule starts at x 0 and is 198 long, so 190 is on it and 205 beyond it. The 2-point
    // stroke covers rows 300 and 301.
    EXPECT_EQ(p3.at(190, 301), 'b');
    EXPECT_EQ(p3.at(205, 301), 'w');
}

TEST(ElementTest, ImagesArePlacedScaledAndLinked) {
    ScratchDir dir;
    std::string png = dir.file("blue.png"), wide = dir.file("wide.png");
    writePng(png, 20, 10, "0000ff");
    // This image is 20000 pixels wide, and the element refuses it: the call returns 0 and nothing
    // is drawn.
    writePng(wide, 20000, 100, "ff0000");
    std::string pdf = dir.file("image.pdf");
    ImageElement plain;
    plain.fileName = png, plain.x = 50, plain.y = 60;
    ImageElement scaled = plain;  // 200 % wide, 40 high, with a web link
    // 200 % of 20 pixels is 40, and the height is given as 40, so the image is drawn 40 by 40
    // points.
    scaled.x = 300, scaled.widthPercent = 200, scaled.height = 40;
    scaled.linkKind = 1, scaled.linkText = "http://example.org/";
    ImageElement tooWide = plain;
    tooWide.fileName = wide;
    ImageElement missing = plain;
    missing.fileName = dir.file("none.png");
    ImageElement notImage = plain;
    notImage.fileName = png + ".py";
    writePages(pdf, 612, 792,
               {[&](PwDocument* w) {
                    EXPECT_EQ(draw_image_element(w, plain, 1), 1);
                    EXPECT_EQ(draw_image_element(w, scaled, 1), 1);
                    // A too-wide image, a missing file and a file that is not an image each return
                    // 0 and draw nothing.
                    EXPECT_EQ(draw_image_element(w, tooWide, 1), 0);
                    EXPECT_EQ(draw_image_element(w, missing, 1), 0);
                    EXPECT_EQ(draw_image_element(w, notImage, 1), 0);
                },
                [&](PwDocument* w) {
                    ImageElement turned = plain;  // 10 x 20 about the centre
                    // Turned 90 degrees about the page centre (306, 396), the 20 x 10 image covers
                    // x 301..311 and y 386..406.
                    turned.x = turned.y = -9, turned.rotation = 90;
                    EXPECT_EQ(draw_image_element(w, turned, 1), 1);
                }});
    Raster p = render(dir, pdf, 1);
    // Unscaled, one pixel is one point, so the plain image covers x 50..70 and y 60..70 from the
    // top.
    EXPECT_EQ(p.at(52, 62), 'b');
    EXPECT_EQ(p.at(68, 68), 'b');
    EXPECT_EQ(p.at(72, 65), 'w');
    EXPECT_EQ(p.at(50 + 10, 75), 'w');
    EXPECT_EQ(p.at(302, 62), 'b');
    EXPECT_EQ(p.at(338, 98), 'b') << "40 x 40";
    EXPECT_EQ(p.at(342, 80), 'w');
    EXPECT_EQ(p.at(320, 102), 'w');
    EXPECT_EQ(p.at(500, 20), 'w') << "the wide image is not drawn";
    Raster turned = render(dir, pdf, 2);
    EXPECT_EQ(turned.at(306, 388), 'b');
    EXPECT_EQ(turned.at(306, 404), 'b');
    EXPECT_EQ(turned.at(303, 396), 'b');
    EXPECT_EQ(turned.at(314, 396), 'w');
    EXPECT_EQ(turned.at(306, 383), 'w');
    std::string bytes = readFile(pdf);
    // The link rectangle is in PDF coordinates measured from the bottom. Its top is 792 - 60 =
    // 732, its bottom is 732 - 40 = 692, and it spans x 300 to 340.
    EXPECT_NE(bytes.find("/Rect[300 692 340 732] "), std::string::npos);
    EXPECT_NE(bytes.find("/URI(http://example.org/)"), std::string::npos);
}

TEST(ElementTest, TextFlowBreaksPagesOrGrowsThePage) {
    ScratchDir dir;
    std::string text;
    // Each \r\n is read as a single line break.
    for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + "\r\n";
    writeFile(dir.file("lines.txt"), text);
    TextFlowElement e;
    e.fileName = dir.file("lines.txt"), e.fontName = "Helvetica", e.fontSize = 12;
    e.pageBreak = 1;
    StampLayer layer;  // 594 x 792
    std::string pdf = dir.file("flow.pdf");
    writePages(pdf, 594, 792,
               {[&](PwDocument* w) { EXPECT_EQ(draw_text_flow_element(w, e, &layer), 1); }});
    std::string page1 = pageText(pdf, 1), page2 = pageText(pdf, 2);
    EXPECT_NE(page1.find("line 1\n"), std::string::npos);
    EXPECT_NE(page1.find("line 55\n"), std::string::npos) << "(792 - 128) / 12 lines fit";
    EXPECT_EQ(page1.find("line 56\n"), std::string::npos);
    EXPECT_EQ(page2.rfind("line 56\n", 0), 0u) << page2;
    EXPECT_NE(page2.find("line 100\n"), std::string::npos);

    // With growHeight instead of page breaks, the single page grows to hold all 100 lines.
    e.pageBreak = 0, e.growHeight = 1;
    writePages(pdf, 594, 792,
               {[&](PwDocument* w) { EXPECT_EQ(draw_text_flow_element(w, e, &layer), 1); }});
    RunResult info = run("mutool draw -q -F stext -o - '" + pdf + "'");
    EXPECT_NE(info.out.find("height=\"1328\""), std::string::npos) << "64 + 1200 + 64";
    EXPECT_EQ(info.out.find("<page id=\"page2\""), std::string::npos);
    EXPECT_NE(pageText(pdf, 1).find("line 100\n"), std::string::npos);

    e.fileName = dir.file("missing.txt");
    TextFlowElement badFont = e;
    badFont.fileName = dir.file("lines.txt"), badFont.fontName = "No Such Font Family 42";
    // e keeps growHeight and now names a missing file. The second element has a valid file but an
    // unknown font. Both calls return 0.
    writePages(pdf, 594, 792, {[&](PwDocument* w) {
                   EXPECT_EQ(draw_text_flow_element(w, e, &layer), 0);
                   EXPECT_EQ(draw_text_flow_element(w, badFont, &layer), 0);
               }});
}

TEST(ElementTest, TextFlowEncodingsGiveTheSameText) {
    ScratchDir dir;
    const std::string utf8 =
        "Gr\xC3\xBC\xC3\x9F"
        "e aus K\xC3\xB6ln\n\xE2\x82\xAC 5";
    // The UTF-8 copy starts with a byte order mark, and so do both UTF-16 copies.
    writeFile(dir.file("utf8.txt"), "\xEF\xBB\xBF" + utf8);
    std::string be = "\xFE\xFF", le = "\xFF\xFE";
    RunResult conv = run("printf '%s' '" + utf8 + "' | iconv -f UTF-8 -t UTF-16BE");
    ASSERT_EQ(conv.status, 0);
    be += conv.out;
    // Swapping every byte pair after the two-byte mark turns the big-endian text into
    // little-endian.
    for (size_t i = 2; i + 1 < be.size(); i += 2) le += std::string{be[i + 1], be[i]};
    writeFile(dir.file("be.txt"), be);
    writeFile(dir.file("le.txt"), le);
    writeFile(dir.file("ansi.txt"),
              "Gr\xFC\xDF"
              "e aus K\xF6ln\n\x80 5");
    for (const char* name : {"utf8.txt", "be.txt", "le.txt", "ansi.txt"}) {
        TextFlowElement e;
        e.fileName = dir.file(name), e.fontName = "Times-Roman";
        StampLayer layer;
        std::string pdf = dir.file("enc.pdf");
        writePages(pdf, 594, 792,
                   {[&](PwDocument* w) { EXPECT_EQ(draw_text_flow_element(w, e, &layer), 1); }});
        // All four files must extract to the same UTF-8 text, whichever decoder each one needs.
        EXPECT_EQ(pageText(pdf, 1),
                  "Gr\xC3\xBC\xC3\x9F"
                  "e aus K\xC3\xB6ln\n\xE2\x82\xAC 5\n\n\f\n")
            << name;
    }
}

// A surrogate without its partner becomes "?" and the character after it stays.
TEST(ElementTest, LoneSurrogatesInUtf16Text) {
    struct Case {
        std::string be;  // UTF-16BE units after the byte order mark
        const char* ansi;
    } cases[] = {
        {std::string("\0A\xD8\x00\0B\0C", 8), "A?BC"},            // high, then a letter
        {std::string("\0A\xDC\x00\0B", 6), "A?B"},                 // low alone
        {std::string("\0A\xD8\x3D", 4), "A?"},                      // high at the end
        {std::string("\xD8\x3D\xDE\x00\0B", 6), "?B"},            // a pair: no CP1252 form
    };
    for (const Case& c : cases) {
        std::string be = "\xFE\xFF" + c.be, le = "\xFF\xFE";
        // The little-endian version is built by the same pair swap. Both converters work in place
        // and replace the string with single-byte text.
        for (size_t i = 2; i + 1 < be.size(); i += 2) le += std::string{be[i + 1], be[i]};
        ASSERT_TRUE(utf16be_to_ansi(be));
        ASSERT_TRUE(utf16le_to_ansi(le));
        EXPECT_EQ(be, c.ansi);
        EXPECT_EQ(le, c.ansi);
    }
}

TEST(ElementTest, TextLinesTabsAndFormFeeds) {
    struct Case {
        std::string text;
        int tab;
        bool formFeeds;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\tb\r\nc\rd\n\ne", 4, false, {"a    b", "c", "d", " ", "e"}},
        {"\tx", 16, false, {std::string(16, ' ') + "x"}},
        {"ab\fcd\f\fe", 4, true, {"ab", "\f", "cd", "\f", "\f", "e"}},
        {"ab\fcd", 4, false, {"abcd"}},
        {std::string("ab\0cd", 5), 4, false, {"ab"}},
    };
    // A tab becomes tab-width blanks wherever it stands, so "a\tb" at width 4 gives a, four
    // blanks, then b. \r\n, \r and \n each end a line, and an empty line comes back as one blank.
    // With formFeeds set, a form feed is a line of its own; without it, the form feed is dropped.
    // A NUL byte ends the text.
    for (const Case& c : cases) {
        std::vector<std::string> lines;
        size_t pos = 0;
        std::string line;
        while (read_text_line(c.text, pos, line, c.tab, c.formFeeds) > 0) lines.push_back(line);
        EXPECT_EQ(lines, c.lines) << c.text;
    }
    // The element's tab width: 0 reads as 4, 40 as 16.
    ScratchDir dir;
    writeFile(dir.file("tab.txt"), "\tx");
    // A width of 7 is taken as it is, while 0 and 40 are replaced.
    for (auto [width, blanks] : {std::pair{0, 4}, {40, 16}, {7, 7}}) {
        TextFlowElement e;
        e.fileName = dir.file("tab.txt"), e.tabWidth = width;
        TextFlowLines lines;
        ASSERT_EQ(load_text_file_lines(e, lines), 1);
        EXPECT_EQ(lines, TextFlowLines{std::string(size_t(blanks), ' ') + "x"}) << width;
    }
    // The result is the shorter move to a word edge: positive means forward, negative means
    // backward.
    EXPECT_EQ(word_boundary_shift("hello world", 3), 2);   // "lo" forward, "lleh" back
    EXPECT_EQ(word_boundary_shift("hello world", 1), -2);  // "ello" forward, "eh" back
    EXPECT_EQ(word_boundary_shift("hello world", 5), 0);   // at the blank
}

TEST(ElementTest, TextFlowWrapsLongLinesAtWords) {
    ScratchDir dir;
    const std::vector<std::string> vocabulary = {
        "lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit", "sed"};
    std::string words;
    // Picking index i * 7 modulo 9 visits all nine words every nine picks, because 7 and 9 share
    // no factor.
    for (int i = 0; i < 60; ++i) words += vocabulary[size_t(i * 7) % vocabulary.size()] + " ";
    writeFile(dir.file("long.txt"), words + "\n");
    TextFlowElement e;
    e.fileName = dir.file("long.txt"), e.fontName = "Courier", e.fontSize = 10, e.wordWrap = 1;
    StampLayer layer;
    std::string pdf = dir.file("wrap.pdf");
    writePages(pdf, 594, 792,
               {[&](PwDocument* w) { EXPECT_EQ(draw_text_flow_element(w, e, &layer), 1); }});
    // Courier 10: 6 points a character; 594 - 128 points hold 77 characters, and a word cut
    // near its end stays whole on the line.
    std::istringstream text(pageText(pdf, 1));
    size_t lines = 0, count = 0;
    for (std::string line; std::getline(text, line);) {
        // Blank lines in the extracted text are skipped.
        if (line.find_first_not_of(' ') == std::string::npos) continue;
        ++lines;
        // 11 is the length of the longest word, the most a line may run past 77 when a word near
        // the end is kept whole.
        EXPECT_LE(line.size(), 77u + 11u) << line;
        std::istringstream tokens(line);
        // Every token must be a whole vocabulary word, and all 60 must come back, so no word was
        // split or lost.
        for (std::string word; tokens >> word; ++count)
            EXPECT_NE(std::find(vocabulary.begin(), vocabulary.end(), word), vocabulary.end())
                << "cut word: " << word;
    }
    EXPECT_GE(lines, 4u);
    EXPECT_EQ(count, 60u);
}

// Elements put into a layer are drawn by the document object and freed with the layer.
TEST(ElementTest, LayerElementsAreDrawnByTheDocument) {
    ScratchDir dir;
    std::string png = dir.file("green.png"), pdf = dir.file("layer.pdf");
    writePng(png, 30, 30, "00ff00");
    writeFile(dir.file("flow.txt"), "first line\nsecond line\n");
    // Allocated with new because the layer takes the elements and frees them when it is destroyed;
    // deleting them here as well would free them twice.
    auto* shape = new ShapeElement;
    shape->x = 10, shape->y = 400, shape->color = 255, shape->lineWidth = 6;
    auto* image = new ImageElement;
    image->fileName = png, image->x = 400, image->y = 500;
    image->linkKind = 2, image->linkPage = 7;  // limited to the document's pages
    auto* flow = new TextFlowElement;
    flow->fileName = dir.file("flow.txt"), flow->fontName = "Helvetica";
    {
        StampLayer layer;
        EXPECT_EQ(layer.addElement(ElementShape, shape), 1);
        EXPECT_EQ(layer.addElement(ElementImage, image), 1);
        EXPECT_EQ(layer.addElement(ElementTextFlow, flow), 1);
        ToolDocument doc;
        ASSERT_EQ(doc.create(pdf, 14), 1);
        EXPECT_EQ(doc.addPage(&layer, 1, 0), 1);
        EXPECT_EQ(doc.close(), 1);
    }
    expectValidPdf(pdf);
    Raster p = render(dir, pdf, 1);
    // The shape has no length set and still reaches x 300. Its 6-point stroke starts at y 400.
    EXPECT_EQ(p.at(300, 403), 'r');
    EXPECT_EQ(p.at(415, 515), 'g');
    EXPECT_EQ(pageText(pdf, 1).rfind("first line\nsecond line\n", 0), 0u);
    std::string bytes = readFile(pdf);
    // The image sits at y 500 and is 30 high, so the link's top is 792 - 500 = 292 and its bottom
    // is 262.
    EXPECT_NE(bytes.find("/Subtype/Link /Rect[400 262 430 292] "), std::string::npos);
}

// Links added while pages of an opened file are edited join each page's /Annots: an indirect
// array is taken in, a page without one gets one; the update keeps the old annotations.
TEST(ElementTest, LinksMergeIntoEditedPages) {
    ScratchDir dir;
    std::string raw = dir.file("raw.pdf"), pdf = dir.file("edit.pdf");
    // Page 1 lists its old link through an indirect array, object 4. Page 2 has no /Annots.
    writeFile(raw,
              "%PDF-1.4\n"
              "1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
              "2 0 obj <</Type/Pages/Kids[3 0 R 6 0 R]/Count 2>> endobj\n"
              "3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Annots 4 0 R>> endobj\n"
              "4 0 obj [5 0 R] endobj\n"
              "5 0 obj <</Type/Annot/Subtype/Link/Rect[0 0 10 10]/A<</S/URI/URI(http://old/)>>>>"
              " endobj\n"
              "6 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>> endobj\n"
              "trailer <</Root 1 0 R/Size 7>>\n%%EOF\n");
    // Exit status 3 means qpdf wrote the file but warned, which this test accepts.
    RunResult fix = run("qpdf '" + raw + "' '" + pdf + "'");  // proper cross-reference table
    ASSERT_TRUE(fix.status == 0 || fix.status == 3) << fix.err;
    {
        ToolDocument doc;
        ASSERT_EQ(doc.open(pdf, nullptr, nullptr, nullptr, 0, true), 1);
        ShapeElement rule;
        // Each edited page gets drawn content under the page's own content as well as its link.
        rule.underContent = 1;
        for (int page : {1, 2}) {
            ASSERT_EQ(pw_edit_begin_page(doc.document(), doc.writer(), page), 1);
            draw_shape_element(doc.writer(), rule);
            std::string uri = "http://new/" + std::to_string(page);
            pw_add_uri_link(doc.writer(), 20, 20, 40, 40, uri.c_str());
            ASSERT_EQ(pw_edit_end_page(doc.document(), doc.writer(), page), 1);
        }
        // Marking the document modified makes close write the edited pages out.
        doc.writer()->edit.modified = 1;
        EXPECT_EQ(doc.close(), 1);
    }
    expectValidPdf(pdf);
    // The old link stays first on page 1, and each page gains its own new link.
    EXPECT_EQ(listAnnots(dir, pdf),
              "p1 /Link [0, 0, 10, 10] uri=http://old/\n"
              "p1 /Link [20, 20, 40, 40] uri=http://new/1\n"
              "p2 /Link [20, 20, 40, 40] uri=http://new/2\n");
}

// Pages of an opened file: an image drawn there is named in the page's /XObject; a page that
// only receives a link is still written (a "fitwidth" link opens at the page's top, a link
// beyond the input's pages is refused); a page-growing text flow keeps the page's size and
// places its lines for it.
TEST(ElementTest, EditedPagesTakeImagesLinksAndFlows) {
    ScratchDir dir;
    std::string raw = dir.file("raw.pdf"), pdf = dir.file("edit.pdf"), png = dir.file("b.png");
    writePng(png, 20, 10, "0000ff");
    std::string text;
    for (int i = 1; i <= 40; ++i) text += "line " + std::to_string(i) + "\n";
    writeFile(dir.file("lines.txt"), text);
    // Page 1 has an empty direct /Resources dictionary. Pages 2 and 3 have none. All three pages
    // are 200 x 300.
    writeFile(raw,
              "%PDF-1.4\n"
              "1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
              "2 0 obj <</Type/Pages/Kids[3 0 R 4 0 R 5 0 R]/Count 3>> endobj\n"
              "3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 200 300]/Resources<<>>>> endobj\n"
              "4 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 200 300]>> endobj\n"
              "5 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 200 300]>> endobj\n"
              "trailer <</Root 1 0 R/Size 6>>\n%%EOF\n");
    RunResult fix = run("qpdf '" + raw + "' '" + pdf + "'");
    ASSERT_TRUE(fix.status == 0 || fix.status == 3) << fix.err;
    {
        ToolDocument doc;
        ASSERT_EQ(doc.open(pdf, nullptr, nullptr, nullptr, 0, true), 1);
        PwDocument* w = doc.writer();
        ASSERT_EQ(pw_edit_begin_page(doc.document(), w, 1), 1);
        ImageElement image;
        image.fileName = png, image.x = 50, image.y = 60;
        EXPECT_EQ(draw_image_element(w, image, 1), 1);
        ASSERT_EQ(pw_edit_end_page(doc.document(), w, 1), 1);
        ASSERT_EQ(pw_edit_begin_page(doc.document(), w, 2), 1);
        pw_add_goto_link(w, 20, 20, 40, 40, 1, "fitwidth");
        pw_add_goto_link(w, 20, 50, 40, 70, 4, nullptr);  // the input has 3 pages: refused
        ASSERT_TRUE(pw_page_has_annotations(w));
        // Only the fitwidth link is in the page's list after the refused call.
        EXPECT_EQ(w->annotations->first->next, nullptr);
        ASSERT_EQ(pw_edit_end_page(doc.document(), w, 2), 1);
        ASSERT_EQ(pw_edit_begin_page(doc.document(), w, 3), 1);
        TextFlowElement flow;
        flow.fileName = dir.file("lines.txt"), flow.fontName = "Helvetica", flow.fontSize = 12;
        flow.growHeight = 1;
        StampLayer layer;
        EXPECT_EQ(draw_text_flow_element(w, flow, &layer), 1);
        ASSERT_EQ(pw_edit_end_page(doc.document(), w, 3), 1);
        w->edit.modified = 1;
        EXPECT_EQ(doc.close(), 1);
    }
    expectValidPdf(pdf);
    EXPECT_EQ(render(dir, pdf, 1).at(55, 65), 'b');
    // The fitwidth link to page 1 becomes /FitH at the page's top, 300.
    EXPECT_EQ(listAnnots(dir, pdf), "p2 /Link [20, 20, 40, 40] dest=p1 /FitH 300\n");
    RunResult info = run("mutool draw -q -F stext -o - '" + pdf + "' 3");
    // The growing flow leaves the edited page at its 300-point height.
    EXPECT_NE(info.out.find("height=\"300\""), std::string::npos);
    EXPECT_NE(pageText(pdf, 3).find("line 1\n"), std::string::npos) << "the first lines on the page";
}

TEST(ElementTest, BackgroundRectanglesBehindFlowLines) {
    ScratchDir dir;
    writeFile(dir.file("one.txt"), "line one\n");
    TextFlowElement e;
    // background 255 puts a red rectangle behind the flow's single line.
    e.fileName = dir.file("one.txt"), e.fontName = "Helvetica", e.background = 255;
    StampLayer layer;
    std::string pdf = dir.file("bg.pdf");
    writePages(pdf, 594, 792, {[&](PwDocument* w) {
                   EXPECT_EQ(draw_text_flow_element(w, e, &layer), 1);
                   // Rectangles with zero width, zero height, a negative coordinate or a
                   // coordinate of 14400 are refused and return 0.
                   EXPECT_EQ(draw_background_rect(w, 10, 10, 10, 20, 1, 0, false, 0), 0);
                   EXPECT_EQ(draw_background_rect(w, 10, 10, 20, 10, 1, 0, false, 0), 0);
                   EXPECT_EQ(draw_background_rect(w, -1, 10, 20, 20, 1, 0, false, 0), 0);
                   EXPECT_EQ(draw_background_rect(w, 10, 10, 14400, 20, 1, 0, false, 0), 0);
                   // The last call spans (300, 500) to (400, 600) with its flag set and colour 255
                   // << 16. The page below shows a blue inside and a black edge at x 300.
                   EXPECT_EQ(draw_background_rect(w, 300, 500, 400, 600, 4, 0, true, 255 << 16), 1);
               }});
    Raster p = render(dir, pdf, 1);
    EXPECT_EQ(p.at(66, 63), 'r') << "behind the first line, from y - 2";
    EXPECT_EQ(p.at(66, 60), 'w');
    EXPECT_EQ(p.at(350, 550), 'b');
    EXPECT_EQ(p.at(300, 550), 'k') << "stroked in black";
    EXPECT_NE(pageText(pdf, 1).find("line one"), std::string::npos);
}
