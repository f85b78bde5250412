// The document layer over the reader and the writer: opening, page references, page import
// through the bridge (checked with qpdf and mutool), catalog copy and the engine
// configuration's lifetime.
#include <gtest/gtest.h>

#include "e2e/JobTestSupport.h"
#include "reader/EngineConfig.h"
#include "tool/ToolDocument.h"
#include "writer/PwDocument.h"

using namespace jobtest;

namespace {

// A one-page input with the given page dictionary entries (object 3 is the page, 4 its
// content, 5 a font) and further objects from 6 on.
std::string one_page_pdf(const std::string& pageEntries, std::vector<std::string> more = {},
                         const std::string& version = "1.4", const std::string& catalog = "")
{
    // Each entry becomes the next object number from 1, so the catalog is object 1, the page tree
    // 2, the page 3, its content 4 and the font 5. The catalog text is spliced in just before the
    // closing ">>", so callers end it with a space.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R " + catalog + ">>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R"
        " /Resources << /Font << /F1 5 0 R >> >> " + pageEntries + " >>",
        text_stream("7"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    // Extra objects follow in order as objects 6, 7 and on, which is why tests can refer to "6 0
    // R" for the first of them.
    objects.insert(objects.end(), more.begin(), more.end());
    // The version argument is passed to build_pdf; the header test relies on it to set the input's
    // header.
    return build_pdf(objects, {}, "", version);
}

// Imports every page of input (once, or pages as listed) into a new output.
std::string import_pages(const TempDir& dir, const std::string& input, std::vector<int> pages,
                         bool copyInfo = false)
{
    ToolDocument in;
    // EXPECT rather than ASSERT, so a failed open is reported but the import still runs and the
    // caller checks the output.
    EXPECT_EQ(in.open(input, nullptr, nullptr), 1);
    std::string out = dir / "out.pdf";
    ToolDocument doc;
    EXPECT_EQ(doc.create(out, 14), 1);
    // Page numbers are 1-based, since getPage(0) gives null. A number may be listed twice, and
    // each addPage then makes a separate page.
    for (int p : pages)
        EXPECT_EQ(doc.addPage(in.getPage(p), -1, -1), 1) << p;
    // The document information is copied after the pages and before close, so it is written in the
    // same output.
    if (copyInfo)
        doc.copyDocumentInfo(&in);
    // The output is written here, while the input is still open; the input is closed by its
    // destructor on return.
    EXPECT_EQ(doc.close(), 1);
    return out;
}

std::string show_object(const std::string& file, const std::string& which)
{
    // Returns only qpdf's standard output, so an object qpdf cannot show gives an empty or
    // error-free string.
    return run_command("qpdf --show-object=" + which + " " + shell_quote(file)).out;
}

// The order matters. Without a password the AES file gives WrongPassword. The owner password opens
// it. A second open on a document that is already open is refused, not failed, so close must come
// between opens. An empty path is refused, while a missing or non-PDF file fails.
TEST(ToolDocumentTest, OpenReportsPasswordsAndFailures)
{
    TempDir dir;
    make_numbered_pdf(dir / "plain.pdf", 2);
    qpdf_variant(dir / "plain.pdf", dir / "locked.pdf", "--encrypt user owner 128 --use-aes=y --");
    ToolDocument doc;
    EXPECT_EQ(doc.open(dir / "locked.pdf", nullptr, nullptr), ToolDocument::WrongPassword);
    EXPECT_EQ(doc.open(dir / "locked.pdf", "owner", "owner"), ToolDocument::Opened);
    EXPECT_EQ(doc.encryptionKind(), 3);
    EXPECT_EQ(doc.open(dir / "locked.pdf", "owner", "owner"), ToolDocument::OpenRefused);
    doc.close();
    EXPECT_EQ(doc.open(dir / "locked.pdf", "user", "user"), ToolDocument::Opened);
    doc.close();
    EXPECT_EQ(doc.open("", nullptr, nullptr), ToolDocument::OpenRefused);
    EXPECT_EQ(doc.open(dir / "missing.pdf", nullptr, nullptr), ToolDocument::OpenFailed);
    write_file(dir / "junk.pdf", "junk");
    EXPECT_EQ(doc.open(dir / "junk.pdf", nullptr, nullptr), ToolDocument::OpenFailed);
}

// Copying an input's encryption into an output: AES-128 is taken over, AES-256 (which the
// writer cannot reproduce) is refused and leaves the output as it was.
TEST(ToolDocumentTest, CopyEncryptionRefusesWhatTheWriterCannotReproduce)
{
    TempDir dir;
    make_numbered_pdf(dir / "plain.pdf", 1);
    qpdf_variant(dir / "plain.pdf", dir / "aes128.pdf", "--encrypt user owner 128 --use-aes=y --");
    qpdf_variant(dir / "plain.pdf", dir / "aes256.pdf", "--encrypt user owner 256 --force-R5 --");
    // Each case pairs an encrypted input with the result of copyEncryptionFrom and the crypt mode
    // the writer must hold afterwards.
    struct Case {
        const char* file;
        int result;
        int mode;
    } cases[] = {{"aes128.pdf", 1, PwCryptAes128}, {"aes256.pdf", 0, PwCryptNone}};
    for (const Case& c : cases) {
        ToolDocument input, output;
        ASSERT_EQ(input.open(dir / c.file, "owner", "owner"), ToolDocument::Opened);
        ASSERT_EQ(output.create(dir / "out.pdf", 14), 1);
        EXPECT_EQ(output.copyEncryptionFrom(&input, 1), c.result) << c.file;
        // Checked on refusal too: AES-256 must leave the writer at PwCryptNone, showing the output
        // was not changed.
        EXPECT_EQ(output.writer()->crypt.mode, c.mode) << c.file;
        // The output and input are closed each round because the next case creates out.pdf again.
        output.close();
        input.close();
    }
}

// A CropBox of 200 x 250 rotated by 90 swaps its sides, so the page reports width 250 and height
// 200. The file has a single page, so 0 and 2 are out of range. getPage returns the document
// itself with the page selected, not a separate object.
TEST(ToolDocumentTest, PageReferencesTakeTheRotatedCropBox)
{
    TempDir dir;
    write_file(dir / "r.pdf", one_page_pdf("/Rotate 90 /CropBox [0 0 200 250]"));
    ToolDocument doc;
    ASSERT_EQ(doc.open(dir / "r.pdf", nullptr, nullptr), 1);
    EXPECT_EQ(doc.getPage(0), nullptr);
    EXPECT_EQ(doc.getPage(2), nullptr);
    ToolDocument* ref = doc.getPage(1);
    ASSERT_EQ(ref, &doc);
    EXPECT_EQ(ref->pageIndex(), 1);
    EXPECT_EQ(ref->pageWidth(), 250);
    EXPECT_EQ(ref->pageHeight(), 200);
    // width(-1) gives the same value as pageWidth for the selected page.
    EXPECT_EQ(ref->width(-1), 250);
    // A null page reference is rejected with 0 rather than crashing.
    EXPECT_EQ(doc.addPage(nullptr, -1, -1), 0);
}

// The engine configuration exists only while at least one ToolDocument is alive and is gone once
// the last is destroyed. The test therefore needs no document to outlive the other tests.
TEST(ToolDocumentTest, EngineConfigurationLivesWithTheDocuments)
{
    EXPECT_EQ(ToolDocument::liveCount(), 0);
    {
        ToolDocument a;
        ToolDocument b;
        EXPECT_EQ(ToolDocument::liveCount(), 2);
        EXPECT_NE(currentEngineConfig(), nullptr);
    }
    EXPECT_EQ(ToolDocument::liveCount(), 0);
    EXPECT_EQ(currentEngineConfig(), nullptr);
}

TEST(ToolDocumentTest, ImportRaisesTheHeaderToTheInputsVersion)
{
    TempDir dir;
    struct Case {
        const char* version;
        const char* header;
    };
    // The 9-character prefix covers "%PDF-x.y" and the byte after it. Inputs at 1.7 and 2.0 raise
    // the output's header, while a 1.2 input leaves it at 1.4.
    for (Case c : {Case{"1.7", "%PDF-1.7 "}, Case{"2.0", "%PDF-2.0 "}, Case{"1.2", "%PDF-1.4 "}}) {
        // The same input file is rewritten each round, and import_pages writes the same out.pdf
        // each time.
        write_file(dir / "v.pdf", one_page_pdf("", {}, c.version));
        std::string out = import_pages(dir, dir / "v.pdf", {1});
        EXPECT_EQ(read_file(out).substr(0, 9), c.header) << c.version;
        expect_qpdf_clean(out);
    }
}

TEST(ToolDocumentTest, ClosingAnInputThatWasNotDrawnOnLeavesItUnchanged)
{
    TempDir dir;
    make_numbered_pdf(dir / "a.pdf", 2);
    std::string before = read_file(dir / "a.pdf");
    ToolDocument doc;
    // Only open and close happen here, and the input's bytes must stay exactly the same.
    ASSERT_EQ(doc.open(dir / "a.pdf", nullptr, nullptr, nullptr, 0, true), 1);
    EXPECT_EQ(doc.close(), 1);
    EXPECT_EQ(read_file(dir / "a.pdf"), before);
}

TEST(ToolDocumentTest, OutputOutlivesItsInputsAndCountsItsOwnPages)
{
    TempDir dir;
    make_numbered_pdf(dir / "a.pdf", 3);
    ToolDocument out;
    // The output is created before the input and closed after the input is destroyed. This proves
    // pages are copied in full when addPage is called.
    ASSERT_EQ(out.create(dir / "out.pdf", 14), 1);
    {
        ToolDocument in;
        ASSERT_EQ(in.open(dir / "a.pdf", nullptr, nullptr), 1);
        out.addPage(in.getPage(3), -1, -1);
        out.addPage(in.getPage(1), -1, -1);
        // The same page twice: the second copy is a page of its own.
        out.addPage(in.getPage(3), -1, -1);
    }
    // pageCount counts the output's own pages, three including the repeated page 3.
    EXPECT_EQ(out.pageCount(), 3);
    EXPECT_EQ(out.document(), nullptr);
    ASSERT_EQ(out.close(), 1);
    // The order 3, 1, 3 follows the addPage calls, not the input's page order.
    expect_output(dir / "out.pdf", pages_of(dir / "a.pdf", {3, 1, 3}));
}

TEST(ToolDocumentTest, ImportCopiesSharedObjectsOnceAndNeverOtherPages)
{
    TempDir dir;
    // Page 1 refers to page 2 (an /Aa entry pointing at it) and both share font 5.
    write_file(dir / "two.pdf",
               build_pdf({
                   "<< /Type /Catalog /Pages 2 0 R >>",
                   "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 /MediaBox [0 0 300 300] >>",
                   "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Next 6 0 R"
                   " /Resources << /Font << /F1 5 0 R >> >> >>",
                   text_stream("1"),
                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                   "<< /Type /Page /Parent 2 0 R /Contents 7 0 R"
                   " /Resources << /Font << /F1 5 0 R >> >> >>",
                   text_stream("2"),
               }));
    // Page 1 refers to page 2 through /Next. Importing page 1 alone must not pull page 2 in, so
    // the page count stays 1.
    std::string out = import_pages(dir, dir / "two.pdf", {1});
    expect_output(out, pages_of(dir / "two.pdf", {1}));
    std::string text = read_file(out);
    size_t fonts = 0;
    // Counting "/BaseFont" counts how many times the font dictionary was written. "at" steps one
    // past each hit so the next search starts after it.
    for (size_t at = 0; (at = text.find("/BaseFont", at)) != std::string::npos; ++at)
        ++fonts;
    EXPECT_EQ(fonts, 1u);
    EXPECT_EQ(page_count(out), 1);

    // With both pages imported, the font both share is still written once.
    out = import_pages(dir, dir / "two.pdf", {1, 2});
    text = read_file(out);
    fonts = 0;
    for (size_t at = 0; (at = text.find("/BaseFont", at)) != std::string::npos; ++at)
        ++fonts;
    EXPECT_EQ(fonts, 1u);
    expect_output(out, pages_of(dir / "two.pdf", {1, 2}));
}

TEST(ToolDocumentTest, SerialisesValuesInTheirPdfForms)
{
    TempDir dir;
    write_file(dir / "v.pdf",
               one_page_pdf("/Foo-1 [(a\\(b) (x\\000y) 0.1 -0.5 612.0 true null 99 0 R"
                            " -1 0 R /A#20B << /Nested 6 0 R >>]"
                            " /Ref 6 0 R",
                            {"<< /Kind /octet-stream /Pages 3 >>"}));
    std::string out = import_pages(dir, dir / "v.pdf", {1});
    expect_output(out, pages_of(dir / "v.pdf", {1}));
    std::string text = read_file(out);
    // In the written form, "-" in a name becomes #2d and the string with a zero byte becomes hex
    // <780079>. The reals keep their spelling, such as 612.0, and both bad references become null,
    // giving "true null null null".
    EXPECT_NE(text.find("/Foo#2d1 [ (a\\(b) <780079> 0.1 -0.5 612.0 true null null null "
                        "/A#20B << /Nested "),
              std::string::npos)
        << text;
    // Object 6 is copied, with the integer /Pages 3 kept and "-" in the name escaped to #2d.
    EXPECT_NE(text.find("<< /Kind /octet#2dstream /Pages 3 >> endobj"), std::string::npos);
}

TEST(ToolDocumentTest, StreamDataIsFoundByTheParserAndItsLengthWrittenDirectly)
{
    TempDir dir;
    // The dictionary holds the word "stream" inside a name, and /Length is indirect.
    std::string data = "BT /F1 96 Tf 60 130 Td (9) Tj ET";
    // Object 4's dictionary has "stream" inside the name /application#2Foctet-stream, and its
    // /Length points to object 6, which holds the data size as a plain number.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R"
        " /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Subtype /application#2Foctet-stream /Length 6 0 R >>\nstream\n" + data +
            "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        std::to_string(data.size()),
    };
    write_file(dir / "s.pdf", build_pdf(objects));
    std::string out = import_pages(dir, dir / "s.pdf", {1});
    expect_output(out, pages_of(dir / "s.pdf", {1}));
    std::string text = read_file(out);
    // The output carries /Length as the direct byte count, then "stream" with CR LF, the unchanged
    // data and CR before "endstream".
    EXPECT_NE(text.find("/Length " + std::to_string(data.size()) + " >> stream\r\n" + data +
                        "\rendstream"),
              std::string::npos)
        << text;
}

TEST(ToolDocumentTest, CatalogCopyLeavesOutOnlyTheTopLevelPages)
{
    TempDir dir;
    // The catalog gets /Extra and /Outlines, both pointing to object 6, and an inline /PageLabels.
    // Object 6 has its own /Pages 42, which is not the catalog's.
    write_file(dir / "c.pdf", one_page_pdf("", {"<< /Pages 42 /Lang (x) >>"}, "1.4",
                                           "/Extra 6 0 R /PageLabels << /Nums [0 << /S /r >>] >> "
                                           "/Outlines 6 0 R "));
    std::string out = import_pages(dir, dir / "c.pdf", {1}, true);
    expect_output(out, pages_of(dir / "c.pdf", {1}));
    std::string text = read_file(out);
    // Only the catalog's top-level /Pages is dropped; the /Pages 42 inside object 6 survives the
    // copy.
    EXPECT_NE(text.find("<< /Pages 42 /Lang (x) >>"), std::string::npos) << text;
    EXPECT_NE(text.find("/PageLabels << /Nums [ 0 << /S /r >> ] >>"), std::string::npos);
}

TEST(ToolDocumentTest, PageWithoutBoxesAnywhereGetsTheDefaultMediaBox)
{
    TempDir dir;
    // The page has no /Parent either: it still joins the output's page tree.
    write_file(dir / "nb.pdf",
               build_pdf({
                   "<< /Type /Catalog /Pages 2 0 R >>",
                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Contents 4 0 R"
                   " /Resources << /Font << /F1 5 0 R >> >> >>",
                   text_stream("5"),
                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
               }));
    std::string out = import_pages(dir, dir / "nb.pdf", {1});
    expect_output(out, pages_of(dir / "nb.pdf", {1}));
    // No MediaBox or CropBox exists on the page or its tree, so the output page gets [0 0 612
    // 792].
    EXPECT_NE(read_file(out).find("/MediaBox [ 0 0 612 792 ]"), std::string::npos);
}

TEST(ToolDocumentTest, LongChainsOfIndirectObjectsAreCopiedWithoutRecursion)
{
    TempDir dir;
    const int chain = 10000;
    // Objects 1 to 5 as usual, with the page's /PieceInfo pointing to object 6, the first link of
    // the chain.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R"
        " /Resources << /Font << /F1 5 0 R >> >> /PieceInfo 6 0 R >>",
        text_stream("8"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    // Entry i is object 6+i and points to 7+i. Link 9999 is object 10005 and points to 10006, the
    // "(end)" string pushed next.
    for (int i = 0; i < chain; ++i)
        objects.push_back("<< /Next " + std::to_string(7 + i) + " 0 R >>");
    objects.push_back("(end)");
    write_file(dir / "chain.pdf", build_pdf(objects));
    std::string out = import_pages(dir, dir / "chain.pdf", {1});
    expect_output(out, pages_of(dir / "chain.pdf", {1}));
    std::string text = read_file(out);
    // "(end)" can only reach the output if all 10000 links were followed and copied.
    EXPECT_NE(text.find("(end) endobj"), std::string::npos);
}

TEST(ToolDocumentTest, UnreadablePageTreeNodeImportsAsABlankPage)
{
    TempDir dir;
    // The second kid is not a dictionary: the reader puts an empty 50 x 50 page there.
    write_file(dir / "e.pdf",
               build_pdf({
                   "<< /Type /Catalog /Pages 2 0 R >>",
                   "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R"
                   " /Resources << /Font << /F1 5 0 R >> >> >>",
                   text_stream("1"),
                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                   "<< /Type /Page /Parent 2 0 R /Contents (bad) >>",
               }));
    // Opened first to confirm the reader counts the broken kid as a page, then closed before
    // import_pages opens the file again.
    ToolDocument in;
    ASSERT_EQ(in.open(dir / "e.pdf", nullptr, nullptr), 1);
    ASSERT_EQ(in.pageCount(), 2);
    in.close();
    std::string out = import_pages(dir, dir / "e.pdf", {1, 2});
    expect_qpdf_clean(out);
    EXPECT_EQ(page_count(out), 2);
    // Object 3 must exist in the output; an empty qpdf result would mean it is missing.
    EXPECT_NE(show_object(out, "3").size(), 0u);
    CommandResult info = run_command("mutool info " + shell_quote(out));
    // Both mutool streams are searched, so the 50 x 50 box is found whichever one it is printed
    // to.
    EXPECT_NE((info.out + info.err).find("[ 0 0 50 50 ]"), std::string::npos) << info.out;
}

}  // namespace
