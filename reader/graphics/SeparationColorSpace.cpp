/*
 * Defines a Separation colour space: one tint value that the tint transform maps into an alternate
 * colour space, which then produces the gray, RGB or CMYK result. parse checks the four-entry
 * array, reads the colorant name, builds the alternate space one level deeper and reads the
 * function, then hands all three to the constructor, which owns them. Each conversion goes through
 * toAlternate first and then the alternate space's own conversion.
 */
#include "reader/graphics/SeparationColorSpace.h"

#include "reader/Diagnostics.h"
#include "reader/PdfArray.h"
#include "reader/PdfObject.h"

namespace {

void syntaxError(const char* msg) { reportError(ErrorCategory::SyntaxError, -1, msg); }

}  // namespace

SeparationColorSpace::SeparationColorSpace(ByteString* name, ColorSpace* alternate,
                                           PdfFunction* tintTransform)
    : colorant(name), alt(alternate), func(tintTransform) {
    // The colorant "None" marks nothing, and each process colorant gets its own overprint bit:
    // Cyan 1, Magenta 2, Yellow 4, Black 8.
    nonMarking = name->compareCStr("None") == 0;
    if (name->compareCStr("Cyan") == 0) overprint = 1;
    else if (name->compareCStr("Magenta") == 0) overprint = 2;
    else if (name->compareCStr("Yellow") == 0) overprint = 4;
    else if (name->compareCStr("Black") == 0) overprint = 8;
}

SeparationColorSpace::SeparationColorSpace(const SeparationColorSpace& other)
    : ColorSpace(other),
      colorant(new ByteString(*other.colorant)),
      alt(other.alt->clone()),
      func(other.func->clone()),
      nonMarking(other.nonMarking) {}

SeparationColorSpace* SeparationColorSpace::parse(const PdfArray* arr, int depth,
                                                  FunctionBudget* budget) {
    // Exactly [/Separation name alternate tintTransform], so the entries are at indices 1 to 3.
    if (arr->length() != 4) {
        syntaxError("Bad Separation color space");
        return nullptr;
    }
    ScopedObject obj;
    arr->get(1, obj.get());
    if (!obj->isName()) {
        syntaxError("Bad Separation color space (name)");
        return nullptr;
    }
    // The unique_ptrs free the name and the alternate when a later step returns null, and they are
    // released only when the constructor takes ownership.
    auto name = std::make_unique<ByteString>(obj->getName());
    arr->get(2, obj.reset());
    std::unique_ptr<ColorSpace> alt(ColorSpace::fromObject(*obj, depth + 1, budget));
    if (!alt) {
        syntaxError("Bad Separation color space (alternate color space)");
        return nullptr;
    }
    // The function entry is read raw, not resolved, before it goes to fromStored.
    arr->getRaw(3, obj.reset());
    PdfFunction* func = PdfFunction::fromStored(*obj, arr->xref(), 0, budget);
    if (!func) return nullptr;
    return new SeparationColorSpace(name.release(), alt.release(), func);
}

void SeparationColorSpace::toAlternate(const Color& color, Color* altColor) const {
    // The tint is the only input and the other inputs stay 0. out starts zeroed, so any output the
    // function does not write reads as 0.
    double in[PdfFunction::kMaxInputs] = {colorComponentToDouble(color.c[0])};
    double out[PdfFunction::kMaxOutputs] = {};
    func->evaluate(in, out);
    *altColor = {};
    // Only the alternate's component count is copied, capped at kMaxColorComponents. For example,
    // a four-component alternate takes out[0..3] and the rest stay 0.
    int n = alt->componentCount();
    for (int i = 0; i < n && i < kMaxColorComponents; ++i)
        altColor->c[i] = doubleToColorComponent(out[i]);
}

void SeparationColorSpace::toGray(const Color& color, ColorComponent* gray) const {
    Color a;
    toAlternate(color, &a);
    alt->toGray(a, gray);
}

void SeparationColorSpace::toRgb(const Color& color, RgbColor* rgb) const {
    Color a;
    toAlternate(color, &a);
    alt->toRgb(a, rgb);
}

void SeparationColorSpace::toCmyk(const Color& color, CmykColor* cmyk) const {
    Color a;
    toAlternate(color, &a);
    alt->toCmyk(a, cmyk);
}

// A tint of 1 is the full colorant.
void SeparationColorSpace::initialColor(Color* color) const { color->c[0] = kColorComponentOne; }
