// Opening documents: header, page-tree shapes, file access and the page attributes of pages.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "DocTestSupport.h"
#include "reader/DocumentFile.h"
#include "reader/PageAttributes.h"
#include "reader/PdfDict.h"
#include "reader/PdfObject.h"

using namespace doctest;

namespace {

// A document whose page tree is given as objects 2 onwards (object 1 is the catalog).
std::unique_ptr<PdfDocument> openTree(const TempDir& dir, const std::vector<std::string>& tree) {
    std::vector<std::string> objs{"<< /Type /Catalog /Pages 2 0 R >>"};
    objs.insert(objs.end(), tree.begin(), tree.end());
    return openBytes(dir, makePdf(objs));
}

}  // namespace

TEST(PdfDocument, HeaderAndVersion) {
    TempDir dir;
    std::vector<size_t> off;
    std::string body = makePdf(simpleObjects(), "", &off, "%PDF-1.4\n");
    // Garbage before the header: offsets count from the "%".
    auto doc = openBytes(dir, std::string(300, 'x') + body);
    ASSERT_TRUE(doc->isOk());
    EXPECT_EQ(doc->version(), 1.4);
    EXPECT_EQ(doc->xref()->startOffset(), 300);
    EXPECT_EQ(doc->numPages(), 1);
    auto v2 = openBytes(dir, makePdf(simpleObjects(), "", nullptr, "%PDF-2.0\n"));
    ASSERT_TRUE(v2->isOk());
    EXPECT_EQ(v2->version(), 2.0);
    // No header at all: still read, version 0.
    auto none = openBytes(dir, makePdf(simpleObjects(), "", nullptr, "%XYZ\n"));
    ASSERT_TRUE(none->isOk());
    EXPECT_EQ(none->version(), 0.0);
    // A header whose version text runs to the end of the first 1024 bytes stays inside them.
    std::string longVersion = "%PDF-1." + std::string(2000, '7') + "\n";
    auto lv = openBytes(dir, makePdf(simpleObjects(), "", nullptr, longVersion));
    EXPECT_TRUE(lv->isOk());
}

