// Pattern and shading fills of the content interpreter (not built yet: nothing is painted).
#include "reader/graphics/ContentInterpreter.h"

void ContentInterpreter::opShFill(PdfObject*, int) {}
void ContentInterpreter::fillTilingPattern(const TilingPattern&, ObjectRef, bool, bool, bool) {}
void ContentInterpreter::fillShadingPattern(const ShadingPattern&, bool, bool, bool) {}
void ContentInterpreter::paintShading(const char*) {}
void ContentInterpreter::fillShadingByType(const Shading&) {}
void ContentInterpreter::fillFunctionShading(const FunctionBasedShading&) {}
void ContentInterpreter::fillFunctionRect(const FunctionBasedShading&, double, double, double,
                                          double, const Color*, int) {}
void ContentInterpreter::fillAxialShading(const AxialShading&) {}
void ContentInterpreter::fillRadialShading(const RadialShading&) {}
void ContentInterpreter::fillTriangleMesh(const TriangleMeshShading&) {}
void ContentInterpreter::fillTriangle(const MeshVertex&, const MeshVertex&, const MeshVertex&,
                                      int, int) {}
void ContentInterpreter::fillPatchMesh(const PatchMeshShading&) {}
void ContentInterpreter::fillPatch(const MeshPatch&, int, int) {}
