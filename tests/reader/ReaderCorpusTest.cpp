// Every public sample file opens or fails cleanly, and where qpdf can count its pages, the
// reader counts the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "DocTestSupport.h"
#include "OracleCompare.h"
#include "reader/OptionalContent.h"
#include "reader/Outline.h"
#include "reader/OutlineItem.h"

using namespace doctest;

namespace {

// Files qpdf opens (with a password or not) that this reader refuses by design: revision 6
// encryption. Their names end the same way in the corpus.
const std::set<std::string> kRevision6 = {"enc-XI-R6,V5,U=view,O=master.pdf",
                                          "enc-XI-R6,V5,U=wwwww,O=wwwww.pdf"};

size_t walkOutline(const std::vector<std::unique_ptr<OutlineItem>>& items, int depth) {
    size_t n = items.size();
    if (depth >= 32) return n;
    for (const auto& it : items)
        if (auto kids = it->loadKids()) n += walkOutline(*kids, depth + 1);
    return n;
}

}  // namespace

TEST(ReaderCorpus, EveryFileOpensOrFailsCleanlyWithQpdfsPageCount) {
    std::filesystem::path dir(QUIRE_CORPUS_DIR);
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "corpus not found at " << dir.string();
    if (!haveTool("qpdf")) return;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension() == ".pdf") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    int compared = 0;
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        auto doc = openDoc(path.string());
        int expected = qpdfPageCount(path.string(), "");
        if (doc->isOk()) {
            for (int i = 1; i <= doc->numPages(); ++i) {
                PdfPage* p = doc->page(i);
                ASSERT_NE(p, nullptr);
                EXPECT_GE(p->rotate(), 0);
                EXPECT_LE(p->cropBox().x1, p->cropBox().x2);
            }
            if (doc->outline()->items()) walkOutline(*doc->outline()->items(), 0);
            EXPECT_NE(doc->optionalContent()->displayRoot(), nullptr);
        }
        if (expected < 0 || kRevision6.count(path.filename().string())) continue;
        ASSERT_TRUE(doc->isOk()) << "qpdf counts " << expected << " pages, open failed with "
                                 << static_cast<int>(doc->errorCode());
        EXPECT_EQ(doc->numPages(), expected);
        ++compared;
    }
    EXPECT_GT(compared, 0);
}
