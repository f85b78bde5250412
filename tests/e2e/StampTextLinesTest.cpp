// Line breaking and alignment of text elements, measured with a fixed-width stand-in font.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool/StampText.h"

namespace {

// Every character is 10 points wide, "W" is 50 and "|" 0.
double measure(std::string_view text) {
    double w = 0;
    for (char c : text) w += c == 'W' ? 50 : c == '|' ? 0 : 10;
    return w;
}

std::vector<std::string> texts(const TextLines& lines) {
    std::vector<std::string> out;
    for (const TextLine& line : lines.lines) out.push_back(line.text);
    return out;
}

using Lines = std::vector<std::string>;

TEST(BreakTextLines, PageWidthStep) {
    struct Case {
        const char* text;
        bool wrap;
        Lines expected;
    };
    // The wrap limit 100 holds ten characters.
    const Case cases[] = {
        {"one\ntwo", true, {"one", "two"}},
        {"one\n\ntwo\n", true, {"one", "", "two"}},
        {"aaaa bbbb cccc", true, {"aaaa bbbb", "cccc"}},
        {"aaaa bbbb    cccc", true, {"aaaa bbbb", "cccc"}},  // blanks starting a line go
        // A word wider than the limit is cut, never dropped.
        {"abcdefghijklmnopqrstuvwxyz", true, {"abcdefghij", "klmnopqrst", "uvwxyz"}},
        {"ab abcdefghijklmnop", true, {"ab", "abcdefghij", "klmnop"}},
        {"abcdefghijkl", false, {"abcdefghij", "kl"}},
        {"WWW", true, {"WW", "W"}},
    };
    for (const Case& c : cases) {
        TextLines lines = break_text_lines(measure, 10, 0, 0, c.wrap, c.text, 100);
        EXPECT_EQ(texts(lines), c.expected) << c.text;
    }
}

TEST(BreakTextLines, BoxWidthStep) {
    struct Case {
        const char* text;
        int box;
        bool wrap;
        Lines expected;
    };
    const Case cases[] = {
        {"aaa bbb", 50, true, {"aaa", " bbb"}},  // the next line begins with the blank
        {"abcdefgh", 30, true, {"abc", "def", "gh"}},
        {"abcdefgh", 30, false, {"abc", "def", "gh"}},
        // A character wider than the box stands alone on its line: no run of empty lines.
        {"WaW", 30, true, {"W", "a", "W"}},
    };
    for (const Case& c : cases) {
        TextLines lines = break_text_lines(measure, 10, c.box, 0, c.wrap, c.text, 1000);
        EXPECT_EQ(texts(lines), c.expected) << c.text;
    }
}

TEST(BreakTextLines, WidthsAndLimits) {
    TextLines lines = break_text_lines(measure, 10, 0, 0, true, "abc\nW\n", 1000);
    ASSERT_EQ(lines.lines.size(), 2u);
    EXPECT_EQ(lines.lines[0].width, 30);
    EXPECT_EQ(lines.widest, 50);

    std::string many(5000, '\n');
    many.insert(0, "x");
    EXPECT_EQ(break_text_lines(measure, 10, 0, 0, true, many, 1000).lines.size(), 1024u);
    // The box height allows three lines of size 10.
    EXPECT_EQ(break_text_lines(measure, 10, 0, 35, true, "a\nb\nc\nd\ne", 1000).lines.size(),
              3u);
    // Zero-width characters do not make the breaking quadratic or endless.
    std::string wide(200000, '|');
    EXPECT_EQ(break_text_lines(measure, 10, 0, 0, true, wide, 100).lines.size(), 1u);
}

TEST(BreakTextLines, FractionalWidthsRoundUp) {
    auto fractional = [](std::string_view t) { return t.size() * 10.25; };
    TextLines lines = break_text_lines(fractional, 10, 0, 0, true, "abcd", 1000);
    EXPECT_EQ(lines.lines[0].width, 41);
    EXPECT_EQ(lines.widest, 41);
}

TEST(AlignTextLines, CentreAndRight) {
    TextLines lines = break_text_lines(measure, 10, 0, 0, true, "abcdef\nab\nabc", 1000);
    TextLines right = lines;
    align_text_lines(measure, right, 60, false, true);
    EXPECT_EQ(texts(right), (Lines{"abcdef", "   ab", "  abc"}));  // 30 < 40, 20 < 30
    TextLines centre = lines;
    align_text_lines(measure, centre, 60, true, false);
    EXPECT_EQ(texts(centre), (Lines{"abcdef", " ab", " abc"}));  // gaps 20 and 15: 1 blank
    TextLines left = lines;
    align_text_lines(measure, left, 60, false, false);
    EXPECT_EQ(texts(left), texts(lines));
}

}  // namespace
