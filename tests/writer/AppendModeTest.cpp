// Append mode: files made by qpdf (plain, encrypted, with earlier updates) are read with the
// writer's own scanners, drawn on and extended by an update that qpdf accepts, that keeps the
// original bytes as a prefix and whose text mutool finds; refused files leave no document.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "e2e/JobTestSupport.h"
#include "writer/FreedContentFixture.h"
#include "writer/PwDocument.h"
#include "writer/Rc4EmptyIdFixture.h"
#include "writer/WriterTestUtil.h"
#include "writer/append.h"
#include "writer/content/annotations.h"
#include "writer/content/text.h"
#include "writer/file_structure.h"
#include "writer/fonts/font_table.h"

namespace {

using namespace writer_test;

// Two pages under a node that holds the resources, a negative-origin /MediaBox, /Rotate -90
// and a /CropBox; a third page with its own box. Info carries a further key.
std::string source_pdf(const std::string& version = "1.4") {
    return jobtest::build_pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>",
         "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /Resources << /Font << /F1 6 0 R >> >>"
         " /MediaBox [-10.5 -20 601.5 772] /Rotate -90 >>",
         "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>",
         "<< /Type /Page /Parent 2 0 R /Contents [7 0 R] /CropBox [0 0 300 400] >>",
         "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /MediaBox [0 0 612 792] /Rotate 0 >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", jobtest::text_stream("Old"),
         "<< /Title (Quarterly \\(draft\\)) /Company (Acme) /Trapped /False >>"},
        {}, " /Root 1 0 R /Info 8 0 R", version);
}

class AppendMode : public ::testing::Test {
  protected:
    ScratchDir dir;

    std::string qpdf_fixture(const std::string& name, const std::string& args) {
        std::string raw = dir.file(name + ".raw.pdf"), out = dir.file(name);
        writeFile(raw, source_pdf());
        RunResult r = run("qpdf " + args + " '" + raw + "' '" + out + "'");
        EXPECT_EQ(r.status, 0) << r.err;
        return out;
    }

    // Opens path through the handle table, draws "Appended" on every drawable page and closes.
    // Returns what opening gave (the handle, or a failure code).
    int stamp(const std::string& path, bool* closed = nullptr) {
        int handle = pw_open_handle(path.c_str());
        if (handle <= 0) return handle;
        PwDocument* doc = pw_handle_get(handle);
        for (int32_t i = 0; i < pw_append_page_count(doc); ++i) {
            if (!pw_append_begin_page(doc, i)) continue;
            pw_set_font(doc, pw_find_font(doc, "Helvetica", "host", 0), 14);
            pw_show_text_at(doc, "Appended", 20, 20);
            EXPECT_EQ(pw_append_finish_page(doc, i), 1);
        }
        bool ok = pw_close_and_cleanup(doc);
        if (closed) *closed = ok;
        pw_handle_release(handle);
        return handle;
    }
};

// The file with its trailer's first /ID written as a literal string of octal escapes (the
// same bytes; nothing after the trailer moves but startxref, which names the table before it).
std::string with_literal_id(const std::string& path) {
    std::string bytes = readFile(path);
    size_t id = bytes.rfind("/ID [<");
    if (id == std::string::npos) {
        ADD_FAILURE() << "no hex /ID in " << path;
        return path;
    }
    size_t open = id + 5, close = bytes.find('>', open);
    std::string literal = "(";
    for (size_t i = open + 1; i + 1 < close; i += 2) {
        int value = std::stoi(bytes.substr(i, 2), nullptr, 16);
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\%03o", value);
        literal += escaped;
    }
    bytes.replace(open, close + 1 - open, literal + ")");
    writeFile(path, bytes);
    return path;
}

