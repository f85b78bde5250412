// Graphics-state and colour operators (q Q cm d i j J M w ri gs and the colour operators).
#include <cstdio>

#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/graphics/ColorSpace.h"
#include "reader/graphics/ContentInterpreter.h"
#include "reader/graphics/GraphicsDevice.h"
#include "reader/graphics/GraphicsResourceCache.h"
#include "reader/graphics/IndexedColorSpace.h"
#include "reader/graphics/PatternColorSpace.h"
#include "reader/graphics/PdfFunction.h"
#include "reader/graphics/ResourceSet.h"

namespace {

// 0..1; below 0 and NaN give 0.
double clampOpacity(double v) { return !(v >= 0) ? 0 : v > 1 ? 1 : v; }

// Elements of an array as numbers; false when one is not a number.
bool readNumberArray(const PdfArray* arr, std::vector<double>* out) {
    out->clear();
    for (int32_t i = 0; i < arr->length(); ++i) {
        ScopedObject elem;
        arr->get(i, elem.get());
        if (!elem->isNum()) return false;
        out->push_back(elem->getNum());
    }
    return true;
}

}  // namespace

// A q over kMaxQDepth pushes nothing and only counts a refusal, so that the matching Q can be
// absorbed later. For example, at qDepth 1000, three more q give refusedQ 3; the next three Q do
// nothing and the fourth pops a real state.
void ContentInterpreter::opSave(PdfObject*, int) {
    if (qDepth >= kMaxQDepth) {
        ++refusedQ;  // its Q does nothing
        return;
    }
    pushGraphicsState(true);
}

// Refusals are spent before real states are popped, so each Q pairs with the most recent q whether
// or not that q was refused.
void ContentInterpreter::opRestore(PdfObject*, int) {
    if (refusedQ > 0) {
        --refusedQ;
        return;
    }
    popGraphicsState();
}

// The table has already checked six numbers. When concatFiniteMatrix refuses, because the product
// is not finite, the flag is set for dispatch to report and the device is not told.
void ContentInterpreter::opConcat(PdfObject* args, int) {
    double m[6];
    for (int i = 0; i < 6; ++i) m[i] = args[i].getNum();
    if (!state->concatFiniteMatrix(m[0], m[1], m[2], m[3], m[4], m[5])) {
        resultOutOfRange = true;
        return;
    }
    device->ctmChanged(state.get(), m[0], m[1], m[2], m[3], m[4], m[5]);
    fontChanged = true;
}

// array must be an Array: opSetDash gets this from the table, and applyExtGState checks it before
// calling.
void ContentInterpreter::setLineDashFrom(const PdfObject& array, double phase) {
    std::vector<double> dash;
    // An array holding anything but numbers is ignored whole.
    if (!readNumberArray(array.getArray(), &dash)) return;
    // One work unit is charged per dash element, so a long dash array spends budget. The dash is
    // still applied when the charge fails.
    chargeWork(static_cast<int64_t>(dash.size()));
    state->setLineDash(std::move(dash), phase);
    device->lineDashChanged(state.get());
}

void ContentInterpreter::opSetDash(PdfObject* args, int) {
    setLineDashFrom(args[0], args[1].getNum());
}

void ContentInterpreter::opSetFlat(PdfObject* args, int) {
    // The number is saturated into 32 bits, so a huge flatness clamps instead of overflowing.
    state->flatness = saturateToInt32(args[0].getNum());
    device->flatnessChanged(state.get());
}

void ContentInterpreter::opSetLineJoin(PdfObject* args, int) {
    // The table guarantees an Int, but the value is stored without a range check; the same holds
    // for lineCap below.
    state->lineJoin = args[0].getInt();
    device->lineJoinChanged(state.get());
}

void ContentInterpreter::opSetLineCap(PdfObject* args, int) {
    state->lineCap = args[0].getInt();
    device->lineCapChanged(state.get());
}

