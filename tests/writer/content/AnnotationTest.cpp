// Links of new pages: the page's /Annots, the annotation objects, their borders and the
// merging into an edited page's dictionary; outputs checked with qpdf and mutool.
#include <gtest/gtest.h>

#include <string>

#include "../WriterTestUtil.h"
#include "AnnotationLister.h"
#include "writer/PwDocument.h"
#include "writer/content/annotations.h"
#include "writer/encryption.h"
#include "writer/file_structure.h"

using namespace writer_test;

namespace {

// Shared by every test through countErrors. newDoc resets it, so each test counts only the reports
// made since its document was opened.
int errorCount = 0;
// Error handler put on each document: it ignores the class and message and only counts, so the
// tests compare counts or differences of counts.
void countErrors(PwDocument*, int, const char*) { ++errorCount; }

// Creates a default context with the annotation module and opens the output at path; nullptr when
// opening fails, which each test stops on with ASSERT_NE. The handler and the reset come after
// opening, so countErrors does not see reports made while opening.
PwDocument* newDoc(const std::string& path) {
    PwDocument* doc = pw_create_default();
    pw_add_module(doc, &kPwAnnotationModule);  // no effect once it is a standard module
    // Only a return of 1 is taken as success.
    if (pw_open_file(doc, path.c_str()) != 1) return nullptr;
    doc->errorHandler = countErrors;
    errorCount = 0;
    return doc;
}

}  // namespace

// Writes one link of each kind on page 1, plus a page-3 link back to page 2, then reads them back
// with listAnnots. A go-to link may name a page that is only begun later.
TEST(AnnotationTest, LinkKindsAreWrittenAndReadBack) {
    ScratchDir dir;
    std::string pdf = dir.file("links.pdf");
    PwDocument* doc = newDoc(pdf);
    ASSERT_NE(doc, nullptr);
    pw_begin_page(doc, 612, 792);
    // The URI holds a space and parentheses, which must survive string escaping; the listing shows
    // them unchanged.
    pw_add_uri_link(doc, 10, 20, 110, 40.5f, "http://example.org/a b(c)");
    // With a null fit mode the listing shows /XYZ with null left and top and zoom 0.
    pw_add_goto_link(doc, 10, 50, 110, 70, 3, nullptr);  // page 3 is not written yet
    pw_add_goto_link(doc, 10, 80, 110, 90, 1, "fitpage");
    // Remote page 4 with a null fit mode is listed as [3, '/Fit']: the remote page number is
    // written one lower than passed and the fit defaults to /Fit.
    pw_add_remote_goto_link(doc, 10, 100, 110, 120, "C:\\a(1).pdf", 4, nullptr);
    pw_add_launch_action(doc, 10, 130, 110, 150, "tools/run me.sh");
    pw_end_page(doc);
    pw_begin_page(doc, 612, 792);
    pw_end_page(doc);
    pw_begin_page(doc, 612, 792);
    // "fitwidth" gives /FitH with the top of the destination page, here page 2's height 792.
    pw_add_goto_link(doc, 0, 0, 50, 50, 2, "fitwidth");
    pw_end_page(doc);
    // None of the calls above is refused, including the forward link to page 3, which is written
    // later.
    EXPECT_EQ(errorCount, 0);
    ASSERT_TRUE(pw_close_and_cleanup(doc));

    expectValidPdf(pdf);
    EXPECT_EQ(listAnnots(dir, pdf),
              "p1 /Link [10, 20, 110, 40.5] uri=http://example.org/a b(c)\n"
              "p1 /Link [10, 50, 110, 70] dest=p3 /XYZ None None 0\n"
              "p1 /Link [10, 80, 110, 90] dest=p1 /Fit\n"
              "p1 /Link [10, 100, 110, 120] gotor=[3, '/Fit'] file=C:\\a(1).pdf\n"
              "p1 /Link [10, 130, 110, 150] launch=tools/run me.sh\n"
              "p3 /Link [0, 0, 50, 50] dest=p2 /FitH 792\n");  // the page's top
    // The raw bytes check the literal escaping: in C:\a(1).pdf the backslash is doubled and each
    // parenthesis gets a backslash.
    std::string bytes = readFile(pdf);
    EXPECT_NE(bytes.find("/F(C:\\\\a\\(1\\).pdf) "), std::string::npos);
    // The link dictionary ends with /Subtype /Link /Type /Annot and its object closes right after
    // it.
    EXPECT_NE(bytes.find("/Subtype /Link /Type /Annot >> endobj "), std::string::npos);
    EXPECT_NE(bytes.find("/Type /Action /S /Launch "), std::string::npos);
}

