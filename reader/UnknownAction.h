// An action of a type this reader does not interpret; keeps its type name.
#pragma once

#include <memory>

#include "reader/ByteString.h"
#include "reader/PdfAction.h"

class UnknownAction : public PdfAction {
public:
    explicit UnknownAction(const char* typeName);
    bool isOk() const override { return typeName_ != nullptr; }
    PdfActionKind kind() const override { return PdfActionKind::Unknown; }
    const ByteString* typeName() const { return typeName_.get(); }

private:
    std::unique_ptr<ByteString> typeName_;
};
