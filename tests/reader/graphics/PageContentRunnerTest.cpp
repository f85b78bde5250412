// The page set-up of PageContentRunner against `mutool trace`: the page transform with
// /UserUnit, and Indexed colours out of range.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "reader/DocTestSupport.h"
#include "reader/StreamTestUtil.h"
#include "reader/graphics/GraphicsDevice.h"
#include "reader/graphics/GraphicsState.h"
#include "reader/graphics/InterpreterTestSupport.h"
#include "reader/graphics/PageContentRunner.h"
#include "reader/graphics/TraceTestUtil.h"

namespace {

// A one-page document: page entries, content stream data and further objects (5, 6, ...).
std::string onePage(const std::string& pageEntries, const std::string& content,
                    const std::vector<std::string>& more = {}) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /Contents 4 0 R " + pageEntries + " >>",
        gfxtest::streamObj("", content)};
    objects.insert(objects.end(), more.begin(), more.end());
    return doctest::makePdf(objects);
}

std::string ctmText(const double* m) {
    std::string t;
    for (int i = 0; i < 6; ++i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%s%g", i ? " " : "", m[i] == 0 ? 0.0 : m[i]);
        t += buf;
    }
    return t;
}

// The attribute of the first element of `mutool trace` output that has it.
std::string traceAttribute(const std::string& file, const char* name) {
    const std::string out = doctest::run("mutool trace " + doctest::shellQuote(file)).out;
    std::smatch m;
    if (!std::regex_search(out, m, std::regex(std::string(" ") + name + "=\"([^\"]*)\"")))
        return "";
    return m[1];
}

// The fill colours that the device is given.
class FillColours : public GraphicsDevice {
  public:
    std::vector<double> colours;
    void fill(GraphicsState* s) override { colours.push_back(s->fillColor.c[0] / 65536.0); }
};

}  // namespace

// Each test checks its own values first; only the comparison with mutool is skipped (and
// reported as skipped) when mutool is missing.
const char* const kNoMutool =
    "mutool not installed (scripts/setup installs it): own values "
    "checked, comparison with mutool skipped";

TEST(PageContentRunner, UserUnitScalesThePageAsMutoolDoes) {
    const bool mutool = doctest::toolPresent("mutool");
    struct Case {
        const char* entries;
        const char* ctm;
        double width, height;
        bool oracle;  // mutool agrees (it takes any number; a unit that is not positive is 1 here)
    } cases[] = {
        {"/MediaBox [0 0 200 100] /UserUnit 2", "2 0 0 -2 0 200", 400, 200, true},
        {"/MediaBox [0 0 200 100] /UserUnit 1.5", "1.5 0 0 -1.5 0 150", 300, 150, true},
        {"/MediaBox [0 0 200 100] /CropBox [10 10 190 90] /Rotate 90 /UserUnit 3",
         "0 3 3 0 -30 -30", 240, 540, true},
        {"/MediaBox [0 0 200 100]", "1 0 0 -1 0 100", 200, 100, true},
        {"/MediaBox [0 0 200 100] /UserUnit 0", "1 0 0 -1 0 100", 200, 100, false},
        {"/MediaBox [0 0 200 100] /UserUnit -2", "1 0 0 -1 0 100", 200, 100, false},
        {"/MediaBox [0 0 200 100] /UserUnit /Two", "1 0 0 -1 0 100", 200, 100, true},
    };
    doctest::TempDir dir;
    for (const Case& c : cases) {
        const std::string file = dir.file("unit.pdf");
        doctest::writeFile(file, onePage(c.entries, "0 0 10 10 re f"));
        auto doc = doctest::openDoc(file);
        PageContentRunner runner(doc.get(), 1, 72);
        ASSERT_TRUE(runner.isOk()) << c.entries;
        EXPECT_EQ(ctmText(runner.pageCtm()), c.ctm) << c.entries;
        EXPECT_DOUBLE_EQ(runner.deviceWidth(), c.width) << c.entries;
        EXPECT_DOUBLE_EQ(runner.deviceHeight(), c.height) << c.entries;
        if (c.oracle && mutool) {
            EXPECT_EQ(traceAttribute(file, "transform"), c.ctm) << c.entries;
        }
    }
    if (!mutool) GTEST_SKIP() << kNoMutool;
}

// An index below 0 becomes 0 and one above the highest index that index, as mutool has them
// (its trace gives the index over 255).
TEST(PageContentRunner, IndexedColoursOutOfRangeAreClampedAsMutoolDoes) {
    doctest::TempDir dir;
    const std::string file = dir.file("indexed.pdf");
    doctest::writeFile(file, onePage("/MediaBox [0 0 10 10] /Resources << /ColorSpace << /I 5 0 R "
                                     ">> >>",
                                     "/I cs -17 sc 0 0 5 5 re f 300 sc 0 0 5 5 re f "
                                     "1 sc 0 0 5 5 re f",
                                     {"[/Indexed /DeviceRGB 2 <ff0000 00ff00 0000ff>]"}));
    auto doc = doctest::openDoc(file);
    FillColours device;
    PageContentRunner runner(doc.get(), 1, 72);
    runner.run(&device);
    EXPECT_EQ(device.colours, (std::vector<double>{0, 2, 1}));

    if (!doctest::toolPresent("mutool")) GTEST_SKIP() << kNoMutool;
    const std::string out = doctest::run("mutool trace " + doctest::shellQuote(file)).out;
    std::vector<double> theirs;
    const std::regex colour("<fill_path[^>]*colorspace=\"Indexed[^\"]*\" color=\"([^\"]*)\"");
    for (std::sregex_iterator it(out.begin(), out.end(), colour), end; it != end; ++it)
        theirs.push_back(std::stod((*it)[1]) * 255);
    ASSERT_EQ(theirs.size(), 3u) << out;
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(device.colours[i], theirs[i], 1e-4) << i;
}
