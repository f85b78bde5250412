// Damaged files that other readers recover: stream data whose /Length is missing or wrong,
// cross-reference entries that point at the wrong object, direct page dictionaries in /Kids,
// object-stream members whose index disagrees with the stream's header, and an /Encrypt
// entry that cannot be read.
#include <gtest/gtest.h>

#include "DocTestSupport.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/Stream.h"

using namespace doctest;

namespace {

// The raw data window of stream object num, or "<not a stream>".
std::string rawData(PdfDocument& doc, const std::string& pdf, int num) {
    auto o = fetch(doc, num);
    int64_t start = 0, length = 0;
    if (!(**o).isStream() || !XrefTable::streamWindow(**o, &start, &length))
        return "<not a stream>";
    return pdf.substr(static_cast<size_t>(start), static_cast<size_t>(length));
}

// Bytes without any "endstream" in them, longer than the 5000-byte allowance.
std::string longData() {
    std::string data;
    for (int i = 0; i < 6000; ++i) data += static_cast<char>('A' + (i * 7) % 26);
    return data;
}

}  // namespace

TEST(DamagedFile, StreamDataRunsToEndstreamWhenLengthIsMissingOrWrong) {
    TempDir dir;
    const std::string data = longData();
    struct Case {
        const char* dict;
        const char* lineEnd;  // between the data and "endstream"
    } cases[] = {
        {"<< >>", "\n"},
        {"<< /Qength 44 >>", "\r\n"},
        {"<< /Length () >>", "\r"},
        {"<< /Length 0 >>", "\n"},
        {"<< /Length 99999999 >>", "\n"},
        {"<< /Length 17 >>", ""},
        {"<< /Length 9 0 R >>", "\n"},  // names an object that does not exist
    };
    for (const Case& c : cases) {
        auto objs = simpleObjects();
        objs.push_back(std::string(c.dict) + "\nstream\n" + data + c.lineEnd + "endstream");
        objs.push_back("<< /Length 3 >>\nstream\nabc\nendstream");  // a later stream
        std::string pdf = makePdf(objs);
        auto doc = openBytes(dir, pdf);
        ASSERT_TRUE(doc->isOk()) << c.dict;
        EXPECT_EQ(rawData(*doc, pdf, 4), data) << c.dict;
        EXPECT_EQ(rawData(*doc, pdf, 5), "abc") << c.dict;
    }
}

TEST(DamagedFile, StreamLengthRulesThatStillHold) {
    TempDir dir;
    // A right /Length wins over an "endstream" inside the data.
    auto objs = simpleObjects();
    std::string inner = "q endstream Q";
    objs.push_back("<< /Length " + std::to_string(inner.size()) + " >>\nstream\n" + inner +
                   "\nendstream");
    std::string pdf = makePdf(objs);
    auto doc = openBytes(dir, pdf);
    ASSERT_TRUE(doc->isOk());
    EXPECT_EQ(rawData(*doc, pdf, 4), inner);
    // Without any "endstream" after the data: no /Length gives no stream, a /Length gives the
    // declared bytes and 5000 more (as far as the file goes).
    objs = simpleObjects();
    objs.push_back("<< >>\nstream\nabc");
    pdf = makePdf(objs);
    doc = openBytes(dir, pdf);
    EXPECT_EQ(rawData(*doc, pdf, 4), "<not a stream>");
    objs = simpleObjects();
    objs.push_back("<< /Length 1 >>\nstream\nabc");
    pdf = makePdf(objs);
    doc = openBytes(dir, pdf);
    std::string raw = rawData(*doc, pdf, 4);
    EXPECT_EQ(raw.substr(0, 3), "abc");
    EXPECT_GT(raw.size(), 100u);  // on into the rest of the file
}