void ContentInterpreter::opSetMiterLimit(PdfObject* args, int) {
    state->miterLimit = args[0].getNum();
    device->miterLimitChanged(state.get());
}

void ContentInterpreter::opSetLineWidth(PdfObject* args, int) {
    state->lineWidth = args[0].getNum();
    device->lineWidthChanged(state.get());
}

// The operand passes the table check but has no effect on the state or the device.
void ContentInterpreter::opSetRenderingIntent(PdfObject*, int) {}

void ContentInterpreter::opSetExtGState(PdfObject* args, int) {
    setGraphicsStateParams(args[0].getName());
}

void ContentInterpreter::setGraphicsStateParams(const char* name) {
    ScopedObject obj;
    // A name missing from the resources returns here without a report from this method.
    if (!resources->lookupGState(name, obj.get())) return;
    if (!obj->isDict()) {
        syntaxError("ExtGState '{0:s}' is wrong type", name);
        return;
    }
    if (printCommands) {
        std::fputs("  gfx state dict: ", stdout);
        obj->print(stdout);
        std::fputs("\n", stdout);
    }
    applyExtGState(obj->getDict());
}

void ContentInterpreter::applyExtGState(const PdfDict* dict) {
    GraphicsState* s = state.get();
    ScopedObject v;
    // Each entry is applied only when present with the expected type. Absent or mistyped entries
    // keep the current value, and the device is told once per entry that changes.
    if (dict->find("LW", v.reset())->isNum()) {
        s->lineWidth = v->getNum();
        device->lineWidthChanged(s);
    }
    if (dict->find("LC", v.reset())->isInt()) {
        s->lineCap = v->getInt();
        device->lineCapChanged(s);
    }
    if (dict->find("LJ", v.reset())->isInt()) {
        s->lineJoin = v->getInt();
        device->lineJoinChanged(s);
    }
    if (dict->find("ML", v.reset())->isNum()) {
        s->miterLimit = v->getNum();
        device->miterLimitChanged(s);
    }
    // D must be a two-element array [dashArray phase]. Any other shape, or mistyped elements, is
    // ignored without a report.
    if (dict->find("D", v.reset())->isArray() && v->getArray()->length() == 2) {
        ScopedObject dash, phase;
        v->getArray()->get(0, dash.get());
        v->getArray()->get(1, phase.get());
        if (dash->isArray() && phase->isNum()) setLineDashFrom(*dash, phase->getNum());
    }
    if (dict->find("FL", v.reset())->isNum()) {
        s->flatness = saturateToInt32(v->getNum());
        device->flatnessChanged(s);
    }
    // Any non-null BM is tried. If it cannot be converted, it is reported and the current blend
    // mode stays.
    if (!dict->find("BM", v.reset())->isNull()) {
        BlendMode mode;
        if (blendModeFromObject(*v, &mode)) {
            s->blendMode = mode;
            device->blendModeChanged(s);
        } else {
            syntaxError("Invalid blend mode in ExtGState");
        }
    }
    // The value is clamped into 0..1, for example 1.5 gives 1, and -0.2 or NaN give 0.
    if (dict->find("ca", v.reset())->isNum()) {
        s->fillOpacity = clampOpacity(v->getNum());
        device->fillOpacityChanged(s);
    }
    if (dict->find("CA", v.reset())->isNum()) {
        s->strokeOpacity = clampOpacity(v->getNum());
        device->strokeOpacityChanged(s);
    }
    // Overprint is ordered so that OP also sets fill overprint when op is absent. For example, {OP
    // true} sets both to true, while {op false OP true} sets fill false and stroke true.
    const bool haveFillOverprint = dict->find("op", v.reset())->isBool();
    if (haveFillOverprint) {
        s->fillOverprint = v->getBool();
        device->fillOverprintChanged(s);
    }
    if (dict->find("OP", v.reset())->isBool()) {
        s->strokeOverprint = v->getBool();
        device->strokeOverprintChanged(s);
        if (!haveFillOverprint) {
            s->fillOverprint = v->getBool();
            device->fillOverprintChanged(s);
        }
    }
    if (dict->find("OPM", v.reset())->isInt()) {
        s->overprintMode = v->getInt();
        device->overprintModeChanged(s);
    }
    if (dict->find("SA", v.reset())->isBool()) {
        s->strokeAdjust = v->getBool();
        device->strokeAdjustChanged(s);
    }
    // TR2 wins whenever it is non-null. It is fetched raw so that a reference reaches
    // parseFunction unresolved and can be cached by reference.
    const char* transferKey = dict->find("TR2", v.reset())->isNull() ? "TR" : "TR2";
    dict->findRaw(transferKey, v.reset());
    readTransfer(*v);

    dict->find("SMask", v.reset());
    if (v->isNull()) return;
    if (v->isName("None")) {
        device->clearSoftMask(state.get());
    } else if (v->isDict()) {
        ScopedObject groupRaw;
        v->getDict()->findRaw("G", groupRaw.get());
        // The re-entry key is the group's object reference. A direct group gets number -1, which
        // beginPlaying never refuses.
        const ObjectRef key = groupRaw->isRef() ? groupRaw->getRef() : ObjectRef{-1, 0};
        readSoftMask(v->getDict(), key);
    } else {
        syntaxError("Invalid soft mask in ExtGState");
    }
}

