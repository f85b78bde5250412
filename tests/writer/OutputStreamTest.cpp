// The output stream: buffer growth, the formatter, reals, literal strings and texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "WriterTestUtil.h"
#include "writer/file_structure.h"
#include "writer/output_stream.h"

using namespace writer_test;

namespace {

// Owns one default context opened with an empty file name, so its output stays in memory, where
// tests read it through the stream fields or bufferOf. The destructor closes the document before
// it deletes the context.
struct BufferDoc {
    PwDocument* doc = pw_create_default();
    BufferDoc() { pw_open_file(doc, ""); }
    ~BufferDoc() {
        pw_close_document(doc);
        pw_delete_context(doc);
    }
};

// Formats one value into a fresh string, so each case is compared alone and not joined to text
// from earlier cases.
std::string real(PwDocument* doc, double value) {
    std::string out;
    pw_format_real(doc, out, value);
    return out;
}

}  // namespace

TEST(OutputStream, BufferDoublesOnceAfterExactly64K) {
    BufferDoc b;
    PwOutStream* s = b.doc->out;
    size_t header = s->position;
    // The header is already in the buffer, so this block fills it exactly to kPwOutInitialSize.
    // For example, with a 15-byte header the block is kPwOutInitialSize - 15 bytes, and capacity
    // must not change yet.
    std::string block(kPwOutInitialSize - header, 'x');
    pw_out_write(b.doc, block.data(), block.size());
    EXPECT_EQ(s->capacity, kPwOutInitialSize);
    pw_out_putc(b.doc, 'y');
    EXPECT_EQ(s->capacity, 2 * kPwOutInitialSize);
    // The position counts the header, the block and 'y', which is kPwOutInitialSize + 1 bytes in
    // all.
    EXPECT_EQ(pw_out_tell(b.doc), int64_t(kPwOutInitialSize + 1));
}

