/*
 * Parses a type 4 or type 5 mesh shading. Vertices are read one by one from the bit stream in the
 * layout that ShadingMeshFormat takes from the dictionary. For type 4 they are joined into
 * triangles as they arrive, following each vertex's flag. For type 5 they are joined afterwards as
 * a grid of VerticesPerRow columns. triangle() then turns a triangle's three vertex indices into
 * coordinates and colours, passing colour component 0 through the functions when there are any.
 */
#include "reader/graphics/TriangleMeshShading.h"

#include <memory>

#include "reader/Diagnostics.h"
#include "reader/PdfDict.h"
#include "reader/PdfObject.h"
#include "reader/graphics/MeshBitReader.h"
#include "reader/graphics/ShadingMeshFormat.h"

namespace {

void syntaxError(const char* msg) { reportError(ErrorCategory::SyntaxError, -1, msg); }

}  // namespace

TriangleMeshShading* TriangleMeshShading::parse(int type, const PdfDict* dict, Stream* stream,
                                                const FunctionBudget& start) {
    auto sh = std::make_unique<TriangleMeshShading>(type);
    sh->budget = start;
    ShadingMeshFormat format;
    if (!format.read(type, dict)) return nullptr;
    int32_t verticesPerRow = 0;
    if (type == 5) {
        ScopedObject vpr;
        dict->find("VerticesPerRow", vpr.get());
        // A lattice needs at least two columns.
        if (!vpr->isInt() || vpr->getInt() < 2) {
            syntaxError("Missing or invalid VerticesPerRow in shading dictionary");
            return nullptr;
        }
        verticesPerRow = vpr->getInt();
    }
    if (!sh->readFunctions(dict, true)) return nullptr;
    sh->vertices.reserve(16);
    sh->triangles.reserve(16);
    MeshBitReader reader(stream);
    int state = 0;
    for (;;) {
        uint32_t flag = 0;
        MeshVertex v;
        // The loop ends at the first vertex whose flag, point or colour can't be read in full, so
        // short data just ends the mesh without a diagnostic.
        if ((type == 4 && !format.readFlag(&reader, &flag)) ||
            !format.readPoint(&reader, &v.x, &v.y) || !format.readColor(&reader, &v.color))
            break;
        reader.resetBits();
        // Once kMaxVertices (1 << 20 = 1,048,576) vertices are stored, the rest of the data is
        // dropped after one diagnostic, and the mesh built so far is kept.
        if (sh->vertices.size() >= kMaxVertices) {
            syntaxError("Too many vertices in mesh shading");
            break;
        }
        sh->vertices.push_back(v);
        if (type == 4) sh->addType4Triangle(flag, &state);
    }
    reader.finish();
    // The lattice is built after all vertices are read, because its row count comes from the
    // total.
    if (type == 5) sh->buildLattice(verticesPerRow);
    if (!sh->init(dict)) return nullptr;
    return sh.release();
}

// Free-form meshes: each flag says how the newest vertex extends the previous triangle.
void TriangleMeshShading::addType4Triangle(uint32_t flag, int* state) {
    // state counts the vertices of the current strip. At 0 and 1 it only counts, and the third
    // vertex forms a triangle from the last three. From state 3, flag 0 starts a new strip with
    // this vertex as its first (hence state 1). Flag 1 shares the previous triangle's last edge,
    // and any other flag shares its first-to-last edge. Example: vertices 0, 1, 2 give {0,1,2};
    // then vertex 3 with flag 1 gives {1,2,3}, with flag 2 gives {0,2,3}.
    int32_t v = static_cast<int32_t>(vertices.size()) - 1;
    if (*state < 2) {
        ++*state;
    } else if (*state == 2) {
        triangles.push_back({v - 2, v - 1, v});
        *state = 3;
    } else if (flag == 0) {
        *state = 1;
    } else {
        const std::array<int32_t, 3>& prev = triangles.back();
        std::array<int32_t, 3> t = flag == 1 ? std::array<int32_t, 3>{prev[1], prev[2], v}
                                             : std::array<int32_t, 3>{prev[0], prev[2], v};
        triangles.push_back(t);
    }
}

void TriangleMeshShading::buildLattice(int32_t verticesPerRow) {
    // Only complete rows count, so vertices of a partial last row get no triangles. Each cell
    // between two rows splits in two. Example: 6 vertices, 3 per row: rows is 2; a=0 gives {0,1,3}
    // and {1,3,4}, a=1 gives {1,2,4} and {2,4,5}.
    int64_t rows = static_cast<int64_t>(vertices.size()) / verticesPerRow;
    for (int64_t i = 0; i + 1 < rows; ++i) {
        for (int32_t j = 0; j + 1 < verticesPerRow; ++j) {
            int32_t a = static_cast<int32_t>(i * verticesPerRow + j);
            triangles.push_back({a, a + 1, a + verticesPerRow});
            triangles.push_back({a + 1, a + verticesPerRow, a + verticesPerRow + 1});
        }
    }
}

bool TriangleMeshShading::triangle(int i, double* x0, double* y0, Color* color0, double* x1,
                                   double* y1, Color* color1, double* x2, double* y2,
                                   Color* color2) const {
    double* xs[3] = {x0, x1, x2};
    double* ys[3] = {y0, y1, y2};
    Color* colors[3] = {color0, color1, color2};
    // An out-of-range i still writes all three outputs before returning false, so callers never
    // see stale values.
    if (i < 0 || static_cast<size_t>(i) >= triangles.size()) {
        for (int k = 0; k < 3; ++k) {
            *xs[k] = *ys[k] = 0;
            *colors[k] = {};
        }
        return false;
    }
    const std::array<int32_t, 3>& t = triangles[static_cast<size_t>(i)];
    for (int k = 0; k < 3; ++k) {
        const MeshVertex& v = vertices[static_cast<size_t>(t[static_cast<size_t>(k)])];
        *xs[k] = v.x;
        *ys[k] = v.y;
        if (funcs.empty()) *colors[k] = v.color;
        else evaluateFunctions(colorComponentToDouble(v.color.c[0]), 0, colors[k]);
    }
    return true;
}