// Checks which border entries are written, and that bad arguments are each refused with one report
// and add no annotation.
TEST(AnnotationTest, BorderDefaultsAndRefusedCalls) {
    ScratchDir dir;
    std::string pdf = dir.file("border.pdf");
    PwDocument* doc = newDoc(pdf);
    ASSERT_NE(doc, nullptr);
    // No page is open, so the call is out of scope: one report and no annotation.
    pw_add_uri_link(doc, 0, 0, 1, 1, "http://outside.page/");  // no page open: scope error
    EXPECT_EQ(errorCount, 1);
    pw_begin_page(doc, 300, 300);
    pw_add_uri_link(doc, 10, 10, 20, 20, "http://plain/");  // default border: none written
    // Applies to links added after it: the dashed link gets /BS with /S/D and /D[3 3], and the
    // same dash in its /Border array.
    pw_set_annotation_border(doc, "dashed", 2);
    pw_add_uri_link(doc, 10, 30, 20, 40, "http://dashed/");
    // A snapshot, so the eight refused calls below are counted apart from the earlier scope error.
    int before = errorCount;
    // "dotted" and the negative width are refused. Then come empty and null URIs, an unknown fit
    // name, page 0, a null remote file and a null launch target: eight reports in all.
    pw_set_annotation_border(doc, "dotted", 1);
    pw_set_annotation_border(doc, "solid", -1);
    pw_add_uri_link(doc, 0, 0, 1, 1, "");
    pw_add_uri_link(doc, 0, 0, 1, 1, nullptr);
    pw_add_goto_link(doc, 0, 0, 1, 1, 1, "fitall");
    pw_add_goto_link(doc, 0, 0, 1, 1, 0, nullptr);
    pw_add_remote_goto_link(doc, 0, 0, 1, 1, nullptr, 1, nullptr);
    pw_add_launch_action(doc, 0, 0, 1, 1, nullptr);
    EXPECT_EQ(errorCount - before, 8);
    // Width 0 is accepted, unlike -1, and is written out as /W 0.
    pw_set_annotation_border(doc, "solid", 0);
    pw_add_uri_link(doc, 10, 50, 20, 60, "http://solid0/");
    pw_end_page(doc);
    ASSERT_TRUE(pw_close_and_cleanup(doc));

    expectValidPdf(pdf);
    // Only the three accepted links exist; the refused calls left no objects behind.
    EXPECT_EQ(listAnnots(dir, pdf),
              "p1 /Link [10, 10, 20, 20] uri=http://plain/\n"
              "p1 /Link [10, 30, 20, 40] uri=http://dashed/\n"
              "p1 /Link [10, 50, 20, 60] uri=http://solid0/\n");
    std::string bytes = readFile(pdf);
    // A link made under the default border has no /BS, /Border or /C entry at all.
    EXPECT_NE(bytes.find(" <</Rect[10 10 20 20] /A<</S/URI/URI(http://plain/)>> /Subtype /Link "),
              std::string::npos);
    // The dashed link has width 2 with /D[3 3], the same width and dash in the /Border array, and
    // black /C.
    EXPECT_NE(bytes.find("/BS <</Type/Border /W 2 /S/D /D[3 3] >> /Border[0 0 2[3 3]] /C[0 0 0] "),
              std::string::npos);
    // Without /W a reader would draw a 1-point frame.
    EXPECT_NE(bytes.find("/BS <</Type/Border /W 0 >> /Border[0 0 0] /C[0 0 0] "),
              std::string::npos);
}