// Only references are cached, keyed by object. A direct function is parsed on every call, and the
// 100-unit charge applies only when parsing, not on a cache hit. The budget passes the shared
// cache and opCounter so that building sampled values inside the parse charges this interpreter's
// work.
FunctionPtr ContentInterpreter::parseFunction(const PdfObject& raw) {
    ResourceKey key;
    FunctionPtr f;
    if (raw.isRef()) {
        key = GraphicsResourceCache::refKey(raw.getRef());
        if (cache->findFunction(key, &f)) return f;
    }
    ScopedObject resolved;
    raw.resolve(xref, resolved.get());
    chargeWork(100);
    FunctionBudget budget;
    budget.shared = cache;
    budget.work = &opCounter;
    f.reset(PdfFunction::fromObject(*resolved, 0, &budget));
    // The result is stored whether or not parsing produced a function.
    if (raw.isRef()) cache->putFunction(key, f);
    return f;
}

// raw is kept unresolved for parseFunction's reference cache. A null or missing entry changes
// nothing; Default or Identity installs four null functions, which mean identity.
void ContentInterpreter::readTransfer(const PdfObject& raw) {
    ScopedObject obj;
    raw.resolve(xref, obj.get());
    FunctionPtr funcs[4];
    if (obj->isNull() || obj->isNone()) return;
    if (obj->isName("Default") || obj->isName("Identity")) {
        // four null functions: the identity
    } else if (obj->isArray() && obj->getArray()->length() == 4) {
        for (int i = 0; i < 4; ++i) {
            ScopedObject elem;
            obj->getArray()->getRaw(i, elem.get());
            funcs[i] = parseFunction(*elem);
            // One unusable element abandons the whole array, leaving the state's transfer as it
            // was.
            if (!funcs[i]) return;
        }
    } else if (obj->isName() || obj->isDict() || obj->isStream()) {
        // A single function fills slot 0 only; the other three stay null.
        funcs[0] = parseFunction(raw);
        if (!funcs[0]) return;
    } else {
        syntaxError("Invalid transfer function in ExtGState");
        return;
    }
    state->setTransfer(funcs);
    device->transferChanged(state.get());
}

