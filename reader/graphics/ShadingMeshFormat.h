// The data layout of a mesh shading (types 4 to 7): field widths and the Decode mapping of
// coordinates and colour values, with readers of one point and one colour.
#pragma once

#include <cstdint>

#include "reader/graphics/Color.h"

class MeshBitReader;
class PdfDict;

class ShadingMeshFormat {
public:
    // Reads BitsPerCoordinate, BitsPerComponent, BitsPerFlag (types 4, 6 and 7) and Decode;
    // false after a diagnostic. Widths outside 1..32 are refused (a field of no bits would
    // never advance through the data).
    bool read(int type, const PdfDict* dict);

    bool readFlag(MeshBitReader* r, uint32_t* flag) const { return readBits(r, flagBits, flag); }
    bool readPoint(MeshBitReader* r, double* x, double* y) const;
    // Reads the colour values of one vertex into the first components; the rest are 0.
    bool readColor(MeshBitReader* r, Color* color) const;

    int colorValues() const { return nComps; }

private:
    static bool readBits(MeshBitReader* r, int bits, uint32_t* value);
    static bool readWidth(const PdfDict* dict, const char* key, const char* msg, int* bits);

    int coordBits = 0, compBits = 0, flagBits = 0;
    double xMin = 0, xMul = 0, yMin = 0, yMul = 0;
    int nComps = 0;
    double cMin[kMaxColorComponents] = {};
    double cMul[kMaxColorComponents] = {};
};
