// Every job on every file of the public sample corpus: no crash or hang (the suite runs under
// the sanitizers), every output written passes qpdf --check without warning (or, where the
// input itself does not, is at least readable), holds the expected pages, and its pages
// without annotations render like the input's. Files the reader cannot open are listed.
#include <optional>
#include <set>

#include "JobTestSupport.h"
#include "tool/ToolMain.h"

using namespace jobtest;

namespace {

std::vector<std::string> corpus_files()
{
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(QUIRE_CORPUS_DIR, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        if (it->is_regular_file() && it->path().extension() == ".pdf")
            files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool qpdf_clean(const std::string& path)
{
    CommandResult r = run_command("qpdf --check " + shell_quote(path));
    return r.status == 0 && r.out.find("WARNING") == std::string::npos &&
           r.err.find("WARNING") == std::string::npos;
}

// Pages (1-based) that carry annotations: the copies leave annotations out, so these pages
// are not compared.
std::set<int> annotated_pages(const std::string& path)
{
    const char* script =
        "import json,sys\n"
        "d=json.load(sys.stdin)\n"
        "objs=d['qpdf'][1]\n"
        "for i,p in enumerate(d['pages'],1):\n"
        "    o=objs.get('obj:'+p['object'],{}).get('value',{})\n"
        "    if '/Annots' in o: print(i)\n";
    CommandResult r = run_command("qpdf --json=2 --json-key=pages --json-key=qpdf " +
                                  shell_quote(path) + " | python3 -c " + shell_quote(script));
    std::set<int> pages;
    std::istringstream lines(r.out);
    for (int p; lines >> p;)
        pages.insert(p);
    return pages;
}

// Runs the tool in this process (the sanitizers watch it here, and no program start-up is paid
// per job); returns its console output.
std::string run_in_process(const std::string& commandLine)
{
    testing::internal::CaptureStdout();
    tool_main(commandLine);
    return testing::internal::GetCapturedStdout();
}

std::string dq(const std::string& path)
{
    return "\"" + path + "\"";
}

std::string numbered_output(const std::string& base, int i)
{
    char name[16];
    std::snprintf(name, sizeof name, "_%04d.pdf", i);
    return base + name;
}

// The render checksums of the pages of several files, from one mutool run.
std::map<std::string, std::vector<std::string>> renders_of(const std::vector<std::string>& files)
{
    std::map<std::string, std::vector<std::string>> sums;
    if (files.empty())
        return sums;
    std::string args;
    for (const std::string& f : files)
        args += " " + shell_quote(f);
    CommandResult r = run_command("mutool draw -q -s5 -r 30 -F pnm -o /dev/null" + args);
    std::istringstream lines(r.out + r.err);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("page ", 0) != 0)
            continue;
        size_t last = line.rfind(' ');
        size_t number = line.rfind(' ', last - 1);
        sums[line.substr(5, number - 5)].push_back(line.substr(last + 1));
    }
    return sums;
}

struct Checked {
    std::string input;
    bool inputClean = false;
    int pages = 0;
    std::vector<std::string> renders;
    // Pages with annotations, looked up only when a page renders differently (slow).
    mutable std::optional<std::set<int>> annotated;
    bool isAnnotated(int page) const
    {
        if (!annotated)
            annotated = annotated_pages(input);
        return annotated->count(page) != 0;
    }
};

// One output and the input pages its first pages come from; extra pages (a merge's other
// input) only count.
struct Expected {
    std::string output;
    std::vector<int> pages;
    int extra = 0;
};

void check_outputs(const Checked& in, const std::vector<Expected>& outputs)
{
    std::vector<std::string> files;
    for (const Expected& e : outputs) {
        EXPECT_TRUE(fs::exists(e.output)) << e.output;
        if (fs::exists(e.output))
            files.push_back(e.output);
    }
    std::map<std::string, std::vector<std::string>> renders = renders_of(files);
    for (const Expected& e : outputs) {
        if (!fs::exists(e.output))
            continue;
        if (in.inputClean) {
            EXPECT_TRUE(qpdf_clean(e.output))
                << e.output << " (from " << in.input << ")\n"
                << run_command("qpdf --check " + shell_quote(e.output)).out;
        }
        if (in.renders.size() != static_cast<size_t>(in.pages))
            continue;  // the input does not render every page either: readability is enough
        const std::vector<std::string>& out = renders[e.output];
        EXPECT_EQ(out.size(), e.pages.size() + static_cast<size_t>(e.extra)) << e.output;
        if (out.size() != e.pages.size() + static_cast<size_t>(e.extra))
            continue;
        for (size_t k = 0; k < e.pages.size(); ++k) {
            const std::string& expected = in.renders[static_cast<size_t>(e.pages[k] - 1)];
            if (out[k] == expected || in.isAnnotated(e.pages[k]))
                continue;
            EXPECT_EQ(out[k], expected)
                << e.output << " page " << k + 1 << " vs " << in.input << " page " << e.pages[k];
        }
    }
}

// The files are shared out over several tests by their index, so that ctest runs the shards
// side by side.
constexpr int kShards = 8;

class CorpusJobsTest : public ::testing::TestWithParam<int> {};

TEST_P(CorpusJobsTest, EveryJobOnEveryFile)
{
    if (!fs::is_directory(QUIRE_CORPUS_DIR))
        GTEST_SKIP() << "corpus not found at " << QUIRE_CORPUS_DIR;
    std::vector<std::string> files = corpus_files();
    ASSERT_FALSE(files.empty()) << "no corpus at " << QUIRE_CORPUS_DIR;
    TempDir dir;
    make_numbered_pdf(dir / "small.pdf", 1);
    std::vector<std::string> unopened;
    int index = 0;
    for (const std::string& file : files) {
        if (index++ % kShards != GetParam())
            continue;
        SCOPED_TRACE(file);
        std::string work = dir / std::to_string(index);
        fs::create_directories(work);
        std::string in = work + "/in.pdf";
        fs::copy_file(file, in);
        std::string split = run_in_process("-i " + dq(in) + " -s -o " + dq(work + "/s/"));
        // A file with objects that cannot be read is split with a warning naming them.
        if (split.find("Split succeed.") == std::string::npos &&
            split.find("Split warning, can't read object") == std::string::npos) {
            unopened.push_back(file + ": " + split);
            continue;
        }
        Checked c;
        c.input = in;
        c.inputClean = qpdf_clean(in);
        c.renders = renders_of({in})[in];
        c.pages = page_count(in);
        int n = 0;
        while (fs::exists(numbered_output(work + "/s/in", n + 1)))
            ++n;
        EXPECT_EQ(n, c.pages);
        std::vector<Expected> expected;
        for (int p = 1; p <= n; ++p)
            expected.push_back({numbered_output(work + "/s/in", p), {p}});
        run_in_process("-i " + dq(in) + " -e 2 -o " + dq(work + "/e/"));
        for (int g = 1; 2 * g - 1 <= n; ++g)
            expected.push_back(
                {numbered_output(work + "/e/in", g), range(2 * g - 1, std::min(2 * g, n))});
        run_in_process("-i " + dq(in) + " -d 1 -o " + dq(work + "/d.pdf"));
        if (n >= 1)
            expected.push_back({work + "/d.pdf", n == 1 ? std::vector<int>{1} : range(2, n)});
        run_in_process("-i " + dq(in) + " -i " + dq(dir / "small.pdf") + " -o " +
                       dq(work + "/m.pdf"));
        expected.push_back({work + "/m.pdf", range(1, n), 1});
        check_outputs(c, expected);
    }
    std::string list;
    for (const std::string& u : unopened)
        list += u;
    std::cout << "Files the reader cannot open (" << unopened.size() << "):\n" << list;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusJobsTest, ::testing::Range(0, kShards),
                         [](const auto& info) { return "Shard" + std::to_string(info.param); });

}  // namespace
