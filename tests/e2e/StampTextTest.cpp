// The "-tt" text stamp end to end: the update it appends, where the text lands on pages of
// every rotation (read back with mutool's structured text), the under-content order, colours
// on an RGB rendering, the macros, and every job's outputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>

#include "JobTestSupport.h"
#include "platform/Platform.h"
#include "tool/StampText.h"
#include "tool/ToolDocument.h"
#include "tool/ToolOptions.h"

namespace {

using namespace jobtest;

// One character from mutool's structured text. Its x and y are the origin on the page as
// displayed, with y growing downward, so a smaller y is higher on the page.
struct Char {
    double x = 0, y = 0;       // glyph origin, y down
    double right = 0;          // the right edge of its quad (upright text)
    std::string c;
};
// A parsed page holds its displayed size and its characters in the order mutool wrote them. text()
// joins the raw c attributes, so a character beyond ASCII appears as its XML reference.
struct StextPage {
    double width = 0, height = 0;
    std::vector<Char> chars;
    std::string text() const {
        std::string t;
        for (const Char& c : chars) t += c.c;
        return t;
    }
};

// Renders one page, numbered from 1, as structured text and pulls the page size and each character
// out of the XML with regular expressions. A page element that does not match leaves width and
// height at 0, and a mutool failure is reported but still yields an empty page.
StextPage stext(const std::string& file, int page) {
    CommandResult r = run_command("mutool draw -q -F stext -o - " + shell_quote(file) + " " +
                                  std::to_string(page));
    EXPECT_EQ(r.status, 0) << r.err;
    StextPage out;
    std::smatch m;
    if (std::regex_search(r.out, m, std::regex("<page [^>]*width=\"([0-9.]+)\" height=\"([0-9.]+)\""))) {
        out.width = std::stod(m[1]);
        out.height = std::stod(m[2]);
    }
    // Matches only char elements whose quad, x and y attributes come in that order, with c
    // somewhere after them.
    std::regex ch("<char quad=\"([-0-9. ]+)\" x=\"([-0-9.]+)\" y=\"([-0-9.]+)\"[^>]* c=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), ch); it != std::sregex_iterator();
         ++it) {
        Char c;
        c.x = std::stod((*it)[2]);
        c.y = std::stod((*it)[3]);
        c.c = (*it)[4];
        // The quad lists four corners as x y pairs, so the even positions are x values and their
        // maximum is the right edge. The start value of -1e9 lies below any real coordinate.
        std::istringstream quad((*it)[1].str());
        double v, maxX = -1e9;
        for (int i = 0; quad >> v; ++i)
            if (i % 2 == 0) maxX = std::max(maxX, v);
        c.right = maxX;
        out.chars.push_back(c);
    }
    return out;
}

// The characters of the stamp: the run that spells text (the page's own text differs).
std::vector<Char> find_run(const StextPage& page, const std::string& text) {
    std::string all = page.text();
    // The position in the joined text is used as the index of the first character. A missing run
    // gives an empty vector, which the callers' size checks catch.
    size_t at = all.find(text);
    if (at == std::string::npos) return {};
    return std::vector<Char>(page.chars.begin() + static_cast<long>(at),
                             page.chars.begin() + static_cast<long>(at + text.size()));
}

// Four pages of 300 x 400 with /Rotate 0, 90, 180 and 270, each with a filled square in its
// middle; the media box and resources are inherited from the page tree root, one page has
// /Contents null, one a string holding "]" and one its own indirect resources.
std::string rotated_pages_pdf(const std::string& info = "") {
    // Fills in blue a 100 point square with its lower left corner at 100,150 in PDF space, which
    // puts it at the centre of the unrotated 300 x 400 page.
    std::string data = "0 0 1 rg 100 150 100 100 re f";
    std::string stream = "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                         "\nendstream";
    // Objects are listed in object-number order, which the references 2 0 R through 9 0 R rely on.
    // Pages 3 to 6 share content stream 7, the 180 degree page names resource dictionary 8 (whose
    // ProcSet is the indirect array 9), and the 90 degree page lists its content in an array.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 /MediaBox [0 0 300 400] "
        "/Resources << /ProcSet [/PDF] >> >>",
        "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Rotate 90 /Contents [7 0 R] /PieceInfo << /X (a]b) >> >>",
        "<< /Type /Page /Parent 2 0 R /Rotate 180 /Contents 7 0 R /Resources 8 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Rotate 270 /Contents 7 0 R >>",
        stream,
        "<< /ProcSet 9 0 R >>",
        "[/PDF /Text]",
    };
    std::string trailer = " /Root 1 0 R";
    // The information dictionary, when given, becomes object 10 because it follows the nine fixed
    // objects, and only then does the trailer name it.
    if (!info.empty()) {
        objects.push_back(info);
        trailer += " /Info 10 0 R";
    }
    return build_pdf(objects, {}, trailer);
}

