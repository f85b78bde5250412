// Fuzzes font objects built from font dictionaries: the input holds up to six object bodies
// separated by lines "%%" (object 1 is the font dictionary, the others what it refers to, as
// "2 0 R" ...) and, after the last separator, a string that the font then walks. The objects
// are written into a small PDF and read through the reader.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "reader/ByteString.h"
#include "reader/PdfDict.h"
#include "reader/PdfDocument.h"
#include "reader/XrefTable.h"
#include "reader/graphics/FontCache.h"
#include "reader/graphics/FontResourceTable.h"
#include "reader/graphics/PdfFont.h"

namespace {

std::string makePdf(const std::vector<std::string>& bodies) {
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    size_t xref = out.size();
    out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (size_t off : offsets) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

void walk(const PdfFont& font, const std::string& text) {
    size_t i = 0;
    for (int n = 0; n < 4096 && i < text.size(); ++n) {
        uint32_t code, u[8];
        int count;
        double dx, dy, ox, oy;
        int used = font.nextChar(text.data() + i, static_cast<int>(text.size() - i), &code, u, 8,
                                 &count, &dx, &dy, &ox, &oy);
        if (used <= 0) break;
        i += static_cast<size_t>(used);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PdfFont::setStreamByteCap(int64_t(1) << 20);
    std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    size_t start = 0, sep;
    while (parts.size() < 6 && (sep = input.find("\n%%\n", start)) != std::string::npos) {
        parts.push_back(input.substr(start, sep - start));
        start = sep + 4;
    }
    std::string text = input.substr(start);
    if (parts.empty()) parts.push_back(text);
    // Object 7 is a Font resource dictionary naming object 1 twice (cached once).
    while (parts.size() < 6) parts.push_back("null");
    parts.push_back("<< /F1 1 0 R /F2 1 0 R /F3 << /Subtype /Type1 /BaseFont /Helvetica >> >>");

    static int fd = memfd_create("fuzz_font_dict", 0);
    std::string pdf = makePdf(parts);
    if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
    if (pwrite(fd, pdf.data(), pdf.size(), 0) != static_cast<ssize_t>(pdf.size())) return 0;
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    PdfDocument doc(ByteString(path.c_str()), nullptr, nullptr);
    if (!doc.isOk()) return 0;
    ScopedObject res;
    doc.xref()->loadObject(7, 0, res.get());
    if (!res->isDict()) return 0;
    FontCache cache;
    ObjectRef ref{7, 0};
    FontResourceTable table(doc.xref(), &ref, res->getDict(), &cache);
    for (int i = 0; i < table.count(); ++i)
        if (PdfFont* f = table.fontAt(i)) walk(*f, text);
    return 0;
}
