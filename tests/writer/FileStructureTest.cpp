// The structure of new files: golden bytes, page trees, header rewrite, streams, failures.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "WriterTestUtil.h"
#include "writer/doc_info.h"
#include "writer/file_structure.h"
#include "writer/output_stream.h"

using namespace writer_test;

namespace {

// Golden outputs (compression 0, fixed clock and random source).
const char kOnePage[] =
    "%PDF-1.4 %\xE2""\xE3""\xCF""\xD3""\r2 0 obj  <</Length 3 0 R >>  stream\r"
    "\n0 0 m 100 100 l S\rendstream endobj 3 0 obj 17 endobj 5 0 obj  <</ProcSet[/PDF "
    "] >> endobj 6 0 obj  <</Producer (                       ) /CreationDate (D:20240703140509+05'30') "
    "/ModDate (D:20240703140509+05'30') >> endobj 4 0 obj  <</Type /Pages /Count 1 /Kids[1 "
    "0 R ]>> endobj 7 0 obj  <</Type /Catalog /Pages 4 0 R >> endobj 1 0 obj  <</Parent "
    "4     0 R /MediaBox[0 0 612.000000 792.000000] /Type /Page /Contents[2 0 R ] /Resources "
    "5 0 R >> endobj \rxref\r0 8\r0000000000 65535 f\r"
    "\r0000000379 00000 n\r\r0000000015 00000 n\r"
    "\r0000000087 00000 n\r\r0000000274 00000 n\r"
    "\r0000000105 00000 n\r\r0000000142 00000 n\r"
    "\r0000000330 00000 n\r\rtrailer\r <</Size 8 /Root 7 0 R /Info 6 0 R /ID[<FD1866988471103A425A7483BA8C6C8D><FD1866988471103A425A7483BA8C6C8D>] "
    ">> \rstartxref\r503\r%%EOF\r\n";

// Pins two pages with Info, dates, transitions, duration and a two-level outline byte for byte,
// offsets included, so any change in object order or spacing fails the golden test.
const char kTwoPagesInfoOutline[] =
    "%PDF-1.4 %\xE2""\xE3""\xCF""\xD3""\r2 0 obj  <</Length 3 0 R >>  stream\r"
    "\n0 0 m 100 100 l S\rendstream endobj 3 0 obj 17 endobj 5 0 obj  <</ProcSet[/PDF "
    "] >> endobj 7 0 obj  <</Length 8 0 R >>  stream\r"
    "\n\rendstream endobj 8 0 obj 0 endobj 12 0 obj  <</ProcSet[/PDF ] >> endobj 13 0 "
    "obj  <</Title (A \\(b\\) \\\\c) /Producer (                       ) /CreationDate "
    "(D:20200101000000Z) /ModDate (D:20240703140509+05'30') >> endobj 4 0 obj  <</Type "
    "/Pages /Count 2 /Kids[1 0 R 6 0 R ]>> endobj 14 0 obj  <</Type /Catalog /PageMode "
    "/UseOutlines /Pages 4 0 R /Outlines 9 0 R >> endobj 9 0 obj  <</Count 2 /First 10 "
    "0 R /Last 10 0 R >> endobj 10 0 obj  <</Parent 9 0 R  /Dest[6 0 R /XYZ null null "
    "0] /Title(One) /First 11 0 R  /Last 11 0 R  /Count 1  >> endobj 11 0 obj  <</Parent "
    "10 0 R  /Dest[6 0 R /XYZ null null 0] /Title(Two) >> endobj 1 0 obj  <</Parent 4 "
    "    0 R /MediaBox[0 0 612.000000 792.000000] /Type /Page /Dur 2.500000 /Trans <</S/Dissolve>> "
    "/Contents[2 0 R ] /Resources 5 0 R >> endobj 6 0 obj  <</Parent 4     0 R /MediaBox[0 "
    "0 300.000000 200.000000] /Type /Page /Dur 2.500000 /Trans <</S/Dissolve>> /Contents[7 "
    "0 R ] /Resources 12 0 R >> endobj \rxref\r"
    "0 15\r0000000000 65535 f\r\r0000000806 00000 n\r"
    "\r0000000015 00000 n\r\r0000000087 00000 n\r"
    "\r0000000400 00000 n\r\r0000000105 00000 n\r"
    "\r0000000966 00000 n\r\r0000000142 00000 n\r"
    "\r0000000197 00000 n\r\r0000000551 00000 n\r"
    "\r0000000608 00000 n\r\r0000000726 00000 n\r"
    "\r0000000214 00000 n\r\r0000000252 00000 n\r"
    "\r0000000462 00000 n\r\rtrailer\r <</Size 15 /Root 14 0 R /Info 13 0 R /ID[<B801FBF646D444AFC0AAAEA2D6EADD27><B801FBF646D444AFC0AAAEA2D6EADD27>] "
    ">> \rstartxref\r1128\r%%EOF\r\n";

// A buffer-only document at compression 0.
PwDocument* bufferDocument() {
    // Opening with an empty name keeps the output in memory, where bufferOf reads it after close.
    PwDocument* doc = pw_create_default();
    doc->compression = 0;
    EXPECT_EQ(pw_open_file(doc, ""), 1);
    return doc;
}

// The bytes are copied out before the context is deleted.
std::string closeAndTake(PwDocument* doc) {
    EXPECT_TRUE(pw_close_document(doc));
    std::string bytes = bufferOf(doc);
    pw_delete_context(doc);
    return bytes;
}

// Each page is 612 by 792. The default content is the 17-byte "0 0 m 100 100 l S", which the
// goldens record as "3 0 obj 17 endobj".
void addPages(PwDocument* doc, int n, const char* content = "0 0 m 100 100 l S") {
    for (int i = 0; i < n; ++i) {
        pw_begin_page(doc, 612, 792);
        pw_out_puts(doc, content);
        pw_end_page(doc);
    }
}

// The page tree as nested kid counts: a leaf gives its page count, an inner node the list of
// its kids' shapes.
std::string treeShape(const std::string& path) {
    // The script resolves references through qpdf's "obj:N G R" keys. A node whose first kid is a
    // Page counts as a leaf, so only the first kid's type is checked. Spaces are stripped and
    // print adds a newline, hence the compact shapes and the "\n" appended in the test.
    std::string script =
        "import json,sys\n"
        "d=json.load(open(sys.argv[1]))['qpdf'][1]\n"
        "o=lambda r: d['obj:'+r]['value']\n"
        "def s(r):\n"
        "  v=o(r); k=v['/Kids']\n"
        "  if o(k[0])['/Type']=='/Page': return len(k)\n"
        "  return [s(x) for x in k]\n"
        "t=d['trailer']['value']\n"
        "print(json.dumps(s(o(t['/Root'])['/Pages'])).replace(' ',''))\n";
    writeFile(path + ".json", run("qpdf --json=2 '" + path + "'").out);
    return runPython(path + ".py", script, {path + ".json"}).out;
}

}  // namespace

