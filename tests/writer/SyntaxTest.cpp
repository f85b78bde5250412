// The writer's syntax scanner over object texts and the chunked file scanner of append mode:
// names inside strings and comments, names that are prefixes of others, nesting, numbers in
// their PDF forms, references, and tokens split across chunk refills.
#include <gtest/gtest.h>

#include <cstdio>

#include "writer/PwDocument.h"
#include "writer/WriterTestUtil.h"
#include "writer/append.h"
#include "writer/append_scan.h"
#include "writer/syntax.h"

namespace {

using namespace writer_test;

TEST(Syntax, FindKeyMatchesWholeNamesAtTheTopOnly) {
    struct Case {
        std::string text;
        const char* key;
        const char* value;  // null: not found
        PwSyntaxMatch match = PwSyntaxMatch::Exact;
    } cases[] = {
        {"<< /A (/B 1) /B 2 >>", "/B", "2"},       // a name inside a string
        {"<< /A (x\\) /B 7) /B 3 >>", "/B", "3"},  // an escaped parenthesis
        {"<< /Font 1 /F 2 >>", "/F", "2"},         // a prefix of another name
        {"<< /Font 1 >>", "/Fo", nullptr},
        {"<< /A << /B 1 >> /B [ << /B 5 >> ] >>", "/B", "[ << /B 5 >> ]"},  // nested
        {"<< /A << /B 1 >> >>", "/B", nullptr},
        {"<< % /B 9\n /B 4 >>", "/B", "4"},        // a comment
        {"<< /A <2F42> /B 5 >>", "/B", "5"},       // a hex string
        {"<< /F#6fnt 6 >>", "/Font", "6"},         // #xx in a name
        {"<< /R 12 0 R /S 1 >>", "/R", "12 0 R"},  // a reference is one value
        {"<< /annots 8 >>", "/Annots", "8", PwSyntaxMatch::IgnoreCase},
        {"<< /annots 8 >>", "/Annots", nullptr},
        {"<< /A 1 >> stream\n/B 2", "/B", nullptr},  // stream data is never read
    };
    for (const Case& c : cases) {
        size_t v = 0, e = 0, close = 0;
        bool found = pw_syntax_find_key(c.text, 0, c.key, v, e, close, c.match);
        EXPECT_EQ(found, c.value != nullptr) << c.text;
        if (found && c.value) {
            EXPECT_EQ(c.text.substr(v, e - v), c.value) << c.text;
        }
    }
    EXPECT_EQ(pw_syntax_find_name("<< /A 1 >> stream\n/B", "B", 0), kPwSyntaxNpos);
    EXPECT_EQ(pw_syntax_find_name("[/PDF/TextX(/Text)/Text]", "Text", 0), 23u);
    EXPECT_EQ(pw_syntax_object_end(std::string(100, '[') + std::string(100, ']'), 0),
              kPwSyntaxNpos);
    EXPECT_EQ(pw_syntax_object_end("(never closed", 0), kPwSyntaxNpos);
    EXPECT_EQ(pw_syntax_object_dict("12 0 obj % c\n<< /A 1 >> endobj"), 13u);
}

TEST(Syntax, NumbersAndReferences) {
    const std::pair<const char*, double> numbers[] = {
        {"-4", -4},     {"-10.5", -10.5}, {".5", 0.5},     {"+3", 3},    {"4.", 4},
        {" 612 ", 612}, {"6.12e2", 612},  {"-1E-1", -0.1}, {"1e+2", 100}};
    for (const auto& [text, value] : numbers) {
        double v = 0;
        EXPECT_TRUE(pw_syntax_number(text, 0, &v, nullptr)) << text;
        EXPECT_EQ(v, value) << text;
    }
    for (const char* bad :
         {"--4", "1.2.3", "abc", "-", "", "4x", "1e", "1e+", "1ex", "e2", "1e400"}) {
        double v = 0;
        EXPECT_FALSE(pw_syntax_number(bad, 0, &v, nullptr)) << bad;
    }
    int64_t i = 0;
    EXPECT_TRUE(pw_syntax_integer("-4", 0, &i, nullptr));
    EXPECT_EQ(i, -4);
    EXPECT_FALSE(pw_syntax_integer("4.5", 0, &i, nullptr));
    EXPECT_FALSE(pw_syntax_integer("99999999999999999999", 0, &i, nullptr));
    int32_t n = 0, g = 0;
    EXPECT_EQ(pw_syntax_reference("12 0 R]", 0, &n, &g), 6u);
    EXPECT_EQ(n, 12);
    for (const char* bad : {"12 0 RG", "-1 0 R", "1 70000 R", "1 0", "1.0 0 R", "3000000000 0 R"})
        EXPECT_EQ(pw_syntax_reference(bad, 0, &n, &g), kPwSyntaxNpos) << bad;
}

TEST(Syntax, LiteralsAndHexStrings) {
    const std::pair<std::string, std::string> cases[] = {
        {"(a\\(b)", "a(b"},   {"(\\101\\60x)", "A0x"}, {"(\\0)", std::string(1, '\0')},
        {"(x\\\ny)", "xy"},   {"(x\\\r\ny)", "xy"},    {"(\\n\\t\\q)", "\n\tq"},
        {"(a(b)c)", "a(b)c"}, {"<41 42 4>", "AB@"},    {"<fe FF>", "\xFE\xFF"},
    };
    for (const auto& [text, bytes] : cases) {
        std::string out;
        EXPECT_TRUE(pw_read_info_value(text, 0, out)) << text;
        EXPECT_EQ(out, bytes) << text;
    }
    std::string out;
    EXPECT_FALSE(pw_read_info_value("<< /A 1 >>", 0, out));
    EXPECT_FALSE(pw_read_info_value("/Name", 0, out));
}

// Tokens straddling the end of the first chunk are read whole; a comment that crosses it is
// skipped; the end of the data ends the scan.
TEST(Syntax, ChunkRefillsCarryTheUnreadTail) {
    ScratchDir dir;
    std::string path = dir.file("chunks.txt");
    std::string text(kPwChunkSize - 3, ' ');
    text += "12345 % a comment across the boundary\n-17 3 10000000123 00000 n";
    std::string second(kPwChunkSize - 2, ' ');
    text += second + "%\n98765";
    writeFile(path, text);
    PwDocument* doc = pw_create_default();
    pw_use_output_file(doc, std::fopen(path.c_str(), "rb"), path.c_str());
    PwChunk chunk;
    ASSERT_TRUE(pw_chunk_start(doc, chunk, 0));
    int64_t v = 0;
    ASSERT_TRUE(pw_scan_number(doc, chunk, &v));
    EXPECT_EQ(v, 12345);
    ASSERT_TRUE(pw_scan_number(doc, chunk, &v));
    EXPECT_EQ(v, -17);
    ASSERT_TRUE(pw_scan_number(doc, chunk, &v));
    EXPECT_EQ(v, 3);
    ASSERT_TRUE(pw_scan_count(doc, chunk, &v));  // a count run into the first offset
    EXPECT_EQ(v, 1);
    ASSERT_TRUE(pw_scan_number(doc, chunk, &v));
    EXPECT_EQ(v, 123);
    std::string word;
    ASSERT_TRUE(pw_scan_token(doc, chunk, word));
    ASSERT_TRUE(pw_scan_token(doc, chunk, word));
    EXPECT_EQ(word, "n");
    ASSERT_TRUE(pw_scan_number(doc, chunk, &v));
    EXPECT_EQ(v, 98765);
    EXPECT_EQ(pw_chunk_offset(chunk), int64_t(text.size()));
    EXPECT_FALSE(pw_scan_number(doc, chunk, &v));  // the end of the data
    EXPECT_EQ(pw_scan_next_nonwhite(doc, chunk), -1);
    pw_free_document_data(doc);  // closes the file
    pw_delete_context(doc);
}

}  // namespace
