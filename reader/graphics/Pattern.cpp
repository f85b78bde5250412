/*
 * Picks the pattern kind from PatternType, taking the dictionary of a stream or a plain
 * dictionary; any other object, a non-integer type or a type other than 1 or 2 gives null.
 */
#include "reader/graphics/Pattern.h"

#include "reader/PdfDict.h"
#include "reader/PdfObject.h"
#include "reader/graphics/ShadingPattern.h"
#include "reader/graphics/TilingPattern.h"

Pattern* Pattern::fromObject(const PdfObject& obj, GraphicsResourceCache* shared, int64_t* work) {
    const PdfDict* dict = obj.isStream() ? obj.streamDict() : obj.isDict() ? obj.getDict() : nullptr;
    if (!dict) return nullptr;
    ScopedObject type;
    dict->find("PatternType", type.get());
    if (!type->isInt()) return nullptr;
    if (type->getInt() == 1) return TilingPattern::parse(obj);
    if (type->getInt() == 2) return ShadingPattern::parse(obj, shared, work);
    return nullptr;
}
