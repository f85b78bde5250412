// Helpers of the job tests: temporary folders, running the built program, making numbered
// PDF fixtures (Ghostscript from tests/fixtures/numbered.ps, hand-written PDF text, qpdf
// variants) and checking outputs with the oracles (qpdf --check, page counts, per-page render
// checksums from mutool draw).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace jobtest {

namespace fs = std::filesystem;

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::string shell_quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

struct CommandResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a shell command; captures standard output and error.
inline CommandResult run_command(const std::string& command, const std::string& dir = "")
{
    static int counter = 0;
    std::string base = fs::temp_directory_path().string() + "/quire-cmd-" +
                       std::to_string(getpid()) + "-" + std::to_string(counter++);
    std::string full = (dir.empty() ? std::string() : "cd " + shell_quote(dir) + " && ") +
                       command + " >" + base + ".out 2>" + base + ".err";
    int raw = std::system(full.c_str());
    CommandResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_file(base + ".out");
    r.err = read_file(base + ".err");
    fs::remove(base + ".out");
    fs::remove(base + ".err");
    return r;
}

// Runs quire with the arguments (already quoted as needed) in dir.
inline CommandResult run_quire(const std::string& args, const std::string& dir = "")
{
    return run_command(shell_quote(QUIRE_BIN) + " " + args, dir);
}

// A fresh temporary folder, removed at destruction.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = fs::temp_directory_path().string() + "/quire-job-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        path_ = mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!path_.empty())
            fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Makes a PDF of n numbered pages with Ghostscript.
inline void make_numbered_pdf(const std::string& path, int pages, const std::string& title = "")
{
    std::string cmd = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dPAGES=" +
                      std::to_string(pages) +
                      (title.empty() ? "" : " -sTITLE=" + shell_quote(title)) +
                      " -sOutputFile=" + shell_quote(path) + " " +
                      shell_quote(std::string(QUIRE_SOURCE_DIR) + "/tests/fixtures/numbered.ps");
    CommandResult r = run_command(cmd);
    ASSERT_EQ(r.status, 0) << "gs failed: " << r.err;
}

// Builds a PDF from object bodies: objects[i] is the text between "N G obj" and "endobj" of
// object i + 1 (generation gens[i] when given); the trailer gets /Root 1 0 R (or root).
inline std::string build_pdf(const std::vector<std::string>& objects,
                             const std::vector<int>& gens = {}, const std::string& trailer = "",
                             const std::string& version = "1.4")
{
    std::string pdf = "%PDF-" + version + "\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        int gen = i < gens.size() ? gens[i] : 0;
        pdf += std::to_string(i + 1) + " " + std::to_string(gen) + " obj\n" + objects[i] +
               "\nendobj\n";
    }
    size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t i = 0; i < objects.size(); ++i) {
        char line[32];
        int gen = i < gens.size() ? gens[i] : 0;
        std::snprintf(line, sizeof line, "%010zu %05d n \n", offsets[i], gen);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           (trailer.empty() ? std::string(" /Root 1 0 R") : trailer) + " >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// A content stream object body that shows "text" large in font /F1.
inline std::string text_stream(const std::string& text)
{
    std::string data = "BT /F1 96 Tf 60 130 Td (" + text + ") Tj ET 0 0 1 rg 20 20 60 60 re f";
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Runs qpdf --check and expects a clean result (no error, no warning).
inline void expect_qpdf_clean(const std::string& path, const std::string& password = "")
{
    std::string pw = password.empty() ? "" : " --password=" + shell_quote(password);
    CommandResult r = run_command("qpdf --check" + pw + " " + shell_quote(path));
    EXPECT_EQ(r.status, 0) << path << "\n" << r.out << r.err;
    EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << path << "\n" << r.out;
    EXPECT_EQ(r.err.find("WARNING"), std::string::npos) << path << "\n" << r.err;
    EXPECT_NE(r.out.find("No syntax or stream encoding errors"), std::string::npos)
        << path << "\n" << r.out << r.err;
}

inline std::string without_space(std::string text) {
    text.erase(
        std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); }),
        text.end());
    return text;
}

// qpdf's JSON of the file's objects, without white space.
inline std::string qpdf_json(const std::string& path) {
    return without_space(run_command("qpdf --json --json-key=qpdf " + shell_quote(path)).out);
}

inline int page_count(const std::string& path, const std::string& password = "")
{
    std::string pw = password.empty() ? "" : " --password=" + shell_quote(password);
    CommandResult r = run_command("qpdf --show-npages" + pw + " " + shell_quote(path));
    return r.status == 0 || r.status == 3 ? std::atoi(r.out.c_str()) : -1;
}

