#include "reader/FileSpec.h"

#include "reader/Diagnostics.h"
#include "reader/PdfDict.h"
#include "reader/PdfObject.h"

std::unique_ptr<ByteString> fileSpecToPath(const PdfObject& fileSpec) {
    ScopedObject text;
    if (fileSpec.isString()) {
        fileSpec.copyTo(text.get());
    } else if (fileSpec.isDict()) {
        if (!fileSpec.getDict()->find("DOS", text.get())->isString())
            fileSpec.getDict()->find("F", text.reset());
    }
    if (!text->isString()) {
        reportError(ErrorCategory::SyntaxWarning, -1, "Illegal file spec in link");
        return nullptr;
    }
    // File specifications already use "/" as this system does; only the escape of a "/"
    // inside a name (a backslash before it) is undone.
    const ByteString& s = *text->getString();
    auto path = std::make_unique<ByteString>();
    for (int32_t i = 0; i < s.length(); ++i) {
        if (s.at(i) == '\\' && i + 1 < s.length() && s.at(i + 1) == '/') continue;
        path->appendChar(s.at(i));
    }
    return path;
}
