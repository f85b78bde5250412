// The actions of outline items and links. Actions are data only: nothing here opens a file,
// runs a program or follows a URI.
#pragma once

#include <memory>

class ByteString;
class PdfObject;

enum class PdfActionKind : int { GoTo = 0, GoToR = 1, Launch = 2, URI = 3, Named = 4, Movie = 5,
                                 Unknown = 6 };

class PdfAction {
public:
    virtual ~PdfAction() = default;
    virtual bool isOk() const = 0;
    virtual PdfActionKind kind() const = 0;

    // The action of an action dictionary object; null when it is malformed or not OK.
    static std::unique_ptr<PdfAction> create(const PdfObject& obj, const ByteString* baseUri);
    // A GoTo action to a destination object (array, name or string); null when not OK.
    static std::unique_ptr<PdfAction> fromDestination(const PdfObject& dest);
};
