// A named action (NextPage, PrevPage, ...).
#pragma once

#include <memory>

#include "reader/ByteString.h"
#include "reader/PdfAction.h"

class NamedAction : public PdfAction {
public:
    explicit NamedAction(const PdfObject& name);
    // False when the constructor was not given a name object.
    bool isOk() const override { return name_ != nullptr; }
    PdfActionKind kind() const override { return PdfActionKind::Named; }
    const ByteString* name() const { return name_.get(); }

private:
    std::unique_ptr<ByteString> name_;
};
