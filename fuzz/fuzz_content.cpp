// Fuzzes the content interpreter: the input is a page's content stream, run against a fixed
// document whose resources hold one of each kind (fonts with a Type 3 font, forms, images,
// colour spaces, tiling and shading patterns, shadings, ExtGStates with a soft mask and
// transfer functions, optional content), with a device that walks every path it is given.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "reader/ByteString.h"
#include "reader/EngineConfig.h"
#include "reader/Memory.h"
#include "reader/MemoryStream.h"
#include "reader/PdfDocument.h"
#include "reader/graphics/ContentInterpreter.h"
#include "reader/graphics/GraphicsDevice.h"
#include "reader/graphics/GraphicsResourceCache.h"
#include "reader/graphics/PageContentRunner.h"

namespace {

// Wraps data as a stream object body whose /Length is the data's byte count, so the declared
// length always matches the data; for example, data "abcd" gives "<< dict /Length 4 >>" followed
// by the stream and endstream lines.
std::string stream(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

// Entry i of the list is written as object i+1, so the references inside the list count from one:
// the catalog is 1 0 R, the resources 4 0 R and the Type 3 font 8 0 R. Some objects lead back to
// themselves through these resources: form 9 paints /Fm, which object 4 maps to object 9, form 12
// paints /Self twice, and tiling pattern 14 selects /T, which is pattern 14.
std::string makeDocument() {
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [6 0 R 7 0 R] "
        "/D << /OFF [7 0 R] >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 4 0 R >>",
        "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> /T3 8 0 R >> "
        "/XObject << /Fm 9 0 R /Im 10 0 R /Mk 11 0 R /Self 12 0 R >> "
        "/ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <FF000000FF00>] /CS1 [/Separation /S "
        "/DeviceCMYK 13 0 R] /P [/Pattern /DeviceRGB] /L [/Lab << /WhitePoint [1 1 1] >>] >> "
        "/Pattern << /T 14 0 R /S 15 0 R /U 16 0 R >> "
        "/Shading << /Ax 17 0 R /Ra << /ShadingType 3 /ColorSpace /DeviceRGB "
        "/Coords [0 0 0 50 50 40] /Function 18 0 R /Extend [true true] >> /Fn << /ShadingType 1 "
        "/ColorSpace /DeviceRGB /Function 22 0 R >> /Tri 19 0 R >> "
        "/ExtGState << /G0 << /CA 0.5 /ca 0.5 /BM /Multiply /LW 3 /D [[2 1] 0] >> "
        "/G1 << /SMask << /S /Luminosity /G 9 0 R /BC [0.5] /TR 13 0 R >> >> "
        "/G2 << /TR [13 0 R 13 0 R 13 0 R 13 0 R] /SMask /None >> >> "
        "/Properties << /on 6 0 R /off 7 0 R >> >>",
        "",
        "<< /Type /OCG /Name (on) >>",
        "<< /Type /OCG /Name (off) >>",
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] "
        "/CharProcs << /a 20 0 R /b 21 0 R >> /Encoding << /Differences [97 /a /b] >> "
        "/FirstChar 97 /LastChar 98 /Widths [10 10] /Resources 4 0 R >>",
        stream("/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Group << /S /Transparency >>",
               "0 0 1 rg 0 0 50 50 re f /Fm Do"),
        stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
               "/ColorSpace /DeviceRGB /SMask 11 0 R",
               "abcdefghijkl"),
        stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
               "/ColorSpace /DeviceGray",
               "abcd"),
        stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "/Self Do /Self Do"),
        "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>",
        stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
               "/YStep 10 /Resources 4 0 R",
               "1 0 0 rg 0 0 5 5 re f /T scn 0 0 3 3 re f"),
        "<< /PatternType 2 /Shading 17 0 R /Matrix [1 0 0 1 5 5] >>",
        stream("/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 4 4] /XStep 5 /YStep 5",
               "0 0 2 2 re f"),
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function 18 0 R "
        "/Extend [true false] /Background [0 0 1] /BBox [0 0 150 150] >>",
        "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 1 0] /N 1 >>",
        stream("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 "
               "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 100 0 100 0 1]",
               std::string("\0\0\0\0\0\x64\0\xff\0\0\x64\x80", 12)),
        stream("", "10 0 d0 0 0 5 5 re f (ab) Tj"),
        stream("", "10 0 0 0 10 10 d1 /F1 1 Tf (a) Tj"),
        stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 2 copy add }"),
    };
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at its "N 0 obj" line,
        // as the cross-reference table needs.
        offsets.push_back(out.size());
        // An empty entry still takes a number and is written as null, so the objects after it keep
        // their numbers (object 5 here).
        std::string body = objects[i].empty() ? "null" : objects[i];
        out += std::to_string(i + 1) + " 0 obj\n" + body + "\nendobj\n";
    }
    const size_t xref = out.size();
    // The subsection starts at object 0 and holds one entry more than the list, for the free-list
    // head; with the 22 objects here that is "0 23".
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (size_t off : offsets) {
        // Each entry is exactly 20 bytes: a 10-digit offset, a space, the 5-digit generation, a
        // space, n, a space and a newline. line has room for these plus the terminator.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    // Size counts entry 0 too, and startxref gives the offset of the xref keyword recorded above.
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// Reads everything a painting device would read.
class WalkingDevice : public GraphicsDevice {
  public:
    bool runsType3Glyphs() override { return true; }
    void stroke(GraphicsState* s) override { walk(s); }
    void fill(GraphicsState* s) override { walk(s); }
    void fillEvenOdd(GraphicsState* s) override { walk(s); }
    void clip(GraphicsState* s) override { walk(s); }

  private:
    // Maps each point of each subpath through the state's transform and sums the coordinates, so
    // every path the interpreter hands over is read in full; an empty path leaves the sum at 0.
    void walk(GraphicsState* s) {
        double sum = 0;
        for (size_t i = 0; i < s->path->subpathCount(); ++i) {
            const GraphicsSubpath& sp = s->path->subpath(i);
            for (size_t j = 0; j < sp.pointCount(); ++j) {
                double x, y;
                s->transform(sp.x(j), sp.y(j), &x, &y);
                sum += x + y;
            }
        }
        sink = sum;
    }
    // Volatile, so the store of each sum can't be dropped and the walk above can't be optimised
    // away.
    volatile double sink = 0;
};

PdfDocument* fixedDocument() {
    // Built once, on the first input, by a static-local initialiser. A null result from a failed
    // write is cached as well, so every later input returns at once. The memfd is never closed,
    // because the /proc/self/fd path names it only while it stays open.
    static PdfDocument* doc = [] {
        acquireEngineConfig();  // held for the whole session
        const std::string bytes = makeDocument();
        int fd = memfd_create("fuzz_content", 0);
        if (fd < 0 || pwrite(fd, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size()))
            return static_cast<PdfDocument*>(nullptr);
        std::string path = "/proc/self/fd/" + std::to_string(fd);
        return new PdfDocument(ByteString(path.c_str()), nullptr, nullptr);
    }();
    return doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PdfDocument* doc = fixedDocument();
    if (!doc || !doc->isOk()) return 0;
    // At least one byte is allocated, since an empty input would otherwise ask for zero; the
    // stream below is told it owns this buffer.
    auto* copy = static_cast<uint8_t*>(mem_alloc(static_cast<int32_t>(size ? size : 1)));
    if (size) std::memcpy(copy, data, size);
    PdfObject dict;
    dict.makeNull();
    auto* s = new MemoryStream(copy, 0, static_cast<int64_t>(size), dict);
    s->setOwnsBuffer(true);
    PdfObject contents;
    contents.makeStream(s);
    {
        // The resources never change: one cache serves every input.
        static GraphicsResourceCache cache;
        // The block scope destroys the runner, device and interpreter before contents.release()
        // below, so none of them outlives the stream it ran.
        PageContentRunner runner(doc, 1, 72, 0, &cache);
        WalkingDevice device;
        std::unique_ptr<ContentInterpreter> interp = runner.makeInterpreter(&device);
        if (interp) {
            // The budget caps the work of each run, which matters with the self-painting forms and
            // patterns in the fixed document.
            interp->setWorkBudget(200000);
            interp->run(contents, true);
        }
    }
    contents.release();
    return 0;
}