int count_of(const std::string& text, const std::string& word) {
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

TEST_F(AppendMode, QpdfFixturesGetAValidUpdate) {
    struct Case {
        const char* name;
        std::string args;
        bool encrypted;
    } cases[] = {
        {"plain.pdf", "", false},
        {"rc4-40.pdf", "--allow-weak-crypto --encrypt \"\" owner 40 --", true},
        {"rc4-128.pdf", "--allow-weak-crypto --encrypt \"\" owner 128 --use-aes=n --", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = qpdf_fixture(c.name, c.args);
        if (c.encrypted) path = with_literal_id(path);
        std::string before = readFile(path);
        bool closed = false;
        ASSERT_GT(stamp(path, &closed), 0);
        EXPECT_TRUE(closed);
        std::string after = readFile(path);
        ASSERT_GT(after.size(), before.size());
        EXPECT_EQ(after.compare(0, before.size(), before), 0) << "original bytes are a prefix";
        EXPECT_NE(after.find("/Devirov " + std::to_string(before.size()) + " "), std::string::npos);
        expectValidPdf(path);
        std::string checked = path;
        if (c.encrypted) {
            EXPECT_NE(after.find("/Encrypt", before.size()), std::string::npos);
            checked = dir.file(std::string("dec-") + c.name);
            RunResult d = run("qpdf --decrypt '" + path + "' '" + checked + "'");
            ASSERT_EQ(d.status, 0) << d.err;
        }
        RunResult text = run("mutool draw -q -F txt -o - '" + checked + "'");
        EXPECT_EQ(count_of(text.out, "Appended"), 3) << text.out;
        EXPECT_EQ(count_of(text.out, "Old"), 3) << text.out;
        // The Info keys beyond the standard ones stay; the title is read back decrypted.
        RunResult info = run("mutool show '" + checked + "' trailer/Info");
        EXPECT_NE(info.out.find("/Company (Acme)"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("/Trapped /False"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("Quarterly"), std::string::npos) << info.out;
    }
}

// Inherited attributes: the negative and fractional box and rotation survive as numbers.
TEST_F(AppendMode, InheritedAttributesAreAddedAsTheyStand) {
    std::string path = dir.file("inherit.pdf");
    writeFile(path, source_pdf());
    int code = 0;
    PwDocument* doc = pw_new_append(path.c_str(), &code);
    ASSERT_NE(doc, nullptr) << code;
    ASSERT_EQ(pw_append_page_count(doc), 3);
    const std::string& first = doc->edit.appendPageTexts[0];
    EXPECT_NE(first.find("/MediaBox [-10.5 -20 601.5 772]"), std::string::npos) << first;
    EXPECT_NE(first.find("/Rotate -90"), std::string::npos) << first;
    EXPECT_NE(first.find("/Resources << /Font << /F1 6 0 R >> >>"), std::string::npos);
    EXPECT_EQ(first.find("/CropBox"), std::string::npos) << "no box is invented";
    const std::string& third = doc->edit.appendPageTexts[2];
    EXPECT_EQ(count_of(third, "/MediaBox"), 1);
    EXPECT_EQ(count_of(third, "/Rotate"), 1);
    ASSERT_EQ(pw_append_begin_page(doc, 1), 1);
    EXPECT_EQ(doc->stampPage.width, 300);  // the crop box wins
    EXPECT_EQ(doc->stampPage.rotation, 270);
    EXPECT_EQ(pw_append_finish_page(doc, 1), 1);
    EXPECT_TRUE(pw_close_and_cleanup(doc));
    expectValidPdf(path);
}

// Updates on updates: each keeps the earlier ones (the newest entries win) and names the
// previous section; a file with junk before its header gets offsets counted from the header.
TEST_F(AppendMode, SeveralUpdatesAndJunkBeforeTheHeader) {
    std::string path = qpdf_fixture("updates.pdf", "");
    std::string first = readFile(path);
    ASSERT_GT(stamp(path), 0);
    std::string second = readFile(path);
    ASSERT_GT(stamp(path), 0);
    std::string third = readFile(path);
    EXPECT_EQ(third.compare(0, second.size(), second), 0);
    size_t startxref = second.rfind("startxref");
    std::string prev = std::to_string(std::atoll(second.c_str() + startxref + 10));
    EXPECT_NE(third.find("/Prev " + prev + " ", second.size()), std::string::npos);
    expectValidPdf(path);
    RunResult text = run("mutool draw -q -F txt -o - '" + path + "'");
    EXPECT_EQ(count_of(text.out, "Appended"), 6) << text.out;

    std::string junk = dir.file("junk.pdf");
    writeFile(junk, "abc" + first);
    ASSERT_GT(stamp(junk), 0);
    RunResult check = run("qpdf --check '" + junk + "'");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    RunResult junkText = run("mutool draw -q -F txt -o - '" + junk + "'");
    EXPECT_EQ(count_of(junkText.out, "Appended"), 3) << junkText.out << junkText.err;
}

// Pages 1 and 2 share one resources object, pages 3 and 4 one font dictionary: each shared
// dictionary receives the new font once however many pages draw with it, and is written again
// under its own number and generation (the cross-reference entry keeps that generation).
TEST_F(AppendMode, SharedResourcesReceiveEachEntryOnce) {
    for (int generation : {0, 1}) {
        SCOPED_TRACE(generation);
        const std::string g = std::to_string(generation);
        std::string path = dir.file("shared-" + g + ".pdf");
        writeFile(
            path,
            jobtest::build_pdf(
                {
                    "<< /Type /Catalog /Pages 2 0 R >>",
                    "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4"
                    " /MediaBox [0 0 300 300] >>",
                    "<< /Type /Page /Parent 2 0 R /Contents 9 0 R /Resources 7 " + g + " R >>",
                    "<< /Type /Page /Parent 2 0 R /Contents 9 0 R /Resources 7 " + g + " R >>",
                    "<< /Type /Page /Parent 2 0 R /Contents 9 0 R"
                    " /Resources << /Font 8 " +
                        g + " R >> >>",
                    "<< /Type /Page /Parent 2 0 R /Contents 9 0 R"
                    " /Resources << /Font 8 " +
                        g + " R >> >>",
                    "<< /Font 8 " + g + " R >>",
                    "<< /F1 10 0 R >>",
                    jobtest::text_stream("Old"),
                    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                },
                {0, 0, 0, 0, 0, 0, generation, generation}));
        std::string before = readFile(path);
        ASSERT_GT(stamp(path), 0);
        expectValidPdf(path);
        std::string update = readFile(path).substr(before.size());
        EXPECT_EQ(count_of(update, " 7 " + g + " obj"), 1) << update;
        EXPECT_EQ(count_of(update, " 8 " + g + " obj"), 1) << update;
        // The new font's resource name appears once in each rewritten shared dictionary.
        const size_t font = update.find("/F", update.find(" 8 " + g + " obj") + 8);
        ASSERT_NE(font, std::string::npos);
        const std::string name = update.substr(font, update.find_first_of(" /", font + 1) - font);
        const std::string fontDict = update.substr(update.find(" 8 " + g + " obj"));
        EXPECT_EQ(count_of(fontDict.substr(0, fontDict.find("endobj")), name + " "), 1) << update;
        RunResult text = run("mutool draw -q -F txt -o - '" + path + "'");
        EXPECT_EQ(count_of(text.out, "Appended"), 4) << text.out;
        RunResult shown = run("qpdf --show-object=8," + g + " '" + path + "'");
        EXPECT_NE(shown.out.find(name + " "), std::string::npos) << shown.out << shown.err;
    }
}

// An earlier update freed the second content stream of page 1: the page's new /Contents
// leaves that reference out (it reads as null) and keeps the rest in order.
TEST_F(AppendMode, ContentsLeaveOutObjectsAnUpdateFreed) {
    std::string path = dir.file("freed.pdf");
    writeFile(path, freed_content_pdf("Old"));
    ASSERT_NE(run("qpdf --check '" + path + "'").status, 0) << "the input itself warns";
    ASSERT_GT(stamp(path), 0);
    expectValidPdf(path);
    RunResult pages = run("qpdf --show-pages '" + path + "'");
    EXPECT_EQ(pages.out.find("6 0 R"), std::string::npos) << pages.out;
    EXPECT_NE(pages.out.find("5 0 R"), std::string::npos) << pages.out;
    RunResult text = run("mutool draw -q -F txt -o - '" + path + "'");
    EXPECT_EQ(count_of(text.out, "Appended"), 1) << text.out;
    EXPECT_EQ(count_of(text.out, "Gone"), 0) << text.out;
}

// RC4 files whose /ID strings are longer than 16 bytes: the whole first string keys the file.
TEST_F(AppendMode, LongFileIdentifiersOfEncryptedFiles) {
    const std::string id = "<" + std::string(72, 'c') + "><" + std::string(72, 'd') + ">";
    for (const char* bits : {"40", "128"}) {
        SCOPED_TRACE(bits);
        std::string raw = dir.file(std::string("long-id-") + bits + ".raw.pdf");
        std::string path = dir.file(std::string("long-id-") + bits + ".pdf");
        writeFile(raw,
                  jobtest::build_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300]"
                                      " /Contents 4 0 R /Resources << /Font << /F1 5 0 R"
                                      " >> >> >>",
                                      jobtest::text_stream("Old"),
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                                     {}, " /Root 1 0 R /ID [" + id + "]"));
        RunResult e = run("qpdf --allow-weak-crypto --encrypt '' owner " + std::string(bits) +
                          (std::string(bits) == "128" ? " --use-aes=n" : "") + " -- '" + raw +
                          "' '" + path + "'");
        ASSERT_EQ(e.status, 0) << e.err;
        ASSERT_NE(readFile(path).find(id.substr(0, 40)), std::string::npos) << "qpdf kept the /ID";
        bool closed = false;
        ASSERT_GT(stamp(path, &closed), 0);
        EXPECT_TRUE(closed);
        expectValidPdf(path);
        std::string plain = dir.file(std::string("long-id-") + bits + "-plain.pdf");
        ASSERT_EQ(run("qpdf --decrypt '" + path + "' '" + plain + "'").status, 0);
        RunResult text = run("mutool draw -q -F txt -o - '" + plain + "'");
        EXPECT_EQ(count_of(text.out, "Appended"), 1) << text.out;
        EXPECT_EQ(count_of(text.out, "Old"), 1) << text.out;
    }
}

// An RC4 file without a usable /ID: readers derive its key from an empty identifier, and an
// update may not give it one. Such a file is refused and left as it was.
TEST_F(AppendMode, EncryptedFileWithoutIdentifierIsRefused) {
    for (const std::string trailer : {"", " /ID []"}) {
        SCOPED_TRACE(trailer);
        std::string path = dir.file("no-id.pdf");
        const std::string bytes = rc4_empty_id_pdf(trailer);
        writeFile(path, bytes);
        // The input itself opens and decrypts (qpdf warns that its /ID is missing).
        RunResult check = run("qpdf --check '" + path + "'");
        ASSERT_EQ(check.status, 3) << check.out << check.err;
        ASSERT_EQ(count_of(run("mutool draw -q -F txt -o - '" + path + "'").out, "Old"), 1);
        EXPECT_EQ(pw_open_handle(path.c_str()), -2);
        EXPECT_TRUE(readFile(path) == bytes) << "the input is unchanged";
    }
}

// An RC4 file keyed from an empty first /ID string that its trailer holds: the update keeps
// that empty string first (only the second is new), so the file still decrypts.
TEST_F(AppendMode, EmptyFirstIdentifierOfAnEncryptedFileIsKept) {
    for (const std::string first : {"<>", "()"}) {
        SCOPED_TRACE(first);
        std::string path = dir.file("empty-id.pdf");
        writeFile(path, rc4_empty_id_pdf(" /ID [" + first + " <00>]"));
        expectValidPdf(path);
        bool closed = false;
        ASSERT_GT(stamp(path, &closed), 0);
        EXPECT_TRUE(closed);
        expectValidPdf(path);
        const std::string bytes = readFile(path);
        const std::string id = "/ID [" + first + "<";
        EXPECT_EQ(bytes.compare(bytes.rfind("/ID"), id.size(), id), 0)
            << bytes.substr(bytes.rfind("/ID"));
        std::string plain = dir.file("empty-id-plain.pdf");
        ASSERT_EQ(run("qpdf --decrypt '" + path + "' '" + plain + "'").status, 0);
        RunResult text = run("mutool draw -q -F txt -o - '" + plain + "'");
        EXPECT_EQ(count_of(text.out, "Appended"), 1) << text.out;
        EXPECT_EQ(count_of(text.out, "Old"), 1) << text.out;
    }
}

// Draws on every page and closes, for a child process: 3 when the close reported success,
// 0 when it reported a failure, 2 when the file could not be opened.
int update_status(const std::string& path) {
    int code = 0;
    PwDocument* doc = pw_new_append(path.c_str(), &code);
    if (!doc) return 2;
    for (int32_t i = 0; i < pw_append_page_count(doc); ++i) {
        if (!pw_append_begin_page(doc, i)) continue;
        pw_set_font(doc, pw_find_font(doc, "Helvetica", "host", 0), 14);
        pw_show_text_at(doc, "Appended", 20, 20);
        pw_append_finish_page(doc, i);
    }
    return pw_close_and_cleanup(doc) ? 3 : 0;
}

// A write past the file-size limit fails instead of ending the process, and the update is
// truncated away: the file keeps exactly its bytes and the close reports the failure.
TEST_F(AppendMode, WritePastTheFileSizeLimitLeavesTheFileAsItWas) {
    std::string path = qpdf_fixture("limit.pdf", "");
    const std::string before = readFile(path);
    for (rlim_t room : {rlim_t{40}, rlim_t{700}}) {
        SCOPED_TRACE(room);
        int status =
            run_with_file_size_limit(before.size() + room, [&] { return update_status(path); });
        EXPECT_EQ(status, 0) << "0: the close failed; 3: it claimed success; 128+: a signal";
        EXPECT_EQ(readFile(path), before);
    }
}

// Limits that fall anywhere in the update, the last bytes above all (the final flush at the
// close): each run either succeeds with a valid file or fails with the input byte-identical.
// One child process runs them all (forks of a sanitized process are slow), lowering and
// raising its own limit around each update; it keeps every successful result for qpdf.
TEST_F(AppendMode, EveryFileSizeLimitEndsInAWholeUpdateOrNone) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (int i = 0; i < 11; ++i) {
        kids += std::to_string(i + 5) + " 0 R ";
        if (i == 0) {
            objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
            objects.push_back(jobtest::text_stream("Old"));
        }
        objects.push_back(
            "<< /Type /Page /Parent 2 0 R /Contents 4 0 R"
            " /Resources << /Font << /F1 3 0 R >> >> >>");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 11 /MediaBox [0 0 300 300] >>";
    const std::string original = jobtest::build_pdf(objects);
    std::string path = dir.file("eleven.pdf");
    writeFile(path, original);
    ASSERT_EQ(update_status(path), 3);
    const rlim_t full = readFile(path).size();
    std::vector<rlim_t> limits;
    for (rlim_t l = original.size(); l < full - 160; l += 401) limits.push_back(l);
    for (rlim_t l = full - 160; l <= full + 1; ++l) limits.push_back(l);
    const std::string results = dir.file("results.txt");
    const int status = run_with_file_size_limit(RLIM_INFINITY, [&] {
        auto set_limit = [](rlim_t limit) {
            struct rlimit r {};
            ::getrlimit(RLIMIT_FSIZE, &r);
            r.rlim_cur = limit;
            return ::setrlimit(RLIMIT_FSIZE, &r) == 0;
        };
        std::string outcomes;
        for (rlim_t limit : limits) {
            writeFile(path, original);
            if (!set_limit(limit)) return 1;
            const int code = update_status(path);
            if (!set_limit(RLIM_INFINITY)) return 1;
            const std::string after = readFile(path);
            std::string outcome = "other";
            if (code == 0) outcome = after == original ? "kept" : "changed";
            if (code == 3) {
                outcome = "updated";
                writeFile(dir.file("updated-" + std::to_string(limit) + ".pdf"), after);
            }
            outcomes += std::to_string(limit) + " " + outcome + "\n";
        }
        writeFile(results, outcomes);
        return 0;
    });
    ASSERT_EQ(status, 0) << "128+: a signal ended the child";
    std::istringstream lines(readFile(results));
    std::string limit, outcome;
    size_t count = 0, updated = 0;
    while (lines >> limit >> outcome) {
        SCOPED_TRACE(limit);
        ++count;
        ASSERT_TRUE(outcome == "kept" || outcome == "updated") << outcome;
        if (outcome == "kept") continue;
        ++updated;
        RunResult check = run("qpdf --check '" + dir.file("updated-" + limit + ".pdf") + "'");
        EXPECT_EQ(check.status, 0) << check.out << check.err;
        EXPECT_EQ(check.err, "");
    }
    EXPECT_EQ(count, limits.size());
    EXPECT_EQ(updated, 2u) << "the limits at and above the final size let the update through";
}

// A hand-made section whose /Prev names itself.
std::string cyclic_prev_pdf() {
    std::string pdf = jobtest::build_pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
    size_t second = pdf.size();
    pdf += "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 3 /Root 1 0 R /Prev " +
           std::to_string(second) + " >>\nstartxref\n" + std::to_string(second) + "\n%%EOF\n";
    return pdf;
}

TEST_F(AppendMode, RefusedFiles) {
    std::string stream = dir.file("xrefstream.raw.pdf"), streamOut = dir.file("xrefstream.pdf");
    writeFile(stream, source_pdf("1.5"));
    ASSERT_EQ(run("qpdf --object-streams=generate '" + stream + "' '" + streamOut + "'").status, 0);
    std::string v17 = dir.file("v17.pdf");
    writeFile(v17, source_pdf("1.7"));
    std::string cyclic = dir.file("cyclic.pdf");
    writeFile(cyclic, cyclic_prev_pdf());
    std::string hybrid = dir.file("hybrid.pdf");
    writeFile(hybrid, jobtest::build_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                          "<< /Type /Pages /Kids [] /Count 0 >>"},
                                         {}, " /Root 1 0 R /XRefStm 40"));
    std::string freeRoot = dir.file("freeroot.pdf");
    writeFile(freeRoot,
              jobtest::build_pdf({"<< /Type /Catalog /Pages 2 0 R >>"}, {}, " /Root 3 0 R"));
    // A chain of 300 /Pages nodes: deeper than the walk goes (no stack overflow).
    std::vector<std::string> chain = {"<< /Type /Catalog /Pages 2 0 R >>"};
    for (int n = 2; n < 302; ++n)
        chain.push_back("<< /Type /Pages /Kids [" + std::to_string(n + 1) + " 0 R] /Count 1 >>");
    chain.push_back("<< /Type /Page /MediaBox [0 0 9 9] /Resources << >> /Contents [] >>");
    std::string deep = dir.file("deep.pdf");
    writeFile(deep, jobtest::build_pdf(chain));
    std::string noXref = dir.file("noxref.pdf");
    writeFile(noXref, "%PDF-1.4\n1 0 obj << >> endobj\n");
    // Offsets that point beyond the file (up to the largest 64-bit value, after junk before
    // the header) and an /ID string longer than any identifier: refused before anything is
    // added to them.
    auto edited = [&](const char* name, const std::string& from, const std::string& to) {
        std::string bytes = source_pdf(), path = dir.file(name);
        bytes.replace(bytes.rfind(from), from.size(), to);
        writeFile(path, "abc" + bytes);
        return path;
    };
    std::string farStart = edited("far-startxref.pdf", "startxref\n", "startxref\n92233720368");
    std::string farPrev = edited("far-prev.pdf", "/Size 9", "/Size 9 /Prev 9223372036854775807");
    std::string farEntry =
        edited("far-entry.pdf", "0000000015 00000 n", "9223372036854775807 00000 n");
    std::string longId =
        edited("long-id.pdf", "/Size 9", "/Size 9 /ID [<" + std::string(2050, 'A') + "><00>]");
    // Subsections whose first number is so large that first + count passes 2^63.
    std::string farSubsection =
        edited("far-subsection.pdf", "xref\n0 9\n", "xref\n9223372036854775805 6\n");
    std::string lastSubsection =
        edited("last-subsection.pdf", "xref\n0 9\n", "xref\n9223372036854775807 9\n");
    const std::pair<std::string, int> cases[] = {
        {streamOut, -2}, {v17, -3},    {cyclic, -2},        {hybrid, -2},
        {freeRoot, -1},  {deep, -1},   {noXref, -1},        {dir.file("missing.pdf"), -1},
        {"-", -1},       {"", 0},      {farStart, -2},      {farPrev, -2},
        {farEntry, -2},  {longId, -2}, {farSubsection, -2}, {lastSubsection, -2},
    };
    for (const auto& [path, code] : cases) {
        std::string before = readFile(path);
        EXPECT_EQ(pw_open_handle(path.c_str()), code) << path;
        EXPECT_EQ(readFile(path), before) << path;
    }
}

