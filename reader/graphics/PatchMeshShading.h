// Shading types 6 (Coons) and 7 (tensor-product): a mesh of bicubic patches.
#pragma once

#include <cstdint>
#include <vector>

#include "reader/graphics/Shading.h"

class Stream;

// The 16 control points p_ij (i the row, j the column) and the colours at p00 ([0][0]), p03
// ([0][1]), p33 ([1][1]) and p30 ([1][0]).
struct MeshPatch {
    double x[4][4];
    double y[4][4];
    Color color[2][2];
};

class PatchMeshShading : public Shading {
public:
    static constexpr int32_t kMaxPatches = 1 << 17;

    explicit PatchMeshShading(int type) : Shading(type) {}

    // A shading from its dictionary and data stream (borrowed), or null after a diagnostic
    // (owned by the caller).
    static PatchMeshShading* parse(int type, const PdfDict* dict, Stream* stream,
                                   const FunctionBudget& start);

    Shading* clone() const override { return new PatchMeshShading(*this); }

    int patchCount() const { return static_cast<int>(patches.size()); }
    // With functions, component 0 of each colour holds the parameter t.
    const MeshPatch& patch(int i) const { return patches[static_cast<size_t>(i)]; }

private:
    bool placePatch(uint32_t flag, const double* px, const double* py, const Color* colors,
                    MeshPatch* p) const;
    void fillCoonsInterior();

    std::vector<MeshPatch> patches;
};
