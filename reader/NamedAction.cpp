/*
 * Copies the name only when the object is a name; otherwise the action stays empty.
 */
#include "reader/NamedAction.h"

#include "reader/PdfObject.h"

NamedAction::NamedAction(const PdfObject& name) {
    if (name.isName()) name_ = std::make_unique<ByteString>(name.getName());
}
