/*
 * Parses and evaluates DeviceN colour spaces. parse checks the array and its names, builds the
 * alternate space and the tint transform, and hands all three to the constructor, which derives
 * the non-marking flag and the overprint mask. Every conversion goes through toAlternate, which
 * feeds the components to the tint transform, and then lets the alternate space convert the
 * outputs.
 */
#include "reader/graphics/DeviceNColorSpace.h"

#include "reader/Diagnostics.h"
#include "reader/PdfArray.h"
#include "reader/PdfObject.h"

namespace {

void syntaxError(const char* msg) { reportError(ErrorCategory::SyntaxError, -1, msg); }

// Process colourants map to one bit each (Cyan 1, Magenta 2, Yellow 4, Black 8), and any other
// name gives 0.
int32_t colorantBit(const ByteString& name) {
    if (name.compareCStr("Cyan") == 0) return 1;
    if (name.compareCStr("Magenta") == 0) return 2;
    if (name.compareCStr("Yellow") == 0) return 4;
    if (name.compareCStr("Black") == 0) return 8;
    return 0;
}

}  // namespace

DeviceNColorSpace::DeviceNColorSpace(std::vector<ByteString> names, ColorSpace* alternate,
                                     PdfFunction* tintTransform)
    : colorants(std::move(names)), alt(alternate), func(tintTransform), nonMarking(true) {
    if (colorants.size() > kMaxColorComponents) colorants.resize(kMaxColorComponents);
    overprint = 0;
    for (const ByteString& name : colorants) {
        // The flag stays true only when every name is None, and also for an empty name list.
        if (name.compareCStr("None") != 0) nonMarking = false;
        int32_t bit = colorantBit(name);
        // Any name that is not a process colourant sets all four bits. [Cyan Magenta] gives 3,
        // while [Cyan Spot] ends at 15, and no later name can clear it.
        overprint = bit ? overprint | bit : 15;
    }
}

// Clones the alternate space and the tint transform so that each copy owns its own; other must
// hold both, as parse always ensures.
DeviceNColorSpace::DeviceNColorSpace(const DeviceNColorSpace& other)
    : ColorSpace(other),
      colorants(other.colorants),
      alt(other.alt->clone()),
      func(other.func->clone()),
      nonMarking(other.nonMarking) {}

DeviceNColorSpace* DeviceNColorSpace::parse(const PdfArray* arr, int depth,
                                            FunctionBudget* budget) {
    if (arr->length() != 4 && arr->length() != 5) {
        syntaxError("Bad DeviceN color space");
        return nullptr;
    }
    ScopedObject obj;
    arr->get(1, obj.get());
    if (!obj->isArray()) {
        syntaxError("Bad DeviceN color space (names)");
        return nullptr;
    }
    int32_t count = obj->getArray()->length();
    // Too many names are cut to the limit with a diagnostic instead of rejecting the space.
    if (count > kMaxColorComponents) {
        reportError(ErrorCategory::SyntaxError, -1,
                    "DeviceN color space with too many ({0:d} > {1:d}) components", count,
                    kMaxColorComponents);
        count = kMaxColorComponents;
    }
    std::vector<ByteString> names;
    for (int32_t i = 0; i < count; ++i) {
        ScopedObject e;
        obj->getArray()->get(i, e.get());
        if (!e->isName()) {
            syntaxError("Bad DeviceN color space (names)");
            return nullptr;
        }
        names.emplace_back(e->getName());
    }
    arr->get(2, obj.reset());
    std::unique_ptr<ColorSpace> alt(ColorSpace::fromObject(*obj, depth + 1, budget));
    if (!alt) {
        syntaxError("Bad DeviceN color space (alternate color space)");
        return nullptr;
    }
    arr->getRaw(3, obj.reset());
    PdfFunction* func = PdfFunction::fromStored(*obj, arr->xref(), 0, budget);
    // On this failure alt is still owned by its unique_ptr and is freed here.
    if (!func) return nullptr;
    return new DeviceNColorSpace(std::move(names), alt.release(), func);
}

void DeviceNColorSpace::toAlternate(const Color& color, Color* altColor) const {
    double in[PdfFunction::kMaxInputs] = {};
    double out[PdfFunction::kMaxOutputs] = {};
    // Inputs past the colourant count stay 0. Outputs past the alternate's component count stay 0
    // because altColor is cleared first.
    for (size_t i = 0; i < colorants.size(); ++i) in[i] = colorComponentToDouble(color.c[i]);
    func->evaluate(in, out);
    *altColor = {};
    int n = alt->componentCount();
    for (int i = 0; i < n && i < kMaxColorComponents; ++i)
        altColor->c[i] = doubleToColorComponent(out[i]);
}

void DeviceNColorSpace::toGray(const Color& color, ColorComponent* gray) const {
    Color a;
    toAlternate(color, &a);
    alt->toGray(a, gray);
}

void DeviceNColorSpace::toRgb(const Color& color, RgbColor* rgb) const {
    Color a;
    toAlternate(color, &a);
    alt->toRgb(a, rgb);
}

void DeviceNColorSpace::toCmyk(const Color& color, CmykColor* cmyk) const {
    Color a;
    toAlternate(color, &a);
    alt->toCmyk(a, cmyk);
}

void DeviceNColorSpace::initialColor(Color* color) const {
    for (size_t i = 0; i < colorants.size(); ++i) color->c[i] = kColorComponentOne;
}
