/*
 * Turns an action dictionary into the PdfAction subclass named by its /S entry, or a bare
 * destination into a GoTo action. Any result whose isOk is false is dropped, so callers get either
 * an OK action or null.
 */
#include "reader/PdfAction.h"

#include "reader/Diagnostics.h"
#include "reader/GoToAction.h"
#include "reader/GoToRAction.h"
#include "reader/LaunchAction.h"
#include "reader/MovieAction.h"
#include "reader/NamedAction.h"
#include "reader/PdfDict.h"
#include "reader/URIAction.h"
#include "reader/UnknownAction.h"

namespace {

std::unique_ptr<PdfAction> keepIfOk(std::unique_ptr<PdfAction> action) {
    if (action && !action->isOk()) action.reset();
    return action;
}

std::unique_ptr<PdfAction> makeAction(const PdfDict* dict, const char* type,
                                      const ByteString* baseUri) {
    ScopedObject a, b;
    std::string_view t(type);
    // Each kind reads its own keys; an unrecognised /S still yields an UnknownAction that holds
    // the name, not null.
    if (t == "GoTo") return std::make_unique<GoToAction>(*dict->find("D", a.get()));
    if (t == "GoToR")
        return std::make_unique<GoToRAction>(*dict->find("F", a.get()), *dict->find("D", b.get()));
    if (t == "Launch") return std::make_unique<LaunchAction>(dict);
    if (t == "URI") return std::make_unique<URIAction>(*dict->find("URI", a.get()), baseUri);
    if (t == "Named") return std::make_unique<NamedAction>(*dict->find("N", a.get()));
    // Annot is passed unresolved, while T is resolved.
    if (t == "Movie")
        return std::make_unique<MovieAction>(*dict->findRaw("Annot", a.get()),
                                             *dict->find("T", b.get()));
    return std::make_unique<UnknownAction>(type);
}

}  // namespace

std::unique_ptr<PdfAction> PdfAction::create(const PdfObject& obj, const ByteString* baseUri) {
    ScopedObject type;
    // Only this malformed case reports a warning; an action that keepIfOk drops later comes back
    // null without one.
    if (!obj.isDict() || !obj.getDict()->find("S", type.get())->isName()) {
        reportError(ErrorCategory::SyntaxWarning, -1, "Bad annotation action");
        return nullptr;
    }
    return keepIfOk(makeAction(obj.getDict(), type->getName(), baseUri));
}

std::unique_ptr<PdfAction> PdfAction::fromDestination(const PdfObject& dest) {
    return keepIfOk(std::make_unique<GoToAction>(dest));
}
