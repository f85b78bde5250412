// A merge whose output passes the file-size limit (RLIMIT_FSIZE, SIGXFSZ at its default
// action) in a child process: the write fails instead of ending the process, the run reports
// the failure, and the input it was to replace keeps its bytes with no temporary file left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../writer/WriterTestUtil.h"
#include "e2e/JobTestSupport.h"
#include "tool/ToolMain.h"

using namespace writer_test;

TEST(FileSizeLimit, MergeOntoItsInputFailsAndCleansUp) {
    ScratchDir dir;
    std::string path = dir.file("in.pdf");
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        jobtest::text_stream(std::string(3000, 'x')),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    writeFile(path, jobtest::build_pdf(objects));
    const std::string before = readFile(path);
    int status = run_with_file_size_limit(before.size() + 500, [&] {
        int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, STDOUT_FILENO);
        return tool_main("-i " + path + " -i " + path + " -o " + path);
    });
    EXPECT_EQ(status, 1) << "1: the output failed; 128+: a signal ended the run";
    EXPECT_EQ(readFile(path), before);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.file("")))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"in.pdf"}) << "no temporary file stays";
}