// Each test starts from reset tool options with the text stamp switched on and the text "Stamp".
// The options are reset again afterwards so no setting reaches the next test.
class StampText : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        home = dir / "home";
        fs::create_directories(home);
        // HOME points at an empty folder inside the test's temp folder before the globals are
        // reset.
        setenv("HOME", home.c_str(), 1);
        init_tool_globals();
        ToolOptions& o = tool_options();
        o.stamp_text_set = true;
        o.stamp_text = "Stamp";
    }
    void TearDown() override { init_tool_globals(); }

    std::string fixture(const std::string& name, const std::string& bytes) {
        std::string path = dir / name;
        write_file(path, bytes);
        return path;
    }
    // Stamps a copy of the bytes and checks the update is clean and appended.
    std::string stamp(const std::string& name, const std::string& bytes) {
        std::string path = fixture(name, bytes);
        EXPECT_EQ(apply_text_stamp(path, path), StampResult::Done);
        std::string after = read_file(path);
        EXPECT_GT(after.size(), bytes.size());
        EXPECT_EQ(after.compare(0, bytes.size(), bytes), 0) << "original bytes are a prefix";
        expect_clean(path);
        return path;
    }
    // A file counts as clean when qpdf --check exits with 0 and writes nothing to standard error,
    // and mutool renders it without a message. The ICC warning line is removed first, since it
    // says nothing about the file.
    static void expect_clean(const std::string& path) {
        CommandResult q = run_command("qpdf --check " + shell_quote(path));
        EXPECT_EQ(q.status, 0) << q.out << q.err;
        EXPECT_EQ(q.err, "");
        CommandResult m = run_command("mutool draw -q -o /dev/null " + shell_quote(path));
        std::string err = std::regex_replace(m.err, std::regex("warning: ICC support is not available\n"), "");
        EXPECT_EQ(err, "") << path;
    }

    TempDir dir;
    std::string home;
};

// Where the first glyph of a one-line stamp lands on the displayed page for a preset.
struct Expected {
    double x, baseline;
};
// Presets form a grid: 1 2 3 along the top, 8 9 4 across the middle and 7 6 5 along the bottom.
// The box is the text width rounded up, size plus 2 high, kept 1 point from the edges, and the
// baseline lies size minus 2 below its top. For preset 9 on 300 x 400 with text 60 wide at size
// 16: x = (300 - 60) / 2 = 120, top = (400 - 18) / 2 = 191, baseline 205.
Expected expected_origin(int preset, double W, double H, double textWidth, int size) {
    double w = std::ceil(textWidth), h = size + 2;
    int column = preset == 1 || preset == 7 || preset == 8 ? 0 : preset == 2 || preset == 6 || preset == 9 ? 1 : 2;
    int row = preset <= 3 ? 0 : preset == 4 || preset == 8 || preset == 9 ? 1 : 2;
    double x = column == 0 ? 1 : column == 1 ? (W - w) / 2 : W - w - 1;
    double top = row == 0 ? 1 : row == 1 ? (H - h) / 2 : H - h - 1;
    return {x, top + size - 2};
}

