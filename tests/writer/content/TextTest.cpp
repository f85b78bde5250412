/*
 * Checks the text operators a page's content receives (BT/ET, Tf, TL, Tc, Tr, Tm, Tj and '),
 * string widths from font metrics, and rule lines for underline, overline and strike-out. TextPage
 * looks up Helvetica as font 0 and builds the expected Tf operand from the document's resource
 * prefix. run, from PageFixture, returns what a call appends to the content. The tests show that
 * font, leading and spacing are written when text is next shown, and only when changed, while
 * position and rendering changes inside an open object are written at once.
 */
#include <gtest/gtest.h>

#include "writer/content/PageFixture.h"
#include "writer/content/graphics_state.h"
#include "writer/content/parameters.h"
#include "writer/content/text.h"
#include "writer/fonts/font_table.h"

namespace {

// Holds -1 until the constructor's lookup. Helvetica is the first font found, so the tests expect
// index 0.
struct TextPage : PageFixture {
    int helvetica = -1;
    std::string prefix;
    TextPage() {
        helvetica = pw_find_font(doc, "Helvetica", "winansi", 0);
        prefix = doc->resourcePrefix;
    }
    // The font resource name is F, then the document prefix, then the index.
    std::string tf(int font, const char* size) {
        return "/F" + prefix + std::to_string(font) + " " + size + " Tf ";
    }
};

// Setting the font writes nothing. The first show opens BT and writes Tf and the leading, equal to
// the size (12 TL). The second show reuses them, and its parentheses are backslash-escaped. Ending
// the page closes the open object with ET first.
TEST(Text, ShowWritesOneTextObjectWithItsStateOnce) {
    TextPage p;
    ASSERT_EQ(p.helvetica, 0);
    const std::string out = p.run([&] {
        pw_set_font(p.doc, 0, 12);
        pw_show_text(p.doc, "Hello");
        pw_show_text(p.doc, "(x)");
    });
    EXPECT_EQ(out, "BT " + p.tf(0, "12") + "12 TL (Hello)Tj (\\(x\\))Tj ");
    EXPECT_TRUE(p.errors.empty());
    EXPECT_TRUE(p.doc->procSetBits & PwUsesText);
    EXPECT_EQ(p.run([&] { pw_end_page(p.doc); }).substr(0, 3), "ET ");
}

// Char spacing waits for the next show. Resetting it while the object is open writes 0 Tc at once.
// The ' operator ends with a newline, and null text behaves as empty. With rendering mode 7, which
// adds text to the clipping path applied at ET, the show closes the object after its Tj.
TEST(Text, SpacingRenderingAndNextLine) {
    TextPage p;
    pw_set_font(p.doc, 0, 10);
    EXPECT_EQ(p.run([&] { pw_set_char_spacing(p.doc, 2); }), "");
    EXPECT_EQ(p.run([&] { pw_show_text(p.doc, "a"); }), "10 TL 2 Tc (a)Tj ");
    EXPECT_EQ(p.run([&] { pw_set_char_spacing(p.doc, 0); }), "0 Tc ");
    EXPECT_EQ(p.run([&] { pw_show_next_line(p.doc, ""); }), "10 TL ()'\n");
    EXPECT_EQ(p.run([&] { pw_show_next_line(p.doc, nullptr); }), "()'\n");
    EXPECT_EQ(p.run([&] { pw_set_text_rendering(p.doc, 7); }), "7 Tr ");
    EXPECT_EQ(p.run([&] { pw_show_text(p.doc, "b"); }), "(b)Tj ET ");
    // The reopened object restores the position in a Tm: two next-line moves of leading 10 give y
    // -20, and x is the width of b, 556 × 10 / 1000 = 5.56.
    EXPECT_EQ(p.run([&] { pw_show_text(p.doc, "c"); }), "BT 1 0 0 1 5.56 -20 Tm 10 TL (c)Tj ET ");
    EXPECT_TRUE(p.errors.empty());
    // Rendering modes run 0..7, so 8 is reported as a value error.
    p.run([&] { pw_set_text_rendering(p.doc, 8); });
    EXPECT_TRUE(p.reported(PwErrValue));
}

// Showing before a font is set writes nothing and reports an order error. pw_show_text_at writes
// its position as Tm, and afterwards textx is 100 plus the width of A, 667 × 10 / 1000, giving
// 106.67.
TEST(Text, PositionsAndErrors) {
    TextPage p;
    EXPECT_EQ(p.run([&] { pw_show_text(p.doc, "x"); }), "");  // no font yet
    EXPECT_TRUE(p.reported(PwErrOrder));
    pw_set_font(p.doc, 0, 10);
    EXPECT_EQ(p.run([&] { pw_show_text_at(p.doc, "A", 100, 200); }),
              "1 0 0 1 100 200 Tm 10 TL (A)Tj ");
    EXPECT_FLOAT_EQ(pw_get_number(p.doc, "textx", 0), 106.67f);
    // Null text writes nothing but still moves the position, as texty shows.
    EXPECT_EQ(p.run([&] { pw_show_text_at(p.doc, nullptr, 5, 6); }), "");
    EXPECT_FLOAT_EQ(pw_get_number(p.doc, "texty", 0), 6);
    EXPECT_EQ(p.run([&] { pw_set_text_pos(p.doc, 7, 8); }), "1 0 0 1 7 8 Tm ");
    p.errors.clear();
    // Index 5 was never found, so it is a value error and no Tf is written.
    EXPECT_EQ(p.run([&] { pw_set_font(p.doc, 5, 10); }), "");
    EXPECT_TRUE(p.reported(PwErrValue));
}

// Widths sum the per-character metrics in thousandths times the size. Times: (722 + 444 + 278 +
// 278 + 500) × 16 / 1000 = 35.552. Helvetica: (667 + 667) × 10 / 1000 = 13.34.
TEST(Text, StringWidths) {
    TextPage p;
    const int times = pw_find_font(p.doc, "Times-Roman", "host", 0);
    EXPECT_FLOAT_EQ(pw_string_width(p.doc, "Hello", times, 16), 35.552f);
    EXPECT_FLOAT_EQ(pw_string_width(p.doc, "AB", p.helvetica, 10), 13.34f);
    // Bytes above 0x7F index the table as unsigned: eacute 556, Euro 556, bullet at 0x7F 350.
    EXPECT_FLOAT_EQ(pw_string_width(p.doc, "\xE9\x80\x7F", p.helvetica, 1), 1.462f);
    // An empty string and the unknown font index 42 both give 0.
    EXPECT_EQ(pw_string_width(p.doc, "", p.helvetica, 10), 0);
    EXPECT_EQ(pw_string_width(p.doc, "A", 42, 10), 0);
    pw_set_char_spacing(p.doc, 1);
    pw_set_word_spacing(p.doc, 2);
    pw_set_horiz_scaling(p.doc, 50);
    // (278 + 1) + (667 * 0.01 + 1) with word spacing on the space, at 50 %.
    EXPECT_FLOAT_EQ(pw_string_width(p.doc, " A", p.helvetica, 10), (2.78f + 1 + 2 + 6.67f + 1) / 2);
}

// The first flag is the underline. The rule is stroked outside the text object: ET, then q, then
// width 50 × 10 / 1000 = 0.5, then y = 200 - 100 × 10 / 1000 = 199 from x 100 to 100 + 13.34. The
// object is then reopened with its Tm and TL.
TEST(Text, RulesAreDrawnAsPaths) {
    TextPage p;
    pw_set_font(p.doc, 0, 10);
    pw_set_text_rules_for_test(p.doc, 1, 0, 0);
    const std::string out = p.run([&] { pw_show_text_at(p.doc, "AB", 100, 200); });
    // Helvetica: position -100, thickness 50: one unit below the baseline, width 0.5.
    EXPECT_EQ(out, "ET q 0.5 w 100 199 m 113.34 199 l S Q BT 1 0 0 1 100 200 Tm 10 TL (AB)Tj ");
    pw_set_text_rules_for_test(p.doc, 0, 1, 1);
    const std::string both = p.run([&] { pw_show_text_at(p.doc, "A", 0, 0); });
    // Overline at 7.18 + 1, strike-out at 3.59 - 1.
    EXPECT_NE(both.find("0 8.18 m 6.67 8.18 l S"), std::string::npos) << both;
    EXPECT_NE(both.find("0 2.59 m 6.67 2.59 l S"), std::string::npos) << both;
}

// Nine saves reach the last level. The rule needs its own q/Q, so it is left out, while the text
// is still shown and the level stays at 9.
TEST(Text, RuleAtTheLastSaveLevelIsSkipped) {
    TextPage p;
    pw_set_font(p.doc, 0, 10);
    for (int i = 0; i < 9; ++i) pw_save_state(p.doc);
    pw_set_text_rules_for_test(p.doc, 1, 0, 0);
    const std::string out = p.run([&] { pw_show_text_at(p.doc, "A", 0, 0); });
    EXPECT_EQ(out.find(" S "), std::string::npos) << out;
    EXPECT_NE(out.find("(A)Tj "), std::string::npos);
    EXPECT_EQ(p.doc->content.gstateLevel, 9);
}

// Scaling -100 mirrors the text, so the rule runs from 100 to 100 - 13.34 = 86.66.
TEST(Text, NegativeScalingDrawsTheRuleLeftwards) {
    TextPage p;
    pw_set_font(p.doc, 0, 10);
    pw_set_horiz_scaling(p.doc, -100);
    pw_set_text_rules_for_test(p.doc, 1, 0, 0);
    const std::string out = p.run([&] { pw_show_text_at(p.doc, "AB", 100, 200); });
    EXPECT_NE(out.find("100 199 m 86.66 199 l S"), std::string::npos) << out;
}

}  // namespace
