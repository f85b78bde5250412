/*
 * Turns colour-space names and arrays into new ColorSpace objects and holds conversion helpers
 * shared by the subclasses. fromObject first checks the nesting depth. A name gives a device space
 * or a bare pattern space. An array is dispatched on the family name in its first element to the
 * subclass parse functions, which receive the depth and, for the spaces that can hold functions or
 * nested spaces, the function budget. The helpers work in 16.16 fixed point and clip their results
 * to 0..1.0.
 */
#include "reader/graphics/ColorSpace.h"

#include <cstring>

#include "reader/Diagnostics.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/PdfObject.h"
#include "reader/graphics/CalGrayColorSpace.h"
#include "reader/graphics/CalRgbColorSpace.h"
#include "reader/graphics/DeviceCmykColorSpace.h"
#include "reader/graphics/DeviceGrayColorSpace.h"
#include "reader/graphics/DeviceNColorSpace.h"
#include "reader/graphics/DeviceRgbColorSpace.h"
#include "reader/graphics/IccBasedColorSpace.h"
#include "reader/graphics/IndexedColorSpace.h"
#include "reader/graphics/LabColorSpace.h"
#include "reader/graphics/PatternColorSpace.h"
#include "reader/graphics/PdfFunction.h"
#include "reader/graphics/SeparationColorSpace.h"

// The order matches the ColorSpaceKind values 0 to 10.
const char* const kColorSpaceKindNames[11] = {
    "DeviceGray", "CalGray",  "DeviceRGB",  "CalRGB",  "DeviceCMYK", "Lab",
    "ICCBased",   "Indexed",  "Separation", "DeviceN", "Pattern"};

namespace {

bool is(const char* name, const char* a, const char* b = nullptr) {
    return std::strcmp(name, a) == 0 || (b && std::strcmp(name, b) == 0);
}

// The device spaces named by their family or its abbreviation; null for other names.
ColorSpace* deviceSpace(const char* name) {
    // The abbreviations are accepted both as bare names and as an array's family.
    if (is(name, "DeviceGray", "G")) return new DeviceGrayColorSpace();
    if (is(name, "DeviceRGB", "RGB")) return new DeviceRgbColorSpace();
    if (is(name, "DeviceCMYK", "CMYK")) return new DeviceCmykColorSpace();
    return nullptr;
}

ColorSpace* fromArray(const PdfArray* arr, int depth, FunctionBudget* budget) {
    ScopedObject family;
    arr->get(0, family.get());
    if (!family->isName()) {
        reportError(ErrorCategory::SyntaxError, -1, "Bad color space");
        return nullptr;
    }
    const char* name = family->getName();
    // In an array a device family ignores the remaining elements, so [/DeviceRGB] gives DeviceRGB.
    if (ColorSpace* cs = deviceSpace(name)) return cs;
    if (is(name, "CalGray")) return CalGrayColorSpace::parse(arr, depth);
    if (is(name, "CalRGB")) return CalRgbColorSpace::parse(arr, depth);
    if (is(name, "Lab")) return LabColorSpace::parse(arr, depth);
    if (is(name, "ICCBased")) return IccBasedColorSpace::parse(arr, depth, budget);
    if (is(name, "Indexed", "I")) return IndexedColorSpace::parse(arr, depth, budget);
    if (is(name, "Separation")) return SeparationColorSpace::parse(arr, depth, budget);
    if (is(name, "DeviceN")) return DeviceNColorSpace::parse(arr, depth, budget);
    if (is(name, "Pattern")) return PatternColorSpace::parse(arr, depth, budget);
    reportError(ErrorCategory::SyntaxError, -1, "Bad color space");
    return nullptr;
}

}  // namespace

// A fresh budget per call means the whole tree built below this call draws on one budget.
ColorSpace* ColorSpace::fromObject(const PdfObject& obj, int depth) {
    FunctionBudget budget;
    return fromObject(obj, depth, &budget);
}

ColorSpace* ColorSpace::fromObject(const PdfObject& obj, int depth, FunctionBudget* budget) {
    // Nested parsers call back with depth + 1, so a space nested deeper than kMaxDepth levels is
    // refused as a loop.
    if (depth > kMaxDepth) {
        reportError(ErrorCategory::SyntaxError, -1, "Loop detected in color space objects");
        return nullptr;
    }
    if (obj.isName()) {
        if (ColorSpace* cs = deviceSpace(obj.getName())) return cs;
        // A bare Pattern name gives a pattern space with no underlying space.
        if (is(obj.getName(), "Pattern")) return new PatternColorSpace(nullptr);
        reportError(ErrorCategory::SyntaxError, -1, "Bad color space '{0:s}'", obj.getName());
        return nullptr;
    }
    // Empty arrays are rejected here, so fromArray can always read element 0.
    if (obj.isArray() && obj.getArray()->length() > 0)
        return fromArray(obj.getArray(), depth, budget);
    reportError(ErrorCategory::SyntaxError, -1, "Bad color space - expected name or array");
    return nullptr;
}

void ColorSpace::decodeRanges(double* lows, double* ranges, int /*maxSample*/) const {
    for (int i = 0; i < componentCount(); ++i) {
        lows[i] = 0;
        ranges[i] = 1;
    }
}

// Example: 32767.6 becomes 32768. Negative results clip to 0, and results above 0x10000 clip to
// 0x10000.
ColorComponent ColorSpace::roundAndClip(double v) {
    return clipColorComponent(saturateToInt32(v + 0.5));
}

// Each ink is one minus its light, and the smallest ink moves into black. Example: r=1.0, g=0.5,
// b=0 gives c=0, m=0.5, y=1.0 and k=0, so the result is (0, 0.5, 1.0, 0). Gray 0.25 in all three
// gives (0, 0, 0, 0.75).
void ColorSpace::rgbToCmyk(const RgbColor& rgb, CmykColor* cmyk) {
    ColorComponent c = invertAndClip(rgb.r);
    ColorComponent m = invertAndClip(rgb.g);
    ColorComponent y = invertAndClip(rgb.b);
    ColorComponent k = c < m ? (c < y ? c : y) : (m < y ? m : y);
    *cmyk = {c - k, m - k, y - k, k};
}

void ColorSpace::grayToRgb(const Color& color, RgbColor* rgb) {
    ColorComponent g = clipColorComponent(color.c[0]);
    *rgb = {g, g, g};
}

// All the ink goes to black, so gray 0.25 gives k 0.75.
void ColorSpace::grayToCmyk(const Color& color, CmykColor* cmyk) {
    *cmyk = {0, 0, 0, invertAndClip(color.c[0])};
}

bool ColorSpace::readNumbers(const PdfDict* dict, const char* key, int count, double* out) {
    ScopedObject arr;
    dict->find(key, arr.get());
    if (!arr->isArray() || arr->getArray()->length() != count) return false;
    for (int i = 0; i < count; ++i) {
        ScopedObject e;
        arr->getArray()->get(i, e.get());
        if (e->isNum()) out[i] = e->getNum();
    }
    return true;
}
