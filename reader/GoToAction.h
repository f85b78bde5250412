// Go to a destination in this document.
#pragma once

#include <memory>

#include "reader/ByteString.h"
#include "reader/PdfAction.h"
#include "reader/PdfDestination.h"

class GoToAction : public PdfAction {
public:
    explicit GoToAction(const PdfObject& dest);
    // Valid when readValue gave either form of destination.
    bool isOk() const override { return dest_ || namedDest_; }
    PdfActionKind kind() const override { return PdfActionKind::GoTo; }
    // Both getters return pointers the action owns; each is null when that form is absent.
    const PdfDestination* destination() const { return dest_.get(); }
    const ByteString* namedDestination() const { return namedDest_.get(); }

private:
    std::unique_ptr<PdfDestination> dest_;
    std::unique_ptr<ByteString> namedDest_;
};
