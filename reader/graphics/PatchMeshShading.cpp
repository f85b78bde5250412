#include "reader/graphics/PatchMeshShading.h"

#include <memory>

#include "reader/Diagnostics.h"
#include "reader/PdfDict.h"
#include "reader/PdfObject.h"
#include "reader/graphics/MeshBitReader.h"
#include "reader/graphics/ShadingMeshFormat.h"

namespace {

// Row and column of the points read for a patch, in data order: the boundary starting at p00
// for a patch of its own, then (type 7) the four interior points.
constexpr int kOwnOrder[16][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 2},
                                  {3, 1}, {3, 0}, {2, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 2}, {2, 1}};
// A patch that shares an edge reads the points from p13 on.
constexpr int kSharedOffset = 4;
// For flags 1, 2 and 3: the previous patch's points that become p00 .. p03, and the corners
// (colour indexes) that become the colours at p00 and p03.
constexpr int kEdges[3][4][2] = {{{0, 3}, {1, 3}, {2, 3}, {3, 3}},
                                 {{3, 3}, {3, 2}, {3, 1}, {3, 0}},
                                 {{3, 0}, {2, 0}, {1, 0}, {0, 0}}};
constexpr int kEdgeColors[3][2][2] = {{{0, 1}, {1, 1}}, {{1, 1}, {1, 0}}, {{1, 0}, {0, 0}}};

}  // namespace

PatchMeshShading* PatchMeshShading::parse(int type, const PdfDict* dict, Stream* stream,
                                          const FunctionBudget& start) {
    auto sh = std::make_unique<PatchMeshShading>(type);
    sh->budget = start;
    ShadingMeshFormat format;
    if (!format.read(type, dict) || !sh->readFunctions(dict, true)) return nullptr;
    sh->patches.reserve(16);
    MeshBitReader reader(stream);
    for (;;) {
        uint32_t flag;
        if (!format.readFlag(&reader, &flag)) break;
        int nPoints = (type == 6 ? 12 : 16) - (flag == 0 ? 0 : 4);
        int nColors = flag == 0 ? 4 : 2;
        double px[16], py[16];
        Color colors[4];
        bool complete = true;
        for (int i = 0; complete && i < nPoints; ++i)
            complete = format.readPoint(&reader, &px[i], &py[i]);
        for (int i = 0; complete && i < nColors; ++i)
            complete = format.readColor(&reader, &colors[i]);
        if (!complete) break;
        reader.resetBits();
        MeshPatch p;
        if (!sh->placePatch(flag, px, py, colors, &p)) continue;
        if (sh->patches.size() >= kMaxPatches) {
            reportError(ErrorCategory::SyntaxError, -1, "Too many patches in mesh shading");
            break;
        }
        sh->patches.push_back(p);
    }
    reader.finish();
    if (type == 6) sh->fillCoonsInterior();
    if (!sh->init(dict)) return nullptr;
    return sh.release();
}

// Fills p from the points and colours read; a patch that shares an edge takes it from the
// previous patch. A sharing patch without a previous one, or with a flag above 3, is dropped.
bool PatchMeshShading::placePatch(uint32_t flag, const double* px, const double* py,
                                  const Color* colors, MeshPatch* p) const {
    *p = {};
    if (flag == 0) {
        int n = shadingType == 6 ? 12 : 16;
        for (int i = 0; i < n; ++i) {
            p->x[kOwnOrder[i][0]][kOwnOrder[i][1]] = px[i];
            p->y[kOwnOrder[i][0]][kOwnOrder[i][1]] = py[i];
        }
        p->color[0][0] = colors[0];
        p->color[0][1] = colors[1];
        p->color[1][1] = colors[2];
        p->color[1][0] = colors[3];
        return true;
    }
    if (flag > 3 || patches.empty()) return false;
    const MeshPatch& prev = patches.back();
    const int(*edge)[2] = kEdges[flag - 1];
    for (int j = 0; j < 4; ++j) {
        p->x[0][j] = prev.x[edge[j][0]][edge[j][1]];
        p->y[0][j] = prev.y[edge[j][0]][edge[j][1]];
    }
    const int(*ec)[2] = kEdgeColors[flag - 1];
    p->color[0][0] = prev.color[ec[0][0]][ec[0][1]];
    p->color[0][1] = prev.color[ec[1][0]][ec[1][1]];
    int n = (shadingType == 6 ? 12 : 16) - kSharedOffset;
    for (int i = 0; i < n; ++i) {
        const int* at = kOwnOrder[i + kSharedOffset];
        p->x[at[0]][at[1]] = px[i];
        p->y[at[0]][at[1]] = py[i];
    }
    p->color[1][1] = colors[0];
    p->color[1][0] = colors[1];
    return true;
}

// Coons patches carry no interior points: they follow from the boundary.
void PatchMeshShading::fillCoonsInterior() {
    auto interior = [](double (&v)[4][4]) {
        v[1][1] = (-4 * v[0][0] + 6 * (v[0][1] + v[1][0]) - 2 * (v[0][3] + v[3][0]) +
                   3 * (v[3][1] + v[1][3]) - v[3][3]) / 9;
        v[1][2] = (-4 * v[0][3] + 6 * (v[0][2] + v[1][3]) - 2 * (v[0][0] + v[3][3]) +
                   3 * (v[3][2] + v[1][0]) - v[3][0]) / 9;
        v[2][1] = (-4 * v[3][0] + 6 * (v[3][1] + v[2][0]) - 2 * (v[3][3] + v[0][0]) +
                   3 * (v[0][1] + v[2][3]) - v[0][3]) / 9;
        v[2][2] = (-4 * v[3][3] + 6 * (v[3][2] + v[2][3]) - 2 * (v[3][0] + v[0][3]) +
                   3 * (v[0][2] + v[2][0]) - v[0][0]) / 9;
    };
    for (MeshPatch& p : patches) {
        interior(p.x);
        interior(p.y);
    }
}
