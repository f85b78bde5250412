// Launch a file: kept as data only, never opened or run.
#pragma once

#include <memory>

#include "reader/ByteString.h"
#include "reader/PdfAction.h"

class PdfDict;

class LaunchAction : public PdfAction {
public:
    explicit LaunchAction(const PdfDict* actionDict);
    // Only a file name makes the action valid; parameters alone do not.
    bool isOk() const override { return fileName_ != nullptr; }
    PdfActionKind kind() const override { return PdfActionKind::Launch; }
    const ByteString* fileName() const { return fileName_.get(); }
    // Set only from the Win dictionary's P string; null otherwise.
    const ByteString* parameters() const { return params_.get(); }

private:
    std::unique_ptr<ByteString> fileName_;
    std::unique_ptr<ByteString> params_;
};
