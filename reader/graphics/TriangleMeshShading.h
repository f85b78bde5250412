// Shading types 4 (free-form) and 5 (lattice-form): a mesh of Gouraud-shaded triangles.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "reader/graphics/Shading.h"

class Stream;

struct MeshVertex {
    double x, y;
    Color color;
};

class TriangleMeshShading : public Shading {
public:
    static constexpr int32_t kMaxVertices = 1 << 20;

    explicit TriangleMeshShading(int type) : Shading(type) {}

    // A shading from its dictionary and data stream (borrowed), or null after a diagnostic
    // (owned by the caller).
    static TriangleMeshShading* parse(int type, const PdfDict* dict, Stream* stream,
                                      const FunctionBudget& start);

    Shading* clone() const override { return new TriangleMeshShading(*this); }

    int vertexCount() const { return static_cast<int>(vertices.size()); }
    const MeshVertex& vertex(int i) const { return vertices[static_cast<size_t>(i)]; }
    int triangleCount() const { return static_cast<int>(triangles.size()); }
    // The vertex indices of triangle i.
    const std::array<int32_t, 3>& triangleVertices(int i) const {
        return triangles[static_cast<size_t>(i)];
    }
    // The corners of triangle i with their colours (computed by the functions, if any, from
    // component 0 as the parameter). False, with every corner at 0 and every colour 0, when i
    // is not below triangleCount().
    bool triangle(int i, double* x0, double* y0, Color* color0, double* x1, double* y1,
                  Color* color1, double* x2, double* y2, Color* color2) const;

private:
    void addType4Triangle(uint32_t flag, int* state);
    void buildLattice(int32_t verticesPerRow);

    std::vector<MeshVertex> vertices;
    std::vector<std::array<int32_t, 3>> triangles;
};
