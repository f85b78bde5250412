// Drawing on pages of an opened document and the incremental update: the update's trailer and
// cross-reference section, the inputs it refuses, a failing write, and temporary names.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "e2e/JobTestSupport.h"
#include "reader/ByteString.h"
#include "reader/PdfDocument.h"
#include "writer/PwDocument.h"
#include "writer/content/text.h"
#include "writer/edit_open.h"
#include "writer/edit_page.h"
#include "writer/edit_update.h"
#include "writer/fonts/font_table.h"

namespace {

using namespace jobtest;

// Builds a two-page input whose MediaBox sits only on the Pages node. Page 3 has no /Contents key
// and page 4 has /Contents null, so both forms of absent content get drawn on. trailerExtra is
// appended right after " /Root 1 0 R", so callers pass it with a leading space.
std::string two_page_pdf(const std::string& trailerExtra = "") {
    return build_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] >>",
                      "<< /Type /Page /Parent 2 0 R >>",
                      "<< /Type /Page /Parent 2 0 R /Contents null >>"},
                     {}, " /Root 1 0 R" + trailerExtra);
}

// Opens path for editing, draws a word on every page and closes; returns what close gave.
struct EditRun {
    // opened becomes true only once the reader has opened the file and the writer over it exists.
    // closed stays false whenever the run returns early.
    bool opened = false;
    // Has one entry per page in page order, including pages whose begin was refused, so a test can
    // check which page failed.
    std::vector<int> begun;  // pw_edit_begin_page result per page
    bool closed = false;
};

// State shared with failing_write: the document's own callback, and how many more writes may still
// pass through to it.
PwWriteCallback g_original = nullptr;
int g_allowedWrites = 0;
// Hands the call to the saved callback while the counter is above zero, and returns 0 from then
// on. The post-decrement keeps lowering the counter, so every call after that fails. Worked: with
// g_allowedWrites = 1, the first call sees 1 and writes; the second sees 0 and returns 0.
size_t failing_write(PwDocument* doc, const uint8_t* bytes, size_t count) {
    if (g_allowedWrites-- <= 0) return 0;
    return g_original(doc, bytes, count);
}

EditRun draw_on_every_page(const std::string& path, bool failAfterFirstWrite = false) {
    EditRun run;
    // The reader opens the file from disk; a failed open returns a run with opened false and
    // nothing written.
    PdfDocument input(ByteString(path.c_str()), nullptr, nullptr, nullptr, 0, nullptr, true);
    if (!input.isOk()) return run;
    PwDocument* doc = pw_new_over_reader(&input, nullptr);
    if (doc == nullptr) return run;
    run.opened = true;
    // The callback is swapped before any page is begun, so the single allowed write is the first
    // one the edit makes.
    if (failAfterFirstWrite) {
        g_original = doc->writeCallback;
        g_allowedWrites = 1;
        doc->writeCallback = failing_write;
    }
    // Pages are numbered from 1. A page that cannot be begun is recorded and skipped, with no
    // drawing and no end call, and the loop goes on to the next page.
    for (int page = 1; page <= input.numPages(); ++page) {
        int ok = pw_edit_begin_page(&input, doc, page);
        run.begun.push_back(ok);
        if (!ok) continue;
        // Each page gets the word in Helvetica at 12 at (10, 10). edit.modified is set only after
        // the page has been ended.
        int font = pw_find_font(doc, "Helvetica", "host", 0);
        pw_set_font(doc, font, 12);
        pw_show_text_at(doc, "Edited", 10, 10);
        pw_edit_end_page(&input, doc, page);
        doc->edit.modified = 1;
    }
    // Close runs even when every page was refused, so tests can check that such inputs leave the
    // file unchanged.
    run.closed = pw_edit_close(doc, &input);
    return run;
}

class EditUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        // Points HOME at the scratch directory for the code under test; the assertion that follows
        // still catches a TempDir without a path.
        setenv("HOME", (dir / "").c_str(), 1);
        ASSERT_FALSE(dir.path().empty());
    }
    std::string write(const std::string& name, const std::string& bytes) {
        std::string path = dir / name;
        write_file(path, bytes);
        return path;
    }
    TempDir dir;
};

// The update's part of the file: everything after the original bytes.
std::string update_of(const std::string& path, size_t originalSize) {
    // substr throws std::out_of_range if the file has become shorter than originalSize.
    return read_file(path).substr(originalSize);
}

TEST_F(EditUpdate, TrailerKeepsTheInputsIdAndEachNumberOnce) {
    std::string bytes = two_page_pdf(" /ID [<0102A0FF><C0FFEE>]");
    std::string path = write("id.pdf", bytes);
    EditRun run = draw_on_every_page(path);
    ASSERT_TRUE(run.opened);
    EXPECT_TRUE(run.closed);
    std::string update = update_of(path, bytes.size());
    // The bytes before the update must be exactly the input, because the update only appends.
    EXPECT_EQ(read_file(path).compare(0, bytes.size(), bytes), 0);
    EXPECT_NE(update.find("/ID [<0102A0FF><C0FFEE>]"), std::string::npos) << update;
    EXPECT_NE(update.find("/Prev "), std::string::npos);
    expect_qpdf_clean(path);
    // Every object number appears once in the new section.
    size_t xref = update.find("\rxref\r");
    ASSERT_NE(xref, std::string::npos);
    xref += 6;
    std::istringstream section(update.substr(xref, update.find("trailer") - xref));
    std::set<long> seen;
    long first = 0, count = 0;
    // Each subsection header is a first number and a count, followed by count entries of offset,
    // generation and kind. Reading the entry fields as strings consumes them, f/n letter included,
    // without parsing, so the next numeric read lands on the next header. A repeated object number
    // fails the insert.
    while (section >> first >> count) {
        for (long i = 0; i < count; ++i) {
            std::string offset, gen, kind;
            section >> offset >> gen >> kind;
            EXPECT_TRUE(seen.insert(first + i).second) << first + i;
        }
    }
    EXPECT_TRUE(seen.count(3) && seen.count(4)) << update;  // both pages rewritten
}

TEST_F(EditUpdate, NoIdWhenTheInputHasNone) {
    std::string bytes = two_page_pdf();
    std::string path = write("noid.pdf", bytes);
    EXPECT_TRUE(draw_on_every_page(path).closed);
    // Without an /ID in the input trailer, the update must not add one.
    EXPECT_EQ(update_of(path, bytes.size()).find("/ID"), std::string::npos);
    expect_qpdf_clean(path);
}

TEST_F(EditUpdate, RefusesStreamSectionsAndAes256AtTheFirstPage) {
    std::string plain = write("plain.pdf", two_page_pdf());
    std::string xrefStream = dir / "xrefstream.pdf";
    // --object-streams=generate makes qpdf write a cross-reference stream. The second variant uses
    // 256-bit AES at revision 5. Both must be refused as soon as the first page is begun.
    qpdf_variant(plain, xrefStream, "--object-streams=generate");
    std::string aes256 = dir / "aes256.pdf";
    qpdf_variant(plain, aes256, "--encrypt '' owner 256 --force-R5 --");  // revision 5
    for (const std::string& path : {xrefStream, aes256}) {
        // The bytes are read before the run, so the final comparison shows the refused edit
        // appended nothing, even though close is still called.
        std::string before = read_file(path);
        EditRun run = draw_on_every_page(path);
        EXPECT_TRUE(run.opened) << path;  // opening still works
        ASSERT_FALSE(run.begun.empty()) << path;
        EXPECT_EQ(run.begun[0], 0) << path;
        EXPECT_EQ(read_file(path), before) << path;
    }
}