TEST(FileStructure, GoldenOnePage) {
    FixedEnvironment env;
    PwDocument* doc = bufferDocument();
    addPages(doc, 1);
    std::string bytes = closeAndTake(doc);
    EXPECT_EQ(bytes, std::string(kOnePage));
    EXPECT_EQ(bytes.substr(bytes.size() - 7), "%%EOF\r\n");
    EXPECT_EQ(bytes.find("\r"), size_t(kPwHeaderLength - 1));  // header line is 15 bytes
    ScratchDir dir;
    writeFile(dir.file("one.pdf"), bytes);
    expectValidPdf(dir.file("one.pdf"));
}

TEST(FileStructure, GoldenInfoDatesTransitionDurationAndOutline) {
    FixedEnvironment env;
    PwDocument* doc = bufferDocument();
    // The Title's parentheses and backslash come out escaped. The CreationDate given here replaces
    // the clock date, while ModDate still comes from the clock.
    pw_set_info(doc, "Title", "A (b) \\c");
    pw_set_info(doc, "CreationDate", "D:20200101000000Z");
    // Transition and duration are set once before any page, yet the golden shows them on both
    // pages.
    pw_set_transition(doc, PwTransDissolve);
    pw_set_page_duration(doc, 2.5f);
    addPages(doc, 1);
    pw_begin_page(doc, 300, 200);
    // "One" becomes item 1 at top level and "Two" item 2 beneath it. Both point at the second
    // page, which is open when they are added.
    EXPECT_EQ(pw_add_outline_item(doc, "One", 0, 1), 1);
    EXPECT_EQ(pw_add_outline_item(doc, "Two", 1, 0), 2);
    pw_end_page(doc);
    std::string bytes = closeAndTake(doc);
    EXPECT_EQ(bytes, std::string(kTwoPagesInfoOutline));
    ScratchDir dir;
    writeFile(dir.file("two.pdf"), bytes);
    expectValidPdf(dir.file("two.pdf"));
}