TEST(OutputStream, Formatter) {
    BufferDoc b;
    struct Case {
        std::string text;
        std::string expected;
    };
    // The cases show that a width pads with zeros even without the 0 flag ("%5d" of 0 gives
    // "00000"), that %lX writes 32 bits, and that %f drops trailing zeros.
    const Case cases[] = {
        {pw_format(b.doc, "%010ld", 1234), "0000001234"},
        {pw_format(b.doc, "%05ld", 0), "00000"},
        {pw_format(b.doc, "%5d", 0), "00000"},
        {pw_format(b.doc, "%X", 255), "FF"},
        {pw_format(b.doc, "%lX", -1), "FFFFFFFF"},
        {pw_format(b.doc, "%d", INT32_MIN), "-2147483648"},
        {pw_format(b.doc, "%ld", int64_t(12345678901)), "12345678901"},
        {pw_format(b.doc, "%4d|%c|%s|%%", 7, 'Q', "txt"), "   7|Q|txt|%"},
        {pw_format(b.doc, "%f %f", 612.0, -0.25), "612 -0.25"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
    // The error class is cleared so that the check below sees only the report caused by the
    // unknown conversions.
    b.doc->lastErrorClass = 0;
    EXPECT_EQ(pw_format(b.doc, "a%qb%lsc"), "abc");  // unknown conversions are skipped
    EXPECT_EQ(b.doc->lastErrorClass, PwErrInternal);
}

TEST(OutputStream, Reals) {
    BufferDoc b;
    // By default, values are rounded to four decimals (1.23456 gives 1.2346). Tiny negative values
    // become "0", not "-0", and 40000.6 is written as the integer 40001.
    const std::pair<double, std::string> cases[] = {
        {612, "612"},     {0.5, "0.5"},        {-0.25, "-0.25"},   {0.05, "0.05"},
        {1.99999, "2"},   {-0.00002, "0"},     {-0.00004, "0"},    {40000.6, "40001"},
        {1.23456, "1.2346"}, {0.000014, "0"},  {-32767.99999, "-32768"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(real(b.doc, value), text) << value;
    b.doc->floatDigits = 6;
    EXPECT_EQ(real(b.doc, 1.234567), "1.234567");
    // NaN, infinity and values outside the 32-bit range each report PwErrValue. Their text is only
    // checked to be zero or one of the two limits.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -1e12, 3e9}) {
        b.doc->lastErrorClass = 0;
        std::string text = real(b.doc, bad);
        EXPECT_EQ(b.doc->lastErrorClass, PwErrValue) << bad;
        EXPECT_TRUE(text == "0" || text == "2147483647" || text == "-2147483647") << text;
    }
}

TEST(OutputStream, LiteralStringsAndTexts) {
    BufferDoc b;
    size_t start = b.doc->out->position;
    // Parentheses and backslashes are escaped, and newline and carriage return are written as \n
    // and \r.
    pw_out_literal(b.doc, "a(b)c\\d\n\r", 9);
    // Text without a FE FF mark is written as raw bytes, and the 0xFE byte inside it is kept.
    pw_out_text_string(b.doc, "x\xFEy");
    const char utf16[] = "\xFE\xFF\x00\x41\x00(\x00\x00";
    pw_out_text_string(b.doc, utf16);
    std::string written = bufferOf(b.doc).substr(start);
    // The UTF-16 text stops at its 00 00 unit: the mark and two units are six bytes, and the '('
    // among them is escaped.
    const char expected[] = "(a\\(b\\)c\\\\d\\n\\r)(x\xFEy)(\xFE\xFF\x00\x41\x00\\()";
    EXPECT_EQ(written, std::string(expected, sizeof expected - 1));
    // The length leaves out the two-byte terminator, while pw_text_size counts it. "abc" counts
    // its one-byte terminator and gives 4.
    EXPECT_EQ(pw_utf16_length(utf16), 6u);
    EXPECT_EQ(pw_text_size(utf16), 8u);
    EXPECT_EQ(pw_text_size("abc"), 4u);
    // Here the units are FEFF, 4100, 0042 and 0000. The zero pair straddling two units does not
    // end the text, so the length is again six.
    const char oddZero[] = "\xFE\xFF\x41\x00\x00\x42\x00\x00";  // 00 00 only on a unit boundary
    EXPECT_EQ(pw_utf16_length(oddZero), 6u);
}

TEST(OutputStream, CompressionZeroWritesDataUnchanged) {
    PwDocument* doc = pw_create_default();
    doc->compression = 0;
    pw_open_file(doc, "");
    pw_begin_page(doc, 100, 100);
    pw_out_puts(doc, "\n1 0 0 RG");
    pw_end_page(doc);
    pw_close_document(doc);
    std::string bytes = bufferOf(doc);
    // The content "\n1 0 0 RG" is nine bytes, so the separate length object holds 9, and no filter
    // is named.
    EXPECT_NE(bytes.find(" stream\r\n\n1 0 0 RG\rendstream "), std::string::npos);
    EXPECT_EQ(bytes.find("/Filter"), std::string::npos);
    EXPECT_NE(bytes.find(" obj 9 endobj"), std::string::npos);
    pw_delete_context(doc);
}

TEST(OutputStream, DiscardAnOpenStream) {
    BufferDoc b;
    pw_begin_page(b.doc, 100, 100);
    // The offset of the page's current content stream object, which is where a discard may rewind
    // to.
    int64_t before = b.doc->objectOffsets[size_t(b.doc->contentStreams.back())];
    pw_out_puts(b.doc, "abc");
    EXPECT_EQ(pw_out_stream_input(b.doc), 3);
    EXPECT_TRUE(pw_out_discard_from(b.doc, before));
    EXPECT_EQ(pw_out_tell(b.doc), before);
    // After the rewind the position equals before, so an offset past the current end is refused.
    EXPECT_FALSE(pw_out_discard_from(b.doc, before + 1));
}
