/*
 * Decodes the layout of mesh shading data: bit widths of coordinates, colour values and flags, and
 * the linear Decode mapping from raw integers to coordinates and colour values. read must succeed
 * before readPoint, readColor or readFlag are used, because they rely on the widths and the
 * multipliers that read computes. The raw bits come from a MeshBitReader.
 */
#include "reader/graphics/ShadingMeshFormat.h"

#include <cmath>

#include "reader/Diagnostics.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/PdfObject.h"
#include "reader/graphics/MeshBitReader.h"

namespace {

void syntaxError(const char* msg) { reportError(ErrorCategory::SyntaxError, -1, msg); }

// The largest raw value of a field: 8 bits gives 255. ldexp also covers 32 bits, giving
// 4294967295.
double maxValue(int bits) { return std::ldexp(1.0, bits) - 1; }

}  // namespace

bool ShadingMeshFormat::readWidth(const PdfDict* dict, const char* key, const char* msg,
                                  int* bits) {
    ScopedObject obj;
    dict->find(key, obj.get());
    if (!obj->isInt() || obj->getInt() < 1 || obj->getInt() > 32) {
        syntaxError(msg);
        return false;
    }
    *bits = obj->getInt();
    return true;
}

bool ShadingMeshFormat::read(int type, const PdfDict* dict) {
    if (!readWidth(dict, "BitsPerCoordinate",
                   "Missing or invalid BitsPerCoordinate in shading dictionary", &coordBits) ||
        !readWidth(dict, "BitsPerComponent",
                   "Missing or invalid BitsPerComponent in shading dictionary", &compBits))
        return false;
    // Type 5 has no flags, so its BitsPerFlag is neither required nor read.
    if (type != 5 && !readWidth(dict, "BitsPerFlag",
                                "Missing or invalid BitsPerFlag in shading dictionary", &flagBits))
        return false;
    ScopedObject decode;
    dict->find("Decode", decode.get());
    // Six numbers at least: an x range, a y range and one colour range.
    bool ok = decode->isArray() && decode->getArray()->length() >= 6;
    int32_t len = ok ? decode->getArray()->length() : 0;
    double d[4 + 2 * kMaxColorComponents];
    // Entries beyond four plus two per colour component are ignored. A non-number among the used
    // entries fails the whole read.
    int32_t used = len < 4 + 2 * kMaxColorComponents ? len : 4 + 2 * kMaxColorComponents;
    for (int32_t i = 0; ok && i < used; ++i) {
        ScopedObject e;
        decode->getArray()->get(i, e.get());
        ok = e->isNum();
        d[i] = ok ? e->getNum() : 0;
    }
    if (!ok) {
        syntaxError("Missing or invalid Decode array in shading dictionary");
        return false;
    }
    xMin = d[0];
    // The raw maximum maps to the top of the range. For example, Decode x 0..100 with 8 bits gives
    // xMul 100/255, so raw 255 becomes 100.
    xMul = (d[1] - d[0]) / maxValue(coordBits);
    yMin = d[2];
    yMul = (d[3] - d[2]) / maxValue(coordBits);
    // Only complete pairs count. Seven used entries give nComps 1, ten give 3, and a trailing odd
    // value is dropped.
    for (nComps = 0; nComps < kMaxColorComponents && 5 + 2 * nComps < used; ++nComps) {
        cMin[nComps] = d[4 + 2 * nComps];
        cMul[nComps] = (d[5 + 2 * nComps] - d[4 + 2 * nComps]) / maxValue(compBits);
    }
    return true;
}

bool ShadingMeshFormat::readBits(MeshBitReader* r, int bits, uint32_t* value) {
    return r->takeBits(bits, value);
}

bool ShadingMeshFormat::readPoint(MeshBitReader* r, double* x, double* y) const {
    uint32_t rx, ry;
    // x and y are read in that order, each coordBits wide. The result is false when either take
    // fails.
    if (!r->takeBits(coordBits, &rx) || !r->takeBits(coordBits, &ry)) return false;
    *x = xMin + xMul * rx;
    *y = yMin + yMul * ry;
    return true;
}

bool ShadingMeshFormat::readColor(MeshBitReader* r, Color* color) const {
    *color = {};
    for (int i = 0; i < nComps; ++i) {
        uint32_t raw;
        // On a failed take, earlier components stay written and false is returned.
        if (!r->takeBits(compBits, &raw)) return false;
        color->c[i] = doubleToColorComponent(cMin[i] + cMul[i] * raw);
    }
    return true;
}
