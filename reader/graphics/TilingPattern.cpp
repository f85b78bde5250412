/*
 * Builds a tiling pattern from a stream object by reading its dictionary one entry at a time. Each
 * malformed entry gets its own syntax diagnostic, and the member keeps its default. The copy
 * constructor duplicates the number arrays and copies the two held objects, and the destructor
 * releases those objects.
 */
#include "reader/graphics/TilingPattern.h"

#include <memory>

#include "reader/Diagnostics.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/graphics/ColorSpace.h"

namespace {

void syntaxError(const char* msg) { reportError(ErrorCategory::SyntaxError, -1, msg); }

// An absent or non-integer entry yields 1 after the diagnostic, so PaintType and TilingType fall
// back to 1; numberEntry does the same for XStep and YStep.
int32_t intEntry(const PdfDict* dict, const char* key, const char* msg) {
    ScopedObject obj;
    dict->find(key, obj.get());
    if (obj->isInt()) return obj->getInt();
    syntaxError(msg);
    return 1;
}

double numberEntry(const PdfDict* dict, const char* key, const char* msg) {
    ScopedObject obj;
    dict->find(key, obj.get());
    if (obj->isNum()) return obj->getNum();
    syntaxError(msg);
    return 1;
}

}  // namespace

TilingPattern::TilingPattern(const TilingPattern& other)
    : Pattern(other), paint(other.paint), tiling(other.tiling), stepX(other.stepX),
      stepY(other.stepY) {
    for (int i = 0; i < 4; ++i) box[i] = other.box[i];
    for (int i = 0; i < 6; ++i) mat[i] = other.mat[i];
    other.res.copyTo(&res);
    other.content.copyTo(&content);
}

TilingPattern::~TilingPattern() {
    res.release();
    content.release();
}

TilingPattern* TilingPattern::parse(const PdfObject& obj) {
    if (!obj.isStream() || !obj.streamDict()) return nullptr;
    const PdfDict* dict = obj.streamDict();
    auto p = std::make_unique<TilingPattern>();
    p->paint = intEntry(dict, "PaintType", "Invalid or missing PaintType in pattern");
    p->tiling = intEntry(dict, "TilingType", "Invalid or missing TilingType in pattern");
    if (!ColorSpace::readNumbers(dict, "BBox", 4, p->box)) syntaxError("Invalid or missing BBox in pattern");
    p->stepX = numberEntry(dict, "XStep", "Invalid or missing XStep in pattern");
    p->stepY = numberEntry(dict, "YStep", "Invalid or missing YStep in pattern");
    // A Resources value that is not a dictionary is released and made Null, so resources() gives
    // either a dictionary or Null.
    dict->find("Resources", &p->res);
    if (!p->res.isDict()) {
        p->res.release();
        p->res.makeNull();
        syntaxError("Invalid or missing Resources in pattern");
    }
    // Unlike BBox, a missing or malformed Matrix gets no diagnostic here.
    ColorSpace::readNumbers(dict, "Matrix", 6, p->mat);
    // The whole stream object, dictionary and data, becomes the content that contentStream()
    // returns.
    obj.copyTo(&p->content);
    return p.release();
}