TEST_F(EditUpdate, WriteFailureLeavesTheOriginalLength) {
    std::string bytes = two_page_pdf();
    std::string path = write("fail.pdf", bytes);
    // Only the first write reaches the file; close must then report failure and the file must hold
    // exactly the original bytes.
    EditRun run = draw_on_every_page(path, true);
    ASSERT_TRUE(run.opened);
    EXPECT_FALSE(run.closed);
    EXPECT_EQ(read_file(path), bytes);
}

TEST_F(EditUpdate, EncryptedInputsKeepTheirCipher) {
    // The page carries a string holding "]" inside /PieceInfo and the Info carries a title, so
    // both strings must still decrypt correctly after the rewrite.
    std::string plain = write("plain.pdf", build_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /PieceInfo << /X (a]b) >> >>",
                                                       "<< /Title (Secret title) >>"},
                                                      {}, " /Root 1 0 R /Info 4 0 R"));
    // One run uses 128-bit RC4 and the other 128-bit AES, both with an empty user password, so the
    // edit opens them without one.
    for (const std::string& args : {std::string("--encrypt '' owner 128 --use-aes=n --"),
                                    std::string("--encrypt '' owner 128 --use-aes=y --")}) {
        std::string path = dir / "enc.pdf";
        qpdf_variant(plain, path, args);
        EditRun run = draw_on_every_page(path);
        ASSERT_TRUE(run.opened) << args;
        EXPECT_TRUE(run.closed) << args;
        expect_qpdf_clean(path);
        // The rewritten page's and the Info's strings decrypt with their own object keys
        // (qpdf renumbered the objects: find them through the page list and the trailer).
        std::smatch m;
        std::string pages = run_command("qpdf --show-pages " + shell_quote(path)).out;
        ASSERT_TRUE(std::regex_search(pages, m, std::regex("page 1: ([0-9]+) ([0-9]+) R")));
        CommandResult page = run_command("qpdf --show-object=" + m[1].str() + "," + m[2].str() +
                                         " " + shell_quote(path));
        EXPECT_NE(page.out.find("(a]b)"), std::string::npos) << args << page.out;
        std::string trailer = run_command("qpdf --show-object=trailer " + shell_quote(path)).out;
        ASSERT_TRUE(std::regex_search(trailer, m, std::regex("/Info ([0-9]+) ([0-9]+) R")));
        CommandResult info = run_command("qpdf --show-object=" + m[1].str() + "," + m[2].str() +
                                         " " + shell_quote(path));
        EXPECT_NE(info.out.find("(Secret title)"), std::string::npos) << args << info.out;
        // mutool's text output must contain the drawn word, which shows the appended content
        // stream is read with the input's cipher.
        CommandResult text = run_command("mutool draw -q -F txt -o - " + shell_quote(path));
        EXPECT_NE(text.out.find("Edited"), std::string::npos) << args;
        // Both runs use the same path, so the file is removed before the next variant is written.
        fs::remove(path);
    }
}

TEST(TempName, FromTheTickCount) {
    // The name is five letters plus the terminating NUL, hence six chars. The three tick counts,
    // zero included, pin the output exactly.
    char name[6];
    pw_make_temp_name(name, 1234567);
    EXPECT_STREQ(name, "TUVXP");
    pw_make_temp_name(name, 123);
    EXPECT_STREQ(name, "XXPWK");
    pw_make_temp_name(name, 0);
    EXPECT_STREQ(name, "XXXXR");
}

TEST_F(EditUpdate, TempFilesAreCreatedExclusively) {
    std::string prefix = dir / "in.pdf";
    // Both calls use the same prefix, so the second must find the first file already there and
    // create another name.
    std::string a = pw_create_temp_file(prefix, ".pdf");
    std::string b = pw_create_temp_file(prefix, ".pdf");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);  // the second name existed: another one was taken
    EXPECT_TRUE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b));
    // A prefix inside a directory that does not exist yields an empty string instead of a name.
    EXPECT_EQ(pw_create_temp_file(dir / "missing/in", ".pdf"), "");
}

}  // namespace
