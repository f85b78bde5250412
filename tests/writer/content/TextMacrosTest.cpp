/*
 * Checks expand_text_macros, which replaces backslash codes in text with values from a MacroValues
 * and the clock. Also checks pdf_text_to_utf8, which turns a PDF text string into UTF-8. SetUp
 * pins the time source to one fixed moment, so the date and time macros give fixed strings, and
 * TearDown clears it so other tests do not see it. values holds page 3 of 12, a title, an author
 * and a path.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Platform.h"
#include "writer/content/text_macros.h"

namespace {

class TextMacros : public ::testing::Test {
protected:
    void SetUp() override {
        // Every clock read made while the fixture lives returns this one moment, so expected date
        // and time strings can be written out literally.
        platform::set_time_source([] {
            platform::LocalTime t;
            t.year = 2024;
            t.month = 3;
            t.day = 7;
            t.hour = 9;
            t.minute = 5;
            t.second = 2;
            return t;
        });
        values.page_number = 3;
        values.page_count = 12;
        values.title = "Annual report";
        values.author = "Ann Author";
        values.file_path = "/home/user/docs/a.pdf";
    }
    // Clears the source set in SetUp so the fixed clock does not reach later tests.
    void TearDown() override { platform::set_time_source({}); }
    MacroValues values;
};

struct Case {
    const char* text;
    const char* expected;
};

// \P takes an optional width digit 1..9 and an optional signed offset, and zero-pads after the
// sign. \P2+5 is 3 + 5 padded to 08, \P3-10 is 3 - 10 = -7 padded to -07, and a bare number such
// as \P5 is an offset. \d and \D differ only in whether the month or the day comes first. Unknown
// codes and a trailing backslash stay as written.
TEST_F(TextMacros, ExpandsEveryMacro) {
    // \b[n] and \B[n] number from n: page 3 gives 3 + n - 1, padded to the bracket's digit count.
    // \b[10] gives 12, while empty or 0 act as 1. The huge bracket saturates to 2147483647 and
    // adds 3 - 1 in 64 bits, giving 2147483649 over 20 digits.
    const Case cases[] = {
        {"Page \\p of \\c", "Page 3 of 12"},
        {"\\P", "3"},
        {"\\P5", "8"},
        {"\\P+5", "8"},
        {"\\P-2", "1"},
        {"\\P2+5", "08"},
        {"\\P2-1", "02"},
        {"\\P3-10", "-07"},
        {"\\P0+5", "3+5"},  // width must be 1..9: "\P0" is p + 0
        {"\\d", "03-07-2024"},
        {"\\D", "07-03-2024"},
        {"\\t", "09:05:02"},
        {"\\T by \\A", "Annual report by Ann Author"},
        {"\\S", "\\S"},  // no Subject: stays
        {"\\F|\\f", "/home/user/docs|a.pdf"},
        {"a\\nb", "a\nb"},
        {"\\\\", "\\"},
        {"\\H\\h", "XXX1"},
        {"\\q", "\\q"},
        {"end\\", "end\\"},
        {"\\b[0001]", "0003"},
        {"\\B[0001]", "0012"},
        {"\\b[10]", "12"},
        {"\\b[]", "3"},
        {"\\b[0]", "3"},
        {"\\b[1 ]", "[1 ]"},  // a bracket that does not close: the macro is left out
        {"\\b[12", "[12"},
        {"\\bx", "\\bx"},
        {"\\b[99999999999999999999]", "00000000002147483649"},  // saturated, computed in 64 bits
        {"\\P99999999999999999999", "2147483650"},
    };
    // Each case is expanded against the fixture's values and fixed clock, and the input text is
    // printed on failure.
    for (const Case& c : cases)
        EXPECT_EQ(expand_text_macros(values, c.text), c.expected) << c.text;
}

// On page 1, \P-1 gives 0, which is not clamped. On page 7, \b[0001] gives 7 + 1 - 1 over four
// digits.
TEST_F(TextMacros, PageOffsetOnFirstPage) {
    values.page_number = 1;
    EXPECT_EQ(expand_text_macros(values, "\\P-1"), "0");
    values.page_number = 7;
    EXPECT_EQ(expand_text_macros(values, "\\b[0001]"), "0007");
}

// \F is everything before the last '/' and is empty without one. Only '/' separates, so a
// Windows-style path is entirely file name.
TEST_F(TextMacros, FileNameWithoutFolder) {
    values.file_path = "a.pdf";
    EXPECT_EQ(expand_text_macros(values, "[\\F][\\f]"), "[][a.pdf]");
    values.file_path = "C:\\docs\\a.pdf";  // a backslash is an ordinary file-name character
    EXPECT_EQ(expand_text_macros(values, "[\\F][\\f]"), "[][C:\\docs\\a.pdf]");
}

// Twenty \T of a 100 KiB title must give 20 × 100 × 1024 bytes, all 'T', so the output grows to
// fit and nothing is cut.
TEST_F(TextMacros, LongInfoStringsRepeatedDoNotOverflow) {
    values.title = std::string(100 * 1024, 'T');
    std::string text;
    for (int i = 0; i < 20; ++i) text += "\\T";
    std::string out = expand_text_macros(values, text);
    EXPECT_EQ(out.size(), 20u * 100 * 1024);
    EXPECT_EQ(out.find_first_not_of('T'), std::string::npos);
}

// Without a leading FE FF, each byte is a PDFDocEncoding code converted to UTF-8. With it, the
// rest is big-endian UTF-16. A pair of surrogates becomes one four-byte character, an unpaired one
// becomes U+FFFD, and a lone trailing byte is dropped, so FE FF 00 gives an empty string.
TEST(PdfTextToUtf8, DecodesPdfDocAndUtf16) {
    EXPECT_EQ(pdf_text_to_utf8("Caf\xE9"), "Caf\xC3\xA9");
    EXPECT_EQ(pdf_text_to_utf8("\xA0"), "\xE2\x82\xAC");  // the euro sign in PDFDocEncoding
    EXPECT_EQ(pdf_text_to_utf8(std::string("\xFE\xFF\x00\x41\x04\x1F", 6)), "A\xD0\x9F");
    // A surrogate pair and an unpaired surrogate.
    EXPECT_EQ(pdf_text_to_utf8(std::string("\xFE\xFF\xD8\x3D\xDE\x00\xD8\x00", 8)),
              "\xF0\x9F\x98\x80\xEF\xBF\xBD");
    EXPECT_EQ(pdf_text_to_utf8(std::string("\xFE\xFF\x00", 3)), "");
}

}  // namespace