// alpha is true only for S /Alpha; any other or missing subtype gives false.
void ContentInterpreter::readSoftMask(const PdfDict* mask, ObjectRef groupKey) {
    ScopedObject v;
    const bool alpha = mask->find("S", v.reset())->isName("Alpha");
    FunctionPtr transfer;
    mask->findRaw("TR", v.reset());
    ScopedObject tr;
    v->resolve(xref, tr.get());
    // The transfer must map one input to one output. Otherwise it is reported and dropped, and the
    // mask is still played without a transfer.
    if (!tr->isNull() && !tr->isNone() && !tr->isName("Default") && !tr->isName("Identity")) {
        transfer = parseFunction(*v);
        if (!transfer || transfer->inputCount() != 1 || transfer->outputCount() != 1) {
            syntaxError("Invalid transfer function in soft mask in ExtGState");
            transfer.reset();
        }
    }
    Color backdrop = {};
    const bool haveBackdrop = mask->find("BC", v.reset())->isArray();
    if (haveBackdrop) {
        const PdfArray* arr = v->getArray();
        // At most kMaxColorComponents entries of BC are read. Non-number entries leave their
        // component at 0.
        for (int32_t i = 0; i < arr->length() && i < kMaxColorComponents; ++i) {
            ScopedObject elem;
            if (arr->get(i, elem.get())->isNum())
                backdrop.c[i] = doubleToColorComponent(elem->getNum());
        }
    }
    ScopedObject group, groupDict;
    // G must be a stream whose dictionary holds a Group dictionary; otherwise the whole mask is
    // reported and skipped.
    if (!mask->find("G", group.get())->isStream() ||
        !group->streamDict()->find("Group", groupDict.get())->isDict()) {
        syntaxError("Invalid soft mask in ExtGState - missing group");
        return;
    }
    const PdfDict* g = groupDict->getDict();
    // The blending space may be null. Then, without BC, the backdrop stays all zero components.
    const ColorSpacePtr blending = resources->parseColorSpace(*g->findRaw("CS", v.reset()));
    const bool isolated = g->find("I", v.reset())->isBool() && v->getBool();
    const bool knockout = g->find("K", v.reset())->isBool() && v->getBool();
    // An explicit BC takes precedence. Without it, the backdrop is the blending space's initial
    // colour.
    if (!haveBackdrop && blending) blending->initialColor(&backdrop);
    readSoftMaskGroup(*group, groupKey, alpha, blending, isolated, knockout, transfer, backdrop);
}

// The BBox must be exactly four numbers; a wrong count or any non-number fails.
bool ContentInterpreter::readFormBox(const PdfDict* dict, double box[4]) {
    ScopedObject v;
    std::vector<double> nums;
    if (!dict->find("BBox", v.get())->isArray() || !readNumberArray(v->getArray(), &nums) ||
        nums.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) box[i] = nums[static_cast<size_t>(i)];
    return true;
}

// Any malformed Matrix, for example five numbers or a string element, gives the identity rather
// than an error.
void ContentInterpreter::readFormMatrix(const PdfDict* dict, double matrix[6]) {
    static const double kIdentity[6] = {1, 0, 0, 1, 0, 0};
    ScopedObject v;
    std::vector<double> nums;
    const bool ok = dict->find("Matrix", v.get())->isArray() &&
                    readNumberArray(v->getArray(), &nums) && nums.size() == 6;
    for (int i = 0; i < 6; ++i) matrix[i] = ok ? nums[static_cast<size_t>(i)] : kIdentity[i];
}

void ContentInterpreter::readSoftMaskGroup(const PdfObject& group, ObjectRef key, bool alpha,
                                           ColorSpacePtr blendingSpace, bool isolated,
                                           bool knockout, const FunctionPtr& transfer,
                                           const Color& backdrop) {
    // The limit is checked against formDepth, which forms and groups share. Soft-mask groups
    // nested more than 20 levels deep in forms or groups are skipped silently.
    if (formDepth > kMaxSoftMaskDepth) return;
    const PdfDict* dict = group.streamDict();
    ScopedObject v;
    dict->find("FormType", v.get());
    // An unknown FormType is reported but the group is still played.
    if (!v->isNull() && !(v->isInt() && v->getInt() == 1)) syntaxError("Unknown form type");
    double box[4], matrix[6];
    if (!readFormBox(dict, box)) {
        syntaxError("Bad form bounding box");
        return;
    }
    readFormMatrix(dict, matrix);
    ScopedObject res;
    dict->find("Resources", res.get());
    // formDepth is raised around playForm so that forms and groups nested in this group count
    // against the same limits.
    ++formDepth;
    playForm(group, key, res->isDict() ? res.get() : nullptr, matrix, box, true, true,
             blendingSpace, isolated, knockout, alpha, transfer, &backdrop);
    --formDepth;
}