// A /Count that lies does not size anything: every leaf is found; a leaf without content keeps
// its slot and cannot be drawn on; a new page cannot be begun in append mode.
TEST_F(AppendMode, LyingCountAndPagesThatCannotBeDrawnOn) {
    auto tree = [](const std::string& kids) {
        return jobtest::build_pdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [" + kids +
                "] /Count 1 /MediaBox [0 0 200 200] "
                "/Resources << >> >>",
            "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>",
            "<< /Type /Page /Parent 2 0 R >>",
            "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>",
            jobtest::text_stream("x"),
        });
    };
    std::string cyclic = dir.file("cyclic-kids.pdf");
    writeFile(cyclic, tree("3 0 R 2 0 R 4 0 R 3 0 R 5 0 R"));
    int code = 0;
    PwDocument* cyclicDoc = pw_new_append(cyclic.c_str(), &code);
    ASSERT_NE(cyclicDoc, nullptr) << code;
    EXPECT_EQ(pw_append_page_count(cyclicDoc), 3);
    pw_close_and_cleanup(cyclicDoc);

    std::string path = dir.file("count.pdf");
    writeFile(path, tree("3 0 R 4 0 R 5 0 R"));
    PwDocument* doc = pw_new_append(path.c_str(), &code);
    ASSERT_NE(doc, nullptr) << code;
    EXPECT_EQ(pw_append_page_count(doc), 3);
    EXPECT_EQ(pw_append_begin_page(doc, 1), 0);
    EXPECT_EQ(pw_append_begin_page(doc, 3), 0);
    pw_begin_page(doc, 100, 100);
    EXPECT_EQ(pw_scope_top(doc), PwScopeDocument);
    ASSERT_EQ(pw_append_begin_page(doc, 2), 1);
    pw_set_font(doc, pw_find_font(doc, "Helvetica", "host", 0), 14);
    pw_show_text_at(doc, "Third", 20, 20);
    EXPECT_EQ(pw_append_finish_page(doc, 2), 1);
    EXPECT_TRUE(pw_close_and_cleanup(doc));
    RunResult check = run("qpdf --check '" + path + "'");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    // The lying /Count stays in the file (mutool trusts it): qpdf lists the third page with
    // the old content wrapped between the new streams.
    RunResult pages = run("qpdf --show-pages '" + path + "'");
    EXPECT_NE(pages.out.find("page 3: 5 0 R\n  content:\n    7 0 R\n    6 0 R\n    9 0 R\n"),
              std::string::npos)
        << pages.out;
    std::string qdf = dir.file("count-qdf.pdf");
    ASSERT_EQ(run("qpdf --qdf '" + path + "' '" + qdf + "'").status, 0);
    EXPECT_NE(readFile(qdf).find("(Third)Tj"), std::string::npos);
}