TEST(PdfDocument, PageCounts) {
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::string> tree;
        int pages;
    };
    const std::string page = "<< /Type /Page /Parent 2 0 R >>";
    const Case cases[] = {
        {"count 0 counts leaves", {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 0 >>", page, page}, 2},
        {"count missing is 1", {"<< /Type /Pages /Kids [3 0 R 4 0 R] >>", page, page}, 1},
        {"count beyond the objects counts leaves",
         {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2000000000 >>", page, page}, 2},
        {"leaves reused many times are refused",
         {"<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 0 >>",
          "<< /Type /Pages /Kids [4 0 R 4 0 R 4 0 R 4 0 R 4 0 R] >>",
          "<< /Type /Pages /Kids [5 0 R 5 0 R 5 0 R 5 0 R 5 0 R] >>", page}, -1},
        {"negative count", {"<< /Type /Pages /Kids [3 0 R] /Count -1 >>", page}, -1},
        {"pages not a dictionary", {"[1 2 3]"}, -1},
    };
    for (const Case& c : cases) {
        auto doc = openTree(dir, c.tree);
        if (c.pages < 0) {
            EXPECT_EQ(doc->errorCode(), DocOpenError::Catalog) << c.name;
            continue;
        }
        ASSERT_TRUE(doc->isOk()) << c.name;
        EXPECT_EQ(doc->numPages(), c.pages) << c.name;
    }
}

TEST(PdfDocument, BrokenTreesGiveEmptyPages) {
    TempDir dir;
    // Page 2's node points back at the root: a loop. Page 3's kid is not a dictionary.
    auto doc = openTree(dir, {"<< /Type /Pages /Kids [3 0 R 2 0 R 4 0 R] /Count 3 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 200] >>", "42"});
    ASSERT_TRUE(doc->isOk());
    ASSERT_EQ(doc->numPages(), 3);
    EXPECT_FALSE(doc->page(1)->isEmptyPage());
    EXPECT_EQ(doc->page(1)->mediaBox(), (PdfRect{0, 0, 100, 200}));
    for (int i : {2, 3}) {
        EXPECT_TRUE(doc->page(i)->isEmptyPage()) << i;
        EXPECT_EQ(doc->page(i)->mediaBox(), (PdfRect{0, 0, 50, 50})) << i;
        EXPECT_EQ(doc->catalog()->pageRefAt(i)->num, -1) << i;
    }
    EXPECT_EQ(doc->isPageObject(3), 1);
    EXPECT_EQ(doc->isPageObject(2), 0);
    // A page whose Contents is a dictionary becomes an empty page.
    auto bad = openTree(dir, {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              "<< /Type /Page /Parent 2 0 R /Contents << /A 1 >> >>"});
    ASSERT_TRUE(bad->isOk());
    EXPECT_TRUE(bad->page(1)->isEmptyPage());
}

TEST(PdfDocument, DeepAndWideTrees) {
    TempDir dir;
    // A chain 300 levels deep: deeper than the walk goes, so its page is an empty page.
    std::vector<std::string> deep;
    for (int i = 0; i < 300; ++i)
        deep.push_back("<< /Type /Pages /Kids [" + std::to_string(i + 3) + " 0 R] /Count 1 >>");
    deep.push_back("<< /Type /Page >>");
    auto d = openTree(dir, deep);
    ASSERT_TRUE(d->isOk());
    EXPECT_TRUE(d->page(1)->isEmptyPage());
    // A binary tree reusing one kid on every level: 2^40 leaves counted without walking them.
    std::vector<std::string> dag{"<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 0 >>"};
    for (int i = 0; i < 40; ++i)
        dag.push_back("<< /Type /Pages /Kids [" + std::to_string(i + 4) + " 0 R " +
                      std::to_string(i + 4) + " 0 R] >>");
    dag.push_back("<< /Type /Page >>");
    auto g = openTree(dir, dag);
    EXPECT_EQ(g->errorCode(), DocOpenError::Catalog);
    // 3000 pages in a flat tree load in linear time and keep their order.
    std::vector<std::string> flat{""};
    std::string kids;
    for (int i = 0; i < 3000; ++i) {
        kids += std::to_string(i + 3) + " 0 R ";
        flat.push_back("<< /Type /Page /Parent 2 0 R /Rotate " + std::to_string(i % 4 * 90) + " >>");
    }
    flat[0] = "<< /Type /Pages /Kids [" + kids + "] /Count 3000 >>";
    auto f = openTree(dir, flat);
    ASSERT_TRUE(f->isOk());
    ASSERT_EQ(f->numPages(), 3000);
    EXPECT_EQ(f->catalog()->pageRefAt(2999)->num, 3001);
    EXPECT_EQ(f->page(2999)->rotate(), 2998 % 4 * 90);
    ASSERT_EQ(f->catalog()->pageAncestors(5).size(), 1u);
    EXPECT_EQ(f->catalog()->pageAncestors(5)[0].num, 2);
}

TEST(PdfDocument, FileAccess) {
    TempDir dir;
    std::string path = dir.file("ro.pdf");
    writeFile(path, makePdf(simpleObjects()));
    chmod(path.c_str(), 0444);
    auto doc = openDoc(path);
    ASSERT_TRUE(doc->isOk());  // a read-only input opens
    EXPECT_FALSE(doc->file()->isWritable());
    auto missing = openDoc(dir.file("missing.pdf"));
    EXPECT_EQ(missing->errorCode(), DocOpenError::OpenFile);
    auto folder = openDoc(dir.file(""));
    EXPECT_EQ(folder->errorCode(), DocOpenError::OpenFile);
    // The case-changing retries are gone: a name that exists only in another case is not found.
    writeFile(dir.file("lower.pdf"), makePdf(simpleObjects()));
    EXPECT_EQ(openDoc(dir.file("LOWER.pdf"))->errorCode(), DocOpenError::OpenFile);
    // 2 GiB or more is refused at open (a sparse file).
    std::string big = dir.file("big.pdf");
    writeFile(big, makePdf(simpleObjects()));
    ASSERT_EQ(truncate(big.c_str(), int64_t{1} << 31), 0);
    EXPECT_EQ(openDoc(big)->errorCode(), DocOpenError::OpenFile);
    // Opened for editing, the file is writable and appends land at its end.
    std::string rw = dir.file("rw.pdf");
    writeFile(rw, makePdf(simpleObjects()));
    auto edit = openDoc(rw, nullptr, true);
    ASSERT_TRUE(edit->isOk());
    int64_t size = edit->file()->size();
    EXPECT_EQ(edit->file()->append("%x\n", 3), size);
    char tail[3];
    EXPECT_EQ(edit->file()->readAt(size, tail, 3), 3u);
    EXPECT_TRUE(edit->file()->truncate(size));
    EXPECT_EQ(edit->file()->size(), size);
}

TEST(PdfDocument, CatalogEntriesAndEmbeddedFiles) {
    TempDir dir;
    auto doc = openBytes(
        dir, makePdf({"<< /Type /Catalog /Pages 2 0 R /URI << /Base (http://x/) >>"
                      " /Names << /EmbeddedFiles 4 0 R >> >>",
                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /Annots [<< /Subtype /FileAttachment"
                      " /Contents (note) /FS << /EF << /F 6 0 R >> >> >>] >>",
                      "<< /Kids [5 0 R 4 0 R] >>",
                      "<< /Names [(a.txt) << /UF <FEFF0062002E00> /EF << /F 6 0 R >> >>"
                      " (b) << /F (c.txt) /EF << /F 7 >> >>] >>",
                      "<< /Length 0 >>\nstream\n\nendstream"}));
    ASSERT_TRUE(doc->isOk());
    EXPECT_EQ(std::string(doc->catalog()->baseUri().view()), "http://x/");
    const auto& files = doc->catalog()->embeddedFiles();
    ASSERT_EQ(files.size(), 2u);  // the tree's kid loop is walked once; /F 7 is not a Ref
    EXPECT_EQ(files[0].name, (std::vector<uint32_t>{'b', '.'}));  // odd last byte ignored
    EXPECT_EQ(files[1].name, (std::vector<uint32_t>{'n', 'o', 't', 'e'}));
    // Without /URI the base is the file's folder.
    auto plain = openBytes(dir, makePdf(simpleObjects()));
    std::string base(plain->catalog()->baseUri().view());
    EXPECT_EQ(base.rfind("file://localhost/", 0), 0u) << base;
}

TEST(PageAttributes, BoxesRotationAndResources) {
    TempDir dir;
    struct Case {
        const char* parent;
        const char* page;
        PdfRect media, crop;
        int rotate;
        bool resources;
    };
    const Case cases[] = {
        {"", "", {0, 0, 612, 792}, {0, 0, 612, 792}, 0, false},
        {"", "/MediaBox [612 792 0 0]", {0, 0, 612, 792}, {0, 0, 612, 792}, 0, false},
        {"", "/CropBox [-10 -10 700 800]", {0, 0, 612, 792}, {0, 0, 612, 792}, 0, false},
        {"", "/MediaBox [0 0 100 100] /CropBox [200 200 300 300]", {0, 0, 100, 100},
         {100, 100, 100, 100}, 0, false},
        {"/CropBox [10 10 500 700]", "/MediaBox [0 0 300 300]", {0, 0, 300, 300},
         {10, 10, 300, 300}, 0, false},
        {"", "/Rotate -90", {0, 0, 612, 792}, {0, 0, 612, 792}, 270, false},
        {"", "/Rotate 450", {0, 0, 612, 792}, {0, 0, 612, 792}, 90, false},
        {"/Rotate 90", "/Rotate 90.0", {0, 0, 612, 792}, {0, 0, 612, 792}, 90, false},
        {"", "/Rotate -2147483648", {0, 0, 612, 792}, {0, 0, 612, 792}, 232, false},
        {"/MediaBox [0 0 10 20]", "/MediaBox [1 2 3]", {0, 0, 10, 20}, {0, 0, 10, 20}, 0, false},
        {"/Resources << /A 1 >>", "/Resources /Name", {0, 0, 612, 792}, {0, 0, 612, 792}, 0, true},
        {"", "/Resources 5 0 R", {0, 0, 612, 792}, {0, 0, 612, 792}, 0, true},
    };
    for (const Case& c : cases) {
        auto doc = openBytes(dir, makePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                           std::string("<< /Type /Pages /Kids [3 0 R] /Count 1 ") +
                                               c.parent + " >>",
                                           std::string("<< /Type /Page /Parent 2 0 R ") + c.page +
                                               " >>",
                                           "0", "<< /B 2 >>"}));
        ASSERT_TRUE(doc->isOk()) << c.page;
        PdfPage* p = doc->page(1);
        EXPECT_EQ(p->mediaBox(), c.media) << c.parent << " | " << c.page;
        EXPECT_EQ(p->cropBox(), c.crop) << c.parent << " | " << c.page;
        EXPECT_EQ(p->rotate(), c.rotate) << c.parent << " | " << c.page;
        EXPECT_EQ(p->resources().isDict(), c.resources) << c.parent << " | " << c.page;
    }
    PageAttributes empty;
    EXPECT_EQ(empty.mediaBox(), (PdfRect{0, 0, 50, 50}));
    EXPECT_EQ(empty.artBox(), (PdfRect{0, 0, 50, 50}));
}
