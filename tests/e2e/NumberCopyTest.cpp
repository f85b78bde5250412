// A copy job keeps the values of the numbers it copies: integers wider than 32 bits stay as
// they were written, and numbers written with an exponent keep their value as plain numbers.
#include <algorithm>
#include <cctype>

#include "JobTestSupport.h"

using namespace jobtest;

TEST(NumberCopy, SplitKeepsWideIntegersAndExponents)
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
