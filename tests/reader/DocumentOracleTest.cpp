// Files rewritten by qpdf (object streams, linearized, qdf, encrypted) and their damaged
// variants, read back and compared with qpdf and mutool.
#include <gtest/gtest.h>

#include <functional>

#include "DocTestSupport.h"
#include "OracleCompare.h"
#include "reader/OptionalContent.h"
#include "reader/Outline.h"
#include "reader/OutlineItem.h"
#include "reader/GoToAction.h"
#include "reader/PdfDestination.h"

using namespace doctest;

namespace {

// Five pages in a two-level tree with inherited boxes, rotations and resources, an outline,
// optional content, metadata and an Info dictionary.
std::string sourcePdf() {
    // DamagedVariants finds this stream again by searching for its first twelve bytes, so a change
    // here needs the same change there. The text is 36 bytes long.
    std::string content = "BT /F1 12 Tf 72 700 Td (Hello) Tj ET";
    std::string xml = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'/><?xpacket end='w'?>";
    // The references show that o[i] becomes object i+1: the catalog is o[0], and /Pages 2 0 R
    // names o[1].
    std::vector<std::string> o(22, "0");
    o[0] = "<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R /Metadata 18 0 R"
           " /OCProperties << /OCGs [16 0 R 17 0 R] /D << /OFF [17 0 R] /Order [16 0 R [17 0 R]] >> >> >>";
    // The root node gives MediaBox, Rotate and Resources for every page to inherit; its /Count 5
    // is the 3 plus 2 pages of the two child nodes.
    o[1] = "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 5 /MediaBox [0 0 612 792] /Rotate 90"
           " /Resources << /Font << /F1 19 0 R >> >> >>";
    // Overrides the inherited rotation and adds a CropBox for its three pages.
    o[2] = "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R 7 0 R] /Count 3"
           " /CropBox [10 10 600 700] /Rotate -90 >>";
    // A MediaBox with its corners in reverse order.
    o[3] = "<< /Type /Pages /Parent 2 0 R /Kids [8 0 R 9 0 R] /Count 2 /MediaBox [792 612 0 0] >>";
    o[4] = "<< /Type /Page /Parent 3 0 R /Contents 20 0 R >>";
    // Its own MediaBox, and a rotation of more than one full turn.
    o[5] = "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 300 300] /Rotate 450 >>";
    // A CropBox that reaches outside the inherited MediaBox, and Contents given as an array.
    o[6] = "<< /Type /Page /Parent 3 0 R /CropBox [-50 -50 700 900] /Contents [20 0 R] >>";
    o[7] = "<< /Type /Page /Parent 4 0 R /Rotate 180 >>";
    // A direct Link annotation whose /Dest names page object 5.
    o[8] = "<< /Type /Page /Parent 4 0 R /ArtBox [1 2 3 4]"
           " /Annots [<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [5 0 R /Fit] >>] >>";
    // Three top-level items, objects 11 to 13. The variant test and the outline test both count or
    // walk exactly these.
    o[9] = "<< /Type /Outlines /First 11 0 R /Last 13 0 R /Count 3 >>";
    // Escaped parentheses in the title, a /Dest array, and one child, object 14.
    o[10] = "<< /Title (Chapter \\(1\\)) /Parent 10 0 R /Next 12 0 R"
            " /Dest [5 0 R /XYZ null 700 null] /First 14 0 R /Last 14 0 R /Count 1 >>";
    // A hex title with a byte-order mark, and a GoTo action instead of /Dest.
    o[11] = "<< /Title <FEFF00C4006E0064> /Parent 10 0 R /Prev 11 0 R /Next 13 0 R"
            " /A << /S /GoTo /D [8 0 R /FitH 500] >> >>";
    // A URI action. It is not a GoTo, so the outline walk prints "-" and page 0 for it.
    o[12] = "<< /Title (Euro \\240) /Parent 10 0 R /Prev 12 0 R"
            " /A << /S /URI /URI (www.example.com) >> >>";
    // A FitR destination with four coordinates, on page object 9.
    o[13] = "<< /Title (Sub) /Parent 11 0 R /Dest [9 0 R /FitR 1 2 3 4] >>";
    // The Info dictionary, which the trailer names as 15 0 R. Its Author is a hex string with a
    // byte-order mark.
    o[14] = "<< /Title (Info title) /Author <FEFF0041> /Producer (hand) >>";
    o[15] = "<< /Type /OCG /Name (Layer A) >>";
    // The second group is the one listed under /D /OFF.
    o[16] = "<< /Type /OCG /Name (Layer B) /Usage << /View << /ViewState /OFF >> >> >>";
    // /Length is computed from the real payload, so the source starts with correct lengths;
    // DamagedVariants later breaks one of them on purpose.
    o[17] = "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(xml.size()) +
            " >>\nstream\n" + xml + "\nendstream";
    o[18] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    o[19] = "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
            "\nendstream";
    // Objects 21 and 22 are referenced by nothing else. They add a string with escapes and an
    // array of every basic type to the object-by-object comparison.
    o[20] = "(a string with \\(parens\\) and \\001 bytes)";
    o[21] = "[1 2.5 -3 /Name#20X true false null <00ff>]";
    // The trailer extras: /Info points at o[14], and /ID has two equal halves.
    return makePdf(o, "/Info 15 0 R /ID [<0102030405060708090a0b0c0d0e0f10> <0102030405060708090a0b0c0d0e0f10>]");
}

// name is used for the output file and the test name. qpdfArgs go unquoted between "qpdf" and the
// two paths. user and owner are the passwords to open with, and an empty string means no password.
struct Variant {
    const char* name;
    const char* qpdfArgs;
    const char* user;
    const char* owner;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

// The '' in some argument lists is shell quoting for an empty user password, since each command
// line is passed as one string. The last case uses a user password in UTF-8 bytes.
const Variant kVariants[] = {
    {"plain", "", "", ""},
    {"objstm", "--object-streams=generate", "", ""},
    {"noobjstm", "--object-streams=disable", "", ""},
    {"linear", "--linearize --object-streams=generate", "", ""},
    {"qdf", "--qdf", "", ""},
    {"rc4-40", "--allow-weak-crypto --encrypt us ow 40 --", "us", "ow"},
    {"rc4-128", "--allow-weak-crypto --encrypt us ow 128 --use-aes=n --", "us", "ow"},
    {"rc4-v4", "--allow-weak-crypto --encrypt us ow 128 --use-aes=n --force-V4 --", "us", "ow"},
    {"aes128", "--encrypt us ow 128 --use-aes=y --", "us", "ow"},
    {"aes128-objstm", "--object-streams=generate --encrypt us ow 128 --use-aes=y --", "us", "ow"},
    {"aes256-r5", "--encrypt us ow 256 --force-R5 --", "us", "ow"},
    {"aes128-empty", "--encrypt '' ow 128 --use-aes=y --", "", "ow"},
    {"aes256-empty", "--encrypt '' ow 256 --force-R5 --", "", "ow"},
    {"rc4-empty", "--allow-weak-crypto --encrypt '' ow 40 --", "", "ow"},
    {"cleartext-md", "--object-streams=generate --encrypt us ow 128 --use-aes=y --cleartext-metadata --", "us", "ow"},
    {"utf8-pass", "--allow-weak-crypto --encrypt 'caf\xc3\xa9' ow 128 --use-aes=n --", "caf\xc3\xa9", "ow"},
};

class QpdfVariants : public ::testing::TestWithParam<Variant> {};

TEST_P(QpdfVariants, ReadsEveryObjectAndPageLikeTheOracles) {
    // When a tool is missing, the test returns early and counts as passed.
    if (!haveTool("qpdf") || !haveTool("mutool") || !haveTool("python3")) return;
    const Variant& v = GetParam();
    TempDir dir;
    std::string src = dir.file("src.pdf"), out = dir.file(std::string(v.name) + ".pdf");
    writeFile(src, sourcePdf());
    // The paths are quoted; qpdfArgs is not, because it holds several words.
    std::string cmd = std::string("qpdf ") + v.qpdfArgs + " " + shellQuote(src) + " " + shellQuote(out);
    ASSERT_EQ(run(cmd).status, 0) << cmd;

    // Opens once with each password. For unencrypted variants both are "", so the file is opened
    // twice without a password.
    for (const char* password : {v.user, v.owner}) {
        // An empty password is passed as nullptr.
        auto doc = openDoc(out, password[0] ? password : nullptr);
        ASSERT_TRUE(doc->isOk()) << v.name << " password " << password;
        EXPECT_EQ(doc->numPages(), qpdfPageCount(out, password));
        // ownerPasswordOk must be true only when the file was opened with the owner password and
        // that password is non-empty. For "plain", both are "", so false is expected.
        EXPECT_EQ(doc->xref()->ownerPasswordOk(), password == std::string(v.owner) && v.owner[0]);
        expectObjectsMatchQpdf(*doc, out, password);
        expectBoxesMatchMutool(*doc, out, password, dir);
        ASSERT_NE(doc->outline()->items(), nullptr);
        // The three top-level items of o[9].
        EXPECT_EQ(doc->outline()->items()->size(), 3u);
        EXPECT_EQ(doc->optionalContent()->groups().size(), 2u);
    }
    // Only a non-empty user password has to be refused when it is wrong or missing. The "-empty"
    // variants already opened without one above.
    if (v.user[0]) {
        auto refused = openDoc(out, "wrong");
        EXPECT_EQ(refused->errorCode(), DocOpenError::Encrypted);
        auto none = openDoc(out, nullptr);
        EXPECT_EQ(none->errorCode(), DocOpenError::Encrypted);
    }
}

// Turns each variant name into a test name by replacing every non-alphanumeric character with '_',
// so "rc4-40" becomes "rc4_40".
INSTANTIATE_TEST_SUITE_P(Qpdf, QpdfVariants, ::testing::ValuesIn(kVariants),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             // The unsigned char cast keeps bytes above 127 within the range
                             // isalnum accepts.
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

// Updates appended to qpdf's output (qpdf itself always rewrites whole files): a classic
// update, and a hybrid update whose classic table marks the objects held in object streams
// free and names the cross-reference stream that holds them with /XRefStm.
TEST(DocumentOracle, IncrementalAndHybridUpdates) {
    if (!haveTool("qpdf") || !haveTool("python3")) return;
    TempDir dir;
    std::string src = dir.file("src.pdf"), flat = dir.file("flat.pdf"), packed = dir.file("packed.pdf");
    writeFile(src, sourcePdf());
    ASSERT_EQ(run("qpdf --object-streams=disable " + src + " " + flat).status, 0);
    ASSERT_EQ(run("qpdf --object-streams=generate " + src + " " + packed).status, 0);

    std::string incremental = dir.file("incremental.pdf");
    auto base = openDoc(flat);
    ASSERT_TRUE(base->isOk());
    // The object number of page 1, which the update replaces.
    int page1 = base->catalog()->pageRefAt(1)->num;
    // size is the first unused object number. The new string object takes it, and /Size becomes
    // size+1.
    int size = base->xref()->size();
    // The replacement page keeps a /Parent taken from pageAncestors(1), and changes the rotation
    // to 270 and the MediaBox to 200 by 200.
    writeFile(incremental,
              appendUpdate(readFile(flat),
                           {{page1, "<< /Type /Page /Parent " +
                                        std::to_string(base->catalog()->pageAncestors(1)[0].num) +
                                        " 0 R /Rotate 270 /MediaBox [0 0 200 200] >>"},
                            {size, "(new object)"}},
                           "/Root " + std::to_string(base->xref()->rootRef().num) + " 0 R", size + 1));

    std::string hybrid = dir.file("hybrid.pdf");
    auto p = openDoc(packed);
    ASSERT_TRUE(p->isOk());
    // Precondition: qpdf's object-stream output ends with a cross-reference stream, which the
    // hand-built classic section links back to.
    ASSERT_TRUE(p->xref()->newestSectionIsStream());
    std::string bytes = readFile(packed);
    // stm is that stream's offset, used as both /Prev and /XRefStm.
    size_t stm = lastStartXref(bytes);
    // The added object gets number n, so the classic table covers objects 0 to n, which is n+1
    // entries.
    int n = p->xref()->size();
    // The offset of the new object, recorded before its bytes are appended.
    size_t added = bytes.size();
    bytes += std::to_string(n) + " 0 obj\n(added)\nendobj\n";
    size_t xref = bytes.size();
    // Entry 0 heads the free list, with generation 65535.
    bytes += "xref\n0 " + std::to_string(n + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (int i = 1; i < n; ++i) {
        // Objects in object streams are free for old readers; the rest keep their offsets.
        const XrefSlot& s = p->xref()->slot(i);
        bool inFile = s.kind == XrefSlotKind::Uncompressed;
        // Each entry is exactly 20 bytes. For example, offset 1234 with generation 0 gives
        // "0000001234 00000 n \n". Compressed objects become offset 0, generation 1, 'f'. line[32]
        // holds the 20 bytes plus the terminating NUL.
        std::snprintf(line, sizeof line, "%010d %05d %c \n", inFile ? s.offset : 0,
                      inFile ? s.generation : 1, inFile ? 'n' : 'f');
        bytes += line;
    }
    // The entry for the added object n.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", added);
    bytes += line;
    bytes += "trailer\n<< /Size " + std::to_string(n + 1) + " /Root " +
             std::to_string(p->xref()->rootRef().num) + " 0 R /Prev " + std::to_string(stm) +
             " /XRefStm " + std::to_string(stm) + " >>\nstartxref\n" + std::to_string(xref) +
             "\n%%EOF\n";
    writeFile(hybrid, bytes);

    for (const std::string& path : {incremental, hybrid}) {
        auto doc = openDoc(path);
        ASSERT_TRUE(doc->isOk()) << path;
        EXPECT_EQ(doc->numPages(), qpdfPageCount(path, ""));
        expectObjectsMatchQpdf(*doc, path, "");
        // mutool reads the freed objects of a hybrid file as missing, so only the classic
        // update is compared with it.
        if (path == incremental) expectBoxesMatchMutool(*doc, path, "", dir);
        // Both files now end with a classic section.
        EXPECT_FALSE(doc->xref()->newestSectionIsStream());
        // The highest object number is the one added: size for the classic update, n for the
        // hybrid one.
        EXPECT_EQ(doc->xref()->lastObjectNumber(), path == hybrid ? n : size);
    }
}

// Outline titles, destinations and destination pages against qpdf's outline JSON.
TEST(DocumentOracle, OutlineMatchesQpdf) {
    if (!haveTool("qpdf") || !haveTool("python3")) return;
    TempDir dir;
    std::string path = dir.file("o.pdf");
    writeFile(path, sourcePdf());
    // Flattens qpdf's outline JSON into one "depth|title|kind|page" line per item, in depth-first
    // order. An item whose dest is not an array gets "-", and one with no destination page gets 0.
    // The C++ walk below builds the same format.
    const char* script = R"PY(
import json, sys
def walk(items, depth):
    for it in items:
        d = it.get("dest")
        kind = d[1] if isinstance(d, list) and len(d) > 1 else "-"
        page = it.get("destpageposfrom1") or 0
        line = "%d|%s|%s|%d\n" % (depth, it["title"], kind, page)
        sys.stdout.buffer.write(line.encode("utf-8"))
        walk(it["kids"], depth + 1)
walk(json.load(sys.stdin)["outlines"], 0)
)PY";
    // --json-key=outlines limits qpdf's JSON to the outline data the script reads.
    CommandResult r = run("qpdf --json --json-key=outlines " + shellQuote(path) +
                          " | python3 -c " + shellQuote(script));
    ASSERT_EQ(r.status, 0);
    auto doc = openDoc(path);
    ASSERT_TRUE(doc->isOk());
    // Indexed by the integer value of PdfDestination::kind(), so this order must follow that enum.
    const char* kinds[] = {"/XYZ", "/Fit", "/FitH", "/FitV", "/FitR", "/FitB", "/FitBH", "/FitBV"};
    std::string mine;
    std::function<void(const std::vector<std::unique_ptr<OutlineItem>>&, int)> walk =
        [&](const std::vector<std::unique_ptr<OutlineItem>>& items, int depth) {
            for (const auto& it : items) {
                std::string title;
                {
                    // Re-encode as UTF-16BE with a mark and decode through the test helper.
                    ByteString u16("\xfe\xff", 2);
                    // Writes bits 8 to 15 and then bits 0 to 7 of each title value, as one
                    // UTF-16BE unit.
                    for (uint32_t c : it->title()) {
                        u16.appendChar(static_cast<char>(c >> 8));
                        u16.appendChar(static_cast<char>(c & 0xFF));
                    }
                    title = textToUtf8(u16);
                }
                std::string kind = "-";
                int64_t page = 0;
                // Only a GoTo action with a destination sets the kind and page; every other item
                // keeps "-" and 0.
                auto* go = dynamic_cast<const GoToAction*>(it->action());
                if (go && go->destination()) {
                    const PdfDestination* d = go->destination();
                    kind = kinds[static_cast<int>(d->kind())];
                    // Maps the destination's page object number to a 1-based page index by
                    // scanning every page. If there is no match, page stays 0.
                    for (int i = 1; i <= doc->numPages(); ++i) {
                        const ObjectRef* ref = doc->catalog()->pageRefAt(i);
                        if (d->isPageRef() && ref->num == d->pageRef().num) page = i;
                    }
                }
                mine += std::to_string(depth) + "|" + title + "|" + kind + "|" +
                        std::to_string(page) + "\n";
                // Children are loaded on demand; when loadKids gives nothing, the recursion stops.
                if (auto kids = it->loadKids()) walk(*kids, depth + 1);
            }
        };
    walk(*doc->outline()->items(), 0);
    // The whole text is compared, so order, depth, title bytes, kinds and pages must all match.
    EXPECT_EQ(mine, r.out);
}

// Damaged variants of an object-stream-free original load the same pages; variants without a
// trailer, truncated before it, or with the catalog in an object stream fail cleanly.
TEST(DocumentOracle, DamagedVariants) {
    if (!haveTool("qpdf")) return;
    TempDir dir;
    std::string src = dir.file("src.pdf"), flat = dir.file("flat.pdf");
    writeFile(src, sourcePdf());
    ASSERT_EQ(run("qpdf --object-streams=disable " + src + " " + flat).status, 0);
    std::string good = readFile(flat);
    auto original = openDoc(flat);
    ASSERT_TRUE(original->isOk());
    // Sums up each page as "object/rotation " so that variants can be compared with one string.
    auto pagesOf = [](PdfDocument& d) {
        std::string s;
        for (int i = 1; i <= d.numPages(); ++i) {
            const ObjectRef* r = d.catalog()->pageRefAt(i);
            s += std::to_string(r->num) + "/" + std::to_string(d.page(i)->rotate()) + " ";
        }
        return s;
    };
    std::string expected = pagesOf(*original);

    size_t xref = lastStartXref(good);
    std::string wrongOffsets = good;
    // Shift every object by inserting bytes after the header.
    wrongOffsets.insert(good.find('\n') + 1, "% padding that moves every object\n");
    std::string brokenStartxref = good;
    // Skips "startxref" and its newline (10 bytes) and replaces the offset digits with "9". For
    // example, "startxref\n4321" becomes "startxref\n9".
    brokenStartxref.replace(brokenStartxref.rfind("startxref") + 10, std::to_string(xref).size(), "9");
    // 300 bytes of junk before the header.
    std::string garbage = std::string(300, 'g') + "\n" + good;
    std::string wrongLength = good;
    {
        // Finds the content stream, steps back to its /Length, and replaces the digits after
        // "/Length " with 9999.
        size_t p = wrongLength.find("BT /F1 12 Tf");
        size_t d = wrongLength.rfind("/Length ", p);
        size_t e = wrongLength.find_first_not_of("0123456789", d + 8);
        wrongLength.replace(d + 8, e - d - 8, "9999");
    }
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"offsets", wrongOffsets}, {"startxref", brokenStartxref}, {"garbage", garbage},
             {"length", wrongLength}}) {
        // Every damaged variant must open and give the same page objects and rotations as the
        // original.
        auto doc = openBytes(dir, bytes);
        ASSERT_TRUE(doc->isOk()) << name;
        EXPECT_EQ(pagesOf(*doc), expected) << name;
    }
    // The content stream with the wrong /Length still reads exactly its data.
    auto doc = openBytes(dir, wrongLength);
    ScopedObject page, contents;
    doc->xref()->loadObject(doc->catalog()->pageRefAt(1)->num, 0, page.get());
    page->getDict()->find("Contents", contents.get());
    ASSERT_TRUE(contents->isStream());
    Stream* s = contents->getStream();
    std::string data;
    s->restart();
    // readByte returns a negative value at the end of the data.
    for (int c; (c = s->readByte()) >= 0;) data += static_cast<char>(c);
    s->finish();
    EXPECT_EQ(data.substr(0, 12), "BT /F1 12 Tf");
    // The real data is 36 bytes, so staying under 60 shows that reading stopped near endstream
    // instead of following /Length 9999.
    EXPECT_LT(data.size(), 60u);

