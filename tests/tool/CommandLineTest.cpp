/*
 * Exercises the tool's command-line layer: trim_spaces, the saturating parse_decimal_int, the full
 * option table run through parse_command_line, and the tokenizer steps underneath it. Each option
 * case resets the globals, applies its edit to a copy of the defaults, and compares the global
 * tool_options() with that copy. JobDoubles installs recording jobs and a recording help opener,
 * so a help request becomes an entry in the shared call list and nothing is opened.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "CommandLineTestSupport.h"
#include "platform/TempFolder.h"
#include "tool/CommandLine.h"

namespace {

using Edit = std::function<void(ToolOptions&)>;

// Holds a command line, the change it should make to the default options, and how many help
// requests it should record.
struct OptionCase {
    const char* line;
    Edit expected;  // applied to the defaults
    int help_opened = 0;
};

// Resets the globals and returns the resulting options by value; each case edits this copy as its
// baseline.
ToolOptions defaults() {
    init_tool_globals();
    return tool_options();
}

}  // namespace

TEST(CommandLine, TrimSpaces) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {{"  a b  ", "a b"}, {"   ", ""}, {"", ""}, {"\ta\t", "\ta\t"}, {"x", "x"}};
    // Only blanks are trimmed. A tab on either side survives, and an all-blank line becomes empty.
    for (auto& c : cases) {
        std::string text = c.in;
        trim_spaces(text);
        EXPECT_EQ(text, c.out) << "'" << c.in << "'";
    }
}

TEST(CommandLine, ParseDecimalIntLikeTheRuntimeButSaturating) {
    struct {
        const char* text;
        int value;
    } cases[] = {{"16", 16},
                 {"  -30", -30},
                 {"+7x", 7},
                 {"12pt", 12},
                 {"abc", 0},
                 {"", 0},
                 {"-", 0},
                 {"99999999999", INT_MAX},
                 {"-99999999999", INT_MIN},
                 {"2147483647", INT_MAX},
                 {"-2147483648", INT_MIN},
                 {"\t\n5", 5},
                 {"1 2", 1}};
    // Leading whitespace, including tab and newline, is skipped, then an optional sign is read.
    // Digits stop at the first other character, and no digits gives 0. Out-of-range magnitudes
    // clamp to INT_MAX or INT_MIN instead of wrapping.
    for (auto& c : cases) EXPECT_EQ(parse_decimal_int(c.text), c.value) << c.text;
}

// Every option of the table and the tokenizer's edge cases, against the resulting options.
TEST(CommandLine, OptionTable) {
    // The last mode flag wins, but values given earlier stay, as in "-d 2 -s". An option with no
    // value, an empty quoted value or a glued value changes nothing. Unknown options, loose words,
    // a lone dash and upper case are skipped. Numeric -t options still set their field, so "-ts16"
    // and "-ts" give 0. Rotations above 360 are reduced modulo 360 (400 gives 40, 720 gives 0),
    // 360 stays, and negatives become 0.
    const OptionCase cases[] = {
        {"-s", [](ToolOptions& o) { o.job_mode = JobMode::Split; }},
        {"-s -d 2",
         [](ToolOptions& o) {
             o.job_mode = JobMode::DeletePages;
             o.delete_selection = "2";
         }},
        {"-d 2 -s",
         [](ToolOptions& o) {
             o.job_mode = JobMode::Split;
             o.delete_selection = "2";
         }},
        {"-e 3 -d",
         [](ToolOptions& o) {
             o.job_mode = JobMode::SplitEvery;
             o.group_size = "3";
         }},
        {"-s -e", [](ToolOptions& o) { o.job_mode = JobMode::Split; }},
        {"-d \"\" -e x",
         [](ToolOptions& o) {
             o.job_mode = JobMode::SplitEvery;
             o.group_size = "x";
         }},
        {"-sx", [](ToolOptions&) {}},
        {"-S", [](ToolOptions&) {}},
        {"-", [](ToolOptions&) {}},
        {"- -s", [](ToolOptions& o) { o.job_mode = JobMode::Split; }},
        {"word -s more", [](ToolOptions& o) { o.job_mode = JobMode::Split; }},
        {"-x value -s", [](ToolOptions& o) { o.job_mode = JobMode::Split; }},
        {"-o out.pdf -w secret -l log.txt",
         [](ToolOptions& o) {
             o.output_path = "out.pdf";
             o.password = "secret";
             o.log_path = "log.txt";
             o.log_set = true;
         }},
        {"-o \"my out.pdf\" -s",
         [](ToolOptions& o) {
             o.output_path = "my out.pdf";
             o.job_mode = JobMode::Split;
         }},
        {"-o \"open to the end", [](ToolOptions& o) { o.output_path = "open to the end"; }},
        {"-o\"x y\" -s", [](ToolOptions& o) { o.job_mode = JobMode::Split; }},
        {"-l", [](ToolOptions&) {}},
        {"-lfile", [](ToolOptions&) {}},
        {"-tt Hello",
         [](ToolOptions& o) {
             o.stamp_text = "Hello";
             o.stamp_text_set = true;
         }},
        {"-ttHello", [](ToolOptions&) {}},
        {"-tt", [](ToolOptions&) {}},
        {"-tt \"\" -s", [](ToolOptions& o) { o.job_mode = JobMode::Split; }},
        {"-tt \"Page \\p of \\c\" -tg",
         [](ToolOptions& o) {
             o.stamp_text = "Page \\p of \\c";
             o.stamp_text_set = true;
             o.stamp_under_content = true;
         }},
        {"-tgx", [](ToolOptions&) {}},
        {"-ts 20 -tc 8421504 -tp 5 -tx -10 -ty 7",
         [](ToolOptions& o) {
             o.stamp_font_size = 20;
             o.stamp_color = 8421504;
             o.stamp_position = 5;
             o.stamp_x_offset = -10;
             o.stamp_y_offset = 7;
         }},
        {"-ts16", [](ToolOptions& o) { o.stamp_font_size = 0; }},
        {"-ts", [](ToolOptions& o) { o.stamp_font_size = 0; }},
        {"-ts 12pt", [](ToolOptions& o) { o.stamp_font_size = 12; }},
        {"-tc 99999999999", [](ToolOptions& o) { o.stamp_color = INT_MAX; }},
        {"-tr 0", [](ToolOptions& o) { o.stamp_rotation = 0; }},
        {"-tr 45", [](ToolOptions& o) { o.stamp_rotation = 45; }},
        {"-tr -30", [](ToolOptions& o) { o.stamp_rotation = 0; }},
        {"-tr 400", [](ToolOptions& o) { o.stamp_rotation = 40; }},
        {"-tr 360", [](ToolOptions& o) { o.stamp_rotation = 360; }},
        {"-tr 720", [](ToolOptions& o) { o.stamp_rotation = 0; }},
        {"-tr 99999999999", [](ToolOptions& o) { o.stamp_rotation = INT_MAX % 360; }},
        {"-tq 5 -s", [](ToolOptions& o) { o.job_mode = JobMode::Split; }},
        {"-t", [](ToolOptions&) {}},
        {"-h -s", [](ToolOptions& o) { o.job_mode = JobMode::Split; }, 1},
        {"-s -? -h", [](ToolOptions& o) { o.job_mode = JobMode::Split; }, 2},
        {"-hx -help", [](ToolOptions&) {}, 0},
    };
    // Built once for all cases. It clears the call list only when constructed, which is why every
    // pass clears the list again.
    JobDoubles doubles;
    for (const OptionCase& c : cases) {
        ToolOptions expected = defaults();
        c.expected(expected);
        RecordedRun::calls().clear();
        // Each parse starts from freshly initialised globals, whatever the previous case left
        // behind.
        init_tool_globals();
        // Any non-empty line returns true, even one in which nothing is recognised.
        EXPECT_TRUE(parse_command_line(c.line)) << c.line;
        EXPECT_TRUE(tool_options() == expected) << c.line;
        // Help requests are counted from the recorded calls. "-h -s" records one and still applies
        // -s, so a help flag does not stop the parse; "-hx" and "-help" record none.
        EXPECT_EQ(doubles.calls().size(), static_cast<size_t>(c.help_opened)) << c.line;
    }
}

TEST(CommandLine, EmptyLineShowsHelpAndParsesNothing) {
    JobDoubles doubles;
    init_tool_globals();
    // An empty line returns false and records exactly one help call that carries the configured
    // help path.
    EXPECT_FALSE(parse_command_line(""));
    ASSERT_EQ(doubles.calls().size(), 1u);
    EXPECT_EQ(doubles.calls()[0], "help " + tool_options().help_file_path);
}

TEST(CommandLine, HelpFileLivesBesideTheProgram) {
    init_tool_globals();
    std::string self = platform::program_path();
    // The expected path is the program path cut after its last slash, plus a fixed name.
    // "/opt/t/run" gives "/opt/t/Command line.txt". With no slash, rfind returns npos, npos + 1
    // wraps to 0, and the name stands alone.
    EXPECT_EQ(tool_options().help_file_path,
              self.substr(0, self.rfind('/') + 1) + "Command line.txt");
}

TEST(CommandLine, TokenizerSteps) {
    // The helpers take the text after an option's dash and consume what they read from the front
    // of work.
    std::string work = "o \"a b\"\" -s";
    std::string value;
    EXPECT_TRUE(take_option_value(work, value));
    EXPECT_EQ(value, "a b");
    EXPECT_EQ(work, "\"\" -s");  // the closing quote is left for the next pass to drop
    // A token that is not an option returns false and is dropped together with its blanks, leaving
    // "-s".
    EXPECT_FALSE(next_token_is_option(work));
    EXPECT_EQ(work, "-s");
    EXPECT_TRUE(next_token_is_option(work));

    work = "s  -d 2";
    // A lone flag letter is accepted, and work is advanced past the blanks to the next option.
    EXPECT_TRUE(take_flag_option(work));
    EXPECT_EQ(work, "-d 2");
    work = "sx -d 2";
    // Letters glued to the flag make it invalid, yet the word is still consumed so that parsing
    // can go on.
    EXPECT_FALSE(take_flag_option(work));
    EXPECT_EQ(work, "-d 2");
    work = "o";
    value = "kept";
    // With no value left, the option fails, work ends empty and the output value keeps its earlier
    // contents.
    EXPECT_FALSE(take_option_value(work, value));
    EXPECT_EQ(work, "");
    EXPECT_EQ(value, "kept");
}
