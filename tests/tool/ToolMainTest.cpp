/*
 * These tests check how tool_main turns a command line into jobs. A fixture fills a temporary
 * folder with small PDF-headed files and one text file, runs the tool with "$" replaced by that
 * folder, and keeps the captured standard output. Each case compares the exit status, the printed
 * text and the job calls recorded through JobDoubles against expected values. Further tests cover
 * job and log failures setting status 1, and how folder inputs are expanded with their page
 * selections.
 */
#include <gtest/gtest.h>

#include "CommandLineTestSupport.h"
#include "platform/TempFolder.h"
#include "tool/CommandLine.h"
#include "tool/InputCollection.h"
#include "tool/ToolMain.h"

namespace {

class ToolMainTest : public testing::Test {
  protected:
    void SetUp() override {
        // Each file holds only a PDF header. D.PDF checks an upper-case extension and e.txt a file
        // that is not a PDF.
        for (const char* name : {"a.pdf", "b.pdf", "docs/c.pdf", "docs/D.PDF", "docs/e.txt"})
            dir_.write(name, "%PDF-1.4\n");
    }
    // Runs the tool on the line ("$" stands for the temporary folder); returns the status and
    // keeps what it printed.
    int run(const std::string& line) {
        std::string expanded;
        // Every "$" is replaced by the folder path with no quoting, so the folder path must not
        // need escaping on the command line.
        for (char c : line) expanded += c == '$' ? dir_.path() : std::string(1, c);
        // Capture and GetCapturedStdout must stay paired around tool_main so that each run's
        // output is kept apart.
        testing::internal::CaptureStdout();
        int status = tool_main(expanded);
        printed_ = testing::internal::GetCapturedStdout();
        return status;
    }
    std::string path(const std::string& name) const { return dir_ / name; }

    TempFolder dir_;
    JobDoubles doubles_;
    std::string printed_;
};

// The text printed, with CR LF, whenever no usable input remains.
const char kNoInput[] = "No supported file input.\r\n";

}  // namespace

// Which job runs with which names, and the exit status, for each kind of command line.
TEST_F(ToolMainTest, DispatchTable) {
    // init_tool_globals runs before help_file_path is read, since the expected help call is built
    // from it.
    init_tool_globals();
    const std::string help = "help " + tool_options().help_file_path;
    struct Case {
        std::string line;
        std::vector<std::string> calls;
        int status;
        std::string printed;
    } cases[] = {
        {"-i $/a.pdf", {}, 0, ""},
        {"-i $/a.pdf -s", {"split " + path("a.pdf") + " " + path("a")}, 0, ""},
        {"-i $/a.pdf -e 2", {"split_every " + path("a.pdf") + " " + path("a")}, 0, ""},
        {"-i $/a.pdf -d 2-3", {"delete " + path("a.pdf") + " " + path("a_delete.pdf")}, 0, ""},
        {"-i $/a.pdf -s -d 2", {"delete " + path("a.pdf") + " " + path("a_delete.pdf")}, 0, ""},
        {"-i $/a.pdf -d 2 -s", {"split " + path("a.pdf") + " " + path("a")}, 0, ""},
        {"-i $/a.pdf -i $/b.pdf -s", {"merge " + path("pdfmerge.pdf")}, 0, ""},
        {"-i $/docs", {"merge " + path("docs/pdfmerge.pdf")}, 0, ""},
        {"-i $/docs/ -i $/a.pdf -o $/out", {"merge " + path("out.pdf")}, 0, ""},
        {"-i $/b.pdf -i $/a.pdf -o $/m/", {"merge " + path("m/pdfmerge.pdf")}, 0, ""},
        {"-i $/a.pdf -s -o $/parts", {"split " + path("a.pdf") + " " + path("parts/a")}, 0, ""},
        {"-i $/a.pdf -d 1 -o $/kept", {"delete " + path("a.pdf") + " " + path("kept.pdf")}, 0, ""},
        {"-i $/missing.pdf 1-3 -s", {}, 1, kNoInput},
        {"-i $/docs/e.txt -s", {}, 1, kNoInput},
        {"-s", {}, 1, kNoInput},
        {"", {help}, 0, ""},
        {"   ", {help}, 0, ""},
        {"-h", {help}, 1, kNoInput},
        {"-h -i $/a.pdf -s", {help, "split " + path("a.pdf") + " " + path("a")}, 0, ""},
        {"-i $/a.pdf -l $/run.log", {"log"}, 0, ""},
        {"-i $/a.pdf -i $/b.pdf -l $/run.log", {"merge " + path("pdfmerge.pdf"), "log"}, 0, ""},
        {"-i $/missing.pdf -l $/run.log", {}, 1, kNoInput},
    };
    for (const Case& c : cases) {
        // The recorded calls are cleared so that each case compares only its own jobs.
        RecordedRun::calls().clear();
        EXPECT_EQ(run(c.line), c.status) << c.line;
        EXPECT_EQ(doubles_.calls(), c.calls) << c.line;
        EXPECT_EQ(printed_, c.printed) << c.line;
        EXPECT_TRUE(tool_options().input_paths.empty());  // the lists are emptied at the end
        EXPECT_TRUE(tool_options().collected_paths.empty());
    }
    EXPECT_TRUE(platform::is_directory(path("m")));      // a merge "-o" folder is created
    EXPECT_TRUE(platform::is_directory(path("parts")));  // a split "-o" is always a folder
}

TEST_F(ToolMainTest, FailuresMakeTheStatusOne) {
    // A failing job gives status 1.
    RecordedRun::fail_job() = true;
    EXPECT_EQ(run("-i $/a.pdf -s"), 1);
    RecordedRun::fail_job() = false;
    // With the job passing but the log failing, the status is still 1 and the log call is still
    // recorded last.
    RecordedRun::log_result() = false;
    EXPECT_EQ(run("-i $/a.pdf -s -l $/log.txt"), 1);
    EXPECT_EQ(doubles_.calls().back(), "log");
    EXPECT_EQ(run("-i $/a.pdf -s"), 0);  // a new run starts from fresh options
}

TEST_F(ToolMainTest, FolderInputsCollectSortedWithTheirSelection) {
    testing::internal::CaptureStdout();
    init_tool_globals();
    // The folder gets the selection "2-3" and a.pdf none; stdout is captured because collecting
    // may print.
    ASSERT_TRUE(parse_command_line("-i " + dir_.path() + "/docs 2-3 -i " + path("a.pdf")));
    ToolOptions& options = tool_options();
    for (size_t i = 0; i < options.input_paths.size(); ++i)
        add_input_path(options.input_paths[i], options.input_selections[i]);
    testing::internal::GetCapturedStdout();
    std::vector<std::string> paths = {path("docs/D.PDF"), path("docs/c.pdf"), path("a.pdf")};
    // Files from the folder are sorted by byte value, so D.PDF comes before c.pdf, and e.txt is
    // skipped. Each file takes the folder's selection, while an input given without one gets
    // "all".
    std::vector<std::string> selections = {"2-3", "2-3", "all"};
    EXPECT_EQ(options.collected_paths, paths);
    EXPECT_EQ(options.collected_selections, selections);
}
