/*
 * Keeps the annotation reference when one is given, otherwise a copy of the title string; with
 * neither it reports a syntax error.
 */
#include "reader/MovieAction.h"

#include "reader/Diagnostics.h"

MovieAction::MovieAction(const PdfObject& annotRef, const PdfObject& title) {
    if (annotRef.isRef()) {
        annotRef_ = annotRef.getRef();
    } else if (title.isString()) {
        title_ = std::make_unique<ByteString>(*title.getString());
    }
    // With neither key the action stays not ok.
    if (!annotRef.isRef() && !title.isString())
        reportError(ErrorCategory::SyntaxError, -1,
                    "Movie action is missing both the Annot and T keys");
}