// --- Colours ---

void ContentInterpreter::setDeviceColor(bool stroke, ColorSpacePtr space, PdfObject* args,
                                        int numArgs) {
    // numArgs comes from the table (1, 3 or 4 for g, rg, k), matching the device space passed in.
    // Components past numArgs stay 0.
    Color color = {};
    for (int i = 0; i < numArgs; ++i) color.c[i] = doubleToColorComponent(args[i].getNum());
    GraphicsState* s = state.get();
    // Setting a device colour drops any pattern, then replaces the space before the colour,
    // telling the device about each in that order.
    if (stroke) {
        s->setStrokePattern(nullptr);
        s->setStrokeColorSpace(std::move(space));
        device->strokeColorSpaceChanged(s);
        s->strokeColor = color;
        device->strokeColorChanged(s);
    } else {
        s->setFillPattern(nullptr);
        s->setFillColorSpace(std::move(space));
        device->fillColorSpaceChanged(s);
        s->fillColor = color;
        device->fillColorChanged(s);
    }
}

void ContentInterpreter::opSetFillGray(PdfObject* args, int n) {
    setDeviceColor(false, deviceColorSpace(1), args, n);
}
void ContentInterpreter::opSetStrokeGray(PdfObject* args, int n) {
    setDeviceColor(true, deviceColorSpace(1), args, n);
}
void ContentInterpreter::opSetFillRgb(PdfObject* args, int n) {
    setDeviceColor(false, deviceColorSpace(3), args, n);
}
void ContentInterpreter::opSetStrokeRgb(PdfObject* args, int n) {
    setDeviceColor(true, deviceColorSpace(3), args, n);
}
void ContentInterpreter::opSetFillCmyk(PdfObject* args, int n) {
    setDeviceColor(false, deviceColorSpace(4), args, n);
}
void ContentInterpreter::opSetStrokeCmyk(PdfObject* args, int n) {
    setDeviceColor(true, deviceColorSpace(4), args, n);
}

void ContentInterpreter::setColorSpaceOp(bool stroke, const char* name) {
    GraphicsState* s = state.get();
    // The pattern is cleared before the lookup, so even a refused cs drops the pattern while
    // keeping the old space and colour.
    if (stroke)
        s->setStrokePattern(nullptr);
    else
        s->setFillPattern(nullptr);
    ColorSpacePtr space = resources->lookupParsedColorSpace(name);
    if (!space) {
        syntaxError(stroke ? "Bad color space (stroke)" : "Bad color space (fill)");
        return;
    }
    if (stroke) {
        s->setStrokeColorSpace(space);
        device->strokeColorSpaceChanged(s);
        // A new space resets the colour to that space's initial colour.
        space->initialColor(&s->strokeColor);
        device->strokeColorChanged(s);
    } else {
        s->setFillColorSpace(space);
        device->fillColorSpaceChanged(s);
        space->initialColor(&s->fillColor);
        device->fillColorChanged(s);
    }
}

void ContentInterpreter::opSetFillColorSpace(PdfObject* args, int) {
    setColorSpaceOp(false, args[0].getName());
}
void ContentInterpreter::opSetStrokeColorSpace(PdfObject* args, int) {
    setColorSpaceOp(true, args[0].getName());
}

