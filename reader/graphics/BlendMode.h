// Blend modes of the transparency model and their names in ExtGState dictionaries.
#pragma once

#include <cstdint>

class PdfObject;

enum class BlendMode : int32_t {
    Normal = 0,
    Multiply = 1,
    Screen = 2,
    Overlay = 3,
    Darken = 4,
    Lighten = 5,
    ColorDodge = 6,
    ColorBurn = 7,
    HardLight = 8,
    SoftLight = 9,
    Difference = 10,
    Exclusion = 11,
    Hue = 12,
    Saturation = 13,
    Color = 14,
    Luminosity = 15,
};

constexpr int kBlendModeCount = 16;

struct BlendModeName {
    const char* name;
    BlendMode mode;
};

// Searched in order; "Compatible" is an old synonym of Normal.
extern const BlendModeName kBlendModeNames[17];

// A Name is looked up in kBlendModeNames (false, out unchanged, when missing). An Array: the
// first element whose name is known gives the mode; an element that is not a Name gives false;
// no known name (also an empty array) gives Normal. Anything else gives false.
bool blendModeFromObject(const PdfObject& obj, BlendMode* out);
