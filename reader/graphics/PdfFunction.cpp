/*
 * Builds PDF functions from objects. fromObject checks the nesting depth and the tree's budget,
 * then dispatches on FunctionType to the sampled, exponential, stitching and calculator kinds; the
 * name Identity gives the identity function. fromStored adds sharing: a function given by
 * reference is built once into the document's cache, and each caller receives a clone.
 * readDomainAndRange fills the input count, output count, domain and range that the kinds share.
 */
#include "reader/graphics/PdfFunction.h"

#include <memory>

#include "reader/Diagnostics.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/PdfObject.h"
#include "reader/graphics/FunctionIdentity.h"
#include "reader/graphics/FunctionType0Sampled.h"
#include "reader/graphics/FunctionType2Exponential.h"
#include "reader/graphics/FunctionType3Stitching.h"
#include "reader/graphics/FunctionType4Calculator.h"
#include "reader/graphics/GraphicsResourceCache.h"

namespace {

void syntaxError(const char* msg) { reportError(ErrorCategory::SyntaxError, -1, msg); }

// Reads count pairs of numbers from arr into pairs; false (after msg) on a non-number.
bool readPairs(const PdfArray* arr, int count, double (*pairs)[2], const char* msg) {
    // Element 2i+j holds pair i, slot j. The caller's count is half the array length, so an odd
    // trailing element is never read.
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < 2; ++j) {
            ScopedObject e;
            arr->get(2 * i + j, e.get());
            if (!e->isNum()) {
                syntaxError(msg);
                return false;
            }
            pairs[i][j] = e->getNum();
        }
    }
    return true;
}

}  // namespace

// Each call gets a fresh budget with the default limits and no shared cache.
PdfFunction* PdfFunction::fromObject(const PdfObject& obj, int depth) {
    FunctionBudget budget;
    return fromObject(obj, depth, &budget);
}

PdfFunction* PdfFunction::fromObject(const PdfObject& obj, int depth, FunctionBudget* budget) {
    if (depth > kMaxDepth) {
        syntaxError("Loop detected in function objects");
        return nullptr;
    }
    const PdfDict* dict;
    if (obj.isStream()) {
        dict = obj.streamDict();
    } else if (obj.isDict()) {
        dict = obj.getDict();
    } else if (obj.isName("Identity")) {
        return new FunctionIdentity();
    } else {
        syntaxError("Expected function dictionary or stream");
        return nullptr;
    }
    // The budget is spent before the type is checked, so failed builds count too: with 4096
    // functions left, the 4097th build in a tree fails.
    if (!dict || --budget->functions < 0) {
        syntaxError(dict ? "Too many functions in function object"
                         : "Expected function dictionary or stream");
        return nullptr;
    }
    ScopedObject type;
    dict->find("FunctionType", type.get());
    if (!type->isInt()) {
        syntaxError("Function type is missing or wrong type");
        return nullptr;
    }
    // Held in a unique_ptr so that a function failing isValid is destroyed when null is returned.
    std::unique_ptr<PdfFunction> f;
    switch (type->getInt()) {
        case 0: f = std::make_unique<FunctionType0Sampled>(obj, dict, budget); break;
        case 2: f = std::make_unique<FunctionType2Exponential>(obj, dict); break;
        case 3: f = std::make_unique<FunctionType3Stitching>(obj, dict, depth, budget); break;
        case 4: f = std::make_unique<FunctionType4Calculator>(obj, dict, budget); break;
        default:
            reportError(ErrorCategory::SyntaxError, -1, "Unimplemented function type ({0:d})",
                        type->getInt());
            return nullptr;
    }
    return f->isValid() ? f.release() : nullptr;
}

PdfFunction* PdfFunction::fromStored(const PdfObject& stored, XrefTable* xref, int depth,
                                     FunctionBudget* budget) {
    // Sharing needs both a reference, which gives a stable key, and a cache; direct values are
    // built every time.
    const bool share = stored.isRef() && budget->shared;
    const ResourceKey key = share ? GraphicsResourceCache::refKey(stored.getRef()) : ResourceKey{};
    FunctionPtr kept;
    // A found entry is handed out as a clone so that each caller has its own evaluation cache; an
    // empty entry gives null.
    if (share && budget->shared->findFunction(key, &kept)) return kept ? kept->clone() : nullptr;
    ScopedObject resolved;
    stored.resolve(xref, resolved.get());
    PdfFunction* f = fromObject(*resolved, depth, budget);
    // A failure is not kept: it may come from this tree's spent budget.
    if (!share || !f) return f;
    // The cache keeps the built original; callers only ever receive clones.
    kept.reset(f);
    budget->shared->putFunction(key, kept);
    return kept->clone();
}

bool PdfFunction::readDomainAndRange(const PdfDict* dict) {
    ScopedObject obj;
    dict->find("Domain", obj.get());
    if (!obj->isArray()) {
        syntaxError("Function is missing domain");
        return false;
    }
    // Pairs are counted by halving the length, so Domain [0 1 0 1 0] gives 2 inputs.
    int len = obj->getArray()->length() / 2;
    if (len > kMaxInputs) {
        reportError(ErrorCategory::SyntaxError, -1,
                    "Functions with more than {0:d} inputs are unsupported", kMaxInputs);
        return false;
    }
    if (!readPairs(obj->getArray(), len, domain, "Illegal value in function domain array"))
        return false;
    // m is set only after every domain value has been read.
    m = len;
    dict->find("Range", obj.reset());
    // A missing Range leaves n and rangePresent as they were.
    if (!obj->isArray()) return true;
    rangePresent = true;
    len = obj->getArray()->length() / 2;
    if (len > kMaxOutputs) {
        reportError(ErrorCategory::SyntaxError, -1,
                    "Functions with more than {0:d} outputs are unsupported", kMaxOutputs);
        return false;
    }
    if (!readPairs(obj->getArray(), len, range, "Illegal value in function range array"))
        return false;
    n = len;
    return true;
}