namespace {

// Numbers as components, names as 0; further components 0. An index into an Indexed space is
// clamped into its range.
Color colorFromOperands(const ColorSpace* space, const PdfObject* args, int count) {
    Color color = {};
    for (int i = 0; i < count && i < kMaxColorComponents; ++i)
        if (args[i].isNum()) color.c[i] = doubleToColorComponent(args[i].getNum());
    if (space->kind() == ColorSpaceKind::Indexed)
        static_cast<const IndexedColorSpace*>(space)->clampIndex(&color);
    return color;
}

}  // namespace

void ContentInterpreter::setColorOp(bool stroke, PdfObject* args, int numArgs) {
    GraphicsState* s = state.get();
    const ColorSpace* space = stroke ? s->strokeColorSpace.get() : s->fillColorSpace.get();
    // The operand count must equal the space's component count. For example, four operands in
    // DeviceRGB are reported and change nothing.
    if (numArgs != space->componentCount()) {
        syntaxError(stroke ? "Incorrect number of arguments in 'SC' command"
                           : "Incorrect number of arguments in 'sc' command");
        return;
    }
    if (stroke) {
        s->setStrokePattern(nullptr);
        s->strokeColor = colorFromOperands(space, args, numArgs);
        device->strokeColorChanged(s);
    } else {
        s->setFillPattern(nullptr);
        s->fillColor = colorFromOperands(space, args, numArgs);
        device->fillColorChanged(s);
    }
}

void ContentInterpreter::opSetFillColor(PdfObject* args, int n) { setColorOp(false, args, n); }
void ContentInterpreter::opSetStrokeColor(PdfObject* args, int n) { setColorOp(true, args, n); }

// Outside a Pattern space this behaves like sc. In a Pattern space the last operand names the
// pattern, and any operands before it are a colour in the underlying space.
void ContentInterpreter::setColorNOp(bool stroke, PdfObject* args, int numArgs) {
    GraphicsState* s = state.get();
    const ColorSpace* space = stroke ? s->strokeColorSpace.get() : s->fillColorSpace.get();
    const char* mismatch = stroke ? "Incorrect number of arguments in 'SCN' command"
                                  : "Incorrect number of arguments in 'scn' command";
    Color& color = stroke ? s->strokeColor : s->fillColor;
    if (space->kind() != ColorSpaceKind::Pattern) {
        if (numArgs != space->componentCount()) {
            syntaxError(mismatch);
            return;
        }
        if (stroke)
            s->setStrokePattern(nullptr);
        else
            s->setFillPattern(nullptr);
        color = colorFromOperands(space, args, numArgs);
        if (stroke)
            device->strokeColorChanged(s);
        else
            device->fillColorChanged(s);
        return;
    }
    // scn with no operands in a Pattern space is ignored without a report.
    if (numArgs == 0) return;
    // For example, 0.5 0.2 0.1 /P1 over an RGB underlying space gives four operands: three colour
    // components, then the name.
    if (numArgs > 1) {
        const ColorSpace* under = static_cast<const PatternColorSpace*>(space)->underlying();
        if (!under || numArgs - 1 != under->componentCount()) {
            syntaxError(mismatch);
            return;
        }
        // The colour is stored before the pattern lookup, so it stays even if the name below is
        // not found.
        color = colorFromOperands(under, args, numArgs - 1);
        if (stroke)
            device->strokeColorChanged(s);
        else
            device->fillColorChanged(s);
    }
    const PdfObject& last = args[numArgs - 1];
    // A non-name last operand, or an unknown pattern name, leaves the previous pattern in place.
    if (!last.isName()) return;
    ObjectRef key;
    PatternPtr pattern = resources->lookupPattern(last.getName(), &key);
    if (!pattern) return;
    if (stroke)
        s->setStrokePattern(std::move(pattern), key);
    else
        s->setFillPattern(std::move(pattern), key);
}

void ContentInterpreter::opSetFillColorN(PdfObject* args, int n) { setColorNOp(false, args, n); }
void ContentInterpreter::opSetStrokeColorN(PdfObject* args, int n) { setColorNOp(true, args, n); }
