/*
 * Builds the optional-content state from an OCProperties dictionary. It collects the groups listed
 * by reference in OCGs, switches off the groups in the default configuration's OFF array, and
 * parses the Order array into a display tree. Visibility queries check a direct group reference
 * first, then a membership dictionary, using either its VE expression or its P policy over its
 * OCGs. Resolved references are cached in resolved_ during one display-order parse or one
 * expression evaluation, and the cache is emptied afterwards.
 */
#include "reader/OptionalContent.h"

#include <cstring>

#include "reader/Catalog.h"
#include "reader/Diagnostics.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/PdfDocument.h"

OptionalContent::OptionalContent(PdfDocument* doc) : xref_(doc->xref()) {
    // Without a catalog, a default PdfObject is passed, which is not a dictionary, so only an
    // empty display root is created.
    read(doc->catalog() ? doc->catalog()->ocProperties() : PdfObject());
}

OptionalContent::OptionalContent(const PdfObject& ocProperties, XrefTable* xref) : xref_(xref) {
    read(ocProperties);
}

OptionalContent::~OptionalContent() { clearCache(); }

const PdfObject& OptionalContent::resolveCached(const PdfObject& obj) {
    if (!obj.isRef()) return obj;
    // The number fills the high 32 bits and the generation the low 32 bits; for example, 5 0 R
    // gives 5 << 32.
    uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(obj.getRefNum())) << 32) |
                   static_cast<uint32_t>(obj.getRefGen());
    auto it = resolved_.find(key);
    if (it != resolved_.end()) return it->second;
    PdfObject value;
    obj.resolve(xref_, &value);
    // unordered_map keeps element references valid across rehashing, so values returned earlier
    // stay usable until clearCache.
    return resolved_.emplace(key, value).first->second;
}

void OptionalContent::clearCache() {
    // Each cached value is released before the map is cleared.
    for (auto& [key, value] : resolved_) value.release();
    resolved_.clear();
}

void OptionalContent::read(const PdfObject& ocProperties) {
    if (ocProperties.isDict()) {
        const PdfDict* props = ocProperties.getDict();
        ScopedObject ocgs, config;
        if (props->find("OCGs", ocgs.get())->isArray()) {
            const PdfArray* a = ocgs->getArray();
            for (int32_t i = 0; i < a->length(); ++i) {
                // Only entries given by reference become groups, because a group is identified by
                // its reference; entries without a Name string are dropped.
                if (!a->at(i).isRef()) continue;
                ScopedObject obj;
                a->get(i, obj.get());
                if (auto g = OptionalContentGroup::parse(a->at(i).getRef(), *obj))
                    groups_.push_back(std::move(g));
            }
        }
        if (props->find("D", config.get())->isDict())
            readDefaultConfig(config->getDict());
        else
            reportError(ErrorCategory::SyntaxError, -1, "Missing or invalid default viewing OCCD");
    }
    // displayRoot_ is never null after read; an empty node stands in when no Order was read.
    if (!displayRoot_) displayRoot_ = std::make_unique<OCDisplayNode>();
}

void OptionalContent::readDefaultConfig(const PdfDict* config) {
    ScopedObject off, order;
    if (config->find("OFF", off.get())->isArray()) {
        const PdfArray* a = off->getArray();
        for (int32_t i = 0; i < a->length(); ++i) {
            if (!a->at(i).isRef()) continue;
            // An OFF entry that is not a reference is skipped silently, while a reference to no
            // known group is reported.
            if (OptionalContentGroup* g = findGroup(a->at(i).getRef()))
                g->setOn(false);
            else
                reportError(ErrorCategory::SyntaxError, -1,
                            "Invalid OCG reference in OFF array in default viewing OCCD");
        }
    }
    if (!config->find("Order", order.get())->isNull()) {
        // The display-order parse gets its own node budget, and the cache is emptied once it
        // finishes.
        int64_t budget = kNodeBudget;
        displayRoot_ = OCDisplayNode::parse(*order, this, xref_, 0, &budget);
        clearCache();
    }
}

OptionalContentGroup* OptionalContent::findGroup(ObjectRef ref) const {
    // A linear search that returns the first group whose number and generation both match.
    for (const auto& g : groups_)
        if (g->ref().num == ref.num && g->ref().gen == ref.gen) return g.get();
    return nullptr;
}

