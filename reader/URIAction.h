// Open a URI (kept as data; nothing is fetched).
#pragma once

#include <memory>

#include "reader/ByteString.h"
#include "reader/PdfAction.h"

class URIAction : public PdfAction {
public:
    URIAction(const PdfObject& uri, const ByteString* baseUri);
    bool isOk() const override { return uri_ != nullptr; }
    PdfActionKind kind() const override { return PdfActionKind::URI; }
    const ByteString* uri() const { return uri_.get(); }

private:
    std::unique_ptr<ByteString> uri_;
};
