/*
 * Reads an ICCBased colour space into an object that keeps the component count, any Range pairs
 * and the profile stream's reference. Every colour conversion and every image decode range is
 * passed to the alternate space, and the profile data is never read. parse either returns a
 * complete space or returns null after a diagnostic, and the alternate it installs is never null,
 * which the copy constructor's clone depends on.
 */
#include "reader/graphics/IccBasedColorSpace.h"

#include "reader/Diagnostics.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/graphics/DeviceCmykColorSpace.h"
#include "reader/graphics/DeviceGrayColorSpace.h"
#include "reader/graphics/DeviceRgbColorSpace.h"

namespace {

void syntaxError(const char* msg) { reportError(ErrorCategory::SyntaxError, -1, msg); }

// With N already clamped to 1..4 in parse, only N = 2 gets null here.
ColorSpace* alternateFor(int n) {
    switch (n) {
        case 1: return new DeviceGrayColorSpace();
        case 3: return new DeviceRgbColorSpace();
        case 4: return new DeviceCmykColorSpace();
        default: return nullptr;
    }
}

}  // namespace

IccBasedColorSpace::IccBasedColorSpace(int n, ColorSpace* alternate, ObjectRef profileRef)
    : nComps(n), alt(alternate), ref(profileRef) {}

IccBasedColorSpace::IccBasedColorSpace(const IccBasedColorSpace& other)
    : ColorSpace(other), nComps(other.nComps), alt(other.alt->clone()), ref(other.ref) {
    for (int i = 0; i < kMaxComponents; ++i) {
        rangeLo[i] = other.rangeLo[i];
        rangeHi[i] = other.rangeHi[i];
    }
}

// A component count below 1 is refused: nothing could be painted with it.
IccBasedColorSpace* IccBasedColorSpace::parse(const PdfArray* arr, int depth,
                                              FunctionBudget* budget) {
    if (arr->length() < 2) {
        syntaxError("Bad ICCBased color space");
        return nullptr;
    }
    ScopedObject raw, stream;
    arr->getRaw(1, raw.get());
    // The reference comes from the unresolved entry, so a direct stream records {0, 0}.
    ObjectRef ref = raw->isRef() ? raw->getRef() : ObjectRef{0, 0};
    arr->get(1, stream.get());
    if (!stream->isStream() || !stream->streamDict()) {
        syntaxError("Bad ICCBased color space (stream)");
        return nullptr;
    }
    const PdfDict* dict = stream->streamDict();
    ScopedObject nObj;
    dict->find("N", nObj.get());
    if (!nObj->isInt() || nObj->getInt() < 1) {
        syntaxError("Bad ICCBased color space (N)");
        return nullptr;
    }
    // A count above 4 is clamped rather than refused; for example, N = 5 goes on as a
    // four-component space after the diagnostic.
    int n = nObj->getInt();
    if (n > kMaxComponents) {
        reportError(ErrorCategory::SyntaxError, -1,
                    "ICCBased color space with too many ({0:d} > 4) components", n);
        n = kMaxComponents;
    }
    ScopedObject altObj;
    dict->find("Alternate", altObj.get());
    // If Alternate is absent or fails to parse, the device space matching n is used instead; an
    // explicit alternate's own component count is not compared with n.
    ColorSpace* alt =
        altObj->isNull() ? nullptr : ColorSpace::fromObject(*altObj, depth + 1, budget);
    if (!alt) alt = alternateFor(n);
    if (!alt) {
        syntaxError("Bad ICCBased color space - invalid N");
        return nullptr;
    }
    auto* cs = new IccBasedColorSpace(n, alt, ref);
    double r[2 * kMaxComponents];
    // The ranges are replaced only when readNumbers succeeds; otherwise each component keeps the
    // 0..1 defaults.
    if (readNumbers(dict, "Range", 2 * n, r)) {
        for (int i = 0; i < n; ++i) {
            cs->rangeLo[i] = r[2 * i];
            cs->rangeHi[i] = r[2 * i + 1];
        }
    }
    return cs;
}

void IccBasedColorSpace::toGray(const Color& color, ColorComponent* gray) const {
    alt->toGray(color, gray);
}

void IccBasedColorSpace::toRgb(const Color& color, RgbColor* rgb) const {
    alt->toRgb(color, rgb);
}

void IccBasedColorSpace::toCmyk(const Color& color, CmykColor* cmyk) const {
    alt->toCmyk(color, cmyk);
}

void IccBasedColorSpace::initialColor(Color* color) const {
    for (int i = 0; i < nComps; ++i) {
        // The initial value is the point of the range closest to 0: Range [-128 127] gives 0, [0.2
        // 1] gives 0.2, and [-5 -1] gives -1.
        double v = rangeLo[i] > 0 ? rangeLo[i] : rangeHi[i] < 0 ? rangeHi[i] : 0;
        color->c[i] = doubleToColorComponent(v);
    }
}

// Image decode defaults follow the alternate, so only the alternate's components are filled.
void IccBasedColorSpace::decodeRanges(double* lows, double* ranges, int maxSample) const {
    alt->decodeRanges(lows, ranges, maxSample);
}