// A /Size below the numbers in use does not make new objects reuse them; a link names an
// existing page, and a page beyond the file's pages is refused.
TEST_F(AppendMode, LowSizeAndLinks) {
    std::string path = dir.file("size.pdf");
    std::string bytes = source_pdf();
    bytes.replace(bytes.find("/Size 9"), 7, "/Size 2");
    writeFile(path, bytes);
    int code = 0;
    PwDocument* doc = pw_new_append(path.c_str(), &code);
    ASSERT_NE(doc, nullptr) << code;
    EXPECT_EQ(doc->edit.base, 8);
    ASSERT_EQ(pw_append_begin_page(doc, 0), 1);
    pw_add_goto_link(doc, 10, 10, 50, 50, 3, "fitpage");
    int before = doc->errorCount;
    pw_add_goto_link(doc, 10, 10, 50, 50, 4, "fitpage");
    EXPECT_GT(doc->errorCount, before);
    ASSERT_EQ(pw_append_finish_page(doc, 0), 1);
    EXPECT_TRUE(pw_close_and_cleanup(doc));
    // The input's own section is longer than its /Size says (mutool warns about that): qpdf
    // checks the result.
    RunResult check = run("qpdf --check '" + path + "'");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    std::string after = readFile(path);
    EXPECT_NE(after.find("/Dest[5 0 R /Fit]", bytes.size()), std::string::npos);
    // New objects begin above the highest number in use (8, the Info object, is rewritten).
    EXPECT_NE(after.find("9 0 obj", bytes.size()), std::string::npos);
    EXPECT_EQ(after.find(" 2 0 obj", bytes.size()), std::string::npos);
}

