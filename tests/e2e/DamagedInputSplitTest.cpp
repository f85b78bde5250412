// The split job on small damaged files of the kinds found among public test files: page 1 of
// the output renders like the intact file it was damaged from, and passes the oracles.
#include "JobTestSupport.h"

using namespace jobtest;

namespace {

// An image of 100 x 60 grey samples (6,000 bytes, more than the allowance a stream without
// "endstream" at its /Length gets), free of the word "endstream".
std::string image_samples()
{
    std::string data;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            data += static_cast<char>((x * 5 + y * 3) % 200 + 20);
    return data;
}

// The objects of a one-page file with text and an image: 1 catalog, 2 pages, 3 page, 4 font,
// 5 content stream (its /Length is object 7), 6 image, 7 the content's length.
std::vector<std::string> page_objects(const std::string& imageName = "Im1")
{
    std::string content = "BT /F1 24 Tf 20 160 Td (Damaged) Tj ET q 160 0 0 96 20 40 cm /" +
                          imageName + " Do Q";
    std::string image = image_samples();
    return {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R /Resources << "
        "/Font << /F1 4 0 R >> /XObject << /" + imageName + " 6 0 R >> >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Length 7 0 R >>\nstream\n" + content + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width 100 /Height 60 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8 /Length " + std::to_string(image.size()) + " >>\nstream\n" + image +
            "\nendstream",
        std::to_string(content.size()),
    };
}

// The offset of object num's entry in the file's (only) classic table.
size_t entry_at(const std::string& pdf, int num)
{
    size_t table = pdf.find("\n", pdf.rfind("xref\n0 ") + 5) + 1;
    return table + 20 * static_cast<size_t>(num);
}

size_t offset_of(const std::string& pdf, int num)
{
    return std::stoul(pdf.substr(entry_at(pdf, num), 10));
}

void set_offset(std::string& pdf, int num, size_t offset)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%010zu", offset);
    pdf.replace(entry_at(pdf, num), 10, digits);
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

struct Damage {
    const char* name;
    std::string (*make)();  // the damaged file
    // The page's own content (copied as it is) draws qpdf's warning, as in the input.
    const char* inputWarning = nullptr;
};

void PrintTo(const Damage& d, std::ostream* os)
{
    *os << d.name;
}

std::string with_object(int num, const std::string& body)
{
    std::vector<std::string> objs = page_objects();
    objs[static_cast<size_t>(num - 1)] = body;
    return build_pdf(objs);
}

const Damage kDamages[] = {
    {"MissingLength",
     [] { return with_object(5, replaced(page_objects()[4], "<< /Length 7 0 R >>", "<< >>")); }},
    {"LengthMisspelt",
     [] {
         return with_object(5, replaced(page_objects()[4], "/Length 7 0 R", "/Qength 44"));
     }},
    {"LengthNotANumber",
     [] { return with_object(5, replaced(page_objects()[4], "/Length 7 0 R", "/Length ()")); }},
    {"LengthZeroOnALongImage",
     [] { return with_object(6, replaced(page_objects()[5], "/Length 6000", "/Length 0")); }},
    {"LoneHashInName", [] { return build_pdf(page_objects("Im#1")); },
     "name with stray # will not work with PDF >= 1.2"},
    {"LengthObjectOffsetThreeBytesOff",
     [] {
         std::string pdf = build_pdf(page_objects());
         set_offset(pdf, 7, offset_of(pdf, 7) + 3);
         return pdf;
     }},
    {"PageOffsetThreeBytesOff",
     [] {
         std::string pdf = build_pdf(page_objects());
         set_offset(pdf, 3, offset_of(pdf, 3) + 3);
         return pdf;
     }},
    {"PageAndContentEntriesSwapped",
     [] {
         std::string pdf = build_pdf(page_objects());
         size_t page = offset_of(pdf, 3);
         set_offset(pdf, 3, offset_of(pdf, 5));
         set_offset(pdf, 5, page);
         return pdf;
     }},
    {"DirectPageKid",
     [] {
         std::vector<std::string> objs = page_objects();
         objs[1] = "<< /Type /Pages /Count 1 /Kids [" +
                   replaced(objs[2], "/Parent 2 0 R ", "") + "] >>";
         objs[2] = "null";
         return build_pdf(objs);
     }},
};

class DamagedInputSplitTest : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedInputSplitTest, FirstPageRendersLikeTheIntactFile)
{
    TempDir dir;
    write_file(dir / "intact.pdf", build_pdf(page_objects()));
    write_file(dir / "damaged.pdf", GetParam().make());
    CommandResult r = run_quire("-i damaged.pdf -s -o parts/", dir.path());
    EXPECT_EQ(r.out, "[" + (dir / "damaged.pdf") + "]\r\nSplit succeed.\r\n");
    std::string out = dir / "parts/damaged_0001.pdf";
    if (!GetParam().inputWarning) {
        expect_output(out, pages_of(dir / "intact.pdf", {1}));
        return;
    }
    // qpdf warns about the copied content only, as it does about the input's.
    CommandResult check = run_command("qpdf --check " + shell_quote(out));
    std::string warnings = check.out + check.err;
    for (size_t at = 0; (at = warnings.find("WARNING", at)) != std::string::npos; ++at) {
        size_t end = warnings.find('\n', at);
        EXPECT_NE(warnings.substr(at, end - at).find(GetParam().inputWarning), std::string::npos)
            << warnings;
    }
    EXPECT_EQ(page_count(out), 1);
    EXPECT_EQ(page_renders(out), page_renders(dir / "intact.pdf"));
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedInputSplitTest, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
