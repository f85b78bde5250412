/*
 * Parses an explicit destination array: element 0 gives the page, element 1 the view kind, and the
 * rest the positions that kind needs. Each problem reports a syntax warning. An early return
 * leaves isOk false, while a bad position may only demote the view to Fit and still be OK.
 */
#include "reader/PdfDestination.h"

#include <cstring>

#include "reader/Diagnostics.h"
#include "reader/PdfArray.h"

namespace {

void warn(const char* msg) { reportError(ErrorCategory::SyntaxWarning, -1, msg); }

struct KindName {
    const char* name;
    DestKind kind;
};
const KindName kKinds[] = {{"XYZ", DestKind::XYZ},     {"Fit", DestKind::Fit},
                           {"FitH", DestKind::FitH},   {"FitV", DestKind::FitV},
                           {"FitR", DestKind::FitR},   {"FitB", DestKind::FitB},
                           {"FitBH", DestKind::FitBH}, {"FitBV", DestKind::FitBV}};

}  // namespace

void PdfDestination::readValue(const PdfObject& value, std::unique_ptr<PdfDestination>* dest,
                               std::unique_ptr<ByteString>* namedDest) {
    if (value.isName()) {
        *namedDest = std::make_unique<ByteString>(value.getName());
    } else if (value.isString()) {
        *namedDest = std::make_unique<ByteString>(*value.getString());
    } else if (value.isArray()) {
        auto d = std::make_unique<PdfDestination>(value.getArray());
        // A destination that is not OK is dropped, and *dest stays as it was.
        if (d->isOk()) *dest = std::move(d);
    } else {
        warn("Illegal annotation destination");
    }
}

PdfDestination::PdfDestination(const PdfArray* array) {
    if (array->length() < 2) {
        warn("Annotation destination array is too short");
        return;
    }
    const PdfObject& page = array->at(0);
    if (page.isInt()) {
        // Page integers count from 0 in the array, so 0 becomes page 1; widening to 64 bits keeps
        // INT32_MAX + 1 from overflowing.
        pageNum_ = int64_t{page.getInt()} + 1;
    } else if (page.isRef()) {
        pageIsRef_ = true;
        pageRef_ = page.getRef();
    } else {
        warn("Bad annotation destination");
        return;
    }
    ScopedObject type;
    const KindName* found = nullptr;
    // An element 1 that is not a name, or a name outside kKinds, leaves found null.
    if (array->get(1, type.get())->isName())
        for (const KindName& k : kKinds)
            if (std::strcmp(k.name, type->getName()) == 0) found = &k;
    if (!found) {
        warn("Unknown annotation destination type");
        return;
    }
    kind_ = found->kind;
    switch (kind_) {
    case DestKind::XYZ:
        // [p /XYZ 100 null] gives left 100 with changeLeft, while top and zoom keep 0 with their
        // flags cleared. A non-number that is not Null in any slot stops the chain and makes the
        // whole destination not OK.
        ok_ = readPosition(array, 2, &left_, &changeLeft_) &&
              readPosition(array, 3, &top_, &changeTop_) &&
              readPosition(array, 4, &zoom_, &changeZoom_);
        break;
    case DestKind::Fit:
    case DestKind::FitB:
        ok_ = true;
        break;
    case DestKind::FitH:
    case DestKind::FitBH:
        ok_ = readFitParam(array, &top_, &changeTop_);
        break;
    case DestKind::FitV:
    case DestKind::FitBV:
        ok_ = readFitParam(array, &left_, &changeLeft_);
        break;
    case DestKind::FitR: {
        // FitR needs all four coordinates, so fewer than six elements leave it not OK with kind
        // FitR.
        if (array->length() < 6) {
            warn("Annotation destination array is too short");
            return;
        }
        double* values[4] = {&left_, &bottom_, &right_, &top_};
        for (int i = 0; i < 4; ++i) {
            ScopedObject v;
            if (array->get(2 + i, v.get())->isNum()) {
                *values[i] = v->getNum();
            } else {
                warn("Bad annotation destination position");
                // A bad coordinate demotes the view to Fit, but the loop goes on: later numbers
                // are still stored and the result stays OK.
                kind_ = DestKind::Fit;
            }
        }
        ok_ = true;
        break;
    }
    }
}

// XYZ: a number sets the value and its change flag; Null or a missing element clears the
// flag; anything else leaves the destination not OK.
bool PdfDestination::readPosition(const PdfArray* array, int index, double* value,
                                  bool* changeFlag) {
    *changeFlag = false;
    // Past the end returns true before reading, so [p /XYZ] alone is an OK destination with every
    // flag cleared.
    if (index >= array->length()) return true;
    ScopedObject v;
    array->get(index, v.get());
    if (v->isNum()) {
        *value = v->getNum();
        *changeFlag = true;
    } else if (!v->isNull()) {
        warn("Bad annotation destination position");
        return false;
    }
    return true;
}

// FitH, FitV and their B forms: one position; a bad one turns the destination into Fit.
bool PdfDestination::readFitParam(const PdfArray* array, double* value, bool* changeFlag) {
    // Unlike a bad value, a missing one fails the destination: [p /FitH] is not OK.
    if (array->length() < 3) {
        warn("Annotation destination array is too short");
        return false;
    }
    ScopedObject v;
    array->get(2, v.get());
    if (v->isNum()) {
        *value = v->getNum();
        *changeFlag = true;
    } else if (v->isNull()) {
        *changeFlag = false;
    } else {
        warn("Bad annotation destination position");
        kind_ = DestKind::Fit;
    }
    return true;
}