// Each glyph, from its origin to its quad's right edge and across the font's extent around the
// baseline, must lie at least 1 point inside the displayed page, with 0.01 allowed for rounding.
void expect_inside(const std::vector<Char>& run, const StextPage& page, int size) {
    // Times-Roman reaches 0.683 of the size above the baseline and 0.217 below.
    for (const Char& c : run) {
        EXPECT_GE(c.x, 1 - 0.01);
        EXPECT_LE(c.right, page.width - 1 + 0.01);
        EXPECT_GE(c.y - 0.683 * size, 1 - 0.01);
        EXPECT_LE(c.y + 0.217 * size, page.height - 1 + 0.01);
    }
}

// Each preset stamps a fresh copy, and each of the four pages is checked in displayed coordinates,
// so one expectation must hold whatever the /Rotate. The text width runs from the first origin to
// the last right edge, and the 1.01 tolerance covers the box width being rounded up. 16 is the
// size the reset options leave.
TEST_F(StampText, PresetsOnEveryPageRotation) {
    const std::string bytes = rotated_pages_pdf();
    for (int preset = 1; preset <= 9; ++preset) {
        tool_options().stamp_position = preset;
        std::string path = stamp("p" + std::to_string(preset) + ".pdf", bytes);
        for (int page = 1; page <= 4; ++page) {
            StextPage p = stext(path, page);
            std::vector<Char> run = find_run(p, "Stamp");
            ASSERT_EQ(run.size(), 5u) << "preset " << preset << " page " << page;
            // All five glyphs share one baseline, so the stamp reads horizontally on the page as
            // displayed, not as stored.
            for (size_t i = 1; i < run.size(); ++i) EXPECT_NEAR(run[i].y, run[0].y, 0.01);
            Expected e = expected_origin(preset, p.width, p.height, run.back().right - run[0].x, 16);
            EXPECT_NEAR(run[0].x, e.x, 1.01) << "preset " << preset << " page " << page;
            EXPECT_NEAR(run[0].y, e.baseline, 1.01) << "preset " << preset << " page " << page;
            expect_inside(run, p, 16);
        }
    }
}

TEST_F(StampText, TopLeftBaselineAndOffsets) {
    ToolOptions& o = tool_options();
    std::string plain = stamp("plain.pdf", rotated_pages_pdf());
    StextPage p = stext(plain, 1);
    std::vector<Char> run = find_run(p, "Stamp");
    ASSERT_FALSE(run.empty());
    EXPECT_NEAR(run[0].x, 1, 0.01);   // 1 point from the left edge
    EXPECT_NEAR(run[0].y, 15, 0.01);  // 15 points below the top edge
    // The offsets add to the preset position on the displayed page: x 1 + 10 = 11 and baseline 15
    // + 20 = 35, on all four rotations.
    o.stamp_x_offset = 10;
    o.stamp_y_offset = 20;
    std::string moved = stamp("moved.pdf", rotated_pages_pdf());
    for (int page = 1; page <= 4; ++page) {
        std::vector<Char> r = find_run(stext(moved, page), "Stamp");
        ASSERT_FALSE(r.empty()) << page;
        EXPECT_NEAR(r[0].x, 11, 1.01) << page;  // right and down on the page as displayed
        EXPECT_NEAR(r[0].y, 35, 1.01) << page;
    }
}

TEST_F(StampText, RotatedStampTurnsAboutItsBox) {
    tool_options().stamp_rotation = 90;
    std::string path = stamp("turned.pdf", rotated_pages_pdf());
    for (int page = 1; page <= 4; ++page) {
        StextPage p = stext(path, page);
        std::vector<Char> run = find_run(p, "Stamp");
        ASSERT_EQ(run.size(), 5u) << page;
        // Upward text in the top left corner: the baseline 15 points from the left edge.
        EXPECT_NEAR(run[0].x, 15, 1.01) << page;
        // With y growing downward, the fifth glyph having a smaller y than the first shows the
        // text climbs. Its y of at least 1 keeps it inside the top margin.
        EXPECT_LT(run[4].y, run[0].y) << page;
        EXPECT_GE(run[4].y, 1 - 0.01) << page;
    }
}