TEST_F(AppendMode, HandleTableIsBounded) {
    std::string path = dir.file("h.pdf");
    writeFile(path, source_pdf());
    std::vector<PwDocument*> fillers;
    for (int i = 0; i < 1023; ++i) {
        fillers.push_back(pw_create_default());
        if (pw_handle_alloc(fillers.back()) == 0) break;
    }
    EXPECT_EQ(pw_open_handle(path.c_str()), -1);
    for (int h = 1; h <= 1023; ++h) pw_handle_release(h);
    for (PwDocument* d : fillers) pw_delete_context(d);
    EXPECT_EQ(pw_handle_get(0), nullptr);
    EXPECT_EQ(pw_handle_get(1024), nullptr);
    EXPECT_EQ(pw_handle_release(0), 0);
}

// A file the user may not write is refused (-1) and left untouched. The check runs as another
// user: root may write any file.
TEST_F(AppendMode, ReadOnlyFileIsRefused) {
    if (const char* target = std::getenv("QUIRE_APPEND_READONLY")) {
        EXPECT_EQ(pw_open_handle(target), -1);  // the child run, as another user
        return;
    }
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the check as another user";
    std::string path = dir.file("readonly.pdf");
    writeFile(path, source_pdf());
    ::chmod(path.c_str(), 0444);
    ::chmod(std::filesystem::path(path).parent_path().c_str(), 0755);
    std::string before = readFile(path);
    RunResult r =
        run("QUIRE_APPEND_READONLY='" + path +
            "' setpriv --reuid=65534 --regid=65534 --clear-groups '" + platform::program_path() +
            "' --gtest_filter=AppendMode.ReadOnlyFileIsRefused");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
    EXPECT_EQ(readFile(path), before);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

}  // namespace