// A link to a page that close never writes is dropped with a report (its object becomes
// null); a link to a later page that is written keeps its destination.
TEST(AnnotationTest, LinkToAPageNeverWrittenIsDropped) {
    ScratchDir dir;
    std::string pdf = dir.file("dropped.pdf");
    PwDocument* doc = newDoc(pdf);
    ASSERT_NE(doc, nullptr);
    pw_begin_page(doc, 300, 400);
    // Both links are accepted here, because a page 9 could still be begun before close.
    pw_add_goto_link(doc, 10, 10, 20, 20, 9, "fitpage");
    pw_add_goto_link(doc, 10, 30, 20, 40, 2, "fitwidth");
    pw_end_page(doc);
    pw_begin_page(doc, 300, 500);
    pw_end_page(doc);
    EXPECT_EQ(errorCount, 0);
    ASSERT_TRUE(pw_close_and_cleanup(doc));
    // The one report comes from close, when page 9 turns out never to have been written.
    EXPECT_EQ(errorCount, 1);
    expectValidPdf(pdf);
    // /FitH 500 takes its top from page 2's own height of 500, not from page 1's 400.
    EXPECT_EQ(listAnnots(dir, pdf), "p1 /Link [10, 30, 20, 40] dest=p2 /FitH 500\n");
}

// Writes the same links under RC4 and then AES-128 to one path, replacing the file each round. The
// listing is read with the user password, and the raw search checks the annotation strings.
TEST(AnnotationTest, EncryptedLinkStringsDecrypt) {
    ScratchDir dir;
    std::string pdf = dir.file("crypt.pdf");
    for (int mode : {int(PwCryptRc4), int(PwCryptAes128)}) {
        PwDocument* doc = newDoc(pdf);
        ASSERT_NE(doc, nullptr);
        // The setup must succeed in both modes before any page is written.
        ASSERT_TRUE(pw_set_encryption(doc, mode, 0xFFFFFFFCu, 16, "owner", "user"));
        pw_begin_page(doc, 200, 200);
        pw_add_uri_link(doc, 1, 2, 3, 4, "http://secret.example/");
        pw_add_launch_action(doc, 5, 6, 7, 8, "secret.txt");
        pw_end_page(doc);
        ASSERT_TRUE(pw_close_and_cleanup(doc));
        expectValidPdf(pdf, "user");
        EXPECT_EQ(listAnnots(dir, pdf, "user"),
                  "p1 /Link [1, 2, 3, 4] uri=http://secret.example/\n"
                  "p1 /Link [5, 6, 7, 8] launch=secret.txt\n");
        // Both the URI and the launch path contain "secret", so no match in the raw bytes means
        // neither string was stored in plain text.
        EXPECT_EQ(readFile(pdf).find("secret"), std::string::npos) << "mode " << mode;
    }
}

// Merging into an edited page's dictionary text: the references go into its /Annots array,
// wherever that stands and whatever strings the text holds.
TEST(AnnotationTest, MergeIntoEditedPageText) {
    // Opened with an empty path. Only the merge calls are exercised, and the test ends with
    // pw_delete_context, not a close.
    PwDocument* doc = newDoc("");
    ASSERT_NE(doc, nullptr);
    pw_begin_page(doc, 100, 100);
    // This one link supplies the single new reference N, the object number of the first entry in
    // doc->annotations.
    pw_add_uri_link(doc, 0, 0, 1, 1, "http://x/");
    // Answers the merge's requests for indirect objects: object 7 is an array of two references,
    // object 5 an annotation dictionary, and any other number is not found.
    PwObjectTextReader reader = [](int32_t num, int32_t, std::string& out) {
        if (num == 7)
            out = "[ 8 0 R 9 0 R ] ";
        else if (num == 5)
            out = "<< /Type /Annot /Subtype /Link >> ";
        else
            return false;
        return true;
    };
    // entriesOnly marks text that holds the dictionary's entries without << >>, so a new /Annots
    // goes at the end. The cases: an inline array is extended, a lone reference is wrapped in an
    // array, reference 7 is replaced by its elements, and an absent key is added before >>. The
    // /Annots inside the string (x ...) is skipped and the reference goes into the /annots array.
    // A null value becomes an array.
    struct Case {
        std::string text;
        bool entriesOnly;
        std::string expected;  // with N for the new reference
    } cases[] = {
        {"<< /Type /Page /Annots [ 5 0 R ] >> ", false,
         "<< /Type /Page /Annots [ 5 0 R  N 0 R ] >> "},
        {"<< /Type /Page /Annots 5 0 R /Rotate 0 >>", false,
         "<< /Type /Page /Annots [ 5 0 R  N 0 R ]  /Rotate 0 >>"},
        {"<< /Type /Page /Annots 7 0 R >>", false,
         "<< /Type /Page /Annots [ 8 0 R 9 0 R  N 0 R ]  >>"},
        {"<</Type/Page/Resources<</Font<</F1 4 0 R>>>>>>", false,
         "<</Type/Page/Resources<</Font<</F1 4 0 R>>>> /Annots [ N 0 R ] >>"},
        {"<< /T (x /Annots [ ]) /annots [<< /A [1] >>] >>", false,
         "<< /T (x /Annots [ ]) /annots [<< /A [1] >> N 0 R ] >>"},
        {"/Type /Page /Resources << >> /MediaBox [0 0 1 1] ", true,
         "/Type /Page /Resources << >> /MediaBox [0 0 1 1]  /Annots [ N 0 R ] "},
        {"/Annots null /Type /Page ", true, "/Annots [  N 0 R ]  /Type /Page "},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        pw_merge_annots_append(doc, text, c.entriesOnly, reader);
        std::string expected = c.expected;
        // Every expectation holds exactly one capital N, so replacing the first 'N' puts the new
        // number in the one right place.
        std::string n = std::to_string(doc->annotations->first->objectNumber);
        expected.replace(expected.find('N'), 1, n);
        EXPECT_EQ(text, expected) << c.text;
    }
    // An appended page: an array object as the first element gives its elements.
    std::string appended = "<< /Annots [ 7 0 R 3 0 R ] >>";
    // pw_merge_annots on an appended page: the first element 7 0 R is an array object, so its
    // elements 8 and 9 take its place, 3 0 R stays, and N is appended.
    pw_merge_annots(doc, appended, reader);
    std::string n = std::to_string(doc->annotations->first->objectNumber);
    EXPECT_EQ(appended, "<< /Annots [  8 0 R 9 0 R  3 0 R  " + n + " 0 R ] >>");
    pw_end_page(doc);
    pw_delete_context(doc);
}