TEST_F(StampText, OutOfRangeSizeAndPresetFallBack) {
    ToolOptions& o = tool_options();
    o.stamp_font_size = 0;  // "-ts16" glued: the stamp uses 16, not an invisible size
    // 12 lies outside 1 to 9. Both values fall back, so the stamp lands exactly where the defaults
    // put it: x 1, baseline 15.
    o.stamp_position = 12;
    std::string path = stamp("fallback.pdf", rotated_pages_pdf());
    std::vector<Char> run = find_run(stext(path, 1), "Stamp");
    ASSERT_FALSE(run.empty());
    EXPECT_NEAR(run[0].y, 15, 0.01);
    EXPECT_NEAR(run[0].x, 1, 0.01);
}

TEST_F(StampText, NothingToDoLeavesTheFileAlone) {
    std::string bytes = rotated_pages_pdf();
    std::string path = fixture("none.pdf", bytes);
    tool_options().stamp_text_set = false;
    EXPECT_EQ(apply_text_stamp(path, path), StampResult::NothingToDo);
    EXPECT_EQ(apply_text_stamp("", ""), StampResult::NothingToDo);
    {
        // Opening and closing a document without adding any page content must not write an update.
        ToolDocument doc;
        ASSERT_EQ(doc.open(path, nullptr, nullptr, nullptr, 0, true), 1);
        EXPECT_EQ(doc.close(), 1);
    }
    EXPECT_EQ(read_file(path), bytes);
    {
        // A font that cannot be found draws nothing: the file stays as it was.
        ToolDocument doc;
        ASSERT_EQ(doc.open(path, nullptr, nullptr, nullptr, 0, true), 1);
        ::StampText element;
        element.fontName = "No Such Font Anywhere";
        element.text = "x";
        element.underContent = 1;
        StampLayer layer;
        layer.addText(element);
        doc.addPage(&layer, 1, 1);
        layer.freeElements();
        EXPECT_EQ(doc.close(), 1);
    }
    EXPECT_EQ(read_file(path), bytes);
}

// Collects, in order, the content stream numbers qpdf --show-pages lists for one page. A line
// starting "page N" selects the page, and each following line made only of indentation and "n 0 R"
// is one of its streams.
std::vector<int> content_numbers(const std::string& path, int page) {
    CommandResult r = run_command("qpdf --show-pages " + shell_quote(path));
    std::vector<int> out;
    std::istringstream lines(r.out);
    std::string line;
    int current = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("page ", 0) == 0) current = std::stoi(line.substr(5));
        std::smatch m;
        if (current == page && std::regex_match(line, m, std::regex("\\s+([0-9]+) 0 R")))
            out.push_back(std::stoi(m[1]));
    }
    return out;
}

std::string stream_data(const std::string& path, int number) {
    return run_command("qpdf --show-object=" + std::to_string(number) +
                       " --filtered-stream-data " + shell_quote(path))
        .out;
}

