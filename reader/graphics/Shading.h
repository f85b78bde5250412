// A shading: colours computed from functions over a domain (types 1 to 3) or a mesh of
// coloured triangles or patches read from a stream (types 4 to 7). Built by fromObject;
// immutable afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "reader/graphics/Color.h"
#include "reader/graphics/ColorSpace.h"
#include "reader/graphics/PdfFunction.h"

class PdfDict;
class PdfObject;

class Shading {
public:
    explicit Shading(int type) : shadingType(type) {}
    Shading(const Shading& other);
    Shading& operator=(const Shading&) = delete;
    virtual ~Shading() = default;

    // A new shading (owned by the caller) from a dictionary or stream, or null (after a
    // diagnostic where the object is a dictionary or stream). Functions given by reference
    // are shared through the document's cache when one is given; work (may be null) is
    // charged one unit per sampled-function value built.
    static Shading* fromObject(const PdfObject& obj, GraphicsResourceCache* shared = nullptr,
                               int64_t* work = nullptr);

    // A new, independent copy (owned by the caller).
    virtual Shading* clone() const = 0;

    int type() const { return shadingType; }
    const ColorSpace* colorSpace() const { return space.get(); }
    bool hasBackground() const { return backgroundSet; }
    const Color& background() const { return bg; }
    bool hasBBox() const { return bboxSet; }
    double bboxXMin() const { return bbox[0]; }
    double bboxYMin() const { return bbox[1]; }
    double bboxXMax() const { return bbox[2]; }
    double bboxYMax() const { return bbox[3]; }
    int functionCount() const { return static_cast<int>(funcs.size()); }
    PdfFunction* function(int i) const { return funcs[static_cast<size_t>(i)].get(); }

protected:
    // Reads ColorSpace, Background and BBox; false after a diagnostic.
    bool init(const PdfDict* dict);
    // Reads "Function": an array of at most 32 functions or one function; optional (none when
    // missing) only where allowMissing. False after a diagnostic.
    bool readFunctions(const PdfDict* dict, bool allowMissing);
    // Reads the entries shared by axial and radial shadings: Coords (exactly coordCount
    // numbers, required), Domain, Function and Extend. False after a diagnostic.
    bool readParametric(const PdfDict* dict, int coordCount, double* coords, double* tRange,
                        bool* extend);
    // Evaluates every function i on (x, y) (one-input functions read x), its outputs written from output i on, and
    // converts the first 32 outputs to components.
    void evaluateFunctions(double x, double y, Color* color) const;

    int32_t shadingType;
    std::unique_ptr<ColorSpace> space;
    Color bg = {};
    bool backgroundSet = false;
    double bbox[4] = {0, 0, 0, 0};
    bool bboxSet = false;
    std::vector<std::unique_ptr<PdfFunction>> funcs;
    // Spent while the shading is built: its functions and colour space share one budget.
    FunctionBudget budget;
};

// Reads a number element of an array: Int or Real; anything else gives 0.
double shadingNumber(const PdfObject& arr, int index);
