/*
 * Checks that the colour setters write fill and stroke operators only when the current colour
 * really changes, and that bad sides, types, tolerances and missing spaces are refused or ignored
 * as the table says. Each case runs on a fresh PageFixture and compares the exact bytes it adds
 * and whether anything was reported. The spot-colour test writes a real file, checks it with qpdf
 * and mutool, and looks for the escaped separation array in the raw bytes.
 */
#include <gtest/gtest.h>

#include <functional>

#include "writer/content/PageFixture.h"
#include "writer/content/color.h"
#include "writer/content/graphics_state.h"

namespace {

// Each case gives the bytes expected and whether any report is expected. Equal RGB components come
// out as gray g, gray 0 matches the initial colour, 1.00001 passes the tolerance and is written as
// 1, 1.0001 is reported, and an out-of-range CMYK value is dropped with no report.
TEST(Color, OperatorsAreWrittenOnlyWhenAColourChanges) {
    struct Case {
        const char* what;
        std::function<void(PwDocument*)> draw;
        const char* bytes;
        bool error;
    } cases[] = {
        {"equal rgb is gray", [](PwDocument* d) { pw_set_color(d, "fill", "rgb", 1, 1, 1, 0); },
         "1 g ", false},
        {"initial gray 0 writes nothing",
         [](PwDocument* d) { pw_set_color(d, "both", "gray", 0, 0, 0, 0); }, "", false},
        {"same rgb twice",
         [](PwDocument* d) {
             pw_set_color(d, "fill", "rgb", 1, 0, 0.5, 0);
             // The same red-magenta again writes nothing: only one rg appears.
             pw_set_color(d, "fill", "rgb", 1, 0, 0.5, 0);
         },
         "1 0 0.5 rg ", false},
        {"both sides", [](PwDocument* d) { pw_set_color(d, "both", "gray", 0.5, 0, 0, 0); },
         "0.5 g 0.5 G ", false},
        {"cmyk stroke", [](PwDocument* d) { pw_set_color(d, "stroke", "cmyk", 0, 0.1, 0.2, 1); },
         "0 0.1 0.2 1 K ", false},
        {"tolerance above 1",
         [](PwDocument* d) { pw_set_color(d, "fill", "gray", 1.00001f, 0, 0, 0); }, "1 g ", false},
        {"beyond the tolerance",
         [](PwDocument* d) { pw_set_color(d, "fill", "gray", 1.0001f, 0, 0, 0); }, "", true},
        {"cmyk out of range is ignored silently",
         [](PwDocument* d) { pw_set_color(d, "fill", "cmyk", 2, 0, 0, 0); }, "", false},
        {"restore brings the outer colour back",
         [](PwDocument* d) {
             pw_set_color(d, "fill", "rgb", 1, 0, 0, 0);
             pw_save_state(d);
             pw_set_color(d, "fill", "rgb", 0, 1, 0, 0);
             pw_restore_state(d);
             // After Q the fill is red again, so setting red writes nothing more.
             pw_set_color(d, "fill", "rgb", 1, 0, 0, 0);
         },
         "1 0 0 rg q 0 1 0 rg Q ", false},
        {"bad side", [](PwDocument* d) { pw_set_color(d, "left", "gray", 1, 0, 0, 0); }, "", true},
        {"bad type", [](PwDocument* d) { pw_set_color(d, "fill", "hsv", 1, 0, 0, 0); }, "", true},
        {"no spot colour space", [](PwDocument* d) { pw_set_color(d, "fill", "spot", 0, 1, 0, 0); },
         "", true},
        {"no pattern", [](PwDocument* d) { pw_set_color(d, "fill", "pattern", 0, 0, 0, 0); }, "",
         true},
    };
    // A fresh fixture for each case, so the tracked colour starts from the initial state every
    // time.
    for (const Case& c : cases) {
        PageFixture f;
        EXPECT_EQ(f.run([&] { c.draw(f.doc); }), c.bytes) << c.what;
        EXPECT_EQ(!f.errors.empty(), c.error) << c.what;
    }
}

// Without a page the call updates color[0] to RGB but writes no operator.
TEST(Color, DocumentScopeUpdatesTheStateWithoutWriting) {
    PageFixture f(false);
    EXPECT_EQ(f.run([&] { pw_set_color(f.doc, "fill", "rgb", 1, 0, 0, 0); }), "");
    EXPECT_EQ(f.doc->content.color[0].fill.kind, PwDeviceRGB);
}

TEST(Color, SpotColourSpaceIsWrittenWithAnEscapedName) {
    const TempFolder dir;
    const std::string file = dir / "spot.pdf";
    {
        // Given a file name, the document is written to disk so outside tools can check it.
        PageFixture f(true, file.c_str());
        const std::string prefix = f.doc->resourcePrefix;
        // This CMYK fill is current when the separation is made, and the expected bytes show it as
        // the alternate's /C1 [0 0.5 1 0].
        pw_set_color(f.doc, "fill", "cmyk", 0, 0.5, 1, 0);
        // The spaces in the name are written as #20 escapes.
        const int cs = pw_add_colorspace(f.doc, PwSeparation, "PANTONE 123 C");
        // The first colour space gets index 0, so selecting it writes /CS + prefix + 0 with cs and
        // the tint with scn.
        EXPECT_EQ(f.run([&] { pw_set_spot_color(f.doc, "fill", cs, 0.5); }),
                  "/CS" + prefix + "0 cs 0.5 scn ");
        pw_rectangle(f.doc, 10, 10, 100, 100);
        pw_fill_and_stroke(f.doc);
        pw_end_page(f.doc);
        // Since the second page uses no colour space, only one /ColorSpace entry is expected in
        // the whole file.
        pw_begin_page(f.doc, 200, 200);  // a page that uses no colour space
        pw_end_page(f.doc);
        pw_close_document(f.doc);
    }
    const std::string check = run_command("qpdf --check '" + file + "'");
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
    const std::string draw = run_command("mutool draw -o /dev/null '" + file + "'");
    EXPECT_EQ(draw.find("error"), std::string::npos) << draw;
    const std::string bytes = read_file(file);
    EXPECT_NE(bytes.find("[/Separation/PANTONE#20123#20C /DeviceCMYK<< /Range[0 1 0 1 0 1 0 1] "
                         "/C0[0 0 0 0] /C1[0 0.5 1 0] /FunctionType 2 /Domain[0 1] /N 1 >> ] "),
              std::string::npos);
    EXPECT_EQ(count_of(bytes, "/ColorSpace"), 1u);
}

}  // namespace
