// End-to-end cases of the four jobs: console bytes, log file, exit status, output names,
// outputs that name inputs, targets that cannot be written and read-only inputs.
#include "JobTestSupport.h"

using namespace jobtest;

namespace {

// Fixture for the job cases: the five numbered samples are built once per suite, and each test
// gets its own folder holding copies of a.pdf (3 pages), c.pdf (2) and five.pdf (5). The expected
// page lists in every test rest on these counts.
class JobCasesTest : public ::testing::Test {
protected:
    // The numbered inputs are made once and copied into each test's folder.
    static void SetUpTestSuite()
    {
        // The pointer is static because SetUpTestSuite is static. It lives from here until
        // TearDownTestSuite deletes it, which also removes the folder and every sample in it.
        samples = new TempDir;
        make_numbered_pdf(*samples / "a.pdf", 3);
        make_numbered_pdf(*samples / "c.pdf", 2);
        make_numbered_pdf(*samples / "five.pdf", 5);
        make_numbered_pdf(*samples / "four.pdf", 4);
        make_numbered_pdf(*samples / "one.pdf", 1);
    }
    static void TearDownTestSuite()
    {
        delete samples;
        samples = nullptr;
    }
    void SetUp() override
    {
        // Only these three are copied for every test; four.pdf and one.pdf are copied by the tests
        // that use them.
        for (const char* name : {"a.pdf", "c.pdf", "five.pdf"})
            fs::copy_file(*samples / name, dir / name);
    }
    static TempDir* samples;
    // Builds one expected console block: the bracketed path and then the text, each ending in
    // CRLF. For example, msg("/t/a.pdf", "Add succeed.") gives "[/t/a.pdf]\r\nAdd succeed.\r\n".
    std::string msg(const std::string& path, const std::string& text)
    {
        return "[" + path + "]\r\n" + text + "\r\n";
    }
    // Constructed before SetUp runs and removed when the test object is destroyed, so no output
    // carries over between tests.
    TempDir dir;
};

TempDir* JobCasesTest::samples = nullptr;

TEST_F(JobCasesTest, MergeReportsEachInputInOrderAndSkipsOneThatCannotOpen)
{
    // b.pdf has text bytes rather than a PDF. Its failure must not stop c.pdf, and the output
    // holds only the pages of a.pdf and c.pdf.
    write_file(dir / "b.pdf", "not a pdf at all");
    CommandResult r = run_quire("-i a.pdf -i b.pdf -i c.pdf -o out.pdf", dir.path());
    EXPECT_EQ(r.out, msg(dir / "a.pdf", "Add succeed.") +
                         msg(dir / "b.pdf", "Add failed, can't open input file.") +
                         msg(dir / "c.pdf", "Add succeed."));
    EXPECT_EQ(r.status, 1);  // an input failed
    expect_output(dir / "out.pdf", pages_of(dir / "a.pdf", {1, 2, 3}) +
                                       pages_of(dir / "c.pdf", {1, 2}));
}

TEST_F(JobCasesTest, MergeTakesEachInputsSelection)
{
    // "4-2,5" is expected to yield only page 5, so the reversed range adds nothing. "ALL" takes
    // all three pages of a.pdf, and "2" takes page 2 of c.pdf.
    CommandResult r = run_quire("-i five.pdf 4-2,5 -i a.pdf ALL -i c.pdf 2 -o sel.pdf",
                                dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    expect_output(dir / "sel.pdf", pages_of(dir / "five.pdf", {5}) +
                                       pages_of(dir / "a.pdf", {1, 2, 3}) +
                                       pages_of(dir / "c.pdf", {2}));
    // Without "-o" the output is pdfmerge.pdf beside the first input.
    r = run_quire("-i five.pdf 2-3 -i c.pdf", dir.path());
    expect_output(dir / "pdfmerge.pdf", pages_of(dir / "five.pdf", {2, 3}) +
                                            pages_of(dir / "c.pdf", {1, 2}));
}

TEST_F(JobCasesTest, SplitWritesNumberedFilesBesideTheInput)
{
    // The copy gives the input a different stem, so the test shows the parts are named from the
    // input's stem with a four-digit number.
    fs::copy_file(dir / "a.pdf", dir / "report.pdf");
    CommandResult r = run_quire("-i report.pdf -s", dir.path());
    EXPECT_EQ(r.out, msg(dir / "report.pdf", "Split succeed."));
    EXPECT_EQ(r.status, 0);
    // Building the name as "report_000" plus p fits only single-digit page numbers, which holds
    // for three pages.
    for (int p = 1; p <= 3; ++p)
        expect_output(dir / ("report_000" + std::to_string(p) + ".pdf"),
                      pages_of(dir / "report.pdf", {p}));
    EXPECT_FALSE(fs::exists(dir / "report_0004.pdf"));
}

TEST_F(JobCasesTest, SplitEveryNGroupsPages)
{
    struct Case {
        const char* size;
        std::vector<std::vector<int>> groups;
    };
    // "0", "-3" and "abc" are each expected to split one page per file. "2" makes a short last
    // group of page 5 only, and "9" exceeds the page count, giving one file with all five pages.
    const Case cases[] = {
        {"2", {{1, 2}, {3, 4}, {5}}},
        {"0", {{1}, {2}, {3}, {4}, {5}}},
        {"-3", {{1}, {2}, {3}, {4}, {5}}},
        {"abc", {{1}, {2}, {3}, {4}, {5}}},
        {"9", {{1, 2, 3, 4, 5}}},
    };
    for (const Case& c : cases) {
        // Each case writes into its own folder, g<size>/, and the trailing slash makes "-o" name a
        // folder.
        std::string folder = std::string("g") + c.size + "/";
        CommandResult r = run_quire("-i five.pdf -e " + std::string(c.size) + " -o " + folder,
                                    dir.path());
        EXPECT_EQ(r.out, msg(dir / "five.pdf", "Split succeed.")) << c.size;
        // Counts the expected files from 1. After the loop it is one past the last, which the
        // check below uses to prove no extra file was made.
        size_t g = 1;
        for (const auto& pages : c.groups)
            expect_output(dir / (folder + "five_000" + std::to_string(g++) + ".pdf"),
                          pages_of(dir / "five.pdf", pages));
        EXPECT_FALSE(fs::exists(dir / (folder + "five_000" + std::to_string(g) + ".pdf")));
    }
}

TEST_F(JobCasesTest, DeleteKeepsTheOtherPages)
{
    // four.pdf is not part of SetUp, so it is copied here. Deleting 2-3 of its four pages keeps
    // pages 1 and 4 in <stem>_delete.pdf.
    fs::copy_file(*samples / "four.pdf", dir / "four.pdf");
    CommandResult r = run_quire("-i four.pdf -d 2-3", dir.path());
    EXPECT_EQ(r.out, msg(dir / "four.pdf", "Delete specify pages succeed."));
    expect_output(dir / "four_delete.pdf", pages_of(dir / "four.pdf", {1, 4}));

    fs::copy_file(*samples / "one.pdf", dir / "one.pdf");
    // With a one-page input, deleting page 1 is expected to report success and still write a
    // one-page output.
    r = run_quire("-i one.pdf -d 1", dir.path());
    EXPECT_EQ(r.out, msg(dir / "one.pdf", "Delete specify pages succeed."));
    expect_output(dir / "one_delete.pdf", pages_of(dir / "one.pdf", {1}));
}

TEST_F(JobCasesTest, DeleteWithAnInvalidSelectionWritesNothingAndFails)
{
    // Both a non-numeric range and a reversed one are refused for delete. Each run appends its own
    // entry to log.txt.
    for (const char* selection : {"x-y", "5-3"}) {
        CommandResult r =
            run_quire("-i five.pdf -d " + std::string(selection) + " -l log.txt", dir.path());
        EXPECT_EQ(r.out, msg(dir / "five.pdf",
                             "Delete specify pages failed, page selection is not valid."));
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(fs::exists(dir / "five_delete.pdf"));
    }
    // Two identical entries show the second run appended to the log rather than rewriting it.
    EXPECT_EQ(read_file(dir / "log.txt"),
              dir / "five.pdf" + "\r\nPage selection is not valid.\r\n" + dir / "five.pdf" +
                  "\r\nPage selection is not valid.\r\n");
}

TEST_F(JobCasesTest, DeletingEveryPageKeepsNoOutput)
{
    // "1-" runs to the last page, so all three pages go. Success is reported, but no output file
    // is kept.
    CommandResult r = run_quire("-i a.pdf -d 1-", dir.path());
    EXPECT_EQ(r.out, msg(dir / "a.pdf", "Delete specify pages succeed."));
    EXPECT_FALSE(fs::exists(dir / "a_delete.pdf"));
    // rfind with position 0 is a starts-with test: no entry whose name begins with ".quire" may
    // remain in the folder.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().rfind(".quire", 0), std::string::npos);
}

TEST_F(JobCasesTest, LogFileKeepsBothRunsOldestFirst)
{
    std::string log = dir / "logs/run.log";
    // logs/ does not exist beforehand, so the log's folder is created on demand.
    run_quire("-i a.pdf -s -o s1/ -l logs/run.log", dir.path());
    run_quire("-i a.pdf -i nothere.pdf -i c.pdf -o m.pdf -l logs/run.log", dir.path());
    std::string a = dir / "a.pdf", c = dir / "c.pdf";
    // The split logs "Split pdf succeed." where the console says "Split succeed.". The missing
    // nothere.pdf has no entry, and the split's entry comes first.
    EXPECT_EQ(read_file(log), a + "\r\nSplit pdf succeed.\r\n" + a + "\r\nAdd succeed.\r\n" + c +
                                  "\r\nAdd succeed.\r\n");
}

TEST_F(JobCasesTest, LogFileThatIsAnInputIsRefused)
{
    std::string before = read_file(dir / "a.pdf");
    // The log path names the input itself. The split still succeeds, but the status turns to 1,
    // and the byte comparison below shows a.pdf was not written over.
    CommandResult r = run_quire("-i a.pdf -s -o parts/ -l a.pdf", dir.path());
    EXPECT_EQ(r.out, msg(dir / "a.pdf", "Split succeed."));
    EXPECT_EQ(r.status, 1);  // the log could not be written
    EXPECT_EQ(read_file(dir / "a.pdf"), before);
}

TEST_F(JobCasesTest, PathsWithPercentSignsArePrintedAsTheyAre)
{
    // The name holds printf-style conversions and a space. It is quoted on the command line and
    // must appear unchanged both on the console and in the part's name.
    fs::copy_file(dir / "a.pdf", dir / "100%s %d.pdf");
    CommandResult r = run_quire("-i \"100%s %d.pdf\" -s", dir.path());
    EXPECT_EQ(r.out, msg(dir / "100%s %d.pdf", "Split succeed."));
    EXPECT_TRUE(fs::exists(dir / "100%s %d_0003.pdf"));
}

TEST_F(JobCasesTest, OutputThatNamesAnInputReplacesItWithTheCompleteResult)
{
    // a-orig.pdf keeps the original pages as a reference, since the merge below replaces a.pdf.
    fs::copy_file(dir / "a.pdf", dir / "a-orig.pdf");
    CommandResult r = run_quire("-i a.pdf -i c.pdf -o a.pdf", dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    // The result holds all of the original a.pdf before c.pdf, so a.pdf was read in full before
    // being replaced.
    expect_output(dir / "a.pdf", pages_of(dir / "a-orig.pdf", {1, 2, 3}) +
                                     pages_of(dir / "c.pdf", {1, 2}));

    // A delete whose "-o" folder is the input's folder writes over the input.
    fs::copy_file(dir / "five.pdf", dir / "five-orig.pdf");
    // With "-o" naming a folder, the delete output keeps the input's file name, here five.pdf
    // itself.
    r = run_quire("-i five.pdf -d 1,5 -o ./", dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    expect_output(dir / "five.pdf", pages_of(dir / "five-orig.pdf", {2, 3, 4}));

    // A second merge of a folder that now holds pdfmerge.pdf.
    fs::create_directory(dir / "f");
    fs::copy_file(dir / "c.pdf", dir / "f/c.pdf");
    // The first run leaves f/pdfmerge.pdf, made from c's two pages and a-orig's three. Its status
    // is not checked.
    run_quire("-i f/ -i a-orig.pdf -o f/", dir.path());
    r = run_quire("-i f/ -o f/", dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    // In the second run the old pdfmerge.pdf is read as an input while also being the target. The
    // expected order puts c.pdf's pages before it.
    expect_output(dir / "f/pdfmerge.pdf", pages_of(dir / "c.pdf", {1, 2}) +
                                              pages_of(dir / "c.pdf", {1, 2}) +
                                              pages_of(dir / "a-orig.pdf", {1, 2, 3}));
}

TEST_F(JobCasesTest, OutputThatCannotBePutInPlaceIsReportedAfterTheInputs)
{
    fs::create_directory(dir / "taken.pdf");  // a folder stands where the output should go
    CommandResult r = run_quire("-i a.pdf -i c.pdf -o taken.pdf", dir.path());
    // The target's failure is printed after both inputs report success, and under the target's own
    // path.
    EXPECT_EQ(r.out, msg(dir / "a.pdf", "Add succeed.") + msg(dir / "c.pdf", "Add succeed.") +
                         msg(dir / "taken.pdf", "Merge failed, can't create target file."));
    EXPECT_EQ(r.status, 1);
    // The folder standing in the way is left in place, and the check below finds no leftover
    // ".quire" entry.
    EXPECT_TRUE(fs::is_directory(dir / "taken.pdf"));
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().rfind(".quire", 0), std::string::npos);
}

TEST_F(JobCasesTest, SymbolicLinkTargetReplacesTheFileItNames)
{
    fs::copy_file(*samples / "one.pdf", dir / "real.pdf");
    // A relative link, so it resolves inside the test folder. real.pdf starts with one page.
    fs::create_symlink("real.pdf", dir / "link.pdf");
    CommandResult r = run_quire("-i a.pdf -i c.pdf -o link.pdf", dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    // The link survives as a link and the merged pages land in real.pdf, so writing follows the
    // link instead of replacing it.
    EXPECT_TRUE(fs::is_symlink(dir / "link.pdf"));
    expect_output(dir / "real.pdf", pages_of(dir / "a.pdf", {1, 2, 3}) +
                                        pages_of(dir / "c.pdf", {1, 2}));
}

// Runs quire as an unprivileged user (root may write any file).
CommandResult run_quire_as_nobody(const std::string& args, const std::string& dir)
{
    // setpriv sets the real and effective user and group IDs to 65534 and drops the supplementary
    // groups. This works only when the caller is root, hence the skip in the test. args are passed
    // through unquoted.
    return run_command("setpriv --reuid=65534 --regid=65534 --clear-groups " +
                           shell_quote(QUIRE_BIN) + " " + args,
                       dir);
}

TEST_F(JobCasesTest, ReadOnlyInputIsReadAndUnwritableTargetIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to switch to an unprivileged user";
    // The folder is opened to everyone so the switched user can create parts/ in it. a.pdf becomes
    // mode 0444, so the split can only read it.
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(dir / "a.pdf", fs::perms::owner_read | fs::perms::group_read |
                                       fs::perms::others_read);
    std::string before = read_file(dir / "a.pdf");
    CommandResult r = run_quire_as_nobody("-i a.pdf -s -o parts/", dir.path());
    EXPECT_EQ(r.out, msg(dir / "a.pdf", "Split succeed.")) << r.err;
    EXPECT_EQ(r.status, 0);
    expect_output(dir / "parts/a_0002.pdf", pages_of(dir / "a.pdf", {2}));

    // An existing target that this user cannot write: refused, left as it was.
    write_file(dir / "locked.pdf", "keep me");
    // locked.pdf is owned by root with mode 0404, so user 65534 falls under "others" and can only
    // read it.
    fs::permissions(dir / "locked.pdf", fs::perms::owner_read | fs::perms::others_read);
    r = run_quire_as_nobody("-i a.pdf -i c.pdf -o locked.pdf", dir.path());
    // Only the target's line is expected, with no "Add" lines. This differs from the
    // folder-in-the-way case.
    EXPECT_EQ(r.out, msg(dir / "locked.pdf", "Merge failed, can't create target file."));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(dir / "locked.pdf"), "keep me");
    EXPECT_EQ(read_file(dir / "a.pdf"), before);

    // A target folder this user cannot write into: nothing is left behind.
    fs::create_directory(dir / "closed");
    // Mode 0705 lets others enter and list closed/ but not create files in it. The delete target
    // becomes closed/five.pdf, and the folder must stay empty afterwards.
    fs::permissions(dir / "closed", fs::perms::owner_all | fs::perms::others_read |
                                        fs::perms::others_exec);
    r = run_quire_as_nobody("-i five.pdf -d 2 -o closed/", dir.path());
    EXPECT_EQ(r.out, msg(dir / "closed/five.pdf",
                         "Delete specify pages failed, can't create target file."));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(fs::is_empty(dir / "closed"));
}

}  // namespace