// Notes and attachments have no public call; their objects are made through the list.
TEST(AnnotationTest, NoteAndAttachmentObjects) {
    ScratchDir dir;
    std::string pdf = dir.file("attach.pdf"), data = dir.file("data (1).txt");
    writeFile(data, "attached bytes\n");
    PwDocument* doc = newDoc(pdf);
    ASSERT_NE(doc, nullptr);
    pw_begin_page(doc, 200, 200);
    PwAnnotation* note = pw_append_annotation(doc, PwAnnotTextNote, 1, 1, 20, 20);
    note->contents = pw_annotation_strdup(doc, "a (note)");
    note->title = pw_annotation_strdup(doc, "me");
    note->open = 1;
    note->icon = 3;
    // The attached file's name holds a space and parentheses.
    PwAnnotation* file = pw_append_annotation(doc, PwAnnotAttachment, 30, 30, 50, 50);
    file->target = pw_annotation_strdup(doc, data.c_str());
    file->mimeType = pw_annotation_strdup(doc, "text/plain");
    PwAnnotation* missing = pw_append_annotation(doc, PwAnnotAttachment, 60, 60, 80, 80);
    missing->target = pw_annotation_strdup(doc, dir.file("none").c_str());
    pw_end_page(doc);
    ASSERT_TRUE(pw_close_and_cleanup(doc));
    expectValidPdf(pdf);
    // Reads qpdf's version-2 JSON from stdin. For each /Text annotation it prints the contents,
    // title, open flag and icon name; for each /EmbeddedFile stream, its /Subtype and decoded
    // data. qpdf prefixes strings with "u:".
    writeFile(dir.file("files.py"), R"PY(
import json, sys, base64
q = json.load(sys.stdin)["qpdf"][1]
for key, obj in sorted(q.items()):
    v = obj.get("value", {}) if isinstance(obj, dict) else {}
    if isinstance(v, dict) and v.get("/Subtype") == "/Text":
        print("note", v["/Contents"], v["/T"], v["/Open"], v["/Name"])
    s = obj.get("stream") if isinstance(obj, dict) else None
    if s and s["dict"].get("/Type") == "/EmbeddedFile":
        print("file", s["dict"].get("/Subtype"), repr(base64.b64decode(s["data"]).decode()))
)PY");
    // The stream data is put inline as base64 and decoded with the generalized filters first, so
    // the script sees the plain bytes.
    RunResult r = run("qpdf --json=2 --json-stream-data=inline --decode-level=generalized '" +
                      pdf + "' | python3 '" + dir.file("files.py") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("note u:a (note) u:me True /Tag\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("file u:text/plain 'attached bytes\\n'\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("file None ''\n"), std::string::npos) << "unreadable file: " << r.out;
}
