/*
 * Keeps the given type name; a null name leaves none, so isOk() reports false.
 */
#include "reader/UnknownAction.h"

UnknownAction::UnknownAction(const char* typeName) {
    if (typeName) typeName_ = std::make_unique<ByteString>(typeName);
}
