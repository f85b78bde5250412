// Encrypted inputs whose streams or strings are left as written (a crypt filter of /Identity
// on one side). qpdf writes the same file encrypted and plain with the same object numbers;
// the fixture takes the stream objects from one and the other objects from the other, and
// names /Identity for the plain kind. A split with the password must read the page's content
// and strings as qpdf reads them with the password.
#include <regex>

#include "JobTestSupport.h"

using namespace jobtest;

namespace {

// The object bodies (the text between "N 0 obj\n" and "\nendobj") of a file that qpdf wrote
// with a classic table and no object streams, numbered from 1, and the trailer's /ID entry.
struct FileObjects {
    std::vector<std::string> bodies;
    std::string id;
};

FileObjects objects_of(const std::string& pdf) {
    FileObjects f;
    const size_t xref = pdf.rfind("\nxref\n") + 1;
    std::istringstream table(pdf.substr(xref + 5));
    size_t first = 0, count = 0;
    table >> first >> count;
    std::vector<size_t> starts;
    for (size_t i = 0; i < count; ++i) {
        std::string offset, gen, kind;
        table >> offset >> gen >> kind;
        if (kind == "n") starts.push_back(std::stoul(offset));
    }
    std::vector<size_t> ends = starts;
    std::sort(ends.begin(), ends.end());
    ends.push_back(xref);
    for (size_t start : starts) {
        const size_t end = *std::upper_bound(ends.begin(), ends.end(), start);
        const size_t body = pdf.find("obj\n", start) + 4;
        const size_t close = pdf.rfind("endobj", end);
        f.bodies.push_back(pdf.substr(body, close - body - 1));
    }
    const size_t id = pdf.find("/ID [", xref);
    f.id = pdf.substr(id, pdf.find(']', id) + 1 - id);
    return f;
}

struct Mixed {
    const char* name;
    const char* encryption;  // qpdf --encrypt arguments
    bool plainStreams;       // true: /StmF /Identity; false: /StrF /Identity
    const char* streamMethod;
    const char* stringMethod;
};

void PrintTo(const Mixed& m, std::ostream* os) { *os << m.name; }

const Mixed kMixed[] = {
    {"AesStreamsPlainStrings", "--encrypt u o 128 --use-aes=y --", false, "AESv2", "none"},
    {"PlainStreamsAesStrings", "--encrypt u o 128 --use-aes=y --", true, "none", "AESv2"},
    {"Rc4StreamsPlainStrings", "--encrypt u o 128 --use-aes=n --force-V4 --", false, "RC4", "none"},
    {"PlainStreamsRc4Strings", "--encrypt u o 128 --use-aes=n --force-V4 --", true, "none", "RC4"},
};

// A one-page file with strings in its page dictionary and text in its content stream.
std::string strings_pdf() {
    return build_pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R"
         " /Resources << /Font << /F1 5 0 R >> >> /Note (Secret note)"
         " /Arr [(one) <74776f> (\\(three\\))] >>",
         text_stream("Hello stream"), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {}, "", "1.6");
}

// The mixed fixture; filterChange edits the Encrypt dictionary's text after /Identity is set.
std::string mixed_pdf(const TempDir& dir, const Mixed& m,
                      const std::function<std::string(std::string)>& filterChange = {}) {
    write_file(dir / "in.pdf", strings_pdf());
    qpdf_variant(dir / "in.pdf", dir / "plain.pdf", "--static-id --object-streams=disable");
    qpdf_variant(dir / "in.pdf", dir / "locked.pdf",
                 "--static-id --object-streams=disable " + std::string(m.encryption));
    FileObjects plain = objects_of(read_file(dir / "plain.pdf"));
    FileObjects locked = objects_of(read_file(dir / "locked.pdf"));
    // qpdf puts the Encrypt dictionary last, after the same numbering.
    EXPECT_EQ(locked.bodies.size(), plain.bodies.size() + 1);
    std::vector<std::string> bodies = locked.bodies;
    for (size_t i = 0; i < plain.bodies.size(); ++i) {
        bool stream = plain.bodies[i].find(">>\nstream\n") != std::string::npos;
        if (stream == m.plainStreams) bodies[i] = plain.bodies[i];
    }
    std::string& encrypt = bodies.back();
    const std::string side = m.plainStreams ? "/StmF " : "/StrF ";
    const size_t at = encrypt.find(side + "/StdCF");
    EXPECT_NE(at, std::string::npos) << encrypt;
    encrypt.replace(at, side.size() + 6, side + "/Identity");
    if (filterChange) encrypt = filterChange(encrypt);
    const std::string trailer =
        " /Root 1 0 R /Encrypt " + std::to_string(bodies.size()) + " 0 R " + locked.id;
    return build_pdf(bodies, {}, trailer, "1.6");
}

