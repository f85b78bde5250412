// Go to a destination in another file (the file is named, never opened).
#pragma once

#include <memory>

#include "reader/ByteString.h"
#include "reader/PdfAction.h"
#include "reader/PdfDestination.h"

class GoToRAction : public PdfAction {
public:
    GoToRAction(const PdfObject& fileSpec, const PdfObject& dest);
    // Needs a file name and one of the two destination forms; a null file spec leaves fileName_
    // unset, so the action is invalid.
    bool isOk() const override { return fileName_ && (dest_ || namedDest_); }
    PdfActionKind kind() const override { return PdfActionKind::GoToR; }
    const ByteString* fileName() const { return fileName_.get(); }
    const PdfDestination* destination() const { return dest_.get(); }
    const ByteString* namedDestination() const { return namedDest_.get(); }

private:
    // Null when the file spec was a null object.
    std::unique_ptr<ByteString> fileName_;
    std::unique_ptr<PdfDestination> dest_;
    // Set instead of dest_ when the destination is given by name.
    std::unique_ptr<ByteString> namedDest_;
};
