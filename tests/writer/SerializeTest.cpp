// How copied reals are written: the text of twelve decimals that outputs have always had, where
// it reads back as the same value, and otherwise the shortest plain text that does.
#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>

#include "reader/Lexer.h"
#include "reader/StreamTestUtil.h"
#include "writer/pdi_serialize.h"

namespace {

// The value that the reader reads from text.
double readBack(const std::string& text) {
    Lexer lex(nullptr, testutil::memStream(text));
    PdfObject t;
    lex.nextToken(&t);
    const double v = t.isReal() ? t.getReal() : t.isInt() ? t.getInt() : NAN;
    t.release();
    return v;
}

TEST(Serialize, RealsReadBackAsTheSameValue) {
    struct Case {
        double value;
        std::string text;
    } cases[] = {
        // Twelve decimals that already read back: the text outputs have always had.
        {612, "612.0"},
        {0.5, "0.5"},
        {-0.000125, "-0.000125"},
        {-32655.3, "-32655.299999999999"},
        {123456.789, "123456.789000000004"},
        {1e20, "100000000000000000000.0"},
        {-0.0, "0.0"},
        // Values that twelve decimals would change, or make zero.
        {1e-20, "0.00000000000000000001"},
        {-1.5e-13, "-0.00000000000015"},
        {0.1234567890123456789, "0.12345678901234568"},
        {0.7071067814675859, "0.7071067814675859"},
        {1.0 / 3, "0.3333333333333333"},
        {4.9e-324, "0." + std::string(323, '0') + "5"},
    };
    for (const Case& c : cases) {
        std::string out;
        pw_put_real(c.value, out);
        EXPECT_EQ(out, c.text + " ") << c.value;
        EXPECT_EQ(readBack(out), c.value) << out;
        double strict = 0;
        std::from_chars(out.data(), out.data() + out.size() - 1, strict);
        EXPECT_EQ(strict, c.value) << out;
    }
    // Huge values keep every digit; values that are no number are written as zero.
    std::string out;
    pw_put_real(DBL_MAX, out);
    EXPECT_EQ(readBack(out), DBL_MAX);
    EXPECT_EQ(out.find('e'), std::string::npos);
    for (double bad : {NAN, INFINITY, -INFINITY}) {
        out.clear();
        pw_put_real(bad, out);
        EXPECT_EQ(out, "0.0 ");
    }
}

}  // namespace
