/*
 * Checks the named numeric parameters: lookup by exact name, setters that check values and report,
 * page sizes and boxes that are stored even when reported, and compress switching streams inside a
 * page. It also checks the getters for font metrics, modifiers and image sizes. Each test builds
 * its own PageFixture and looks at what it reported, by error class.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "writer/content/PageFixture.h"
#include "writer/content/parameters.h"
#include "writer/fonts/font_table.h"

namespace {

TEST(Parameters, TableLookup) {
    // The lookup is case-sensitive, so "Compress" is not found, and empty or null names give -1.
    EXPECT_EQ(pw_find_parameter("compress"), 0);
    EXPECT_EQ(pw_find_parameter("base"), 72);
    EXPECT_EQ(pw_find_parameter("Compress"), -1);
    EXPECT_EQ(pw_find_parameter(""), -1);
    EXPECT_EQ(pw_find_parameter(nullptr), -1);
}

TEST(Parameters, SettersAndGetters) {
    struct Case {
        const char* name;
        float value;
        bool error;
        // floatdigits 7 is refused while 6 is accepted; underline, fillrule, openaction, an
        // unknown name and compress 10 are all reported.
        float expected;  // read back through the getter when the name has one, else NAN
    } cases[] = {
        {"floatdigits", 7, true, NAN},    {"floatdigits", 6, false, NAN},
        {"leading", 14, false, 14},       {"textrise", 3, false, 3},
        {"horizscaling", 80, false, 80},  {"textrendering", 2, false, 2},
        {"charspacing", 1.5, false, 1.5}, {"wordspacing", 2.5, false, 2.5},
        {"underline", 1, true, NAN},      {"fillrule", 1, true, NAN},
        {"openaction", 1, true, NAN},     {"nosuchname", 1, true, NAN},
        {"compress", 10, true, NAN},
    };
    // A fresh fixture for each case, so the reports come from that one setter alone.
    for (const Case& c : cases) {
        PageFixture f;
        pw_set_number(f.doc, c.name, c.value);
        EXPECT_EQ(!f.errors.empty(), c.error) << c.name;
        if (!std::isnan(c.expected)) {
            EXPECT_FLOAT_EQ(pw_get_number(f.doc, c.name, 0), c.expected) << c.name;
        }
    }
}

TEST(Parameters, PageSizeAndBoxesAreReportedButStored) {
    PageFixture f;
    // A width of 2 is reported as a page-size error but is still stored, as is the negative
    // height, which is reported as a value error.
    pw_set_number(f.doc, "pagewidth", 2);
    EXPECT_TRUE(f.reported(PwErrPageSize));
    EXPECT_FALSE(f.reported(PwErrValue));  // 2 is above 0: the positive check passes
    EXPECT_EQ(f.doc->pageWidth, 2);
    pw_set_number(f.doc, "pageheight", -5);
    EXPECT_TRUE(f.reported(PwErrValue));
    EXPECT_EQ(f.doc->pageHeight, -5);
    // With compatibility 12, setting a BleedBox corner reports PwErrValue but still stores 5.
    PageFixture old(true, "", 12);
    pw_set_number(old.doc, "BleedBox.llx", 5);
    EXPECT_TRUE(old.reported(PwErrValue));
    EXPECT_EQ(old.doc->bleedBox[0], 5);
    PageFixture ok;
    pw_set_number(ok.doc, "CropBox.urx", 300);
    EXPECT_TRUE(ok.errors.empty());
    EXPECT_EQ(ok.doc->cropBox[2], 300);
    PageFixture outside(false);  // page names outside a page: scope error, no effect
    pw_set_number(outside.doc, "pagewidth", 300);
    EXPECT_FALSE(outside.errors.empty());
}

TEST(Parameters, CompressInsidePageStartsANewStream) {
    PageFixture f;
    // Set directly; switching to 0 inside a page ends the current stream, so contentStreams gains
    // one more.
    f.doc->compression = 6;
    const size_t streams = f.doc->contentStreams.size();
    pw_set_number(f.doc, "compress", 0);
    EXPECT_EQ(f.doc->compression, 0);
    EXPECT_EQ(f.doc->contentStreams.size(), streams + 1);
    EXPECT_TRUE(f.errors.empty());
    f.doc->crypt.mode = PwCryptRc4;  // an encrypted document keeps compressing
    pw_set_number(f.doc, "compress", 6);
    // With the mode set to RC4, switching to 0 is refused with PwErrOrder and compression stays 6.
    // The mode is reset afterwards, before the fixture deletes the context.
    pw_set_number(f.doc, "compress", 0);
    EXPECT_EQ(f.doc->compression, 6);
    EXPECT_TRUE(f.reported(PwErrOrder));
    f.doc->crypt.mode = PwCryptNone;
}

TEST(Parameters, FontMetricsAndModifiers) {
    PageFixture f;
    // Selects Helvetica so the metric getters with modifier 0 have a current font; modifier 3
    // returns 0 and reports PwErrValue.
    pw_find_font(f.doc, "Helvetica", "winansi", 0);
    EXPECT_FLOAT_EQ(pw_get_number(f.doc, "capheight", 0), 0.718f);
    EXPECT_FLOAT_EQ(pw_get_number(f.doc, "ascender", 0), 0.718f);
    EXPECT_FLOAT_EQ(pw_get_number(f.doc, "descender", 0), -0.207f);
    EXPECT_TRUE(f.errors.empty());
    EXPECT_EQ(pw_get_number(f.doc, "capheight", 3), 0);
    EXPECT_TRUE(f.reported(PwErrValue));
    f.errors.clear();
    pw_set_number(f.doc, "leading", 9);
    // The value 9 is still returned even though the modifier is reported.
    EXPECT_FLOAT_EQ(pw_get_number(f.doc, "leading", 1), 9);  // modifier not allowed: reported
    EXPECT_TRUE(f.reported(PwErrValue));
    f.errors.clear();
    EXPECT_EQ(pw_get_number(f.doc, "font", 0), -1);  // no font selected
    EXPECT_TRUE(f.reported(PwErrOrder));
    EXPECT_EQ(pw_get_number(f.doc, "major", 0), 0);
}

TEST(Parameters, ImageSizesOfAnUnknownImage) {
    PageFixture f;
    // Image 1 is unknown: 0 and a PwErrValue report. Image 3 returns -1, and a null context
    // returns 0.
    EXPECT_EQ(pw_get_image_size(f.doc, 1, 0), 0);
    EXPECT_TRUE(f.reported(PwErrValue));
    EXPECT_EQ(pw_get_image_size(f.doc, 3, 0), -1);
    EXPECT_EQ(pw_get_number(nullptr, "leading", 0), 0);
}

}  // namespace
