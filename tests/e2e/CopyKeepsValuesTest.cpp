// A copy job keeps what it copies: integers wider than 32 bits stay as they were written,
// numbers written with an exponent or a "+" sign keep their value as plain numbers, reals keep
// their exact value, and content streams of image data (which the interpreter reads as empty)
// are copied byte for byte.
#include <algorithm>
#include <charconv>

#include "JobTestSupport.h"
#include "reader/DocTestSupport.h"

using namespace jobtest;

namespace {

// Splits the one-page file made of a page dictionary with these extra entries and gives qpdf's
// JSON of the output's objects, without white space. qpdf reads no exponents: an input that has
// none is checked clean too.
std::string split_page_json(const TempDir& dir, const std::string& entries, bool input_clean)
{
    if (!doctest::haveTool("qpdf")) return "";
    write_file(dir / "n.pdf", build_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                         "<< /Type /Page /Parent 2 0 R " + entries + " >>"}));
    if (input_clean)
        expect_qpdf_clean(dir / "n.pdf");
    CommandResult r = run_quire("-i n.pdf -s -o out/", dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string out = dir / "out/n_0001.pdf";
    expect_qpdf_clean(out);
    return qpdf_json(out);
}

}  // namespace

TEST(CopyKeepsValues, SplitKeepsWideIntegersAndExponents)
{
    TempDir dir;
    const std::string json = split_page_json(
        dir, "/MediaBox [0 0 200 200] /Big 1000000000000 /Neg -3000000000 /Exp 1e2 "
             "/Arr [9223372036854775807 -2147483649 2147483647 2.5E-1 -1e+1]",
        false);
    for (const char* entry :
         {"\"/Big\":1000000000000", "\"/Neg\":-3000000000", "\"/Exp\":100.0",
          "\"/Arr\":[9223372036854775807,-2147483649,2147483647,0.25,-10.0]"})
        EXPECT_NE(json.find(entry), std::string::npos) << entry << "\n" << json;
}

TEST(CopyKeepsValues, SplitCopiesImageDataInContentsUnchanged)
{
    // A JBIG2 page-information segment declaring a 100000 x 100000 page.
    const std::string bomb("\0\0\0\0\x30\0\x01\0\0\0\x13\0\x01\x86\xa0\0\x01\x86\xa0"
                           "\0\0\0\0\0\0\0\0\0\0\0",
                           30);
    const std::string draw = "0 0 m 100 100 l S";
    TempDir dir;
    write_file(dir / "b.pdf",
               build_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] "
                          "/Contents [4 0 R 5 0 R] >>",
                          "<< /Length " + std::to_string(draw.size()) + " >>\nstream\n" + draw +
                              "\nendstream",
                          "<< /Filter /JBIG2Decode /Length 30 >>\nstream\n" + bomb +
                              "\nendstream"}));
    CommandResult r = run_quire("-i b.pdf -s -o out/", dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string out = dir / "out/b_0001.pdf";
    // qpdf cannot decode the JBIG2 content: the copy is as readable as the input.
    EXPECT_EQ(run_command("qpdf --check " + shell_quote(out)).status,
              run_command("qpdf --check " + shell_quote(dir / "b.pdf")).status);
    const std::string bytes = read_file(out);
    EXPECT_NE(bytes.find("/Filter /JBIG2Decode /Length 30 "), std::string::npos);
    EXPECT_NE(bytes.find("stream\r\n" + bomb + "\rendstream"), std::string::npos);
}

TEST(CopyKeepsValues, SplitReadsPlusSignedNumbers)
{
    TempDir dir;
    const std::string json = split_page_json(
        dir, "/MediaBox [0 0 +612 +792] /Rotate +90 /Test << /P1 +17 /P2 +.5 /P4 [+1 +2] >>",
        true);
    for (const char* entry : {"\"/MediaBox\":[0,0,612,792]", "\"/Rotate\":90",
                              "\"/Test\":{\"/P1\":17,\"/P2\":0.5,\"/P4\":[1,2]}"})
        EXPECT_NE(json.find(entry), std::string::npos) << entry << "\n" << json;
    EXPECT_EQ(json.find("null"), std::string::npos) << json;
}

// qpdf reads each real of the output's /Reals as the double that the input's text gave.
TEST(CopyKeepsValues, SplitKeepsRealsExactly)
{
    const std::vector<std::string> reals = {"1e-20", "0.1234567890123456789", "-32655.3",
                                            "0.7071067814675859", "0.5", "-612.25", "1.5e-7"};
    std::string entry = "/MediaBox [0 0 200 200] /Reals [";
    for (const std::string& r : reals) entry += r + " ";
    TempDir dir;
    const std::string json = split_page_json(dir, entry + "]", false);
    const size_t at = json.find("\"/Reals\":[");
    ASSERT_NE(at, std::string::npos) << json;
    const size_t from = at + 10, to = json.find(']', from);
    std::vector<double> got;
    for (size_t p = from; p < to;) {
        size_t comma = std::min(json.find(',', p), to);
        double v = 0;
        EXPECT_EQ(std::from_chars(json.data() + p, json.data() + comma, v).ec, std::errc())
            << json.substr(p, comma - p);
        got.push_back(v);
        p = comma + 1;
    }
    ASSERT_EQ(got.size(), reals.size()) << json.substr(from, to - from);
    for (size_t i = 0; i < reals.size(); ++i) {
        double want = 0;
        std::from_chars(reals[i].data(), reals[i].data() + reals[i].size(), want);
        EXPECT_EQ(got[i], want) << reals[i] << " came out as " << json.substr(from, to - from);
    }
}

// A file whose cross-reference stream has 8-byte offset fields (/W [1 8 2], compressed) opens
// and splits like any other.
TEST(CopyKeepsValues, SplitReadsEightByteCrossReferenceFields)
{
    const std::string draw = "0 0 1 rg 20 20 60 60 re f";
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 +200] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(draw.size()) + " >>\nstream\n" + draw + "\nendstream"};
    std::string pdf = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
    std::vector<doctest::XEntry> entries = {{0, 0, 0, 65535}};
    for (size_t i = 0; i < objects.size(); ++i) {
        entries.push_back({static_cast<int>(i + 1), 1, pdf.size(), 0});
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    entries.push_back({5, 1, pdf.size(), 0});
    const size_t xref = doctest::appendXrefStream(pdf, 5, entries, "/Size 6 /Root 1 0 R", 8, true);
    pdf += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    TempDir dir;
    write_file(dir / "w.pdf", pdf);
    expect_qpdf_clean(dir / "w.pdf");
    CommandResult r = run_quire("-i w.pdf -s -o out/", dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string out = dir / "out/w_0001.pdf";
    expect_qpdf_clean(out);
    EXPECT_EQ(page_count(out), 1);
    EXPECT_NE(qpdf_json(out).find("\"/MediaBox\":[0,0,200,200]"), std::string::npos);
    EXPECT_NE(read_file(out).find("stream\r\n" + draw + "\rendstream"), std::string::npos);
}
