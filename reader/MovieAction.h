// Play a movie annotation, named by reference or by title.
#pragma once

#include <memory>

#include "reader/ByteString.h"
#include "reader/PdfAction.h"
#include "reader/PdfObject.h"

class MovieAction : public PdfAction {
public:
    MovieAction(const PdfObject& annotRef, const PdfObject& title);
    // Checks the reference number against the -1 default, which marks no reference.
    bool isOk() const override { return annotRef_.num >= 0 || title_ != nullptr; }
    PdfActionKind kind() const override { return PdfActionKind::Movie; }
    ObjectRef annotationRef() const { return annotRef_; }
    const ByteString* title() const { return title_.get(); }

private:
    // Stays {-1, 0} unless the constructor was given a reference.
    ObjectRef annotRef_ = {-1, 0};
    std::unique_ptr<ByteString> title_;
};
