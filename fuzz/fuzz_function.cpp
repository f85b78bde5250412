// Fuzzes the graphics model's parsers: every object parsed from the input goes through the
// function, colour-space, shading and pattern factories, and whatever they build is evaluated
// at a few points (functions), converted (colour spaces) or walked (meshes).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "reader/Lexer.h"
#include "reader/MemoryStream.h"
#include "reader/ObjectParser.h"
#include "reader/PdfObject.h"
#include "reader/graphics/AxialShading.h"
#include "reader/graphics/ColorSpace.h"
#include "reader/graphics/PatchMeshShading.h"
#include "reader/graphics/Pattern.h"
#include "reader/graphics/PdfFunction.h"
#include "reader/graphics/Shading.h"
#include "reader/graphics/TriangleMeshShading.h"

namespace {

// Probe values: points in range, a negative one, a huge one and negative zero.
const double kProbes[] = {0, 0.25, 0.5, 1, -1, 1e300, -0.0};

// Each probe fills all 32 inputs in steps of 0.125; probe 0.25 gives 0.25, 0.375, 0.5 and so on.
// The clone is evaluated once, on the inputs left by the last probe, -0.0, which are 0, 0.125,
// 0.25 and so on.
void exerciseFunction(PdfFunction* f) {
    double in[32], out[32];
    for (double p : kProbes) {
        for (int i = 0; i < 32; ++i) in[i] = p + i * 0.125;
        f->evaluate(in, out);
    }
    std::unique_ptr<PdfFunction> copy(f->clone());
    copy->evaluate(in, out);
}

void exerciseColorSpace(const ColorSpace& cs) {
    Color c = {};
    cs.initialColor(&c);
    double lows[32], ranges[32];
    cs.decodeRanges(lows, ranges, 255);
    // Every component gets the same value, from zero up to the int32 extremes, before each of the
    // three conversions runs.
    for (ColorComponent v : {0, 0x8000, 0x10000, -1, INT32_MAX, INT32_MIN}) {
        for (int i = 0; i < kMaxColorComponents; ++i) c.c[i] = v;
        ColorComponent gray;
        RgbColor rgb;
        CmykColor cmyk;
        cs.toGray(c, &gray);
        cs.toRgb(c, &rgb);
        cs.toCmyk(c, &cmyk);
    }
    std::unique_ptr<ColorSpace> copy(cs.clone());
    (void)copy->marksNothing();
}

// The shading's own colour space is tested first. Then the concrete type, found by dynamic_cast,
// decides what is read, with meshes capped at 256 triangles or patches.
void exerciseShading(Shading* sh) {
    exerciseColorSpace(*sh->colorSpace());
    Color c;
    if (auto* axial = dynamic_cast<AxialShading*>(sh)) {
        for (double t : kProbes) axial->colorAt(t, &c);
    } else if (auto* mesh = dynamic_cast<TriangleMeshShading*>(sh)) {
        double x[3], y[3];
        Color k[3];
        for (int i = 0; i < mesh->triangleCount() && i < 256; ++i)
            mesh->triangle(i, &x[0], &y[0], &k[0], &x[1], &y[1], &k[1], &x[2], &y[2], &k[2]);
    } else if (auto* patches = dynamic_cast<PatchMeshShading*>(sh)) {
        for (int i = 0; i < patches->patchCount() && i < 256; ++i) (void)patches->patch(i);
    }
    std::unique_ptr<Shading> copy(sh->clone());
}

// The same object goes to all four factories. Each result that gets built is tested, and its
// unique_ptr frees it at the end of that statement.
void exercise(const PdfObject& o) {
    if (std::unique_ptr<PdfFunction> f{PdfFunction::fromObject(o, 0)}) exerciseFunction(f.get());
    if (std::unique_ptr<ColorSpace> cs{ColorSpace::fromObject(o, 0)}) exerciseColorSpace(*cs);
    if (std::unique_ptr<Shading> sh{Shading::fromObject(o)}) exerciseShading(sh.get());
    // The clone is held in a temporary unique_ptr, so it is deleted at once.
    if (std::unique_ptr<Pattern> p{Pattern::fromObject(o)}) std::unique_ptr<Pattern>(p->clone());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(data, data + size);  // streams borrow the buffer
    PdfObject none;
    Stream* s = new MemoryStream(copy.data(), 0, static_cast<int64_t>(copy.size()), none);
    ObjectParser parser(nullptr, new Lexer(nullptr, s), true);
    // At most 64 objects are parsed. The end flag is read before release, and the loop stops after
    // the end-of-file object has been handled.
    for (int i = 0; i < 64; ++i) {
        PdfObject o;
        parser.nextObject(&o);
        bool end = o.isEof();
        if (!end) exercise(o);
        o.release();
        if (end) break;
    }
    return 0;
}
