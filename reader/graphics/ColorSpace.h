// A colour space: turns colour components (of operands, image samples or shading values) into
// gray, RGB or CMYK for an output device. Built from a name or an array by fromObject;
// immutable afterwards. Every conversion delivers components clipped to 0..1.0.
#pragma once

#include <cstdint>

#include "reader/graphics/Color.h"

class PdfArray;
class PdfDict;
class PdfObject;
struct FunctionBudget;

enum class ColorSpaceKind : int32_t {
    DeviceGray = 0,
    CalGray = 1,
    DeviceRgb = 2,
    CalRgb = 3,
    DeviceCmyk = 4,
    Lab = 5,
    IccBased = 6,
    Indexed = 7,
    Separation = 8,
    DeviceN = 9,
    Pattern = 10,
};

// The family names, indexed by kind.
extern const char* const kColorSpaceKindNames[11];

class ColorSpace {
public:
    static constexpr int kMaxDepth = 8;

    ColorSpace() = default;
    ColorSpace(const ColorSpace&) = default;
    ColorSpace& operator=(const ColorSpace&) = delete;
    virtual ~ColorSpace() = default;

    // A new colour space (owned by the caller) from a resolved name or array, or null after a
    // diagnostic. depth is 0 for the outermost call; nested spaces are parsed at depth + 1.
    // The whole tree (nested spaces and tint transforms) draws on one function budget.
    static ColorSpace* fromObject(const PdfObject& obj, int depth);
    // As above, drawing on the budget of the tree being built (a shading's, for example).
    static ColorSpace* fromObject(const PdfObject& obj, int depth, FunctionBudget* budget);

    // A new, independent copy (owned by the caller).
    virtual ColorSpace* clone() const = 0;
    virtual ColorSpaceKind kind() const = 0;
    virtual void toGray(const Color& color, ColorComponent* gray) const = 0;
    virtual void toRgb(const Color& color, RgbColor* rgb) const = 0;
    virtual void toCmyk(const Color& color, CmykColor* cmyk) const = 0;
    virtual int componentCount() const = 0;
    // The colour the space starts with when it is selected.
    virtual void initialColor(Color* color) const = 0;
    // Per component: the value of sample 0 (lows) and the span up to maxSample (ranges).
    // The default is 0 and 1 for each component. A space may write fewer entries than it has
    // components (an ICCBased space whose alternate has fewer): callers fill 0 and 1 first.
    virtual void decodeRanges(double* lows, double* ranges, int maxSample) const;
    // True when painting in this space leaves no mark.
    virtual bool marksNothing() const { return false; }

    // Bit 0 cyan, 1 magenta, 2 yellow, 3 black.
    int32_t overprintMask() const { return overprint; }

    // Reads an entry of dict that is an array of exactly count elements into out: each number
    // replaces its slot, other elements leave it alone. False, out untouched, for any other
    // shape. (Shared by the colour-space, shading and pattern parsers.)
    static bool readNumbers(const PdfDict* dict, const char* key, int count, double* out);

protected:
    // Rounds (adds 0.5, truncates) and clips a value in component units.
    static ColorComponent roundAndClip(double v);
    // The shared RGB-to-CMYK rule (clipped inputs, black taken out).
    static void rgbToCmyk(const RgbColor& rgb, CmykColor* cmyk);
    // The shared gray rules.
    static void grayToRgb(const Color& color, RgbColor* rgb);
    static void grayToCmyk(const Color& color, CmykColor* cmyk);

    int32_t overprint = 15;
};
