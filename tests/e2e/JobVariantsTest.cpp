// Every job on inputs of different makes: object streams, inherited page attributes and
// rotation, non-zero generations, encrypted inputs. Each output must pass qpdf --check without
// warning, hold the expected pages and render each page like the input page it came from.
#include "JobTestSupport.h"

using namespace jobtest;

namespace {

// One kind of input: make writes the input into the test's folder and returns its path. pages must
// match the page count of the file that make produces.
struct Variant {
    const char* name;
    std::string (*make)(const TempDir& dir);  // returns the input's path
    int pages;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const Variant& v, std::ostream* os)
{
    *os << v.name;
}

// Writes the given bytes under name in dir and returns the full path.
std::string from_text(const TempDir& dir, const std::string& name, const std::string& pdf)
{
    write_file(dir / name, pdf);
    return dir / name;
}

std::string numbered(const TempDir& dir)
{
    make_numbered_pdf(dir / "numbered.pdf", 4);
    return dir / "numbered.pdf";
}

// plain.pdf stays in the folder. Only the qpdf rewrite with object streams and compressed streams
// is used as the input.
std::string object_streams(const TempDir& dir)
{
    make_numbered_pdf(dir / "plain.pdf", 4);
    qpdf_variant(dir / "plain.pdf", dir / "objstm.pdf",
                 "--object-streams=generate --compress-streams=y");
    return dir / "objstm.pdf";
}

std::string inherited(const TempDir& dir)
{
    return from_text(dir, "inherited.pdf", inherited_attributes_pdf());
}

std::string generations(const TempDir& dir)
{
    return from_text(dir, "generations.pdf", nonzero_generations_pdf());
}

// Packs the same inherited-attribute tree as inherited into object streams, so inheritance must be
// resolved through compressed objects.
std::string inherited_in_object_streams(const TempDir& dir)
{
    from_text(dir, "inh.pdf", inherited_attributes_pdf());
    qpdf_variant(dir / "inh.pdf", dir / "inhobjstm.pdf", "--object-streams=generate");
    return dir / "inhobjstm.pdf";
}

// Each name becomes the test name's suffix through the generator in INSTANTIATE_TEST_SUITE_P.
const Variant kVariants[] = {
    {"Numbered", numbered, 4},
    {"ObjectStreams", object_streams, 4},
    {"InheritedAttributes", inherited, 3},
    {"InheritedInObjectStreams", inherited_in_object_streams, 3},
    {"NonZeroGenerations", generations, 2},
};

class JobVariantsTest : public ::testing::TestWithParam<Variant> {
protected:
    TempDir dir;
};

TEST_P(JobVariantsTest, EveryJobCopiesPagesFaithfully)
{
    const Variant& v = GetParam();
    std::string in = v.make(dir);
    // The helpers fail through ASSERT inside void functions, which only returns from the helper.
    // This check stops the test when the input could not be made.
    ASSERT_FALSE(HasFailure());
    make_numbered_pdf(dir / "other.pdf", 1);
    int n = v.pages;

    // in is an absolute path under the temporary folder, so it is shell-quoted.
    CommandResult merge = run_quire("-i " + shell_quote(in) + " -i other.pdf -o merged.pdf", dir.path());
    EXPECT_EQ(merge.status, 0) << merge.out;
    expect_output(dir / "merged.pdf", pages_of(in, range(1, n)) + pages_of(dir / "other.pdf", {1}));

    CommandResult split = run_quire("-i " + shell_quote(in) + " -s -o split/", dir.path());
    EXPECT_EQ(split.status, 0) << split.out;
    std::string stem = fs::path(in).stem().string();
    for (int p = 1; p <= n; ++p) {
        char name[64];
        std::snprintf(name, sizeof name, "split/%s_%04d.pdf", stem.c_str(), p);
        expect_output(dir / name, pages_of(in, {p}));
    }

    CommandResult every = run_quire("-i " + shell_quote(in) + " -e 2 -o groups/", dir.path());
    EXPECT_EQ(every.status, 0) << every.out;
    // Groups of two run while a group's first page, 2g-1, is within n. For n = 3, g = 1 covers
    // pages 1-2 and g = 2 covers page 3 alone.
    for (int g = 1; 2 * g - 1 <= n; ++g) {
        char name[64];
        std::snprintf(name, sizeof name, "groups/%s_%04d.pdf", stem.c_str(), g);
        expect_output(dir / name, pages_of(in, range(2 * g - 1, std::min(2 * g, n))));
    }

    CommandResult del = run_quire("-i " + shell_quote(in) + " -d 2 -o deleted.pdf", dir.path());
    EXPECT_EQ(del.status, 0) << del.out;
    std::vector<int> kept = range(1, n);
    // Erasing index 1 removes page 2. For n = 3, kept is {1, 3}.
    kept.erase(kept.begin() + 1);
    expect_output(dir / "deleted.pdf", pages_of(in, kept));
}

INSTANTIATE_TEST_SUITE_P(Inputs, JobVariantsTest, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.name); });