// One rendered page as RGB bytes (P6).
struct Rgb {
    int width = 0, height = 0;
    std::string pixels;
    const unsigned char* at(int x, int y) const {
        return reinterpret_cast<const unsigned char*>(pixels.data()) + (size_t(y) * width + x) * 3;
    }
};
// At 72 dpi one pixel is one point, so PDF sizes map straight to pixels. mutool replaces %d in the
// output name with the page number, which is why the file read back is render<page>.pnm.
Rgb render(const std::string& path, int page, const std::string& dir) {
    std::string out = dir + "/render%d.pnm";
    CommandResult r = run_command("mutool draw -q -r 72 -c rgb -o " + shell_quote(out) + " " +
                                  shell_quote(path) + " " + std::to_string(page));
    EXPECT_EQ(r.status, 0) << r.err;
    std::string bytes = read_file(dir + "/render" + std::to_string(page) + ".pnm");
    Rgb img;
    std::istringstream in(bytes);
    std::string magic;
    int maxval = 0;
    in >> magic >> img.width >> img.height >> maxval;
    in.get();
    img.pixels = bytes.substr(static_cast<size_t>(in.tellg()));
    EXPECT_EQ(magic, "P6");
    return img;
}
// Counts the pixels in the half-open rectangle [x0, x1) x [y0, y1), clipped to the image, whose
// channels are each within 2 of the given colour.
int count_colour(const Rgb& img, int x0, int y0, int x1, int y1, int r, int g, int b) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(img.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width, x1); ++x) {
            const unsigned char* p = img.at(x, y);
            if (std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2) ++n;
        }
    return n;
}

// With the stamp under the content, page 1 must list four streams: a save, the text drawing, the
// original content object 7, and a restore. That order lets the page's own drawing paint over the
// stamp.
TEST_F(StampText, UnderContentGoesBeforeThePageContent) {
    ToolOptions& o = tool_options();
    o.stamp_under_content = true;
    o.stamp_position = 9;  // centred over the page's filled square
    o.stamp_font_size = 60;
    o.stamp_text = "MMMMMMMMM";
    std::string path = stamp("under.pdf", rotated_pages_pdf());
    std::vector<int> streams = content_numbers(path, 1);
    ASSERT_EQ(streams.size(), 4u);
    EXPECT_EQ(stream_data(path, streams[0]).rfind("\nq", 0), 0u);
    EXPECT_NE(stream_data(path, streams[1]).find("Tj"), std::string::npos);
    EXPECT_EQ(streams[2], 7);  // the old content
    // Streams after the old content start on a new line (it may end in a comment).
    EXPECT_EQ(stream_data(path, streams[3]).rfind("\nQ", 0), 0u);
    Rgb img = render(path, 1, dir.path());
    // Inside the square (100..200 x 150..250 from the bottom) the content covers the stamp;
    // outside it the red stamp shows.
    EXPECT_EQ(count_colour(img, 101, 151, 199, 249, 255, 0, 0), 0);
    // The strip left of the square, in the same rows, catches the part of the wide size 60 text
    // that extends past it.
    EXPECT_GT(count_colour(img, 0, 150, 100, 250, 255, 0, 0), 0);
}

TEST_F(StampText, ColoursOnAnRgbRendering) {
    struct Case {
        int colour, r, g, b;
    };
    // A colour is one integer with red in the low byte, green in the next and blue in the third.
    // So 255 * 256 is pure green, and 8421504 = 128 * 65536 + 128 * 256 + 128 is mid grey.
    const Case cases[] = {{255, 255, 0, 0}, {255 * 256, 0, 255, 0}, {255 * 65536, 0, 0, 255},
                          {8421504, 128, 128, 128}};
    ToolOptions& o = tool_options();
    o.stamp_font_size = 60;
    o.stamp_text = "MMM";
    for (const Case& c : cases) {
        o.stamp_color = c.colour;
        std::string path = stamp("colour" + std::to_string(c.colour) + ".pdf", rotated_pages_pdf());
        Rgb img = render(path, 1, dir.path());
        // The top band of the page holds the stamp and no page content.
        EXPECT_GT(count_colour(img, 0, 0, img.width, 80, c.r, c.g, c.b), 20) << c.colour;
    }
}

