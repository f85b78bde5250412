// A copy job keeps what it copies: integers wider than 32 bits stay as they were written,
// numbers written with an exponent keep their value as plain numbers, and content streams of
// image data (which the interpreter reads as empty) are copied byte for byte.
#include <algorithm>
#include <cctype>

#include "JobTestSupport.h"

using namespace jobtest;

TEST(CopyKeepsValues, SplitKeepsWideIntegersAndExponents)
{
    if (run_command("command -v qpdf").status != 0)
        FAIL() << "qpdf is not installed (run scripts/setup)";
    TempDir dir;
    write_file(dir / "n.pdf",
               build_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] "
                          "/Big 1000000000000 /Neg -3000000000 /Exp 1e2 "
                          "/Arr [9223372036854775807 -2147483649 2147483647 2.5E-1 -1e+1] >>"}));
    CommandResult r = run_quire("-i n.pdf -s -o out/", dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string out = dir / "out/n_0001.pdf";
    expect_qpdf_clean(out);

    std::string json = run_command("qpdf --json --json-key=qpdf " + shell_quote(out)).out;
    json.erase(std::remove_if(json.begin(), json.end(),
                              [](unsigned char c) { return std::isspace(c); }),
               json.end());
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