TEST(FileStructure, PageTreeShapes) {
    // Leaves hold at most 10 pages and inner nodes at most 10 kids. Worked: 250 pages make 25 full
    // leaves, grouped under three nodes of 10, 10 and 5. With 101 pages, the root has a 100-page
    // subtree and a leaf with one page beside it.
    const std::pair<int, std::string> cases[] = {
        {1, "1"},
        {10, "10"},
        {11, "[10,1]"},
        {100, "[10,10,10,10,10,10,10,10,10,10]"},
        {101, "[[10,10,10,10,10,10,10,10,10,10],1]"},
        {250, "[[10,10,10,10,10,10,10,10,10,10],[10,10,10,10,10,10,10,10,10,10],[10,10,10,10,10]]"},
    };
    ScratchDir dir;
    for (const auto& [pages, shape] : cases) {
        std::string path = dir.file("tree" + std::to_string(pages) + ".pdf");
        PwDocument* doc = pw_new_document(path.c_str(), 14);
        ASSERT_NE(doc, nullptr);
        addPages(doc, pages);
        ASSERT_TRUE(pw_close_and_cleanup(doc));
        EXPECT_EQ(treeShape(path), shape + "\n") << pages;
        RunResult count = run("qpdf --show-npages '" + path + "'");
        EXPECT_EQ(count.out, std::to_string(pages) + "\n");
        if (pages == 11 || pages == 250) expectValidPdf(path);
    }
}

TEST(FileStructure, HeaderRewrittenWithFinalCompatibility) {
    ScratchDir dir;
    // Flushed before the end (seek and rewrite) and still buffered (patched in place).
    for (int pages : {1, 3}) {
        std::string path = dir.file("v" + std::to_string(pages) + ".pdf");
        PwDocument* doc = pw_new_document(path.c_str(), 14);
        // Only the one-page run changes flushMode, so the two runs reach the header rewrite by
        // different output paths.
        if (pages == 1) doc->flushMode = 0;
        addPages(doc, pages);
        // Compatibility is raised only after the pages are written, so the header already emitted
        // must be replaced at close.
        doc->compatibility = 17;  // as an imported page of a 1.7 input raises it
        ASSERT_TRUE(pw_close_and_cleanup(doc));
        std::string bytes = readFile(path);
        EXPECT_EQ(bytes.substr(0, 15), "%PDF-1.7 %\xE2\xE3\xCF\xD3\r") << pages;
        EXPECT_EQ(bytes.substr(bytes.size() - 7), "%%EOF\r\n");
        expectValidPdf(path);
    }
    // Version 20 maps to 2.0; an unknown version such as 99 falls back to 1.4.
    EXPECT_EQ(pw_header_text(20).substr(0, 10), "%PDF-2.0 %");
    EXPECT_EQ(pw_header_text(99).substr(0, 10), "%PDF-1.4 %");
}

TEST(FileStructure, DeflatedStreamInflatesToTheContent) {
    std::string content;
    // The content exceeds 200000 bytes and is written in 1000-byte pieces, so one stream is fed
    // through many calls.
    for (int i = 0; content.size() < 200000; ++i)
        content += std::to_string(i % 500) + " " + std::to_string(i * 7 % 300) + " m 5 5 l S\n";
    PwDocument* doc = pw_create_default();
    ASSERT_EQ(pw_open_file(doc, ""), 1);
    pw_begin_page(doc, 612, 792);
    for (size_t at = 0; at < content.size(); at += 1000)
        pw_out_write(doc, content.data() + at, std::min<size_t>(1000, content.size() - at));
    pw_end_page(doc);
    std::string bytes = closeAndTake(doc);
    // "stream\r\n" is eight characters. The data starts right after it and ends before
    // "\rendstream".
    size_t start = bytes.find("stream\r\n") + 8;
    size_t end = bytes.find("\rendstream");
    ASSERT_LT(start, end);
    EXPECT_NE(bytes.find("/Filter /FlateDecode"), std::string::npos);
    // The length object holds the byte count between the stream line end and "\rendstream".
    EXPECT_NE(bytes.find(" obj " + std::to_string(end - start) + " endobj"), std::string::npos);
    // The buffer has only 16 spare bytes; if the stream inflated to more than fits, uncompress
    // would not return Z_OK.
    std::vector<uint8_t> plain(content.size() + 16);
    uLongf plainLength = uLongf(plain.size());
    ASSERT_EQ(uncompress(plain.data(), &plainLength,
                         reinterpret_cast<const Bytef*>(bytes.data() + start), uLong(end - start)),
              Z_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plain.data()), plainLength), content);
    ScratchDir dir;
    writeFile(dir.file("big.pdf"), bytes);
    expectValidPdf(dir.file("big.pdf"));
}

