// XObjects, images, Type 3 metrics, compatibility sections and marked content (not built
// yet: every handler does nothing).
#include "reader/graphics/ContentInterpreter.h"

void ContentInterpreter::opXObject(PdfObject*, int) {}
void ContentInterpreter::opBeginImage(PdfObject*, int) {}
void ContentInterpreter::opImageData(PdfObject*, int) {}
void ContentInterpreter::opEndImage(PdfObject*, int) {}
void ContentInterpreter::opSetCharWidth(PdfObject*, int) {}
void ContentInterpreter::opSetCacheDevice(PdfObject*, int) {}
void ContentInterpreter::opBeginIgnoreUndef(PdfObject*, int) {}
void ContentInterpreter::opEndIgnoreUndef(PdfObject*, int) {}
void ContentInterpreter::opBeginMarkedContent(PdfObject*, int) {}
void ContentInterpreter::opEndMarkedContent(PdfObject*, int) {}
void ContentInterpreter::opMarkPoint(PdfObject*, int) {}
void ContentInterpreter::drawXObject(const char*) {}
void ContentInterpreter::paintImage(const PdfObject*, Stream*, bool) {}
void ContentInterpreter::drawFormXObject(const PdfObject&, ObjectRef) {}
void ContentInterpreter::playForm(const PdfObject&, ObjectRef, const PdfObject*, const double*,
                                  const double*, bool, bool, const ColorSpacePtr&, bool, bool,
                                  bool, const FunctionPtr&, const Color*) {}
Stream* ContentInterpreter::readInlineImage(int64_t*) { return nullptr; }
void ContentInterpreter::openMarkedContent(PdfObject*, int) {}
void ContentInterpreter::closeMarkedContent() {}
void ContentInterpreter::markPoint(PdfObject*, int) {}
