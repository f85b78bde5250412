/*
 * Builds shadings from PDF dictionaries or streams and holds the state that every shading type
 * shares. fromObject reads ShadingType and dispatches to the subclass parser with a budget that
 * carries the shared cache and work counter. The subclass parsers use init for ColorSpace,
 * Background and BBox, readFunctions or readParametric for the functions and parameters, and
 * evaluateFunctions to turn coordinates into a colour.
 */
#include "reader/graphics/Shading.h"

#include "reader/Diagnostics.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/PdfObject.h"
#include "reader/graphics/AxialShading.h"
#include "reader/graphics/FunctionBasedShading.h"
#include "reader/graphics/PatchMeshShading.h"
#include "reader/graphics/RadialShading.h"
#include "reader/graphics/TriangleMeshShading.h"

namespace {

void syntaxError(const char* msg) { reportError(ErrorCategory::SyntaxError, -1, msg); }

}  // namespace

// arr must hold an array, because getArray is called on it without a check.
double shadingNumber(const PdfObject& arr, int index) {
    ScopedObject e;
    arr.getArray()->get(index, e.get());
    return e->isNum() ? e->getNum() : 0;
}

Shading::Shading(const Shading& other)
    : shadingType(other.shadingType),
      space(other.space ? other.space->clone() : nullptr),
      bg(other.bg),
      backgroundSet(other.backgroundSet),
      bboxSet(other.bboxSet) {
    // The copy clones the colour space and each function so that it owns them independently. Its
    // budget is default-constructed rather than copied.
    for (int i = 0; i < 4; ++i) bbox[i] = other.bbox[i];
    for (const auto& f : other.funcs) funcs.emplace_back(f->clone());
}

Shading* Shading::fromObject(const PdfObject& obj, GraphicsResourceCache* shared, int64_t* work) {
    // Types 1 to 3 accept a plain dictionary or a stream's dictionary. Any other object returns
    // null without a diagnostic.
    const PdfDict* dict = obj.isStream() ? obj.streamDict() : obj.isDict() ? obj.getDict() : nullptr;
    if (!dict) return nullptr;
    ScopedObject typeObj;
    dict->find("ShadingType", typeObj.get());
    if (!typeObj->isInt()) {
        syntaxError("Invalid ShadingType in shading dictionary");
        return nullptr;
    }
    int type = typeObj->getInt();
    // This budget carries the caller's shared cache and work counter into the subclass parser.
    FunctionBudget start;
    start.shared = shared;
    start.work = work;
    switch (type) {
        case 1:
            return FunctionBasedShading::parse(dict, start);
        case 2:
            return AxialShading::parse(dict, start);
        case 3:
            return RadialShading::parse(dict, start);
        case 4:
        case 5:
            // Mesh types read their vertex data from the stream body, so a plain dictionary is
            // refused.
            if (obj.isStream())
                return TriangleMeshShading::parse(type, dict, obj.getStream(), start);
            syntaxError(type == 4 ? "Invalid Type 4 shading object" : "Invalid Type 5 shading object");
            return nullptr;
        case 6:
        case 7:
            if (obj.isStream()) return PatchMeshShading::parse(type, dict, obj.getStream(), start);
            syntaxError(type == 6 ? "Invalid Type 6 shading object" : "Invalid Type 7 shading object");
            return nullptr;
        default:
            reportError(ErrorCategory::SyntaxError, -1, "Unknown shading type {0:d}", type);
            return nullptr;
    }
}

bool Shading::init(const PdfDict* dict) {
    ScopedObject obj;
    dict->find("ColorSpace", obj.get());
    // The colour space is built at depth 0 and charged to this shading's own budget.
    space.reset(ColorSpace::fromObject(*obj, 0, &budget));
    if (!space) {
        syntaxError("Bad color space in shading dictionary");
        return false;
    }
    bg = {};
    backgroundSet = false;
    dict->find("Background", obj.reset());
    if (obj->isArray()) {
        int32_t len = obj->getArray()->length();
        // The Background length must equal the colour space's component count and fit in a Color.
        // When it does not, a diagnostic is reported but init still succeeds without a background.
        if (len == space->componentCount() && len <= kMaxColorComponents) {
            backgroundSet = true;
            for (int32_t i = 0; i < len; ++i) bg.c[i] = doubleToColorComponent(shadingNumber(*obj, i));
        } else {
            syntaxError("Bad Background in shading dictionary");
        }
    }
    bboxSet = false;
    dict->find("BBox", obj.reset());
    if (obj->isArray()) {
        // A BBox of the wrong length is likewise reported and ignored, not fatal.
        if (obj->getArray()->length() == 4) {
            bboxSet = true;
            for (int i = 0; i < 4; ++i) bbox[i] = shadingNumber(*obj, i);
        } else {
            syntaxError("Bad BBox in shading dictionary");
        }
    }
    return true;
}

bool Shading::readFunctions(const PdfDict* dict, bool allowMissing) {
    ScopedObject raw, obj;
    // The entry is fetched both raw and resolved. The resolved object decides between array and
    // single function, while the raw form is what fromStored receives.
    dict->findRaw("Function", raw.get());
    raw->resolve(dict->xref(), obj.get());
    if (allowMissing && obj->isNull()) return true;
    if (!obj->isArray()) {
        PdfFunction* f = PdfFunction::fromStored(*raw, dict->xref(), 0, &budget);
        if (!f) return false;
        funcs.emplace_back(f);
        return true;
    }
    int32_t count = obj->getArray()->length();
    // An empty array passes and leaves no functions. On a failure later in the loop, functions
    // already read stay in funcs.
    if (count > kMaxColorComponents) {
        syntaxError("Invalid Function array in shading dictionary");
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        ScopedObject e;
        obj->getArray()->getRaw(i, e.get());
        PdfFunction* f = PdfFunction::fromStored(*e, obj->getArray()->xref(), 0, &budget);
        if (!f) return false;
        funcs.emplace_back(f);
    }
    return true;
}

bool Shading::readParametric(const PdfDict* dict, int coordCount, double* coords,
                             double* tRange, bool* extend) {
    if (!ColorSpace::readNumbers(dict, "Coords", coordCount, coords)) {
        syntaxError("Missing or invalid Coords in shading dictionary");
        return false;
    }
    // Domain's result is ignored, so a missing or bad Domain is not an error.
    ColorSpace::readNumbers(dict, "Domain", 2, tRange);
    if (!readFunctions(dict, false)) return false;
    ScopedObject ext;
    dict->find("Extend", ext.get());
    // Extend is used only with exactly two entries, and a non-boolean entry counts as false.
    if (ext->isArray() && ext->getArray()->length() == 2) {
        for (int i = 0; i < 2; ++i) {
            ScopedObject e;
            ext->getArray()->get(i, e.get());
            extend[i] = e->isBool() && e->getBool();
        }
    }
    return true;
}

// Function i writes from output i on; the buffer has room for the last function's 32 outputs.
void Shading::evaluateFunctions(double x, double y, Color* color) const {
    // For example, three one-output functions write out[0], out[1] and out[2], while one
    // three-output function writes out[0..2]. Every output no function writes stays 0.
    double out[2 * kMaxColorComponents] = {};
    double args[PdfFunction::kMaxInputs] = {x, y};
    for (size_t i = 0; i < funcs.size(); ++i) funcs[i]->evaluate(args, out + i);
    // All 32 slots are converted, so components past the space's count come out as 0.
    for (int i = 0; i < kMaxColorComponents; ++i) color->c[i] = doubleToColorComponent(out[i]);
}
