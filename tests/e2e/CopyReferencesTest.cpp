// What a copy job makes of references that do not lead where the table says: a reference of a
// stale generation, an entry whose offset misses its object, an object that is not in the file
// at all, and the stamp drawn on a page whose content names such an object.
#include "JobTestSupport.h"
#include "reader/DocTestSupport.h"

using namespace jobtest;

namespace {

// A one-page file whose page shows "Offsets" in /F1 from content object 5.
std::vector<std::string> text_page_objects() {
    return {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 5 0 R "
            "/Resources << /Font << /F1 4 0 R >> >> >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            "<< /Length 40 >>\nstream\nBT /F1 24 Tf 20 100 Td (Offsets) Tj ET\nendstream"};
}

// The text of page 1 as mutool extracts it.
std::string page_text(const std::string& pdf) {
    return run_command("mutool draw -q -F text -o - " + shell_quote(pdf) + " 1").out;
}

}  // namespace

// Object 6 exists only as generation 1: every "6 1 R" keeps the live dictionary, every stale
// "6 0 R" becomes null (as the reader reads it), in whichever order the page names them.
TEST(CopyReferences, StaleGenerationIsNullAndLiveOneKept) {
    if (!doctest::haveTool("qpdf")) return;
    const struct {
        const char* name;
        const char* entries;
        const char* page;  // the output page as qpdf --json shows it (null entries left out)
    } cases[] = {
        {"stale first", "/A 6 0 R /B 6 1 R /C [6 0 R 6 1 R]",
         "\"obj:1 0 R\":{\"value\":{\"/B\":\"2 0 R\",\"/C\":[null,\"2 0 R\"],"},
        {"live first", "/B 6 1 R /A 6 0 R /C [6 1 R 6 0 R]",
         "\"obj:1 0 R\":{\"value\":{\"/B\":\"2 0 R\",\"/C\":[\"2 0 R\",null],"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "g.pdf",
                   build_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                              "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " +
                                  std::string(c.entries) + " >>",
                              "<< >>", "<< >>", "<< /Value (generation one) /N 42 >>"},
                             {0, 0, 0, 0, 0, 1}));
        CommandResult r = run_quire("-i g.pdf -s -o out/", dir.path());
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, "[" + (dir / "g.pdf") + "]\r\nSplit succeed.\r\n");
        const std::string out = dir / "out/g_0001.pdf";
        expect_qpdf_clean(out);
        const std::string json = qpdf_json(out);
        EXPECT_NE(json.find(without_space(c.page)), std::string::npos) << json;
        EXPECT_NE(json.find(without_space(
                      "\"obj:2 0 R\":{\"value\":{\"/N\":42,\"/Value\":\"u:generation one\"}}")),
                  std::string::npos)
            << json;
        // No second copy and no null object stands in for the stale reference.
        EXPECT_NE(json.find("\"maxobjectid\":5"), std::string::npos) << json;
        EXPECT_EQ(json.find("generationone"), json.rfind("generationone")) << json;
        EXPECT_NE(read_file(out).find("/A null "), std::string::npos);
    }
}

// The content object's entry points past the end of the file, or a few bytes off its header:
// the object is read where a scan of the file finds its header, and the page keeps its text.
TEST(CopyReferences, ContentEntryOffItsObjectIsFoundByScanning) {
    const std::string intact = build_pdf(text_page_objects());
    const size_t content = intact.find("5 0 obj");
    const struct {
        const char* name;
        std::string pdf;
    } cases[] = {
        {"past the end", doctest::withXrefEntry(intact, 5, intact.size() + 100)},
        {"a few bytes off", doctest::withXrefEntry(intact, 5, content + 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "o.pdf", c.pdf);
        CommandResult r = run_quire("-i o.pdf -s -o out/", dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "[" + (dir / "o.pdf") + "]\r\nSplit succeed.\r\n");
        const std::string out = dir / "out/o_0001.pdf";
        expect_qpdf_clean(out);
        EXPECT_NE(page_text(out).find("Offsets"), std::string::npos) << page_text(out);
    }
}

// The content object is in the table but nowhere in the file: every job writes its output
// and names the object it could not read, in place of its plain success, and exits with 1.
TEST(CopyReferences, ObjectMissingFromTheFileIsReported) {
    std::string pdf = build_pdf(text_page_objects());
    pdf.replace(pdf.find("5 0 obj"), 7, "5 0 xyz");
    const struct {
        const char* args;
        const char* output;
        const char* console;
        int inputs;  // times m.pdf is named (and its output pages)
    } cases[] = {
        {"-i m.pdf -s -o out/", "out/m_0001.pdf", "Split warning, can't read object 5.", 1},
        {"-i m.pdf -e 2 -o out/", "out/m_0001.pdf", "Split warning, can't read object 5.", 1},
        {"-i m.pdf -d 1 -o d.pdf", "d.pdf", "Delete specify pages warning, can't read object 5.",
         1},
        {"-i m.pdf -i m.pdf -o merged.pdf", "merged.pdf", "Add warning, can't read object 5.", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        TempDir dir;
        write_file(dir / "m.pdf", pdf);
        CommandResult r = run_quire(std::string(c.args) + " -l log.txt", dir.path());
        EXPECT_EQ(r.status, 1);
        std::string console, log;
        for (int i = 0; i < c.inputs; ++i) {
            console += "[" + (dir / "m.pdf") + "]\r\n" + c.console + "\r\n";
            log += (dir / "m.pdf") + "\r\nCan't read object 5.\r\n";
        }
        EXPECT_EQ(r.out, console);
        EXPECT_EQ(read_file(dir / "log.txt"), log);
        expect_qpdf_clean(dir / c.output);
        EXPECT_EQ(page_count(dir / c.output), c.inputs);
    }
}

// The stamp drawn on a page whose content reference reads as null (the copy of an object
// missing from the input) leaves that reference out of the page's new /Contents array; the
// job names the object once, as without the stamp, and exits with 1.
TEST(CopyReferences, StampLeavesAMissingContentObjectOut) {
    std::string pdf = build_pdf(text_page_objects());
    pdf.replace(pdf.find("5 0 obj"), 7, "5 0 xyz");
    TempDir dir;
    write_file(dir / "m.pdf", pdf);
    CommandResult r = run_quire("-i m.pdf -s -tt Stamped -o out/ -l log.txt", dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "[" + (dir / "m.pdf") + "]\r\nSplit warning, can't read object 5.\r\n");
    EXPECT_EQ(read_file(dir / "log.txt"), (dir / "m.pdf") + "\r\nCan't read object 5.\r\n");
    const std::string out = dir / "out/m_0001.pdf";
    expect_qpdf_clean(out);
    EXPECT_NE(page_text(out).find("Stamped"), std::string::npos) << page_text(out);
}
