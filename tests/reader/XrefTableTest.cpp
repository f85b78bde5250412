// Cross-reference reading, updates, hybrid files, repair scan and object streams, on
// hand-written files whose expected content is known.
#include <gtest/gtest.h>

#include "DocTestSupport.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/Stream.h"

using namespace doctest;

namespace {

// The Int value of object num, or -1 when it is not an Int.
int intObject(PdfDocument& doc, int num) {
    auto o = fetch(doc, num);
    return (*o)->isInt() ? (*o)->getInt() : -1;
}

}  // namespace

TEST(XrefTable, ClassicTableAndUpdates) {
    TempDir dir;
    auto objs = simpleObjects();
    objs.push_back("111");  // 4
    objs.push_back("5");    // 5
    std::string base = makePdf(objs);
    // The update redefines 5; its trailer names the section before it.
    std::string updated = appendUpdate(base, {{5, "555"}}, "/Root 1 0 R", 6);
    auto doc = openBytes(dir, updated);
    ASSERT_TRUE(doc->isOk());
    EXPECT_EQ(intObject(*doc, 5), 555);
    EXPECT_EQ(intObject(*doc, 4), 111);
    EXPECT_EQ(doc->numPages(), 1);
    EXPECT_FALSE(doc->xref()->sectionIsStream());
    EXPECT_EQ(doc->xref()->lastObjectNumber(), 5);
    // Wrong generation gives Null.
    ScopedObject o;
    doc->xref()->loadObject(4, 1, o.get());
    EXPECT_TRUE(o->isNull());
}

// Object 4 is in the file body but free in the table: a chain read gives Null for it, the
// repair scan would find it. So these tests tell which of the two opened the file.
std::string baseWithHiddenObject(const std::string& trailerExtra) {
    auto objs = simpleObjects();
    objs.push_back("4");
    std::vector<size_t> off;
    std::string pdf = makePdf(objs, trailerExtra, &off);
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n", off[4]);
    pdf.replace(pdf.find(entry), 18, "0000000000 00001 f");
    return pdf;
}

TEST(XrefTable, PrevChainsThatLoopEndWithoutRereading) {
    TempDir dir;
    // A trailer naming its own section as Prev, as an offset and as a reference.
    for (const char* form : {"%010zu", "%zu 0 R"}) {
        std::string pdf = baseWithHiddenObject("/Prev 0000000000");
        char prev[32];
        std::snprintf(prev, sizeof prev, form, lastStartXref(pdf));
        pdf.replace(pdf.find("/Prev 0000000000") + 6, 10, prev);
        auto doc = openBytes(dir, pdf);
        ASSERT_TRUE(doc->isOk()) << form;
        EXPECT_EQ(doc->numPages(), 1);
        EXPECT_TRUE((*fetch(*doc, 4))->isNull()) << "was rebuilt";
    }
    // Two sections naming each other: each is read once.
    std::string pdf = baseWithHiddenObject("/Prev 0000000000");
    pdf = appendUpdate(pdf, {{5, "5"}}, "/Root 1 0 R", 6);
    char prev[16];
    std::snprintf(prev, sizeof prev, "%010zu", lastStartXref(pdf));
    pdf.replace(pdf.find("/Prev 0000000000") + 6, 10, prev);
    auto doc = openBytes(dir, pdf);
    ASSERT_TRUE(doc->isOk());
    EXPECT_EQ(intObject(*doc, 5), 5);
    EXPECT_TRUE((*fetch(*doc, 4))->isNull()) << "was rebuilt";
}

TEST(XrefTable, SubsectionStartingAtOneWithFreeHeadStartsAtZero) {
    TempDir dir;
    std::vector<size_t> off;
    std::string pdf = makePdf(simpleObjects(), "", &off);
    // Rewrite "0 4" to "1 4": the first entry is the free-list head, so the section is 0..3.
    size_t p = pdf.find("xref\n0 4\n");
    pdf.replace(p, 9, "xref\n1 4\n");
    auto doc = openBytes(dir, pdf);
    ASSERT_TRUE(doc->isOk());
    EXPECT_EQ(doc->xref()->slot(0).kind, XrefSlotKind::Free);
    EXPECT_EQ(doc->xref()->slot(3).offset, static_cast<int32_t>(off[3]));
    EXPECT_EQ(doc->numPages(), 1);
}