TEST(FileStructure, DocumentWithoutPagesIsValidAndReported) {
    PwDocument* doc = bufferDocument();
    // Closing without pages reports an order error but still writes a file with an empty Pages
    // node and no object numbered 0.
    pw_close_document(doc);
    EXPECT_EQ(doc->lastErrorClass, PwErrOrder);
    std::string bytes = bufferOf(doc);
    pw_delete_context(doc);
    EXPECT_EQ(bytes.find(" 0 0 obj"), std::string::npos);
    EXPECT_NE(bytes.find("/Type /Pages /Count 0 /Kids[]"), std::string::npos);
    ScratchDir dir;
    writeFile(dir.file("empty.pdf"), bytes);
    EXPECT_EQ(run("qpdf --show-npages '" + dir.file("empty.pdf") + "'").out, "0\n");
}

TEST(FileStructure, ImportedCatalogGetsThePageTreeRoot) {
    PwDocument* doc = bufferDocument();
    addPages(doc, 1);
    int32_t catalog = pw_new_object_id(doc);
    // Close uses this text as the catalog: it inserts "/Pages 4 0 R" after its "<<", and the
    // trailer's /Root points to its number.
    doc->pdi.importedCatalog =
        std::to_string(catalog) + " 0 obj <</Type/Catalog/Lang(en)>> endobj ";
    std::string bytes = closeAndTake(doc);
    EXPECT_NE(bytes.find(std::to_string(catalog) + " 0 obj << /Pages 4 0 R /Type/Catalog/Lang(en)>> endobj "),
              std::string::npos);
    EXPECT_NE(bytes.find("/Root " + std::to_string(catalog) + " 0 R"), std::string::npos);
    ScratchDir dir;
    writeFile(dir.file("cat.pdf"), bytes);
    expectValidPdf(dir.file("cat.pdf"));
}

TEST(FileStructure, UnwrittenNumberIsAFreeEntry) {
    PwDocument* doc = bufferDocument();
    addPages(doc, 1);
    // This number is allocated but never written; its entry must be free with generation 00000,
    // unlike object 0's 65535.
    pw_new_object_id(doc);
    std::string bytes = closeAndTake(doc);
    EXPECT_NE(bytes.find("\r0000000000 00000 f\r\r"), std::string::npos);
}

