/*
 * Picks the security handler for an Encrypt dictionary and runs the password dialogue.
 * checkPasswords first tries the passwords given by the caller, then asks the document's prompt,
 * and leaves judging and key derivation to the subclass's authorize.
 */
#include "reader/SecurityHandler.h"

#include "platform/Platform.h"
#include "reader/PdfDict.h"
#include "reader/PdfObject.h"
#include "reader/StandardSecurityHandler.h"

PasswordPair::~PasswordPair() {
    // The texts are wiped in place before the unique_ptrs free them.
    if (ownerPassword) platform::secure_wipe(ownerPassword->data(), ownerPassword->size());
    if (userPassword) platform::secure_wipe(userPassword->data(), userPassword->size());
}

std::unique_ptr<SecurityHandler> SecurityHandler::forEncryptDict(PdfDocument* doc,
                                                                 const PdfObject& encryptDict) {
    if (!encryptDict.isDict()) return nullptr;
    ScopedObject filter;
    encryptDict.getDict()->find("Filter", filter.get());
    if (!filter->isName("Standard")) return nullptr;
    return std::make_unique<StandardSecurityHandler>(doc, encryptDict);
}

bool SecurityHandler::checkPasswords(const char* ownerPassword, const char* userPassword) {
    bool accepted;
    if (ownerPassword || userPassword) {
        std::unique_ptr<PasswordPair> pair = makeCredentials(ownerPassword, userPassword);
        accepted = authorize(pair.get());
    } else {
        accepted = authorize(nullptr);
    }
    // After a failed first attempt the prompt is asked at most three times, so authorize runs at
    // most four times. A prompt that gives nothing stops the loop early.
    for (int tries = 0; !accepted && tries < 3; ++tries) {
        std::unique_ptr<PasswordPair> pair = askCredentials();
        if (!pair) break;
        accepted = authorize(pair.get());
    }
    return accepted;
}