TEST(XrefTable, LastObjectNumberIsTheMaximum) {
    TempDir dir;
    auto objs = simpleObjects();
    for (int i = 4; i <= 9; ++i) objs.push_back(std::to_string(i));
    std::string base = makePdf(objs);
    // The newest section only holds object 4; the older one goes up to 9.
    std::string pdf = appendUpdate(base, {{4, "44"}}, "/Root 1 0 R", 10);
    auto doc = openBytes(dir, pdf);
    ASSERT_TRUE(doc->isOk());
    EXPECT_EQ(doc->xref()->lastObjectNumber(), 9);
    EXPECT_EQ(intObject(*doc, 4), 44);
}

TEST(XrefTable, HugeSubsectionsFailCleanly) {
    TempDir dir;
    std::string base = makePdf(simpleObjects());
    for (const char* sub : {"2147483000 1000", "1 2147483647", "8388608 1", "0 -1"}) {
        std::string pdf = base;
        size_t p = pdf.find("xref\n0 4\n");
        pdf.replace(p, 9, std::string("xref\n") + sub + "\n");
        // Broken sections lead to the repair scan, which still finds the objects.
        auto doc = openBytes(dir, pdf);
        EXPECT_TRUE(doc->isOk()) << sub;
        EXPECT_LT(doc->xref()->size(), 100000) << sub;
    }
}

