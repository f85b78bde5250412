/*
 * Reads a launch action's target. F wins; otherwise a Win dictionary supplies F and an optional P
 * string. Without either, a warning is reported and no file name is set, so isOk is false.
 */
#include "reader/LaunchAction.h"

#include "reader/Diagnostics.h"
#include "reader/FileSpec.h"
#include "reader/PdfDict.h"

LaunchAction::LaunchAction(const PdfDict* actionDict) {
    ScopedObject file, win;
    if (!actionDict->find("F", file.get())->isNull()) {
        fileName_ = fileSpecToPath(*file);
        return;
    }
    if (!actionDict->find("Win", win.get())->isDict()) {
        reportError(ErrorCategory::SyntaxWarning, -1, "Bad launch-type link action");
        return;
    }
    ScopedObject winFile, params;
    // A Win dictionary whose F is null still yields no file name, even with P present.
    if (!win->getDict()->find("F", winFile.get())->isNull()) fileName_ = fileSpecToPath(*winFile);
    if (win->getDict()->find("P", params.get())->isString())
        params_ = std::make_unique<ByteString>(*params->getString());
}
