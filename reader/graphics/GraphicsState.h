// The graphics state of the content interpreter: transformation, colours, line and text
// parameters, the current path and clip box, and the link to the state it was saved from.
// Colour spaces, patterns and functions are shared immutable objects, so copying a state
// copies pointers only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "reader/PdfObject.h"
#include "reader/graphics/BlendMode.h"
#include "reader/graphics/Color.h"
#include "reader/graphics/GraphicsPath.h"
#include "reader/graphics/GraphicsTypes.h"

class PdfFont;

// The shared DeviceGray (1), DeviceRGB (3) or DeviceCMYK (4) space; null for other counts.
ColorSpacePtr deviceColorSpace(int components);

// Entries of a matrix after cm are kept within this magnitude (NaN becomes the negative end).
constexpr double kMaxMatrixEntry = 1e10;

class GraphicsState {
  public:
    // A state for a page: the given CTM, DeviceGray colours, no patterns, Normal blending,
    // opacity 1, identity transfer, line width 1, no dash, the clip box (device space), an
    // empty path, no font, horizontal scaling 1.
    GraphicsState(const double ctm[6], double clipXMin, double clipYMin, double clipXMax,
                  double clipYMax);
    GraphicsState(const GraphicsState&) = delete;
    GraphicsState& operator=(const GraphicsState&) = delete;
    // Deletes this state and every state saved below it (without recursion).
    ~GraphicsState();

    // Every field copied (the path duplicated only when copyPath; otherwise an empty path),
    // with no saved link.
    std::unique_ptr<GraphicsState> copy(bool copyPath) const;
    // The new current state: a copy of current that takes over current's path; current
    // (without a path) becomes its saved link.
    static std::unique_ptr<GraphicsState> save(std::unique_ptr<GraphicsState> current);
    // The saved state, which takes over current's path, current point and text line start;
    // current is deleted. Without a saved state current is returned unchanged.
    static std::unique_ptr<GraphicsState> restore(std::unique_ptr<GraphicsState> current);
    bool hasSaved() const { return saved != nullptr; }
    const GraphicsState* savedState() const { return saved; }

    void setCtm(double a, double b, double c, double d, double e, double f);
    // CTM = operand x CTM, entries clamped to +-kMaxMatrixEntry.
    void concatMatrix(double a, double b, double c, double d, double e, double f);
    // As concatMatrix when every entry of the product is finite; otherwise false, the CTM
    // unchanged.
    bool concatFiniteMatrix(double a, double b, double c, double d, double e, double f);
    // The clip box mapped back to user space; empty (min above max) when the CTM is singular.
    void userClipBox(double* xMin, double* yMin, double* xMax, double* yMax) const;
    bool clipBoxIsEmpty() const { return clipXMin > clipXMax || clipYMin > clipYMax; }

    void setFillColorSpace(ColorSpacePtr space) { fillColorSpace = std::move(space); }
    void setStrokeColorSpace(ColorSpacePtr space) { strokeColorSpace = std::move(space); }
    // key is the pattern's object (num -1 for a direct one); it guards against re-entry.
    void setFillPattern(PatternPtr pattern, ObjectRef key = {-1, 0});
    void setStrokePattern(PatternPtr pattern, ObjectRef key = {-1, 0});
    void setTransfer(const FunctionPtr functions[4]);
    // An array with a non-finite entry, or whose entries are all zero or negative, is stored
    // as no array; the phase is kept.
    void setLineDash(std::vector<double> dash, double phase);

    void clearPath();
    // Narrows the clip box to the device-space bounding box of the path.
    void clip();
    // As clip, with the box widened by half the line width.
    void clipToStrokePath();
    void clipToRect(double xMin, double yMin, double xMax, double yMax);
    void textShift(double tx, double ty);
    void shift(double dx, double dy);
    // Applies the CTM to a user-space point.
    void transform(double x, double y, double* tx, double* ty) const;

    double ctm[6];
    ColorSpacePtr fillColorSpace, strokeColorSpace;
    Color fillColor = {}, strokeColor = {};
    PatternPtr fillPattern, strokePattern;
    ObjectRef fillPatternKey = {-1, 0}, strokePatternKey = {-1, 0};
    BlendMode blendMode = BlendMode::Normal;
    double fillOpacity = 1, strokeOpacity = 1;
    bool fillOverprint = false, strokeOverprint = false;
    int32_t overprintMode = 0;
    // All null: identity; only [0]: one function for every component; all four: one each.
    FunctionPtr transfer[4];
    double lineWidth = 1;
    std::vector<double> lineDash;
    double lineDashPhase = 0;
    int32_t flatness = 1, lineJoin = 0, lineCap = 0;
    double miterLimit = 10;
    bool strokeAdjust = false;
    // Not owned: fonts live in the document's font cache, which outlives every state.
    PdfFont* font = nullptr;
    double fontSize = 0;
    double textMatrix[6] = {1, 0, 0, 1, 0, 0};
    double charSpacing = 0, wordSpacing = 0, horizScaling = 1, leading = 0, rise = 0;
    int32_t renderMode = 0;
    // Never null in the current state; null in a state that has been saved.
    std::unique_ptr<GraphicsPath> path;
    double curX = 0, curY = 0;
    double lineX = 0, lineY = 0;
    double clipXMin, clipYMin, clipXMax, clipYMax;
    // Set on a state made by the q operator (the interpreter counts them).
    bool madeByQ = false;

  private:
    GraphicsState() = default;
    void intersectClip(double xMin, double yMin, double xMax, double yMax);
    // Device-space bounding box of the path's points (all 0 without points).
    void pathBounds(double* xMin, double* yMin, double* xMax, double* yMax) const;

    GraphicsState* saved = nullptr;  // owned through the chain
};