TEST_F(StampText, MacrosFromTheInput) {
    // The time source is fixed so the date and time macros expand to known text. It is cleared
    // after stamping so later tests use the real clock.
    platform::set_time_source([] {
        platform::LocalTime t;
        t.year = 2025;
        t.month = 1;
        t.day = 2;
        t.hour = 3;
        t.minute = 4;
        t.second = 5;
        return t;
    });
    ToolOptions& o = tool_options();
    // Going by the expected text below, these expand to page number, page count, title, date,
    // time, the final output's file name, a line break, and that output's folder.
    o.stamp_text = "\\p/\\c \\T \\d \\t \\f\\n\\F";
    o.stamp_font_size = 8;
    // A UTF-16 title: "Tü€".
    std::string info = "<< /Title <FEFF005400FC20AC> /Author (Ann) >>";
    std::string bytes = rotated_pages_pdf(info);
    std::string path = fixture("macros.pdf", bytes);
    // The stamp is written into path, but the file-name macros take their value from this second
    // argument, whose name contains a blank.
    std::string final = dir / "final name.pdf";
    ASSERT_EQ(apply_text_stamp(path, final), StampResult::Done);
    platform::set_time_source({});
    expect_clean(path);
    // Page 3 is the 180 degree page with its own indirect resources.
    StextPage p = stext(path, 3);
    std::string text = p.text();
    // mutool writes the characters beyond ASCII as XML references.
    EXPECT_NE(text.find("3/4 T&#xfc;&#x20ac; 01-02-2025 03:04:05 final name.pdf"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(dir.path()), std::string::npos) << text;  // \F on the next line
    // The title survives the update as UTF-16.
    CommandResult info2 = run_command("qpdf --show-object=trailer " + shell_quote(path));
    std::smatch m;
    // The /Info object is found through the trailer, whatever number it now has. Its title must
    // still be the same UTF-16 bytes, which qpdf prints as lowercase hex.
    ASSERT_TRUE(std::regex_search(info2.out, m, std::regex("/Info ([0-9]+) ([0-9]+) R")));
    CommandResult title = run_command("qpdf --show-object=" + m[1].str() + "," + m[2].str() + " " +
                                      shell_quote(path));
    EXPECT_NE(title.out.find("feff005400fc20ac"), std::string::npos) << title.out;
}

TEST_F(StampText, ManyPagesAndObjects) {
    // 600 pages and more than 10,240 objects.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    const int pages = 600;
    for (int i = 0; i < pages; ++i) {
        int pageNumber = static_cast<int>(objects.size()) + 1;
        kids += std::to_string(pageNumber) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    while (objects.size() < 11000) objects.push_back("(filler)");
    std::string path = stamp("many.pdf", build_pdf(objects));
    EXPECT_EQ(page_count(path), pages);
    // These are the first page, one past 512, and the last.
    for (int page : {1, 513, 600}) {
        std::vector<Char> run = find_run(stext(path, page), "Stamp");
        EXPECT_EQ(run.size(), 5u) << page;
    }
}

TEST_F(StampText, NonZeroGenerationsKeepTheirNumbers) {
    std::string path = stamp("gens.pdf", nonzero_generations_pdf());
    for (int page = 1; page <= 2; ++page)
        EXPECT_EQ(find_run(stext(path, page), "Stamp").size(), 5u) << page;
}

TEST_F(StampText, InputWithoutFinalLineEnd) {
    std::string bytes = rotated_pages_pdf();
    bytes.pop_back();  // "%%EOF" without its line end
    std::string path = stamp("noeol.pdf", bytes);
    // Page 2 is the one whose contents are an array.
    EXPECT_EQ(find_run(stext(path, 2), "Stamp").size(), 5u);
}

// The page's streams joined without separators (as some readers join them), comments
// dropped: the count of "q" operators minus the count of "Q" operators.
const char* kSaveBalance = R"PY(
import json, re, sys, base64
q = json.load(sys.stdin)["qpdf"][1]
def get(ref):
    return q["obj:" + ref] if isinstance(ref, str) and ref.endswith(" R") else ref
root = get(q["trailer"]["value"]["/Root"])["value"]
page = get(get(root["/Pages"])["value"]["/Kids"][0])["value"]
refs = page["/Contents"]
refs = refs if isinstance(refs, list) else [refs]
data = b"".join(base64.b64decode(get(r)["stream"]["data"]) for r in refs)
text = re.sub(rb"%[^\r\n]*", b"", data)
tokens = re.findall(rb"[^\s\[\]()<>/%]+", text)
print(tokens.count(b"q") - tokens.count(b"Q"))
)PY";

// A page whose content ends in a comment without a line end: the stamp's streams start on a
// new line, so the stamp shows and its save and restore stay paired.
TEST_F(StampText, ContentEndingInACommentWithoutLineEnd) {
    // The trailing % opens a comment with no line end, so anything appended on the same line would
    // be commented out.
    std::string data = "0 0 1 rg 100 150 100 100 re f %";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream",
    };
    std::string path = stamp("comment.pdf", build_pdf(objects));
    EXPECT_EQ(find_run(stext(path, 1), "Stamp").size(), 5u);
    write_file(dir / "balance.py", kSaveBalance);
    // qpdf writes the file as JSON with each stream decoded and inlined, and the script prints the
    // q count minus the Q count for page 1. 0 means every save has its restore, even when the
    // streams are joined with nothing between them.
    CommandResult r = run_command("qpdf --json=2 --decode-level=all --json-stream-data=inline " +
                                  shell_quote(path) + " | python3 " + shell_quote(dir / "balance.py"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0\n");
}

// Every job's outputs carry the stamp on every page.
TEST_F(StampText, EveryJobStampsItsOutputs) {
    // Each run lists the files it should write into the temp folder. Page n of each output must
    // read "Stamped n", so \p counts pages within each output, not within the input.
    std::string in = dir / "in.pdf";
    make_numbered_pdf(in, 4);
    std::string in2 = dir / "in2.pdf";
    make_numbered_pdf(in2, 2);
    struct Run {
        std::string args;
        std::vector<std::string> outputs;
    };
    const std::string q = shell_quote(in);
    const Run runs[] = {
        {"-i " + q + " -i " + shell_quote(in2) + " -o merged.pdf", {"merged.pdf"}},
        {"-i " + q + " -s", {"in_0001.pdf", "in_0002.pdf", "in_0003.pdf", "in_0004.pdf"}},
        {"-i " + q + " -e 3", {"in_0001.pdf", "in_0002.pdf"}},
        {"-i " + q + " -d 2", {"in_delete.pdf"}},
    };
    for (const Run& run : runs) {
        // The double quotes keep the text one shell argument, and the shell leaves the backslash
        // before p as it is.
        CommandResult r = run_quire(run.args + " -tt \"Stamped \\p\"", dir.path());
        EXPECT_EQ(r.status, 0) << run.args << r.out << r.err;
        for (const std::string& name : run.outputs) {
            std::string out = dir / name;
            expect_clean(out);
            int n = page_count(out);
            EXPECT_GT(n, 0) << name;
            for (int page = 1; page <= n; ++page)
                EXPECT_NE(stext(out, page).text().find("Stamped " + std::to_string(page)),
                          std::string::npos)
                    << run.args << " " << name << " page " << page;
            // Each output is removed after its check so a later run cannot pass on a file an
            // earlier run left.
            fs::remove(out);
        }
    }
}

// The input has separate user and owner passwords and uses RC4 rather than AES, and -w owner
// supplies the password. Each split output holds one page, so its six-letter stamp is read from
// page 1.
TEST_F(StampText, SplitOfAnEncryptedInput) {
    std::string plain = dir / "plain.pdf";
    make_numbered_pdf(plain, 2);
    std::string enc = dir / "enc.pdf";
    qpdf_variant(plain, enc, "--encrypt user owner 128 --use-aes=n --");
    CommandResult r = run_quire("-i enc.pdf -s -w owner -tt Secret", dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (int page = 1; page <= 2; ++page) {
        char name[32];
        std::snprintf(name, sizeof name, "enc_%04d.pdf", page);
        std::string out = dir / name;
        expect_clean(out);
        EXPECT_EQ(find_run(stext(out, 1), "Secret").size(), 6u) << name;
    }
}

}  // namespace