TEST(DamagedFile, CrossReferenceStreamWithoutLength) {
    TempDir dir;
    auto objs = simpleObjects();
    std::string pdf = "%PDF-1.5\n";
    std::vector<size_t> off(5);
    for (int i = 0; i < 3; ++i) {
        off[i + 1] = pdf.size();
        pdf += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    off[4] = pdf.size();
    std::string data;
    auto entry = [&](int kind, size_t f2) {
        data += static_cast<char>(kind);
        data += static_cast<char>((f2 >> 8) & 0xFF);
        data += static_cast<char>(f2 & 0xFF);
        data += '\0';
    };
    entry(0, 0);
    for (int i = 1; i <= 4; ++i) entry(1, off[static_cast<size_t>(i)]);
    pdf += "4 0 obj\n<< /Type /XRef /Size 5 /W [1 2 1] /Root 1 0 R >>\nstream\n" + data +
           "\nendstream\nendobj\nstartxref\n" + std::to_string(off[4]) + "\n%%EOF\n";
    auto doc = openBytes(dir, pdf);
    ASSERT_TRUE(doc->isOk());
    EXPECT_TRUE(doc->xref()->sectionIsStream());  // read as it stands, not rebuilt
    EXPECT_EQ(doc->numPages(), 1);
}

TEST(DamagedFile, WrongOffsetsInThePageTreeRebuildTheTable) {
    TempDir dir;
    std::vector<size_t> off;
    auto objs = simpleObjects("/Contents 4 0 R");
    objs.push_back("<< /Length 9 >>\nstream\n0 0 m 1 1\nendstream");
    std::string good = makePdf(objs, "", &off);
    // The page's entry 3 bytes off; the page's and the content's entries swapped.
    const std::string shifted = withXrefEntry(good, 3, off[3] + 3);
    const std::string swapped = withXrefEntry(withXrefEntry(good, 3, off[4]), 4, off[3]);
    for (const std::string& pdf : {shifted, swapped}) {
        SCOPED_TRACE(pdf == shifted ? "shifted" : "swapped");
        auto doc = openBytes(dir, pdf);
        ASSERT_TRUE(doc->isOk());
        ASSERT_EQ(doc->numPages(), 1);
        EXPECT_FALSE(doc->page(1)->isEmptyPage());
        EXPECT_TRUE(doc->xref()->isRebuilt());
        EXPECT_TRUE(doc->page(1)->contents().isRef());
    }
    // A good file is not rebuilt.
    auto doc = openBytes(dir, good);
    EXPECT_FALSE(doc->xref()->isRebuilt());
    // A page that no scan can find stays the empty page.
    std::string lost = good;
    lost.replace(lost.find("3 0 obj"), 7, "3 0 xyz");
    doc = openBytes(dir, lost);
    ASSERT_TRUE(doc->isOk());
    EXPECT_TRUE(doc->page(1)->isEmptyPage());
}

TEST(DamagedFile, DirectPageDictionaryInKids) {
    TempDir dir;
    std::string pdf = makePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                               "<< /Type /Pages /Count 2 /Kids [<< /Type /Page /MediaBox [0 0 200 "
                               "300] /Contents 3 0 R >> 4 0 R] >>",
                               "<< /Length 0 >>\nstream\n\nendstream",
                               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"});
    auto doc = openBytes(dir, pdf);
    ASSERT_TRUE(doc->isOk());
    ASSERT_EQ(doc->numPages(), 2);
    PdfPage* first = doc->page(1);
    EXPECT_FALSE(first->isEmptyPage());
    EXPECT_EQ(first->mediaBox().x2, 200);
    EXPECT_EQ(first->mediaBox().y2, 300);
    EXPECT_EQ(doc->catalog()->pageRefAt(1)->num, -1);
    const PdfObject* dict = doc->catalog()->directPageDict(1);
    ASSERT_NE(dict, nullptr);
    EXPECT_TRUE(dict->getDict()->peek("Contents")->isRef());
    EXPECT_EQ(doc->catalog()->directPageDict(2), nullptr);
    EXPECT_EQ(doc->catalog()->pageRefAt(2)->num, 4);
    EXPECT_FALSE(doc->xref()->isRebuilt());
}

TEST(DamagedFile, ObjectStreamMembersAreFoundByTheirStoredNumber) {
    TempDir dir;
    // The cross-reference stream gives 4 index 1 and 7 index 0, the stream's header the
    // other way round; 8 is in no header at all.
    std::string body = "4 0 7 3 10 [20]";
    std::string pdf = "%PDF-1.5\n";
    std::vector<size_t> off(8);
    auto objs = simpleObjects();
    for (int i = 0; i < 3; ++i) {
        off[static_cast<size_t>(i) + 1] = pdf.size();
        pdf += std::to_string(i + 1) + " 0 obj\n" + objs[static_cast<size_t>(i)] + "\nendobj\n";
    }
    off[5] = pdf.size();
    pdf += "5 0 obj\n<< /Type /ObjStm /N 2 /First 8 /Length " + std::to_string(body.size()) +
           " >>\nstream\n" + body + "\nendstream\nendobj\n";
    std::string data;
    auto entry = [&](int kind, size_t f2, int f3) {
        data += static_cast<char>(kind);
        data += static_cast<char>((f2 >> 8) & 0xFF);
        data += static_cast<char>(f2 & 0xFF);
        data += static_cast<char>(f3);
    };
    entry(0, 0, 0);
    for (int i = 1; i <= 3; ++i) entry(1, off[static_cast<size_t>(i)], 0);
    entry(2, 5, 1);
    entry(1, off[5], 0);
    size_t x = pdf.size();
    entry(1, x, 0);
    entry(2, 5, 0);
    entry(2, 5, 2);
    pdf += "6 0 obj\n<< /Type /XRef /Size 9 /W [1 2 1] /Root 1 0 R /Length " +
           std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream\nendobj\nstartxref\n" + std::to_string(x) + "\n%%EOF\n";
    auto doc = openBytes(dir, pdf);
    ASSERT_TRUE(doc->isOk());
    auto four = fetch(*doc, 4);
    ASSERT_TRUE((*four)->isInt());
    EXPECT_EQ((*four)->getInt(), 10);
    auto seven = fetch(*doc, 7);
    EXPECT_TRUE((*seven)->isArray());
    EXPECT_TRUE((*fetch(*doc, 8))->isNull());
}

TEST(DamagedFile, UnreadableEncryptDictionaryRefusesTheFile) {
    TempDir dir;
    auto objs = simpleObjects();
    objs.push_back("} /Filter /Standard /V 1 /R 2 >>");  // does not parse to a dictionary
    auto doc = openBytes(dir, makePdf(objs, "/Encrypt 4 0 R"));
    EXPECT_FALSE(doc->isOk());
    EXPECT_EQ(doc->errorCode(), DocOpenError::Damaged);
    // An /Encrypt reference to an object that is not there is refused too.
    doc = openBytes(dir, makePdf(simpleObjects(), "/Encrypt 9 0 R"));
    EXPECT_FALSE(doc->isOk());
    // /Encrypt null is no encryption.
    doc = openBytes(dir, makePdf(simpleObjects(), "/Encrypt null"));
    EXPECT_TRUE(doc->isOk());
}

TEST(DamagedFile, Rc4RevisionThreeWithoutLengthTries128Bits) {
    if (!haveTool("qpdf")) return;
    TempDir dir;
    auto objs = simpleObjects("/Contents 4 0 R");
    objs.push_back("<< /Length 13 >>\nstream\nBT (Text) ET\n\nendstream");
    std::string src = dir.file("src.pdf"), out = dir.file("enc.pdf");
    writeFile(src, makePdf(objs));
    ASSERT_EQ(run("qpdf --allow-weak-crypto --object-streams=disable --encrypt us ow 128 "
                  "--use-aes=n -- " + shellQuote(src) + " " + shellQuote(out))
                  .status,
              0);
    std::string pdf = readFile(out);
    size_t at = pdf.find("/Length 128");
    ASSERT_NE(at, std::string::npos);
    pdf.replace(at, 11, std::string(11, ' '));  // offsets stay as they are
    for (const char* password : {"us", "ow"}) {
        auto doc = openBytes(dir, pdf, password);
        ASSERT_TRUE(doc->isOk()) << password;
        EXPECT_EQ(doc->xref()->fileKeyLength(), 16);
        auto content = fetch(*doc, 4);
        ASSERT_TRUE((*content)->isStream());
        Stream* s = (*content)->getStream();
        s->restart();
        std::string text;
        for (int c; (c = s->readByte()) >= 0;) text += static_cast<char>(c);
        s->finish();
        EXPECT_EQ(text, "BT (Text) ET\n");
    }
    auto refused = openBytes(dir, pdf, "wrong");
    EXPECT_EQ(refused->errorCode(), DocOpenError::Encrypted);
}

TEST(DamagedFile, RepairScanTakesTheLastTrailerWithARoot) {
    TempDir dir;
    std::string pdf = makePdf(simpleObjects());
    std::string body = pdf.substr(0, pdf.find("xref\n"));
    // A good trailer, then many broken ones (each an unterminated dictionary that would run on
    // over all the lines after it), then one naming another catalog that has no pages.
    std::string damaged = body + "trailer\n<< /Root 1 0 R >>\n";
    for (int i = 0; i < 2000; ++i) damaged += "trailer << /Size 4 /A [ 1 2\n";
    EXPECT_TRUE(openBytes(dir, damaged)->isOk());
    auto doc = openBytes(dir, damaged + "trailer\n<< /Root 9 0 R >>\n");
    EXPECT_FALSE(doc->isOk());  // the last trailer with a Root wins, even a wrong one
}

// An in-use entry whose offset holds no header of its object: the file is scanned once for
// object headers and the object is read where its header is; an object that no header names
// stays null and is listed as unreadable. Files whose objects all fetch are never scanned.
TEST(DamagedFile, AnEntryMissingItsObjectIsFoundByOneScan) {
    TempDir dir;
    std::vector<size_t> off;
    auto objs = simpleObjects("/Contents 4 0 R /Resources 5 0 R");
    objs.push_back("<< /Length 9 >>\nstream\n0 0 m 1 1\nendstream");
    objs.push_back("<< /ProcSet [/PDF] >>");
    objs.push_back("<< /Value (generation one) >>");
    std::string good = makePdf(objs, "", &off);
    // Every object fetches: no scan, nothing unreadable; a stale generation is null, unscanned.
    {
        std::string pdf = withXrefEntry(good, 6, off[6], 1);
        pdf.replace(pdf.find("6 0 obj"), 7, "6 1 obj");
        auto doc = openBytes(dir, pdf);
        ASSERT_TRUE(doc->isOk());
        for (int num = 1; num <= 6; ++num) EXPECT_FALSE((**fetch(*doc, num)).isNull()) << num;
        ScopedObject stale;
        doc->xref()->loadObject(6, 0, stale.get());
        EXPECT_TRUE(stale->isNull());
        EXPECT_EQ(doc->xref()->repairScanCount(), 0);
        EXPECT_TRUE(doc->xref()->unreadableObjects().empty());
    }
    struct Case {
        const char* name;
        std::vector<std::pair<int, size_t>> entries;  // (object, offset) written in the table
        std::vector<int32_t> unreadable;
    } cases[] = {
        {"past the end", {{4, good.size() + 1000}}, {}},
        {"four bytes off", {{4, off[4] + 4}}, {}},
        {"two entries off", {{4, off[4] + 2}, {6, off[6] - 3}}, {}},
        {"no header anywhere", {{4, good.size() + 1000}}, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string pdf = good;
        for (const auto& [num, offset] : c.entries) pdf = withXrefEntry(pdf, num, offset);
        if (!c.unreadable.empty()) pdf.replace(pdf.find("4 0 obj"), 7, "4 0 xyz");
        auto doc = openBytes(dir, pdf);
        ASSERT_TRUE(doc->isOk());
        EXPECT_FALSE(doc->xref()->isRebuilt());
        for (int round = 0; round < 2; ++round) {  // the second round reads the found offsets
            std::string data = rawData(*doc, pdf, 4);
            EXPECT_EQ(data, c.unreadable.empty() ? "0 0 m 1 1" : "<not a stream>");
            EXPECT_TRUE((**fetch(*doc, 6)).isDict());
        }
        EXPECT_EQ(doc->xref()->repairScanCount(), 1);
        EXPECT_EQ(doc->xref()->unreadableObjects(), c.unreadable);
    }
}
