// Drawing on opened inputs by page mask and inserting pages: an input with a cross-reference
// table gets an incremental update; one with a cross-reference stream is rewritten through a
// temporary file that replaces it at close, and stays untouched when the rewrite fails, when
// its cipher cannot be written or when a signal stops the process during the update.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "../writer/FreedContentFixture.h"
#include "../writer/Rc4EmptyIdFixture.h"
#include "../writer/WriterTestUtil.h"
#include "e2e/JobTestSupport.h"
#include "tool/StampLayer.h"
#include "tool/StampText.h"
#include "tool/ToolDocument.h"
#include "writer/PwDocument.h"
#include "writer/append.h"
#include "writer/content/text.h"
#include "writer/fonts/font_table.h"

using namespace writer_test;

namespace {

// Four pages, each showing its number.
std::string four_pages(const ScratchDir& dir, const std::string& name, const std::string& args) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 /MediaBox [0 0 300 300]"
        " /Resources << /Font << /F1 7 0 R >> >> >>"};
    for (int p = 0; p < 4; ++p)
        objects.push_back("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(8 + p) +
                          " 0 R >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int p = 1; p <= 4; ++p) objects.push_back(jobtest::text_stream("P" + std::to_string(p)));
    objects.push_back("<< /Title (Four) /Company (Acme) >>");
    std::string raw = dir.file(name + ".raw"), out = dir.file(name);
    writeFile(raw, jobtest::build_pdf(objects, {}, " /Root 1 0 R /Info 12 0 R", "1.5"));
    RunResult r = run("qpdf " + args + " '" + raw + "' '" + out + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    std::filesystem::remove(raw);
    return out;
}

void stamp_layer(StampLayer& layer, const std::string& text) {
    layer.setPageSetup(0, 300, 300, 0, 64, 64, 64, 64, 4);
    StampText t;
    t.fontName = "Helvetica", t.fontSize = 12, t.text = text;
    t.x = 20, t.y = 20;
    layer.addText(t);
}

// The text mutool finds on each page.
std::vector<std::string> page_texts(const std::string& path) {
    std::vector<std::string> texts;
    int pages = jobtest::page_count(path);
    for (int p = 1; p <= pages; ++p)
        texts.push_back(run("mutool draw -q -F txt -o - '" + path + "' " + std::to_string(p)).out);
    return texts;
}

// The number of files in the folder of path.
size_t files_beside(const std::string& path) {
    auto folder = std::filesystem::path(path).parent_path();
    return size_t(std::distance(std::filesystem::directory_iterator(folder), {}));
}

void expect_pages(const std::string& path, const std::vector<std::string>& expected) {
    std::vector<std::string> texts = page_texts(path);
    ASSERT_EQ(texts.size(), expected.size()) << path;
    for (size_t i = 0; i < texts.size(); ++i) {
        for (const char* word : {"P1", "P2", "P3", "P4", "Stamp", "New"}) {
            bool wanted = expected[i].find(word) != std::string::npos;
            EXPECT_EQ(texts[i].find(word) != std::string::npos, wanted)
                << "page " << i + 1 << " " << word << ": " << texts[i];
        }
    }
}

TEST(ToolDocumentRewrite, MaskAndInsertOnATableInputAreAnUpdate) {
    ScratchDir dir;
    std::string path = four_pages(dir, "table.pdf", "");
    std::string before = readFile(path);
    {
        ToolDocument doc;
        int progress = 0;
        ASSERT_EQ(doc.open(path, nullptr, nullptr, &progress, 0, true), ToolDocument::Opened);
        // Three bytes for four pages: page 4 lies beyond the mask and stays as it was.
        EXPECT_EQ(doc.setOption(312, 3, 0, "\1\0\1"), 1);
        StampLayer layer;
        stamp_layer(layer, "Stamp");
        EXPECT_EQ(doc.addPage(&layer, 1, 0), 1);
        EXPECT_EQ(progress, 80);
        StampLayer blank;
        stamp_layer(blank, "New");
        EXPECT_EQ(doc.addPage(&blank, 0, 2), 1);
        EXPECT_EQ(doc.close(), 1);
    }
    std::string after = readFile(path);
    EXPECT_EQ(after.compare(0, before.size(), before), 0) << "an incremental update";
    expectValidPdf(path);
    expect_pages(path, {"P1 Stamp", "New", "P2", "P3 Stamp", "P4"});
    RunResult info = run("mutool show '" + path + "' trailer/Info");
    EXPECT_NE(info.out.find("/Company (Acme)"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("/Title (Four)"), std::string::npos) << info.out;
}

// A page whose /Contents names an object that an earlier update freed: the rewritten page
// leaves that reference out (it reads as null) and keeps the rest.
TEST(ToolDocumentRewrite, DrawingLeavesFreedContentOut) {
    ScratchDir dir;
    std::string path = dir.file("freed.pdf");
    writeFile(path, freed_content_pdf("P1"));
    {
        ToolDocument doc;
        ASSERT_EQ(doc.open(path, nullptr, nullptr, nullptr, 0, true), ToolDocument::Opened);
        StampLayer layer;
        stamp_layer(layer, "Stamp");
        EXPECT_EQ(doc.addPage(&layer, 1, 1), 1);
        EXPECT_EQ(doc.close(), 1);
    }
    expectValidPdf(path);
    RunResult pages = run("qpdf --show-pages '" + path + "'");
    EXPECT_EQ(pages.out.find("6 0 R"), std::string::npos) << pages.out;
    expect_pages(path, {"P1 Stamp"});
}

// Encrypted inputs take the update in their own cipher: RC4 and AES-128 alike.
TEST(ToolDocumentRewrite, EncryptedInputsAreStampedInTheirCipher) {
    ScratchDir dir;
    for (const char* aes : {"n", "y"}) {
        SCOPED_TRACE(aes);
        std::string name = std::string("enc-") + aes + ".pdf";
        std::string path = four_pages(
            dir, name,
            "--allow-weak-crypto --encrypt '' owner 128 --use-aes=" + std::string(aes) + " --");
        std::string before = readFile(path);
        {
            ToolDocument doc;
            ASSERT_EQ(doc.open(path, nullptr, nullptr, nullptr, 0, true), ToolDocument::Opened);
            EXPECT_EQ(doc.setOption(312, 3, 0, "\1\1\1"), 1);
            StampLayer layer;
            stamp_layer(layer, "Stamp");
            EXPECT_EQ(doc.addPage(&layer, 1, 0), 1);
            EXPECT_EQ(doc.close(), 1);
        }
        std::string after = readFile(path);
        ASSERT_GT(after.size(), before.size());
        EXPECT_EQ(after.compare(0, before.size(), before), 0) << "an incremental update";
        expectValidPdf(path);
        std::string plain = dir.file(std::string("plain-") + name);
        RunResult d = run("qpdf --decrypt '" + path + "' '" + plain + "'");
        ASSERT_EQ(d.status, 0) << d.err;
        expect_pages(plain, {"P1 Stamp", "P2 Stamp", "P3 Stamp", "P4"});
    }
}

// An RC4 input keyed from an empty identifier whose trailer holds an empty /ID pair: the update
// carries that pair as it is, without which the file has no key its readers can derive.
TEST(ToolDocumentRewrite, EmptyIdentifierPairIsCarriedOver) {
    ScratchDir dir;
    for (const std::string pair : {"<> <>", "() ()"}) {
        SCOPED_TRACE(pair);
        std::string path = dir.file("empty-id.pdf");
        writeFile(path, rc4_empty_id_pdf(" /ID [" + pair + "]"));
        expectValidPdf(path);
        {
            ToolDocument doc;
            ASSERT_EQ(doc.open(path, nullptr, nullptr, nullptr, 0, true), ToolDocument::Opened);
            EXPECT_EQ(doc.setOption(312, 1, 0, "\1"), 1);
            StampLayer layer;
            stamp_layer(layer, "Stamp");
            EXPECT_EQ(doc.addPage(&layer, 1, 0), 1);
            StampLayer blank;
            stamp_layer(blank, "New");
            EXPECT_EQ(doc.addPage(&blank, 0, 2), 1);
            EXPECT_EQ(doc.close(), 1);
        }
        expectValidPdf(path);
        const std::string bytes = readFile(path);
        EXPECT_NE(bytes.find("/ID [<><>]", bytes.rfind("trailer")), std::string::npos)
            << bytes.substr(bytes.rfind("trailer"));
        std::vector<std::string> texts = page_texts(path);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_NE(texts[0].find("Old"), std::string::npos) << texts[0];
        EXPECT_NE(texts[0].find("Stamp"), std::string::npos) << texts[0];
        EXPECT_NE(texts[1].find("New"), std::string::npos) << texts[1];
    }
}

// Opens path (encrypted, with the user password) and draws on its pages by a page mask (mode 1)
// or inserts a page (mode 0): the update is refused, no copy is made and the input keeps every
// byte. kind, when given, is the encryption kind the input must report.
void expect_update_refused(const std::string& path, const char* password, int mode, int kind = -1) {
    const std::string before = readFile(path);
    {
        ToolDocument doc;
        ASSERT_EQ(doc.open(path, nullptr, password, nullptr, 0, true), ToolDocument::Opened);
        if (kind >= 0) EXPECT_EQ(doc.encryptionKind(), kind);
        EXPECT_EQ(doc.setOption(312, 4, 0, "\1\1\1\1"), 1);
        StampLayer layer;
        stamp_layer(layer, "Stamp");
        EXPECT_EQ(doc.addPage(&layer, mode, 2), 0);
        EXPECT_EQ(files_beside(path), 1u) << "no copy is made";
        doc.close();  // the refusal was reported above; nothing is written
    }
    EXPECT_TRUE(readFile(path) == before) << "the input is kept";
}

// AES-256 (revision 5) is a cipher the writer cannot produce: a page mask or an insert on such
// an input, with a cross-reference table or stream, is refused and leaves the input as it
// was (still encrypted, every byte kept), never rewritten without its encryption nor updated
// under a wrong key.
TEST(ToolDocumentRewrite, Aes256InputsAreRefusedAndKept) {
    ScratchDir dir;
    for (const char* streams : {"", "--object-streams=generate "}) {
        for (int mode : {1, 0}) {
            SCOPED_TRACE(std::string(streams) + (mode == 1 ? "mask" : "insert"));
            std::string path = four_pages(
                dir, "aes256.pdf", std::string(streams) + "--encrypt user owner 256 --force-R5 --");
            expect_update_refused(path, "user", mode, 4);
            expectValidPdf(path, "user");
            RunResult enc = run("qpdf --password=user --show-encryption '" + path + "'");
            EXPECT_NE(enc.out.find("R = 5"), std::string::npos) << enc.out;
            std::filesystem::remove(path);
        }
    }
}

// An update is written in one cipher for streams and strings alike: an input that leaves one
// kind unencrypted (a crypt filter of /Identity) is refused and kept, as AES-256 is.
TEST(ToolDocumentRewrite, InputsWithAnIdentityCryptFilterAreRefusedAndKept) {
    ScratchDir dir;
    for (const std::string side : {"/StmF ", "/StrF "}) {
        SCOPED_TRACE(side);
        std::string path = four_pages(dir, "mixed.pdf",
                                      "--object-streams=disable --encrypt u o 128 --use-aes=y --");
        // The Encrypt dictionary is the last object: only the startxref value moves. (The data
        // of the other kind stays encrypted: only opening the file matters here.)
        std::string bytes = readFile(path);
        size_t at = bytes.find(side + "/StdCF");
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at, side.size() + 6, side + "/Identity");
        size_t startxref = bytes.rfind("startxref\n") + 10;
        size_t end = bytes.find('\n', startxref);
        int64_t offset = std::stoll(bytes.substr(startxref, end - startxref)) + 3;
        bytes.replace(startxref, end - startxref, std::to_string(offset));
        writeFile(path, bytes);
        for (int mode : {1, 0}) {
            SCOPED_TRACE(mode == 1 ? "mask" : "insert");
            expect_update_refused(path, "u", mode);
        }
        std::filesystem::remove(path);
    }
}

TEST(ToolDocumentRewrite, StreamInputIsReplacedByARewrittenCopy) {
    ScratchDir dir;
    const std::string streams = "--object-streams=generate";
    std::string masked = four_pages(dir, "masked.pdf", streams);
    {
        ToolDocument doc;
        ASSERT_EQ(doc.open(masked, nullptr, nullptr, nullptr, 0, true), ToolDocument::Opened);
        EXPECT_EQ(doc.setOption(312, 9, 0, "\0\1\0\1\1\1\1\1\1"), 1);  // cut to four pages
        EXPECT_EQ(doc.pageMask().size(), 4u);
        StampLayer layer;
        stamp_layer(layer, "Stamp");
        EXPECT_EQ(doc.addPage(&layer, 1, 0), 1);
        EXPECT_EQ(files_beside(masked), 2u) << "the copy waits beside the input";
        EXPECT_EQ(doc.close(), 1);
    }
    EXPECT_EQ(files_beside(masked), 1u);
    expectValidPdf(masked);
    expect_pages(masked, {"P1", "P2 Stamp", "P3", "P4 Stamp"});

    std::string inserted = four_pages(dir, "inserted.pdf", streams);
    {
        ToolDocument doc;
        ASSERT_EQ(doc.open(inserted, nullptr, nullptr, nullptr, 0, true), ToolDocument::Opened);
        StampLayer blank;
        stamp_layer(blank, "New");
        EXPECT_EQ(doc.addPage(&blank, 0, 2), 1);
        EXPECT_EQ(doc.addPage(&blank, 0, 4), 1);  // goes to the same copy
        EXPECT_EQ(doc.close(), 1);
    }
    expectValidPdf(inserted);
    expect_pages(inserted, {"P1", "New", "P2", "New", "P3", "P4"});
}

// After the first rewrite of a stream input, a page mask and an insert, in either order, go to
// the one copy: both reach the result and no second temporary file is made.
TEST(ToolDocumentRewrite, LaterCallsGoToTheCopyAlreadyMade) {
    ScratchDir dir;
    for (bool maskFirst : {true, false}) {
        SCOPED_TRACE(maskFirst ? "mask, then insert" : "insert, then mask");
        std::string path = four_pages(dir, maskFirst ? "mask-first.pdf" : "insert-first.pdf",
                                      "--object-streams=generate");
        {
            ToolDocument doc;
            ASSERT_EQ(doc.open(path, nullptr, nullptr, nullptr, 0, true), ToolDocument::Opened);
            StampLayer layer, blank;
            stamp_layer(layer, "Stamp");
            stamp_layer(blank, "New");
            auto mask = [&] {
                EXPECT_EQ(doc.setOption(312, 3, 0, "\1\0\1"), 1);
                EXPECT_EQ(doc.addPage(&layer, 1, 0), 1);
            };
            auto insert = [&] { EXPECT_EQ(doc.addPage(&blank, 0, 2), 1); };
            if (maskFirst) {
                mask();
                insert();
            } else {
                insert();
                mask();
            }
            EXPECT_EQ(files_beside(path), 2u) << "one copy waits beside the input";
            EXPECT_EQ(doc.close(), 1);
        }
        EXPECT_EQ(files_beside(path), 1u);
        expectValidPdf(path);
        expect_pages(path, {"P1 Stamp", "New", "P2", "P3 Stamp", "P4"});
        std::filesystem::remove(path);
    }
}

// A write past the file-size limit while the copy is written (in a child process, SIGXFSZ at
// its default action): the rewrite fails instead of ending the process, the input keeps every
// byte and no temporary file is left.
TEST(ToolDocumentRewrite, FailedRewriteLeavesTheInputUntouched) {
    ScratchDir dir;
    std::string path = four_pages(dir, "fail.pdf", "--object-streams=generate");
    std::string before = readFile(path);
    int status = run_with_file_size_limit(300, [&] {
        ToolDocument doc;
        if (doc.open(path, nullptr, nullptr, nullptr, 0, true) != ToolDocument::Opened) return 2;
        StampLayer blank;
        stamp_layer(blank, "New");
        int result = doc.addPage(&blank, 0, 2);
        return result <= 0 && doc.close() == 1 ? 0 : 3;
    });
    EXPECT_EQ(status, 0) << "3: the rewrite claimed success; 128+: a signal ended it";
    EXPECT_EQ(files_beside(path), 1u);
    EXPECT_EQ(readFile(path), before);
}

// Starts an update on path through the document layer: page 1 is drawn on and its objects
// reach the file. The document stays open (the process ends by the signal).
bool start_document_update(const std::string& path) {
    auto* doc = new ToolDocument;
    if (doc->open(path, nullptr, nullptr, nullptr, 0, true) != ToolDocument::Opened) return false;
    StampLayer layer;
    stamp_layer(layer, "Stamp");
    return doc->addPage(&layer, 1, 1) == 1;
}

// The same through the writer's append mode.
bool start_append_update(const std::string& path) {
    int code = 0;
    PwDocument* doc = pw_new_append(path.c_str(), &code);
    if (!doc || !pw_append_begin_page(doc, 0)) return false;
    pw_set_font(doc, pw_find_font(doc, "Helvetica", "host", 0), 14);
    pw_show_text_at(doc, "Appended", 20, 20);
    bool ok = pw_append_finish_page(doc, 0) == 1;
    std::fflush(nullptr);  // nothing of the update is left waiting in a buffer
    return ok;
}

struct Outcome {
    int64_t partSize = -1;  // the file's size while the child waited with its update begun
    int status = 0;         // the child's wait status
};

// In a child: start the update, tell the parent, wait. The parent then sends sig.
Outcome stop_during_update(const std::string& path, int sig,
                           const std::function<bool(const std::string&)>& start) {
    Outcome outcome;
    int ready[2];
    if (pipe(ready) != 0) return outcome;
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) return outcome;
    if (child == 0) {
        close(ready[0]);
        if (!start(path)) _exit(2);
        if (write(ready[1], "u", 1) != 1) _exit(3);
        for (;;) pause();
    }
    close(ready[1]);
    // A child that never reports (blocked in the update) is killed and the test fails, rather
    // than waiting for it without end.
    pollfd wait_for{ready[0], POLLIN, 0};
    int polled;
    while ((polled = poll(&wait_for, 1, 30000)) < 0 && errno == EINTR) {
    }
    char byte = 0;
    if (polled > 0 && read(ready[0], &byte, 1) == 1) {
        outcome.partSize = static_cast<int64_t>(readFile(path).size());
        kill(child, sig);
    } else if (polled <= 0) {
        ADD_FAILURE() << "the child did not report its update within 30 s";
        kill(child, SIGKILL);
    }
    close(ready[0]);
    waitpid(child, &outcome.status, 0);
    return outcome;
}

// A signal that stops the process while an update is partly written (by the document layer
// or by the writer's append mode) cuts the file back to its bytes before the update; the
// signal still ends the process.
TEST(ToolDocumentRewrite, SignalsCutAPartialUpdateAway) {
    ScratchDir dir;
    const std::string original = readFile(four_pages(dir, "original.pdf", ""));
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> start;
    } cases[] = {{"document layer", start_document_update}, {"append mode", start_append_update}};
    for (const Case& c : cases) {
        for (int sig : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(std::string(c.name) + " signal " + std::to_string(sig));
            std::string path = dir.file("in.pdf");
            writeFile(path, original);
            Outcome o = stop_during_update(path, sig, c.start);
            EXPECT_GT(o.partSize, static_cast<int64_t>(original.size()))
                << "part of the update was in the file (exit status "
                << (WIFEXITED(o.status) ? WEXITSTATUS(o.status) : 0) << ")";
            EXPECT_TRUE(WIFSIGNALED(o.status) && WTERMSIG(o.status) == sig);
            EXPECT_EQ(readFile(path), original);
            expectValidPdf(path);
        }
    }
}

}  // namespace
