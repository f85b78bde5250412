#include "reader/GoToRAction.h"

#include "reader/FileSpec.h"
#include "reader/PdfObject.h"

// Records the file path, unless the file spec is null, and the explicit or named destination.
GoToRAction::GoToRAction(const PdfObject& fileSpec, const PdfObject& dest) {
    if (!fileSpec.isNull()) fileName_ = fileSpecToPath(fileSpec);
    PdfDestination::readValue(dest, &dest_, &namedDest_);
}
