#include "reader/URIAction.h"

#include <cstring>

#include "reader/Diagnostics.h"
#include "reader/PdfObject.h"

URIAction::URIAction(const PdfObject& uri, const ByteString* baseUri) {
    if (!uri.isString()) {
        reportError(ErrorCategory::SyntaxWarning, -1, "Illegal URI-type link");
        return;
    }
    const ByteString& u = *uri.getString();
    std::string_view text = u.view();
    size_t n = text.find_first_of("/:");
    if (n != std::string_view::npos && text[n] == ':') {
        uri_ = std::make_unique<ByteString>(u);
    } else if (text.substr(0, 4) == "www.") {
        uri_ = std::make_unique<ByteString>("http://");
        uri_->appendString(u);
    } else if (baseUri) {
        uri_ = std::make_unique<ByteString>(*baseUri);
        int32_t len = uri_->length();
        if (len == 0 || (uri_->at(len - 1) != '/' && uri_->at(len - 1) != '?'))
            uri_->appendChar('/');
        size_t skip = !text.empty() && text[0] == '/' ? 1 : 0;
        uri_->appendBytes(text.data() + skip, static_cast<int32_t>(text.size() - skip));
    } else {
        uri_ = std::make_unique<ByteString>(u);
    }
}