TEST(XrefTable, CrossReferenceStreamWithoutIndex) {
    TempDir dir;
    std::string pdf = "%PDF-1.5\n";
    std::vector<size_t> off(5);
    auto objs = simpleObjects();
    for (int i = 0; i < 3; ++i) {
        off[i + 1] = pdf.size();
        pdf += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    off[4] = pdf.size();
    std::string data;
    auto put = [&](int kind, size_t f2, int f3) {
        data += static_cast<char>(kind);
        data += static_cast<char>((f2 >> 8) & 0xFF);
        data += static_cast<char>(f2 & 0xFF);
        data += static_cast<char>(f3);
    };
    put(0, 0, 255);
    for (int i = 1; i <= 4; ++i) put(1, off[i], 0);
    std::string xrefObj = "4 0 obj\n<< /Type /XRef /Size 5 /W [1 2 1] /Root 1 0 R /Length " +
                          std::to_string(data.size()) + " >>\nstream\n" + data +
                          "\nendstream\nendobj\n";
    std::string good = pdf + xrefObj + "startxref\n" + std::to_string(off[4]) + "\n%%EOF\n";
    auto doc = openBytes(dir, good);
    ASSERT_TRUE(doc->isOk());
    EXPECT_TRUE(doc->xref()->sectionIsStream());
    EXPECT_TRUE(doc->xref()->newestSectionIsStream());
    EXPECT_EQ(doc->xref()->size(), 5);
    EXPECT_EQ(doc->numPages(), 1);
    // A field wider than 8 bytes is refused; the repair scan then finds no trailer.
    std::string bad = good;
    bad.replace(bad.find("/W [1 2 1]"), 10, "/W [1 2 9]");
    auto doc2 = openBytes(dir, bad);
    EXPECT_FALSE(doc2->isOk());
    EXPECT_EQ(doc2->errorCode(), DocOpenError::Damaged);
}

// Fields up to 8 bytes wide are read; a value beyond the range of an offset or an object
// number names nothing, like an offset past the end of the file.
// Fields wider than a slot saturate: an offset or object-stream number of 2^32 + n is never
// read as n (object 11 lies in object stream 10, but its entry names stream 2^32 + 10).
TEST(XrefTable, CrossReferenceStreamWithEightByteFields) {
    TempDir dir;
    std::vector<size_t> off(11);
    auto objs = simpleObjects();
    objs.push_back("<< /Four 4 >>");
    std::string pdf = "%PDF-1.5\n";
    for (size_t i = 0; i < objs.size(); ++i) {
        off[i + 1] = pdf.size();
        pdf += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    const std::string members = "11 0 12 3 (a) (b)";
    off[10] = pdf.size();
    pdf += "10 0 obj\n<< /Type /ObjStm /N 2 /First 10 /Length " + std::to_string(members.size()) +
           " >>\nstream\n" + members + "\nendstream\nendobj\n";
    auto u = [&](int num) { return XEntry{num, 1, off[static_cast<size_t>(num)], 0}; };
    const uint64_t huge = uint64_t{1} << 40, wrap = uint64_t{1} << 32;
    size_t x = appendXrefStream(pdf, 5,
                                {{0, 0, 0, 65535},
                                 u(1),
                                 u(2),
                                 u(3),
                                 u(4),
                                 {6, 1, huge + off[4], 0},  // beyond any offset
                                 {7, 1, 1u << 30, 0},       // past the end of the file
                                 {8, 2, huge + 5, 0},       // beyond any object number
                                 {9, 1, ~uint64_t{0}, 0},
                                 u(10),
                                 {11, 2, wrap + 10, 0},  // not object stream 10
                                 {12, 2, 10, 1}},
                                "/Size 13 /Root 1 0 R", 8);
    pdf += "startxref\n" + std::to_string(x) + "\n%%EOF\n";
    auto doc = openBytes(dir, pdf);
    ASSERT_TRUE(doc->isOk());
    EXPECT_FALSE(doc->xref()->isRebuilt());
    EXPECT_EQ(doc->numPages(), 1);
    auto four = fetch(*doc, 4);
    EXPECT_TRUE((*four)->isDict());
    auto twelve = fetch(*doc, 12);
    ASSERT_TRUE((*twelve)->isString());
    EXPECT_EQ((*twelve)->getString()->view(), "b");
    for (int num : {6, 7, 8, 9, 11}) EXPECT_TRUE((*fetch(*doc, num))->isNull()) << num;
    // Wider than 8 bytes: refused (and the repair scan finds no trailer).
    std::string wide = pdf;
    wide.replace(wide.find("/W [1 8 2]"), 10, "/W [1 9 2]");
    EXPECT_FALSE(openBytes(dir, wide)->isOk());
}

TEST(XrefTable, XRefStmIsGuardedAndFillsFreedSlotsOfItsSection) {
    TempDir dir;
    // Hybrid file: object 4 lives in an object stream (5); the classic table marks 4 free,
    // its XRefStm (object 6) gives the compressed entry.
    std::string pdf = "%PDF-1.5\n";
    std::vector<size_t> off(7);
    auto objs = simpleObjects();
    for (int i = 0; i < 3; ++i) {
        off[i + 1] = pdf.size();
        pdf += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    std::string body = "4 0 42";
    off[5] = pdf.size();
    pdf += "5 0 obj\n<< /Type /ObjStm /N 1 /First 4 /Length " + std::to_string(body.size()) +
           " >>\nstream\n" + body + "\nendstream\nendobj\n";
    off[6] = appendXrefStream(pdf, 6, {{4, 2, 5, 0}}, "/Size 7");
    size_t xref = pdf.size();
    char line[32];
    pdf += "xref\n0 7\n0000000000 65535 f \n";
    for (int i = 1; i <= 6; ++i) {
        if (i == 4) {
            pdf += "0000000000 00001 f \n";
            continue;
        }
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off[i]);
        pdf += line;
    }
    pdf += "trailer\n<< /Size 7 /Root 1 0 R /XRefStm " + std::to_string(off[6]) +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    auto doc = openBytes(dir, pdf);
    ASSERT_TRUE(doc->isOk());
    EXPECT_EQ(intObject(*doc, 4), 42);
    EXPECT_FALSE(doc->xref()->newestSectionIsStream());

    // An XRefStm that points at the classic table itself is refused without recursing.
    std::string loop = pdf;
    loop.replace(loop.find("/XRefStm " + std::to_string(off[6])),
                 9 + std::to_string(off[6]).size(), "/XRefStm " + std::to_string(xref));
    // The offsets after the change moved by the length difference; the scan repairs that.
    auto doc2 = openBytes(dir, loop);
    EXPECT_TRUE(doc2->isOk());
}

TEST(XrefTable, RepairScan) {
    TempDir dir;
    auto objs = simpleObjects();
    objs.push_back("7");
    std::string pdf = makePdf(objs);
    // No cross-reference data, but a trailer line: opens through the scan.
    std::string noXref = pdf.substr(0, pdf.find("xref\n")) + "trailer\n<< /Root 1 0 R >>\n";
    auto doc = openBytes(dir, noXref);
    ASSERT_TRUE(doc->isOk());
    EXPECT_EQ(doc->numPages(), 1);
    EXPECT_EQ(intObject(*doc, 4), 7);
    EXPECT_FALSE(doc->xref()->sectionIsStream());
    // Without a trailer line it fails with error 3.
    auto doc2 = openBytes(dir, pdf.substr(0, pdf.find("xref\n")));
    EXPECT_FALSE(doc2->isOk());
    EXPECT_EQ(doc2->errorCode(), DocOpenError::Damaged);
    // Two headers for 4: the later one wins; a lower generation after a higher one is ignored.
    std::string twice = noXref + "4 0 obj 8 endobj\n5 3 obj 9 endobj\n5 1 obj 10 endobj\n";
    auto doc3 = openBytes(dir, twice);
    ASSERT_TRUE(doc3->isOk());
    EXPECT_EQ(intObject(*doc3, 4), 8);
    EXPECT_EQ(intObject(*doc3, 5), 9);
    EXPECT_EQ(doc3->xref()->slot(5).generation, 3);
    // Object numbers beyond the cap are skipped, not allocated.
    auto doc4 = openBytes(dir, noXref + "2147483000 0 obj 1 endobj\n99999999 0 obj 1 endobj\n");
    ASSERT_TRUE(doc4->isOk());
    EXPECT_LT(doc4->xref()->size(), 1000);
    // A line the scan takes for a header ("5 0 objx") holds none when fetched: the object is
    // unreadable, and the file is not scanned a second time for it.
    auto doc6 = openBytes(dir, noXref + "5 0 objx 9 endobj\n");
    ASSERT_TRUE(doc6->isOk());
    EXPECT_TRUE(doc6->xref()->isRebuilt());
    EXPECT_EQ(doc6->xref()->slot(5).kind, XrefSlotKind::Uncompressed);
    EXPECT_TRUE((*fetch(*doc6, 5))->isNull());
    EXPECT_EQ(doc6->xref()->unreadableObjects(), std::vector<int32_t>{5});
    EXPECT_EQ(doc6->xref()->repairScanCount(), 1);
    // The trailer is parsed right after the word, wherever the line starts.
    auto doc5 = openBytes(dir, pdf.substr(0, pdf.find("xref\n")) + "  trailer<</Root 1 0 R>>\n");
    EXPECT_TRUE(doc5->isOk());
}

TEST(XrefTable, RepairedStreamLengths) {
    TempDir dir;
    std::string data = "0123456789";
    // Stream 4: right /Length, "endstream" straight after the data on the same line.
    // Stream 5: wrong /Length (too long): the recorded end is used.
    // Stream 6: wrong /Length (too short).
    std::string pdf = "%PDF-1.4\n";
    auto objs = simpleObjects();
    for (int i = 0; i < 3; ++i) pdf += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    pdf += "4 0 obj\n<< /Length 10 >>\nstream\n" + data + "endstream\nendobj\n";
    pdf += "5 0 obj\n<< /Length 50 >>\nstream\n" + data + "endstream\nendobj\n";
    pdf += "6 0 obj\n<< /Length 3 >>\nstream\n" + data + "\nendstream\nendobj\n";
    pdf += "trailer\n<< /Root 1 0 R >>\n";
    auto doc = openBytes(dir, pdf);
    ASSERT_TRUE(doc->isOk());
    for (int num : {4, 5, 6}) {
        auto o = fetch(*doc, num);
        ASSERT_TRUE((*o)->isStream()) << num;
        int64_t start = 0, length = 0;
        ASSERT_TRUE(XrefTable::streamWindow(**o, &start, &length));
        std::string raw = pdf.substr(static_cast<size_t>(start), static_cast<size_t>(length));
        EXPECT_EQ(raw.substr(0, 10), data) << num;
        EXPECT_LE(raw.size(), data.size() + 1) << num;  // never runs on to a later stream
    }
}

TEST(XrefTable, ObjectStreams) {
    TempDir dir;
    auto build = [](const std::string& streamDict, const std::string& body) {
        std::string pdf = "%PDF-1.5\n";
        std::vector<size_t> off(8);
        auto objs = simpleObjects();
        for (int i = 0; i < 3; ++i) {
            off[i + 1] = pdf.size();
            pdf += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
        }
        off[5] = pdf.size();
        pdf += "5 0 obj\n<< /Type /ObjStm " + streamDict + " /Length " +
               std::to_string(body.size()) + " >>\nstream\n" + body + "\nendstream\nendobj\n";
        size_t x = appendXrefStream(
            pdf, 6,
            {{1, 1, static_cast<uint32_t>(off[1]), 0},
             {2, 1, static_cast<uint32_t>(off[2]), 0},
             {3, 1, static_cast<uint32_t>(off[3]), 0},
             {4, 2, 5, 0},
             {5, 1, static_cast<uint32_t>(off[5]), 0},
             {7, 2, 5, 1}},
            "/Size 8 /Root 1 0 R");
        pdf += "startxref\n" + std::to_string(x) + "\n%%EOF\n";
        return pdf;
    };
    std::string body = "4 0 7 3 10 [20] (x)";
    auto doc = openBytes(dir, build("/N 2 /First 8", body));
    ASSERT_TRUE(doc->isOk());
    EXPECT_EQ(intObject(*doc, 4), 10);
    auto seven = fetch(*doc, 7);
    ASSERT_TRUE((*seven)->isArray());
    EXPECT_EQ((*seven)->getArray()->length(), 1);
    // N above 1000000 gives Null for every member.
    auto doc2 = openBytes(dir, build("/N 1000001 /First 8", body));
    ASSERT_TRUE(doc2->isOk());
    EXPECT_TRUE((*fetch(*doc2, 4))->isNull());
    // /N referring into the same object stream: answered Null while loading, no recursion.
    auto doc3 = openBytes(dir, build("/N 7 0 R /First 8", body));
    ASSERT_TRUE(doc3->isOk());
    EXPECT_TRUE((*fetch(*doc3, 4))->isNull());
    // Decreasing offsets leave the stream not ok.
    auto doc4 = openBytes(dir, build("/N 2 /First 8", "4 3 7 0 10 [20] (x)"));
    EXPECT_TRUE((*fetch(*doc4, 4))->isNull());
}

// Entries whose offsets lie outside the file: the objects are read where a scan of the file
// finds their headers.
TEST(XrefTable, OffsetsOutsideTheFileAreFoundByScanning) {
    TempDir dir;
    std::vector<size_t> off;
    auto objs = simpleObjects();
    objs.push_back("4");
    objs.push_back("5");
    std::string pdf = makePdf(objs, "", &off);
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n", off[4]);
    pdf.replace(pdf.find(entry), 18, "0999999999 00000 n");
    std::snprintf(entry, sizeof entry, "%010zu 00000 n", off[5]);
    pdf.replace(pdf.find(entry), 18, "-000000010 00000 n");
    auto doc = openBytes(dir, pdf);
    ASSERT_TRUE(doc->isOk());
    EXPECT_EQ((*fetch(*doc, 4))->getInt(), 4);
    EXPECT_EQ((*fetch(*doc, 5))->getInt(), 5);
    EXPECT_EQ(doc->xref()->repairScanCount(), 1);
}

// Objects fetched before the decryption key is installed (as the document does while it reads
// the encryption dictionary) are kept undecrypted by the table's caches; installing the key
// drops them, so that every later fetch decrypts. Both caches: a dictionary fetched on its own
// and an object stream.
TEST(XrefTable, InstallingTheKeyDropsObjectsFetchedWithoutIt) {
    if (!haveTool("qpdf")) return;
    TempDir dir;
    auto objs = simpleObjects("/Extra 4 0 R");
    objs.push_back("<< /Secret (plain text) /Widths [1 2 3] >>");  // 4
    const std::string src = dir.file("src.pdf");
    writeFile(src, makePdf(objs));
    for (const char* streams : {"disable", "generate"}) {
        SCOPED_TRACE(streams);
        const std::string enc = dir.file(std::string("enc-") + streams + ".pdf");
        ASSERT_EQ(run(std::string("qpdf --object-streams=") + streams +
                      " --encrypt us ow 128 --use-aes=y -- " + shellQuote(src) + " " +
                      shellQuote(enc))
                      .status,
                  0);
        auto doc = openDoc(enc, "us");
        ASSERT_TRUE(doc->isOk());
        XrefTable* keyed = doc->xref();
        auto secret = [](XrefTable& table, int32_t num) {
            ScopedObject o, s;
            table.loadObjectByNumber(num, o.get());
            if (!o->isDict() || !o->getDict()->find("Secret", s.get())->isString())
                return std::string("<none>");
            return std::string(s->getString()->view());
        };
        // qpdf numbers the objects anew: find the dictionary.
        int32_t num = 1;
        while (num < keyed->size() && secret(*keyed, num) != "plain text") ++num;
        ASSERT_LT(num, keyed->size());
        // A second table over the same file, read first without the key.
        XrefTable table(keyed->baseStream(), false);
        ASSERT_TRUE(table.isOk());
        EXPECT_NE(secret(table, num), "plain text");
        table.installFileKey(keyed->permissions(), keyed->ownerPasswordOk(), keyed->fileKey(),
                             keyed->fileKeyLength(), keyed->encryptVersion(), keyed->cipherKind(),
                             keyed->ownerHash(), keyed->userHash(), keyed->fileIdentifier(),
                             keyed->encryptMetadata(), true, true);
        EXPECT_EQ(secret(table, num), "plain text");
    }
}