// Encrypted inputs made by qpdf: opened without "-w" (empty user password) or with it.
struct Encryption {
    // Shown in failure messages and test names.
    const char* name;
    const char* args;  // qpdf --encrypt arguments
    // An empty value means the file is opened without "-w".
    const char* userPassword;
};

void PrintTo(const Encryption& e, std::ostream* os)
{
    *os << e.name;
}

// The first entry passes '' as the user password, so it opens with no password. The trailing "--"
// ends qpdf's encryption options.
const Encryption kEncryptions[] = {
    {"Rc4Bits40", "--encrypt '' owner 40 --", ""},
    {"Rc4Bits128", "--encrypt user owner 128 --use-aes=n --", "user"},
    {"Aes128", "--encrypt user owner 128 --use-aes=y --", "user"},
    {"Aes256R5", "--encrypt user owner 256 --force-R5 --", "user"},
    {"Aes128ObjectStreams",
     "--object-streams=generate --encrypt user owner 128 --use-aes=y --", "user"},
};

class JobEncryptedTest : public ::testing::TestWithParam<Encryption> {
protected:
    TempDir dir;
};

TEST_P(JobEncryptedTest, DecryptsWithThePasswordAndRefusesWithout)
{
    const Encryption& e = GetParam();
    make_numbered_pdf(dir / "plain.pdf", 3);
    std::string in = dir / "locked.pdf";
    qpdf_variant(dir / "plain.pdf", in, e.args);
    std::string pw = e.userPassword;

    // The refusal checks run only when a user password exists: omitting "-w" and giving a wrong
    // one must both be called an incorrect password.
    if (!pw.empty()) {
        CommandResult refused = run_quire("-i locked.pdf -s", dir.path());
        EXPECT_EQ(refused.out, "[" + in + "]\r\nSplit failed, password is not correct.\r\n");
        EXPECT_EQ(refused.status, 1);
        CommandResult wrong = run_quire("-i locked.pdf -d 1 -w nope", dir.path());
        EXPECT_EQ(wrong.out,
                  "[" + in + "]\r\nDelete specify pages failed, password is not correct.\r\n");
    }
    std::string w = pw.empty() ? "" : " -w " + pw;
    CommandResult split = run_quire("-i locked.pdf -s -o out/" + w, dir.path());
    EXPECT_EQ(split.out, "[" + in + "]\r\nSplit succeed.\r\n");
    for (int p = 1; p <= 3; ++p) {
        char name[32];
        std::snprintf(name, sizeof name, "out/locked_%04d.pdf", p);
        // The reference renders decrypt the input with the same password, so the parts are
        // compared against the decrypted pages.
        expect_output(dir / name, pages_of(in, {p}, pw));
    }
    CommandResult merge = run_quire("-i locked.pdf -i plain.pdf -o m.pdf" + w, dir.path());
    EXPECT_EQ(merge.status, 0) << merge.out;
    // The unencrypted plain.pdf holds the same three pages as the encrypted one, so the merge is
    // checked as six pages.
    expect_output(dir / "m.pdf", pages_of(in, {1, 2, 3}, pw) + pages_of(dir / "plain.pdf", {1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(Inputs, JobEncryptedTest, ::testing::ValuesIn(kEncryptions),
                         [](const auto& info) { return std::string(info.param.name); });

// Revision 6 (AES-256 as in PDF 2.0) is not read: every job says so, with the right password
// too, rather than calling the password wrong.
TEST(JobEncryptedTest, Revision6IsReportedAsNotSupported)
{
    TempDir dir;
    make_numbered_pdf(dir / "plain.pdf", 2);
    std::string in = dir / "r6.pdf";
    // Unlike Aes256R5, no --force-R5 is given here.
    qpdf_variant(dir / "plain.pdf", in, "--encrypt user owner 256 --");
    const std::string tail = " failed, this kind of encryption is not supported.\r\n";
    struct Case {
        const char* args;
        std::string out;
    } cases[] = {
        {"-i r6.pdf -s -w user", "[" + in + "]\r\nSplit" + tail},
        {"-i r6.pdf -d 1 -w owner", "[" + in + "]\r\nDelete specify pages" + tail},
        {"-i r6.pdf -i plain.pdf -o m.pdf -w user -l log.txt",
         "[" + in + "]\r\nAdd" + tail + "[" + (dir / "plain.pdf") + "]\r\nAdd succeed.\r\n"},
    };
    for (const Case& c : cases) {
        CommandResult r = run_quire(c.args, dir.path());
        EXPECT_EQ(r.out, c.out) << c.args;
        EXPECT_EQ(r.status, 1) << c.args;
    }
    // The log phrases the same refusal as a sentence of its own, starting with a capital letter.
    EXPECT_NE(read_file(dir / "log.txt").find(in + "\r\nThis kind of encryption is not supported."),
              std::string::npos);
}

}  // namespace