    // No trailer at all, or truncated before it: error 3.
    std::string noTrailer = good.substr(0, good.find("xref\n"));
    auto d1 = openBytes(dir, noTrailer);
    EXPECT_EQ(d1->errorCode(), DocOpenError::Damaged);
    // Half the file, which ends before the cross-reference data.
    auto d2 = openBytes(dir, good.substr(0, good.size() / 2));
    EXPECT_EQ(d2->errorCode(), DocOpenError::Damaged);
    // Catalog in an object stream and the cross-reference stream unreachable: the scan finds
    // no trailer line (error 3); with a trailer line added it finds no catalog (error 2).
    std::string packed = dir.file("packed.pdf");
    ASSERT_EQ(run("qpdf --object-streams=generate " + src + " " + packed).status, 0);
    std::string p = readFile(packed);
    // Dropping startxref and all that follows leaves no way to find the cross-reference stream.
    std::string noStartxref = p.substr(0, p.rfind("startxref"));
    auto d3 = openBytes(dir, noStartxref);
    EXPECT_FALSE(d3->isOk());
    EXPECT_EQ(d3->errorCode(), DocOpenError::Damaged);
    auto d4 = openBytes(dir, noStartxref + "trailer\n<< /Root 1 0 R >>\n");
    EXPECT_FALSE(d4->isOk());
    EXPECT_EQ(d4->errorCode(), DocOpenError::Catalog);
}

}  // namespace
