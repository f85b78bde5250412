/*
 * Checks how "-i" words on a command line become input paths paired with page selection words, how
 * a folder input expands into its PDF files, how the PDF extension is recognised, and how output
 * names and folders are derived for merge, delete and split jobs. All results are read back from
 * the shared tool_options(), so each case first calls init_tool_globals(); otherwise inputs from
 * an earlier case would still be in the lists.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/Platform.h"
#include "platform/TempFolder.h"
#include "tool/CommandLine.h"
#include "tool/InputCollection.h"
#include "tool/ToolOptions.h"

namespace {

// A copy of the two parallel lists after a parse: selections[i] is the page selection word for
// paths[i].
struct Accepted {
    std::vector<std::string> paths;
    std::vector<std::string> selections;
};

// Resets the shared options before parsing, so each call sees only the inputs of its own line.
Accepted parse_inputs(const std::string& line) {
    init_tool_globals();
    parse_command_line(line);
    return {tool_options().input_paths, tool_options().input_selections};
}

}  // namespace

// An input with no selection word after it gets "all". A folder path gains a trailing "/", and "."
// and ".." parts are resolved. A missing file is dropped together with its selection word, and an
// empty or unquoted-glued "-i" adds nothing.
TEST(InputCollection, AcceptedInputsAndSelectionWords) {
    TempFolder dir;
    std::string a = dir.write("a.pdf", "");
    std::string b = dir.write("b.pdf", "");
    std::string spaced = dir.write("my docs/c d.pdf", "");
    const std::string d = dir.path();
    struct Case {
        std::string line;
        std::vector<std::string> paths, selections;
    } cases[] = {
        {"-i " + a + " 1-3 -i " + b, {a, b}, {"1-3", "all"}},
        {"-i \"" + spaced + "\" 2", {spaced}, {"2"}},
        {"-i \"" + d + "/my docs\"", {d + "/my docs/"}, {"all"}},
        {"-i " + d, {d + "/"}, {"all"}},
        {"-i " + d + "/./x/../a.pdf", {a}, {"all"}},
        {"-i " + d + "/missing.pdf 1-3 -i " + b, {b}, {"all"}},
        {"-i " + a + " -3", {a}, {"all"}},  // a selection word cannot begin with "-"
        {"-i " + a + " 5,7 junk", {a}, {"5,7"}},
        {"-i " + a + " \"1, 3\"", {a}, {"\"1,"}},  // selection words cannot be quoted
        {"-i" + a, {}, {}},
        {"-i", {}, {}},
        {"-i \"\" 2", {}, {}},
        {"-i \"" + a, {a}, {"all"}},  // an open quote runs to the end
    };
    for (const Case& c : cases) {
        Accepted got = parse_inputs(c.line);
        EXPECT_EQ(got.paths, c.paths) << c.line;
        EXPECT_EQ(got.selections, c.selections) << c.line;
    }
    // A dropped input's selection word is skipped; the options after it still count.
    parse_inputs("-i " + d + "/missing.pdf 1-3 -s");
    // The line drops missing.pdf and its "1-3", yet "-s" after them still sets the split mode.
    EXPECT_EQ(tool_options().job_mode, JobMode::Split);
}

// The expected order is byte-wise, so "10.pdf" comes before "2.pdf" and "B.pdf" before "a.pdf". A
// symlink to a regular file and an upper-case extension are kept. The folder named folder.pdf, the
// FIFO, the dangling link, non-PDF names and the subfolder's files are all left out.
TEST(InputCollection, FolderCollectsReadableRegularPdfFilesSortedByName) {
    TempFolder dir;
    for (const char* name : {"b.pdf", "B.pdf", "a.pdf", "10.pdf", "2.pdf", "x.PDF", "x.pdf.bak",
                             "note.txt", "sub/inner.pdf"})
        dir.write(name, "");
    std::filesystem::create_directory(dir / "folder.pdf");
    ASSERT_EQ(mkfifo((dir / "fifo.pdf").c_str(), 0600), 0);
    ASSERT_EQ(symlink((dir / "a.pdf").c_str(), (dir / "link.pdf").c_str()), 0);
    ASSERT_EQ(symlink((dir / "none.pdf").c_str(), (dir / "dangling.pdf").c_str()), 0);

    init_tool_globals();
    collect_pdfs_in_directory(dir.path(), "1-2");
    std::vector<std::string> expected;
    for (const char* name : {"10.pdf", "2.pdf", "B.pdf", "a.pdf", "b.pdf", "link.pdf", "x.PDF"})
        expected.push_back(dir / name);
    EXPECT_EQ(tool_options().collected_paths, expected);
    // Every file collected from one folder carries that folder's selection word.
    EXPECT_EQ(tool_options().collected_selections, std::vector<std::string>(7, "1-2"));

    // add_input_path rejects a file with the wrong extension and a FIFO, but expands a folder it
    // is given.
    init_tool_globals();
    add_input_path(dir / "x.pdf.bak", "all");
    add_input_path(dir / "note.txt", "all");
    add_input_path(dir / "fifo.pdf", "all");
    EXPECT_TRUE(tool_options().collected_paths.empty());
    add_input_path(dir / "sub", "4");
    EXPECT_EQ(tool_options().collected_paths, std::vector<std::string>{dir / "sub/inner.pdf"});
}

TEST(InputCollection, HasPdfExtension) {
    struct {
        const char* path;
        bool pdf;
    } cases[] = {{"a.pdf", true},     {"/x/a.PdF", true}, {"a.pdf.bak", false}, {"a", false},
                 {"/x.pdf/a", false}, {"a.pdfx", false},  {"/x/.pdf", true},    {"a.p df", false}};
    // Only the last path component counts, case-insensitively; a name that is just ".pdf" still
    // qualifies.
    for (auto& c : cases) EXPECT_EQ(has_pdf_extension(c.path), c.pdf) << c.path;
}

// Each job's output name with "-o" absent, a file and a folder.
TEST(InputCollection, OutputNames) {
    // With no "-o", each name is built beside the first input. A file output without a PDF
    // extension gets ".pdf" added, a trailing "/" marks a folder, and a relative name is resolved
    // against the working directory. The split base always treats the output as a folder, even
    // "s.pdf".
    TempFolder dir;
    const std::string d = dir.path();
    const std::string cwd = std::filesystem::current_path().string();
    struct Case {
        std::string (*name)();
        std::string output;
        std::string expected;
    } cases[] = {
        {merge_output_name, "", d + "/in/pdfmerge.pdf"},
        {merge_output_name, d + "/out", d + "/out.pdf"},
        {merge_output_name, d + "/out.PDF", d + "/out.PDF"},
        {merge_output_name, d + "/o1/deeper/out.pdf", d + "/o1/deeper/out.pdf"},
        {merge_output_name, d + "/m/", d + "/m/pdfmerge.pdf"},
        {merge_output_name, d + "/m/../n/", d + "/n/pdfmerge.pdf"},
        {merge_output_name, "rel", cwd + "/rel.pdf"},
        {delete_output_name, "", d + "/in/a_delete.pdf"},
        {delete_output_name, d + "/kept", d + "/kept.pdf"},
        {delete_output_name, d + "/dl/", d + "/dl/a.pdf"},
        {split_base_name, "", d + "/in/a"},
        {split_base_name, d + "/parts", d + "/parts/a"},
        {split_base_name, d + "/s.pdf", d + "/s.pdf/a"},
        {split_base_name, d + "/t/", d + "/t/a"},
    };
    for (const Case& c : cases) {
        init_tool_globals();
        // a.pdf is never created: the names are derived from the path string alone.
        tool_options().collected_paths = {d + "/in/a.pdf"};
        tool_options().output_path = c.output;
        EXPECT_EQ(c.name(), c.expected) << c.output;
    }
    // Naming creates each output folder it needs as a side effect.
    for (const char* folder : {"/o1/deeper", "/m", "/n", "/dl", "/parts", "/s.pdf", "/t"})
        EXPECT_TRUE(platform::is_directory(d + folder)) << folder;
    EXPECT_FALSE(platform::path_exists(d + "/out.pdf"));  // only folders are created
}

// An empty path yields OutputKind::None and false. A folder path is created and keeps its "/", and
// prepare_output_directory appends the "/" itself.
TEST(InputCollection, PrepareOutputPaths) {
    TempFolder dir;
    std::string path;
    EXPECT_EQ(prepare_output_file(path), OutputKind::None);
    EXPECT_FALSE(prepare_output_directory(path));
    path = dir / "f/";
    EXPECT_EQ(prepare_output_file(path), OutputKind::Folder);
    EXPECT_EQ(path, dir / "f/");
    EXPECT_TRUE(platform::is_directory(dir / "f"));
    path = dir / "g";
    EXPECT_TRUE(prepare_output_directory(path));
    EXPECT_EQ(path, dir / "g/");
    EXPECT_TRUE(platform::is_directory(dir / "g"));
}
