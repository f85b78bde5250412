// Helpers for the document-level reader tests: temporary folders, hand-written PDF files with
// correct cross-reference offsets, running the oracles, and opening documents.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "StreamTestUtil.h"
#include "reader/ByteString.h"
#include "reader/Catalog.h"
#include "reader/Lexer.h"
#include "reader/MemoryStream.h"
#include "reader/ObjectParser.h"
#include "reader/PdfDocument.h"
#include "reader/PdfObject.h"
#include "reader/PdfPage.h"
#include "reader/XrefTable.h"

namespace doctest {

// A fresh temporary folder, removed with everything in it at the end of the scope.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "quire-h4-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::string& path, const std::string& data) {
    std::ofstream f(path, std::ios::binary);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

inline std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

struct CommandResult {
    int status = -1;
    std::string out;
};

// Runs a shell command (tests only), capturing standard output; standard error is dropped.
inline CommandResult run(const std::string& command) {
    CommandResult r;
    FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) return r;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Fails the test (never skips) when an oracle is missing.
// Whether the tool is on PATH, without a verdict: for tests that check their own values
// first and skip only the comparison with the tool.
inline bool toolPresent(const char* name) {
    return run(std::string("command -v ") + name).status == 0;
}

inline bool haveTool(const char* name) {
    bool ok = toolPresent(name);
    if (!ok) ADD_FAILURE() << name << " is not installed (run scripts/setup)";
    return ok;
}

inline std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A classic PDF: object i + 1 has body objects[i]; the trailer gets /Size, /Root 1 0 R and
// trailerExtra. offsets receives each object's offset (index = object number).
inline std::string makePdf(const std::vector<std::string>& objects,
                           const std::string& trailerExtra = "",
                           std::vector<size_t>* offsets = nullptr,
                           const std::string& header = "%PDF-1.4\n") {
    std::string out = header;
    std::vector<size_t> off(objects.size() + 1, 0);
    for (size_t i = 0; i < objects.size(); ++i) {
        off[i + 1] = out.size();
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (size_t i = 1; i <= objects.size(); ++i) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off[i]);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " +
           trailerExtra + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    if (offsets) *offsets = off;
    return out;
}

// pdf with the entry of object num in its last classic table (one whose first subsection starts
// at object 0, as makePdf writes it) replaced by an in-use entry at offset, generation gen.
inline std::string withXrefEntry(std::string pdf, int num, size_t offset, int gen = 0) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu %05d n", offset, gen);
    const size_t table = pdf.find('\n', pdf.rfind("xref\n0 ") + 5) + 1;
    pdf.replace(table + 20 * static_cast<size_t>(num), 18, entry);
    return pdf;
}

// One entry of a cross-reference stream: object num, its type (0 free, 1 in use, 2 in an object
// stream) and its second and third fields.
struct XEntry {
    int num, kind;
    uint64_t f2;
    uint32_t f3;
};

// Writes a cross-reference stream section for the entries (/W [1 width2 2]) at the end of pdf as
// object num, its data compressed when flate, and returns its offset. An /Index names every
// entry unless the entries are objects 0, 1, 2 ... in order.
inline size_t appendXrefStream(std::string& pdf, int num, const std::vector<XEntry>& entries,
                               const std::string& dictExtra, int width2 = 4, bool flate = false) {
    std::string data, index;
    bool fromZero = true;
    for (size_t i = 0; i < entries.size(); ++i) {
        const XEntry& e = entries[i];
        data += static_cast<char>(e.kind);
        for (int s = (width2 - 1) * 8; s >= 0; s -= 8)
            data += static_cast<char>((e.f2 >> s) & 0xFF);
        data += static_cast<char>((e.f3 >> 8) & 0xFF);
        data += static_cast<char>(e.f3 & 0xFF);
        index += std::to_string(e.num) + " 1 ";
        fromZero = fromZero && e.num == static_cast<int>(i);
    }
    std::string dict = "/Type /XRef /W [1 " + std::to_string(width2) + " 2]";
    if (!fromZero) dict += " /Index [" + index + "]";
    if (flate) data = testutil::zcompress(data);
    dict += " /Length " + std::to_string(data.size()) + (flate ? " /Filter /FlateDecode " : " ");
    const size_t at = pdf.size();
    pdf += std::to_string(num) + " 0 obj\n<< " + dict + dictExtra + " >>\nstream\n" + data +
           "\nendstream\nendobj\n";
    return at;
}

// The offset that the last startxref of a file names.
inline size_t lastStartXref(const std::string& pdf) {
    size_t p = pdf.rfind("startxref");
    return static_cast<size_t>(std::stoull(pdf.substr(p + 9)));
}

// Appends an update: the objects (number, body), a classic section and a trailer with /Prev.
inline std::string appendUpdate(const std::string& base,
                                const std::vector<std::pair<int, std::string>>& objects,
                                const std::string& trailerExtra, int size) {
    std::string out = base;
    std::vector<std::pair<int, size_t>> at;
    for (const auto& [num, body] : objects) {
        at.emplace_back(num, out.size());
        out += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
    }
    size_t xref = out.size();
    out += "xref\n";
    char line[32];
    for (const auto& [num, offset] : at) {
        out += std::to_string(num) + " 1\n";
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(size) + " /Prev " +
           std::to_string(lastStartXref(base)) + " " + trailerExtra + " >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// A one-page catalog, page tree and page as the first three objects.
inline std::vector<std::string> simpleObjects(const std::string& pageExtra = "") {
    return {"<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + pageExtra + " >>"};
}

inline std::unique_ptr<PdfDocument> openDoc(const std::string& path, const char* password = nullptr,
                                            bool forEditing = false) {
    return std::make_unique<PdfDocument>(ByteString(path.c_str()), password, password, nullptr, 0,
                                          nullptr, forEditing);
}

// Writes data to a file in dir and opens it.
inline std::unique_ptr<PdfDocument> openBytes(const TempDir& dir, const std::string& data,
                                              const char* password = nullptr) {
    static int counter = 0;
    std::string path = dir.file("doc" + std::to_string(counter++) + ".pdf");
    writeFile(path, data);
    return openDoc(path, password);
}

// Parses one object from text (no table, no decryption).
inline std::unique_ptr<ScopedObject> parse(const std::string& text, XrefTable* xref = nullptr) {
    auto o = std::make_unique<ScopedObject>();
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.data(), text.size());
    PdfObject none;
    none.makeNull();
    auto* s = new MemoryStream(copy, 0, static_cast<int64_t>(text.size()), none);
    s->setOwnsBuffer(true);
    ObjectParser parser(xref, new Lexer(xref, s), false);
    parser.nextObject(o->get(), 0);
    return o;
}

// Fetches object num (generation from the table) into a holder.
inline std::unique_ptr<ScopedObject> fetch(PdfDocument& doc, int num) {
    auto o = std::make_unique<ScopedObject>();
    doc.xref()->loadObjectByNumber(num, o->get());
    return o;
}

}  // namespace doctest
