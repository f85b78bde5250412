/*
 * Tests the Lexer by turning each token into a short text form: I, L and R for 32-bit, 64-bit and
 * real numbers, C for commands, / for names, and parentheses for strings. Each input is compared
 * with an expected token line. Further checks cover diagnostics, input that ends mid-token, very
 * long tokens, lexing across a list of streams, and the line and character helpers.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "StreamTestUtil.h"
#include "reader/ByteString.h"
#include "reader/Lexer.h"
#include "reader/PdfArray.h"

namespace {

// A compact description of a token for table comparisons.
std::string describe(const PdfObject& t) {
    char buf[64];
    switch (t.kind()) {
        case ObjKind::Int: return "I" + std::to_string(t.getInt());
        case ObjKind::Int64: return "L" + std::to_string(t.getInt64());
        case ObjKind::Real:
            // %.6g keeps six significant digits, so 9223372036854775808 prints as R9.22337e+18.
            std::snprintf(buf, sizeof buf, "R%.6g", t.getReal());
            return buf;
        case ObjKind::Bool: return t.getBool() ? "true" : "false";
        case ObjKind::Null: return "null";
        case ObjKind::Name: return std::string("/") + t.getName();
        case ObjKind::Cmd: return std::string("C") + t.getCmd();
        case ObjKind::String: {
            std::string s = "(";
            for (char c : t.getString()->view()) {
                // If char is signed, bytes from 0x80 up are negative and fail the first test, so
                // they are escaped as \xNN as well.
                if (c >= 0x20 && c < 0x7f) {
                    s += c;
                } else {
                    std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(c));
                    s += buf;
                }
            }
            return s + ")";
        }
        case ObjKind::Error: return "ERR";
        case ObjKind::Eof: return "EOF";
        default: return "?";
    }
}

// max stops after 20 tokens even if EOF never comes, so a looping lexer cannot hang the test.
std::string tokens(const std::string& input, int max = 20) {
    Lexer lex(nullptr, testutil::memStream(input));
    std::string out;
    for (int i = 0; i < max; ++i) {
        PdfObject t;
        lex.nextToken(&t);
        out += (i ? " " : "") + describe(t);
        bool end = t.isEof();
        // end is read before release, which frees the token's contents.
        t.release();
        if (end) break;
    }
    return out;
}

}  // namespace

// Further cases: "-" alone gives 0, an odd-length hex string is padded with a 0 digit ("<414>" is
// "A@"), "/Im#20" decodes to "Im " followed by a space, and ")", "{", "}" and a lone ">" each give
// an error token.
TEST(Lexer, TokenTable) {
    struct Case {
        const char* in;
        const char* want;
    } cases[] = {
        {"", "EOF"},
        {"  % comment\r\n 12 -7 +3", "I12 I-7 I3 EOF"},
        // "+" is a sign before a digit or a point, like "-"; otherwise it starts a word.
        {"+612 +.5 +1.5 +0 +2147483648 +1e2", "I612 R0.5 R1.5 I0 L2147483648 R100 EOF"},
        {"+ +x +-3 ++3 +e2 [+1]", "C+ C+x C+-3 C++3 C+e2 C[ I1 C] EOF"},
        {"3.5 -.25 5. .5 - -0", "R3.5 R-0.25 R5 R0.5 I0 I0 EOF"},
        // Integers keep their value: 32 bits give an Int, 64 bits an Int64, more a Real.
        {"2147483647 2147483648 -2147483648 -2147483649 4294967297",
         "I2147483647 L2147483648 I-2147483648 L-2147483649 L4294967297 EOF"},
        {"1000000000000 -3000000000 9223372036854775807 -9223372036854775808",
         "L1000000000000 L-3000000000 L9223372036854775807 L-9223372036854775808 EOF"},
        {"9223372036854775808 -9223372036854775809 123456789012345678901234567890123456789012345",
         "R9.22337e+18 R-9.22337e+18 R1.23457e+44 EOF"},
        {"00000000000000000000000000000000000000000000042 "
         "-000.000000000000000000000000000000000000000000015",
         "I42 R-1.5e-44 EOF"},
        // An exponent needs a digit after the letter (and its sign); otherwise the letter
        // starts the next token.
        {"1e2 1E2 -2.5e-3 .5e1 1.5E+2 7.e1", "R100 R100 R-0.0025 R5 R150 R70 EOF"},
        {"1e 2ex 3e+ 4E-x 5ET 6 e2 .e2 -e2",
         "I1 Ce I2 Cex I3 Ce+ I4 CE-x I5 CET I6 Ce2 R0 Ce2 I0 Ce2 EOF"},
        {"1e400 -1e400 1e-400 1e99999999999999999999",
         "R1.79769e+308 R-1.79769e+308 R0 R1.79769e+308 EOF"},
        {"1.2-3", "R1.23 EOF"},
        {"true false null truex", "true false null Ctruex EOF"},
        {"(a(b)c) (x\\\ny) (x\\\r\ny) (x\\\rz)", "(a(b)c) (xy) (xy) (xz) EOF"},
        {"(\\053\\0533\\n\\r\\t\\b\\f\\q\\\\)", "(++3\\x0a\\x0d\\x09\\x08\\x0cq\\) EOF"},
        {"(\\777)", "(\\xff) EOF"},
        {"(line\r\nend)", "(line\\x0d\\x0aend) EOF"},
        {"/Name /A#42C /A#4 /A#zz /#", "/Name /ABC /A#4 /A#zz /# EOF"},
        // A "#" without two hex digits after it is an ordinary character (old names).
        {"/Im#1 7 0 R /Im#2/Im#20", "/Im#1 I7 I0 CR /Im#2 /Im  EOF"},
        {"/a/b/ /c", "/a /b / /c EOF"},
        {"<48 65 6c6C6f> <414> <>", "(Hello) (A@) () EOF"},
        {"<< >> [ ] <a> <<a>>", "C<< C>> C[ C] (\\xa0) C<< Ca C>> EOF"},
        {") { } >x", "ERR ERR ERR ERR Cx EOF"},
        {"BT/F1 12 Tf", "CBT /F1 I12 CTf EOF"},
    };
    for (const Case& c : cases) EXPECT_EQ(tokens(c.in), c.want) << "input: " << c.in;
}

TEST(Lexer, Diagnostics) {
    struct Case {
        const char* in;
        const char* msg;
    } cases[] = {
        {"1.2-3", "Badly formatted number"},
        {"(abc", "Unterminated string"},
        {"(abc\\", "Unterminated string"},
        {"<414", "Unterminated hex string"},
        {"<4g>", "Illegal character <67> in hex string"},
        {"/A#4z", "Illegal digit in hex char in name"},
        {">", "Illegal character '>'"},
        {"}", "Illegal character '}'"},
    };
    for (const Case& c : cases) {
        testutil::DiagCapture cap;
        tokens(c.in);
        // Each message must appear exactly once, so a diagnostic reported twice also fails. The
        // capture is rebuilt for each case.
        EXPECT_EQ(cap.count(c.msg), 1) << c.in;
    }
}

TEST(Lexer, EndOfInputInsideEveryConstruct) {
    EXPECT_EQ(tokens("(ab"), "(ab) EOF");
    EXPECT_EQ(tokens("(ab\\"), "(ab) EOF");
    // End of input inside an octal escape keeps the digits read so far: "\05" gives byte 5.
    EXPECT_EQ(tokens("(ab\\05"), "(ab\\x05) EOF");
    EXPECT_EQ(tokens("<41 4"), "(A@) EOF");
    EXPECT_EQ(tokens("/ab#"), "/ab# EOF");
    EXPECT_EQ(tokens("/ab#4"), "/ab#4 EOF");  // a cut escape stays as it is
    EXPECT_EQ(tokens("% only a comment"), "EOF");
    EXPECT_EQ(tokens("<"), "() EOF");
    EXPECT_EQ(tokens("-"), "I0 EOF");
    EXPECT_EQ(tokens("."), "R0 EOF");
}

TEST(Lexer, LongTokens) {
    std::string word(130, 'w');
    testutil::DiagCapture cap;
    // The 130-character word splits: the first command keeps 127 characters, a shorter second
    // command follows, and there is exactly one diagnostic.
    EXPECT_EQ(tokens(word), "C" + std::string(127, 'w') + " Cww EOF");
    EXPECT_EQ(cap.count("Command token too long"), 1);

    std::string name(300, 'n'), str(1000, 's');
    // Names and strings have no such cap: 300 and 1000 characters come back whole.
    EXPECT_EQ(tokens("/" + name + " (" + str + ")"), "/" + name + " (" + str + ") EOF");
    std::string hex;
    for (int i = 0; i < 300; ++i) hex += "41";
    EXPECT_EQ(tokens("<" + hex + ">"), "(" + std::string(300, 'A') + ") EOF");
}

TEST(Lexer, StreamListDoesNotJoinTokens) {
    PdfObject arr;
    arr.makeArray(nullptr);
    for (const char* part : {"12", "34 (a", "b) /N"}) {
        PdfObject s;
        s.makeStream(testutil::memStream(part));
        arr.getArray()->add(s);
    }
    PdfObject junk;
    arr.getArray()->add(*junk.makeInt(5));  // not a stream: passed over
    Lexer lex(nullptr, &arr);
    arr.release();  // the lexer keeps its own reference
    std::string got;
    for (;;) {
        PdfObject t;
        lex.nextToken(&t);
        got += describe(t) + " ";
        bool end = t.isEof();
        t.release();
        if (end) break;
    }
    // A number ends at the end of its stream, so "12" and "34" stay two integers. The string
    // opened in one stream does go on into the next and gives "(ab)".
    EXPECT_EQ(got, "I12 I34 (ab) /N EOF ");
}

TEST(Lexer, SkipLineAndPeek) {
    // The input uses "\r\n", "\r" and "\n", so skipLine must stop after each kind of line end.
    Lexer lex(nullptr, testutil::memStream("abc\r\nX\rY\nZ"));
    lex.skipLine();
    EXPECT_EQ(lex.readChar(), 'X');
    lex.skipLine();
    EXPECT_EQ(lex.peekChar(), 'Y');
    lex.skipLine();
    EXPECT_EQ(lex.readChar(), 'Z');
    // At end of input both readChar and peekChar return -1.
    EXPECT_EQ(lex.readChar(), -1);
    EXPECT_EQ(lex.peekChar(), -1);
    EXPECT_TRUE(Lexer::isWhitespace(0));
    EXPECT_FALSE(Lexer::isWhitespace(0x0B));
}