// qpdf's reading of page 1: its dictionary's strings, and its content stream decoded.
struct PageView {
    std::vector<std::string> strings;
    std::string content;
};

PageView page_view(const std::string& path, const std::string& password) {
    const std::string pw = password.empty() ? "" : " --password=" + shell_quote(password);
    const std::string pages = run_command("qpdf --show-pages" + pw + " " + shell_quote(path)).out;
    std::smatch m;
    PageView v;
    if (!std::regex_search(pages, m, std::regex("page 1: (\\d+) 0 R\\s+content:\\s+(\\d+) 0 R"))) {
        ADD_FAILURE() << path << ": " << pages;
        return v;
    }
    const std::string dict =
        run_command("qpdf --show-object=" + m[1].str() + pw + " " + shell_quote(path)).out;
    const std::regex literal("\\((?:[^()\\\\]|\\\\.)*\\)|<[0-9a-fA-F]*>");
    for (std::sregex_iterator it(dict.begin(), dict.end(), literal), end; it != end; ++it)
        v.strings.push_back(it->str());
    v.content = run_command("qpdf --show-object=" + m[2].str() + " --filtered-stream-data" + pw +
                            " " + shell_quote(path))
                    .out;
    return v;
}

class MixedCryptFilters : public ::testing::TestWithParam<Mixed> {
  protected:
    TempDir dir;
};

}  // namespace

TEST_P(MixedCryptFilters, SplitReadsStreamsAndStringsByTheirOwnFilters) {
    const Mixed& m = GetParam();
    const std::string in = dir / "mixed.pdf";
    write_file(in, mixed_pdf(dir, m));
    expect_qpdf_clean(in, "u");
    const std::string shown = run_command("qpdf --show-encryption --password=u " + in).out;
    EXPECT_NE(shown.find(std::string("stream encryption method: ") + m.streamMethod),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find(std::string("string encryption method: ") + m.stringMethod),
              std::string::npos)
        << shown;

    CommandResult refused = run_quire("-i mixed.pdf -s -o out/", dir.path());
    EXPECT_EQ(refused.out, "[" + in + "]\r\nSplit failed, password is not correct.\r\n");
    CommandResult split = run_quire("-i mixed.pdf -s -o out/ -w u", dir.path());
    EXPECT_EQ(split.out, "[" + in + "]\r\nSplit succeed.\r\n");
    EXPECT_EQ(split.status, 0);
    const std::string out = dir / "out/mixed_0001.pdf";
    expect_output(out, pages_of(in, {1}, "u"));

    PageView want = page_view(in, "u");
    PageView got = page_view(out, "");
    EXPECT_EQ(want.strings,
              (std::vector<std::string>{"(one)", "(two)", "(\\(three\\))", "(Secret note)"}));
    EXPECT_EQ(got.strings, want.strings);
    EXPECT_NE(want.content.find("(Hello stream) Tj"), std::string::npos) << want.content;
    EXPECT_EQ(got.content, want.content);
}

// A method this reader does not know stays "not supported" on whichever side it stands,
// rather than a wrong password or a plain read.
TEST_P(MixedCryptFilters, UnknownMethodOnEitherSideIsNotSupported) {
    const Mixed& m = GetParam();
    for (const char* side : {"/StmF ", "/StrF "}) {
        write_file(dir / "odd.pdf", mixed_pdf(dir, m, [&](std::string encrypt) {
                       const std::string name = std::string(side) + "/";
                       const size_t at = encrypt.find(name);
                       const size_t end = encrypt.find_first_of(" >", at + name.size());
                       encrypt.replace(at, end - at, std::string(side) + "/Odd");
                       const size_t cf = encrypt.find("/CF << ") + 7;
                       return encrypt.insert(cf, "/Odd << /CFM /Unknown >> ");
                   }));
        CommandResult r = run_quire("-i odd.pdf -s -o out/ -w u", dir.path());
        EXPECT_EQ(r.out, "[" + (dir / "odd.pdf") +
                             "]\r\nSplit failed, this kind of encryption is not supported.\r\n")
            << side;
        EXPECT_EQ(r.status, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, MixedCryptFilters, ::testing::ValuesIn(kMixed),
                         [](const auto& info) { return std::string(info.param.name); });