int OptionalContent::isVisible(const PdfObject& obj, bool* visible) {
    // A return of 0 leaves *visible untouched, so callers keep their own default.
    if (obj.isNull()) return 0;
    if (obj.isRef()) {
        if (OptionalContentGroup* g = findGroup(obj.getRef())) {
            *visible = g->isOn();
            return 1;
        }
    }
    ScopedObject dict, ve, p;
    obj.resolve(xref_, dict.get());
    if (!dict->isDict() || !dict->getDict()->hasType("OCMD")) return 0;
    const PdfDict* ocmd = dict->getDict();
    // A VE expression takes priority over P.
    if (ocmd->find("VE", ve.get())->isArray()) {
        *visible = evalVisibilityExpr(*ve, 0);
        return 1;
    }
    // When P is missing or an unrecognised name, the policy stays AnyOn.
    OCPolicy policy = OCPolicy::AnyOn;
    if (ocmd->find("P", p.get())->isName()) {
        if (p->isName("AllOn")) policy = OCPolicy::AllOn;
        else if (p->isName("AnyOff")) policy = OCPolicy::AnyOff;
        else if (p->isName("AllOff")) policy = OCPolicy::AllOff;
    }
    *visible = policyVisible(policy, ocmd);
    return 1;
}

bool OptionalContent::policyVisible(OCPolicy policy, const PdfDict* ocmd) {
    ScopedObject raw, ocgs;
    ocmd->findRaw("OCGs", raw.get());
    // OCGs may be a single group reference, which is tested directly. A reference to no known
    // group falls through to the resolved lookup below.
    if (raw->isRef()) {
        if (OptionalContentGroup* g = findGroup(raw->getRef()))
            return (policy == OCPolicy::AllOn || policy == OCPolicy::AnyOn) ? g->isOn()
                                                                              : !g->isOn();
    }
    // When OCGs is neither a known group nor an array, the content counts as visible.
    if (!ocmd->find("OCGs", ocgs.get())->isArray()) return true;
    const PdfArray* a = ocgs->getArray();
    bool any = false, allOn = true, anyOn = false, anyOff = false, allOff = true;
    for (int32_t i = 0; i < a->length(); ++i) {
        OptionalContentGroup* g = a->at(i).isRef() ? findGroup(a->at(i).getRef()) : nullptr;
        if (!g) continue;
        any = true;
        allOn = allOn && g->isOn();
        allOff = allOff && !g->isOn();
        anyOn = anyOn || g->isOn();
        anyOff = anyOff || !g->isOn();
    }
    // Entries that are not references, or name no known group, are ignored. With no known groups,
    // AllOn and AllOff give visible, while AnyOn and AnyOff give hidden. For example, with one
    // group on and one off, AnyOn and AnyOff are true while AllOn and AllOff are false.
    switch (policy) {
    case OCPolicy::AllOn: return !any || allOn;
    case OCPolicy::AnyOn: return any && anyOn;
    case OCPolicy::AnyOff: return any && anyOff;
    case OCPolicy::AllOff: return !any || allOff;
    }
    return true;
}

bool OptionalContent::evalVisibilityExpr(const PdfObject& expr, int depth) {
    // Each top-level evaluation gets a fresh budget and empties the cache afterwards.
    int64_t budget = kNodeBudget;
    bool visible = evalExpr(expr, depth, &budget);
    clearCache();
    return visible;
}

bool OptionalContent::evalExpr(const PdfObject& expr, int depth, int64_t* budget) {
    // The budget is shared by every node of one evaluation, so reused sub-expressions cannot
    // multiply the work. Hitting either limit yields visible.
    if (depth > kMaxExprDepth || --*budget < 0) {
        reportError(ErrorCategory::SyntaxError, -1,
                    "Loop detected in optional content visibility expression");
        return true;
    }
    if (expr.isRef()) {
        if (OptionalContentGroup* g = findGroup(expr.getRef())) return g->isOn();
    }
    const PdfObject& resolved = resolveCached(expr);
    if (!resolved.isArray() || resolved.getArray()->length() == 0 ||
        !resolveCached(resolved.getArray()->at(0)).isName()) {
        reportError(ErrorCategory::SyntaxError, -1, "Invalid optional content visibility expression");
        return true;
    }
    const PdfArray* a = resolved.getArray();
    const PdfObject& op = resolveCached(a->at(0));
    if (op.isName("Not")) {
        // Not needs exactly one operand; any other count falls through to the invalid-expression
        // report.
        if (a->length() == 2) return !evalExpr(a->at(1), depth + 1, budget);
    } else if (op.isName("And")) {
        for (int32_t i = 1; i < a->length(); ++i)
            if (!evalExpr(a->at(i), depth + 1, budget)) return false;
        // And with no operands yields true; Or with no operands yields false.
        return true;
    } else if (op.isName("Or")) {
        for (int32_t i = 1; i < a->length(); ++i)
            if (evalExpr(a->at(i), depth + 1, budget)) return true;
        return false;
    }
    reportError(ErrorCategory::SyntaxError, -1, "Invalid optional content visibility expression");
    // Every malformed expression counts as visible.
    return true;
}
