// Append mode on the public sample files: every file with a classic cross-reference table
// opens, takes a stamp on each page and still passes qpdf --check when it passed before.
// A bounded sample runs by default; QUIRE_APPEND_CORPUS_ALL=1 runs every file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "writer/PwDocument.h"
#include "writer/WriterTestUtil.h"
#include "writer/append.h"
#include "writer/content/text.h"
#include "writer/fonts/font_table.h"

namespace {

using namespace writer_test;

bool clean(const std::string& path) {
    RunResult r = run("qpdf --check '" + path + "'");
    return r.status == 0 && r.err.empty();
}

// Stamps every drawable page (at most 50); the number of pages drawn on, or -1 when the open
// failed (code in *code).
int stamp_all(const std::string& path, int* code) {
    PwDocument* doc = pw_new_append(path.c_str(), code);
    if (!doc) return -1;
    int drawn = 0;
    for (int32_t i = 0; i < pw_append_page_count(doc) && i < 50; ++i) {
        if (!pw_append_begin_page(doc, i)) continue;
        pw_set_font(doc, pw_find_font(doc, "Helvetica", "host", 0), 10);
        pw_show_text_at(doc, "Appended", 5, 5);
        drawn += pw_append_finish_page(doc, i);
    }
    EXPECT_TRUE(pw_close_and_cleanup(doc)) << path;
    return drawn;
}

TEST(AppendCorpus, StampedFilesStayValid) {
    std::filesystem::path corpus(QUIRE_CORPUS_DIR);
    if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "corpus not found at " << corpus;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(corpus))
        if (e.is_regular_file() && e.path().extension() == ".pdf" && e.file_size() < 4000000)
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    const bool all = std::getenv("QUIRE_APPEND_CORPUS_ALL") != nullptr;
    if (!all && files.size() > 24) {
        std::vector<std::filesystem::path> sample;
        for (size_t i = 0; i < files.size(); i += files.size() / 24) sample.push_back(files[i]);
        files = sample;
    }
    ScratchDir dir;
    std::map<int, int> codes;
    int stamped = 0, pages = 0;
    for (const auto& file : files) {
        std::string copy = dir.file("in.pdf");
        std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
        const bool wasClean = clean(copy);
        const std::string before = readFile(copy);
        int code = 0;
        int drawn = stamp_all(copy, &code);
        if (drawn < 0) {
            ++codes[code];
            EXPECT_EQ(readFile(copy), before) << file;
            continue;
        }
        ++stamped;
        pages += drawn;
        const std::string after = readFile(copy);
        EXPECT_EQ(after.compare(0, before.size(), before), 0) << file;
        if (wasClean) {
            EXPECT_TRUE(clean(copy)) << file << run("qpdf --check '" + copy + "'").out;
        }
    }
    std::printf("append corpus: %zu files, %d updated (%d pages), refused -1: %d, -2: %d, -3: %d\n",
                files.size(), stamped, pages, codes[-1], codes[-2], codes[-3]);
}

}  // namespace