TEST(FileStructure, ProcSetMerge) {
    PwDocument* doc = pw_create_default();
    // The cases cover five situations. A missing ProcSet is inserted at the front, and only absent
    // names are appended to an existing array. /ImageBX and /TextY do not count as /ImageB or
    // /Text, and a single name becomes an array. "/ProcSet[" inside a string and the longer key
    // /ProcSetX are not matched.
    doc->procSetBits = PwUsesText | PwUsesImageB;
    const std::pair<std::string, std::string> cases[] = {
        {"<</Font<</F1 5 0 R>>>>", "<</ProcSet[/PDF /ImageB/Text] /Font<</F1 5 0 R>>>>"},
        {"<</ProcSet[/PDF/Text]>>", "<</ProcSet[/PDF/Text/ImageB]>>"},
        {"<</ProcSet[/PDF/ImageBX/TextY]>>", "<</ProcSet[/PDF/ImageBX/TextY/ImageB/Text]>>"},
        {"<</ProcSet /PDF >>", "<</ProcSet [/PDF/ImageB/Text ]  >>"},
        {"<</X(/ProcSet[) /Font<<>>>>", "<</ProcSet[/PDF /ImageB/Text] /X(/ProcSet[) /Font<<>>>>"},
        {"<</ProcSetX 1>>", "<</ProcSet[/PDF /ImageB/Text] /ProcSetX 1>>"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(pw_merge_procset(doc, in), out) << in;
    // An indirect ProcSet is left unchanged, and its object number is handed back through the
    // pointer.
    int32_t indirect = 0;
    EXPECT_EQ(pw_merge_procset(doc, "<</ProcSet 12 0 R>>", &indirect), "<</ProcSet 12 0 R>>");
    EXPECT_EQ(indirect, 12);
    pw_delete_context(doc);
}

TEST(FileStructure, TextValue) {
    PwDocument* doc = pw_create_default();
    // In these cases "Key" finds /key: the "/Key" inside the string and the longer /Keyx are
    // passed over, and case is ignored. B is found inside a nested dictionary, and a reference
    // comes back as the text "7 0 R".
    const std::string text = "5 0 obj <</A(/Key 1)/Keyx 2 /key <</B [1 2]>> /R 7 0 R /N 3>> endobj";
    const std::pair<const char*, std::string> cases[] = {
        {"Key", "<</B [1 2]>>"}, {"B", "[1 2]"}, {"R", "7 0 R"}, {"N", "3"}, {"Keyx", "2"}};
    for (const auto& [key, value] : cases) {
        std::string out;
        EXPECT_EQ(pw_text_value(doc, text, out, key), 1) << key;
        EXPECT_EQ(out, value) << key;
    }
    std::string out;
    EXPECT_EQ(pw_text_value(doc, text, out, "A "), 0);
    EXPECT_EQ(pw_text_value(doc, text, out, "Missing"), 0);
    // With a reader passed in, a reference value is replaced by what the reader returns for its
    // number and generation.
    auto reader = [](int32_t n, int32_t g, std::string& o) {
        o = "object " + std::to_string(n) + " " + std::to_string(g);
        return true;
    };
    EXPECT_EQ(pw_text_value(doc, text, out, "R", reader), 1);
    EXPECT_EQ(out, "object 7 0");
    pw_delete_context(doc);
}

TEST(FileStructure, EditCatalogReplacesTheTopLevelPagesOnly) {
    PwDocument* doc = pw_create_default();
    // Only the top-level /Pages is replaced; the one in a string and the one inside /Names stay. A
    // catalog without /Pages gets one inserted after "<<", leaving the double space shown.
    const std::pair<std::string, std::string> cases[] = {
        {"3 0 obj << /Pages 4 0 R /Type /Catalog >> endobj ",
         "3 0 obj << /Pages 9 0 R /Type /Catalog >> endobj "},
        {"3 0 obj << /Lang (/Pages) /Names << /Pages 1 0 R >> /Pages 4 0 R >> endobj ",
         "3 0 obj << /Lang (/Pages) /Names << /Pages 1 0 R >> /Pages 9 0 R >> endobj "},
        {"3 0 obj << /Type /Catalog >> endobj ",
         "3 0 obj << /Pages 9 0 R  /Type /Catalog >> endobj "},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(pw_edit_catalog_text(doc, in, 9), out);
    pw_delete_context(doc);
}

namespace {

// Accepts up to budget bytes in total and counts every call made to it.
struct FailingSink {
    size_t budget = 0;
    int calls = 0;
};

// A write larger than the remaining budget takes what is left and returns that short count; every
// later call returns 0.
size_t failingWrite(PwDocument* doc, const uint8_t*, size_t count) {
    auto* sink = static_cast<FailingSink*>(doc->ioHandle);
    ++sink->calls;
    if (count <= sink->budget) {
        sink->budget -= count;
        return count;
    }
    size_t done = sink->budget;
    sink->budget = 0;
    return done;
}

int reports = 0;
void countingHandler(PwDocument*, int errorClass, const char*) {
    if (errorClass == PwErrWrite) ++reports;
}

}  // namespace

TEST(FileStructure, FailingWriteIsStickyAndFailsTheClose) {
    reports = 0;
    // 3000 bytes are accepted before writes fall short, and twenty pages of this content exceed
    // that.
    FailingSink sink{3000};
    PwDocument* doc = pw_new_context(countingHandler, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(pw_open_file(doc, ""), 1);
    doc->ioHandle = &sink;
    doc->writeCallback = failingWrite;
    addPages(doc, 20, "1 0 0 1 0 0 cm 0 0 m 100 100 l S 0 0 m 50 50 l S 0 0 m 25 25 l S");
    EXPECT_TRUE(pw_out_failed(doc));
    int callsAtFailure = sink.calls;
    addPages(doc, 3);
    EXPECT_EQ(sink.calls, callsAtFailure);  // nothing more is handed to the callback
    EXPECT_FALSE(pw_close_document(doc));
    // The handler sees the write error class exactly once, though both the writes and the close
    // fail.
    EXPECT_EQ(reports, 1);
    pw_delete_context(doc);
}

TEST(FileStructure, OffsetBeyondTenDigitsFailsTheClose) {
    PwDocument* doc = bufferDocument();
    doc->out->written = 9999999990;  // as if ten gigabytes had gone before
    addPages(doc, 1);
    // One more page pushes offsets past 9999999999, which cannot fit the ten-digit offsets of the
    // xref entries, so close fails.
    EXPECT_FALSE(pw_close_document(doc));
    pw_delete_context(doc);
}

TEST(FileStructure, PageSizeAndBoxReports) {
    struct Case {
        int compatibility;
        float width;
        int expected;
    };
    // Each case records the class that pw_begin_page leaves for that width at that compatibility,
    // where 0 means none. The page is still ended and the document closed.
    const Case cases[] = {{14, 2, PwErrPageSize}, {14, 14400, 0}, {12, 71, PwErrOrder},
                          {11, 20000, 0}, {14, -5, PwErrPageSize}};
    for (const Case& c : cases) {
        PwDocument* doc = bufferDocument();
        doc->compatibility = c.compatibility;
        pw_begin_page(doc, c.width, 100);
        EXPECT_EQ(doc->lastErrorClass, c.expected) << c.width;
        pw_end_page(doc);
        pw_close_document(doc);
        pw_delete_context(doc);
    }
    PwDocument* doc = bufferDocument();
    pw_begin_page(doc, 612, 792);
    float crop[4] = {10, 10, 500, 700};
    // A crop box set between begin and end is written as /CropBox with six decimals.
    std::copy(crop, crop + 4, doc->cropBox);
    pw_end_page(doc);
    std::string bytes = closeAndTake(doc);
    EXPECT_NE(bytes.find("/CropBox[10.000000 10.000000 500.000000 700.000000] "), std::string::npos);
}

TEST(FileStructure, DateZonesAndOutlineRefusals) {
    // Offsets are minutes from UTC: 330 is 5 h 30 min, giving +05'30'; -210 gives -03'30'; and
    // zero gives Z.
    const std::pair<int, std::string> zones[] = {
        {330, "D:20240703140509+05'30'"}, {-210, "D:20240703140509-03'30'"},
        {0, "D:20240703140509Z"}, {-480, "D:20240703140509-08'00'"}};
    for (const auto& [offset, text] : zones) {
        platform::LocalTime t;
        t.year = 2024, t.month = 7, t.day = 3, t.hour = 14, t.minute = 5, t.second = 9;
        t.utc_offset_minutes = offset;
        EXPECT_EQ(pw_format_date(t), text);
    }
    PwDocument* doc = bufferDocument();
    EXPECT_EQ(pw_add_outline_item(doc, "early", 0, 1), 1);  // before any page: no /Dest
    // A parent that does not exist (5) or a negative one is refused with 0 and a value error.
    EXPECT_EQ(pw_add_outline_item(doc, "bad", 5, 1), 0);
    EXPECT_EQ(doc->lastErrorClass, PwErrValue);
    EXPECT_EQ(pw_add_outline_item(doc, "bad", -1, 1), 0);
    addPages(doc, 1);
    std::string bytes = closeAndTake(doc);
    EXPECT_NE(bytes.find("/Title(early)"), std::string::npos);
    // The early item keeps its title, but no /Dest appears anywhere in the file.
    EXPECT_EQ(bytes.find("/Dest"), std::string::npos);
    ScratchDir dir;
    writeFile(dir.file("outline.pdf"), bytes);
    expectValidPdf(dir.file("outline.pdf"));
}