// The render checksum of every page (index 0 = page 1), from mutool draw. Messages other than
// the checksums and mutool's note about its own build ("ICC support is not available") go to
// *messages when given.
inline std::vector<std::string> page_renders(const std::string& path,
                                             const std::string& password = "",
                                             std::string* messages = nullptr)
{
    std::string pw = password.empty() ? "" : " -p " + shell_quote(password);
    CommandResult r = run_command("mutool draw -q -s5 -r 30 -F pnm -o /dev/null" + pw + " " +
                                  shell_quote(path));
    std::vector<std::string> sums;
    std::istringstream lines(r.out + r.err);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("page ", 0) == 0)
            sums.push_back(line.substr(line.rfind(' ') + 1));
        else if (messages && line.find("ICC support is not available") == std::string::npos)
            *messages += line + "\n";
    }
    return sums;
}

inline std::vector<int> range(int first, int last)
{
    std::vector<int> v;
    for (int p = first; p <= last; ++p)
        v.push_back(p);
    return v;
}

// One page of an input that an output page must render like.
struct SourcePage {
    std::string file;
    int page;
    std::string password;
};

inline std::vector<SourcePage> pages_of(const std::string& file, const std::vector<int>& pages,
                                        const std::string& password = "")
{
    std::vector<SourcePage> v;
    for (int p : pages)
        v.push_back({file, p, password});
    return v;
}

inline std::vector<SourcePage> operator+(std::vector<SourcePage> a,
                                         const std::vector<SourcePage>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Checks an output completely: qpdf --check clean, its page count, and each page rendering
// pixel-identical to the input page it came from.
inline void expect_output(const std::string& output, const std::vector<SourcePage>& pages)
{
    ASSERT_TRUE(fs::exists(output)) << output;
    expect_qpdf_clean(output);
    EXPECT_EQ(page_count(output), static_cast<int>(pages.size())) << output;
    std::string messages;
    std::vector<std::string> out = page_renders(output, "", &messages);
    EXPECT_EQ(messages, "") << output;  // mutool opens it without error or warning
    ASSERT_EQ(out.size(), pages.size()) << output;
    std::map<std::string, std::vector<std::string>> inputs;
    for (size_t k = 0; k < pages.size(); ++k) {
        const SourcePage& src = pages[k];
        auto it = inputs.find(src.file);
        if (it == inputs.end())
            it = inputs.emplace(src.file, page_renders(src.file, src.password)).first;
        ASSERT_LE(static_cast<size_t>(src.page), it->second.size()) << src.file;
        EXPECT_EQ(out[k], it->second[static_cast<size_t>(src.page - 1)])
            << output << " page " << k + 1 << " vs " << src.file << " page " << src.page;
    }
}

}  // namespace jobtest

namespace jobtest {

// A page tree that puts /Resources, /Rotate, /MediaBox and /CropBox on its /Pages nodes:
// page 1 inherits all of them (CropBox from its parent, the rest from the root), page 2 has
// its own /CropBox and /Rotate 0, page 3 its own indirect /Resources.
inline std::string inherited_attributes_pdf()
{
    return build_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 /Resources << /Font << /F1 4 0 R >> >>"
        " /MediaBox [0 0 400 500] /Rotate 90 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 7 0 R] /Count 2 /CropBox [10 10 390 490] >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Page /Parent 3 0 R /Contents 8 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Contents 9 0 R /CropBox [50 50 350 450] /Rotate 0 >>",
        "<< /Type /Page /Parent 3 0 R /Contents 10 0 R /Resources 11 0 R >>",
        text_stream("1"),
        text_stream("3"),
        text_stream("2"),
        "<< /Font << /F1 4 0 R >> >>",
    });
}

// Two pages whose objects all have non-zero generations.
inline std::string nonzero_generations_pdf()
{
    return build_pdf(
        {
            "<< /Type /Catalog /Pages 2 2 R >>",
            "<< /Type /Pages /Kids [3 1 R 4 5 R] /Count 2 /MediaBox [0 0 300 300] >>",
            "<< /Type /Page /Parent 2 2 R /Contents 6 7 R /Resources << /Font << /F1 5 3 R >> >> >>",
            "<< /Type /Page /Parent 2 2 R /Contents 7 4 R /Resources << /Font << /F1 5 3 R >> >> >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            text_stream("1"),
            text_stream("2"),
        },
        {0, 2, 1, 5, 3, 7, 4});
}

// Runs qpdf to make a variant of a file ("--object-streams=generate", "--encrypt ...").
inline void qpdf_variant(const std::string& in, const std::string& out, const std::string& args)
{
    CommandResult r = run_command("qpdf --allow-weak-crypto " + args + " " + shell_quote(in) +
                                  " " + shell_quote(out));
    ASSERT_TRUE(r.status == 0 || r.status == 3) << "qpdf " << args << ": " << r.err;
}

}  // namespace jobtest
