// The page-content state of one writer document: graphics, text and colour state per save
// level, and the document-wide colour-space and pattern lists.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr int kPwSaveLevels = 10;

// Graphics state of one save level.
struct PwGState {
    float ctm[6] = {1, 0, 0, 1, 0, 0};
    float currentX = 0, currentY = 0;
    float startX = 0, startY = 0;
    float lineWidth = 1;
    int32_t lineCap = 0;
    int32_t lineJoin = 0;
    float miterLimit = 10;
    float flatness = -1;  // -1: never set on this level
    int32_t dashSet = 0;
};

// Text state of one save level.
struct PwTextState {
    float charSpacing = 0;
    float wordSpacing = 0;
    float horizScaling = 1;  // factor, 1 = 100 %
    float leading = 0;
    int32_t fontIndex = -1;  // -1: no font selected
    float fontSize = 0;
    float textMatrix[6] = {1, 0, 0, 1, 0, 0};
    int32_t renderMode = 0;
    float rise = 0;
    float lineMatrix[6] = {1, 0, 0, 1, 0, 0};
};

// Colour kinds of a colour side.
enum PwColorKind : int32_t {
    PwDeviceGray = 0,
    PwDeviceRGB = 1,
    PwDeviceCMYK = 2,
    PwPatternColor = 7,
    PwSeparation = 8,
};

// One side (fill or stroke) of a colour: kind and up to four components.
struct PwColor {
    int32_t kind = PwDeviceGray;
    float c[4] = {0, 0, 0, 0};
};

// Colour state of one save level.
struct PwColorState {
    PwColor fill;
    PwColor stroke;
};

// A spot (Separation) colour space or the colour space of an uncoloured pattern.
struct PwColorSpaceEntry {
    int32_t objectNumber = 0;
    int32_t usedOnPage = 0;
    std::string name;  // Separation only
    int32_t kind = 0;  // 7 Pattern, 8 Separation
    PwColor alternate;
};

struct PwPatternEntry {
    int32_t objectNumber = -1;
    int32_t paintType = 1;  // 1 coloured, 2 uncoloured
    int32_t usedOnPage = 0;
};

// Text-object states shared by paths and text.
enum PwTextObjectState : int32_t {
    PwNoTextObject = 1,
    PwPathObject = 2,
    PwInTextObject = 3,
};

// An input object (a shared /Font or /ColorSpace dictionary of edited pages) that the update
// rewrites: its latest merged text, written once at the end of the update.
struct PwResourceRewrite {
    int32_t number = 0;
    std::string dictText;
};

struct PwContentState {
    PwGState gstate[kPwSaveLevels];
    PwTextState text[kPwSaveLevels];
    PwColorState color[kPwSaveLevels];
    int32_t gstateLevel = 0;
    int32_t fillRule = 0;  // 0 nonzero winding, 1 even-odd
    int32_t textObjectState = PwNoTextObject;
    int32_t textStateWritten = 0;
    int32_t underline = 0, overline = 0, strikeout = 0;
    std::vector<PwColorSpaceEntry> colorSpaces;
    std::vector<PwPatternEntry> patterns;
    // Edit mode: fetches the dictionary text of an input object (set by the edit layer).
    std::function<bool(int32_t number, std::string& dictText)> fetchInputObject;
    std::vector<PwResourceRewrite> resourceRewrites;
};
