// Text operators of the content interpreter (not built yet: every handler does nothing).
#include "reader/graphics/ContentInterpreter.h"

void ContentInterpreter::opBeginText(PdfObject*, int) {}
void ContentInterpreter::opEndText(PdfObject*, int) {}
void ContentInterpreter::opSetCharSpacing(PdfObject*, int) {}
void ContentInterpreter::opSetFont(PdfObject*, int) {}
void ContentInterpreter::opSetTextLeading(PdfObject*, int) {}
void ContentInterpreter::opSetTextRender(PdfObject*, int) {}
void ContentInterpreter::opSetTextRise(PdfObject*, int) {}
void ContentInterpreter::opSetWordSpacing(PdfObject*, int) {}
void ContentInterpreter::opSetHorizScaling(PdfObject*, int) {}
void ContentInterpreter::opTextMove(PdfObject*, int) {}
void ContentInterpreter::opTextMoveSet(PdfObject*, int) {}
void ContentInterpreter::opSetTextMatrix(PdfObject*, int) {}
void ContentInterpreter::opTextNextLine(PdfObject*, int) {}
void ContentInterpreter::opShowText(PdfObject*, int) {}
void ContentInterpreter::opMoveShowText(PdfObject*, int) {}
void ContentInterpreter::opMoveSetShowText(PdfObject*, int) {}
void ContentInterpreter::opShowSpaceText(PdfObject*, int) {}
void ContentInterpreter::showText(const ByteString*) {}
void ContentInterpreter::countHiddenText(const ByteString*) {}
