// A security handler decides whether passwords open an encrypted document and computes its
// file key. Only the standard handler exists; forEncryptDict makes it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "reader/CipherKind.h"

class PdfDocument;
class PdfObject;

// An owner and a user password (UTF-8 bytes); absent ones are null.
struct PasswordPair {
    std::unique_ptr<std::string> ownerPassword;
    std::unique_ptr<std::string> userPassword;
    ~PasswordPair();  // wipes the texts
};

class SecurityHandler {
public:
    explicit SecurityHandler(PdfDocument* doc) : doc_(doc) {}
    virtual ~SecurityHandler() = default;
    SecurityHandler(const SecurityHandler&) = delete;
    SecurityHandler& operator=(const SecurityHandler&) = delete;

    // A new handler for the Encrypt dictionary, or null when its /Filter is not Standard (a
    // handler that is not supported).
    static std::unique_ptr<SecurityHandler> forEncryptDict(PdfDocument* doc,
                                                           const PdfObject& encryptDict);

    // True when the document is read without decryption.
    virtual bool isPlain() const { return false; }
    // False when the dictionary asks for a revision or cipher this handler does not implement
    // (no password can open such a document).
    virtual bool isSupported() const { return true; }
    virtual std::unique_ptr<PasswordPair> makeCredentials(const char* ownerPassword,
                                                          const char* userPassword) = 0;
    // Asks the document's password prompt; null when there is none or it gives nothing.
    virtual std::unique_ptr<PasswordPair> askCredentials() = 0;
    // True when the passwords (null: none given) open the document; computes the file key.
    virtual bool authorize(const PasswordPair* credentials) = 0;
    virtual int32_t permissions() const = 0;
    virtual bool ownerPasswordOk() const = 0;
    virtual const uint8_t* fileKey() const = 0;
    virtual int fileKeyLength() const = 0;
    virtual int encryptVersion() const = 0;
    virtual CipherKind cipherKind() const = 0;
    virtual bool encryptMetadata() const = 0;
    // Whether stream data and strings are encrypted (a crypt filter of /Identity leaves one
    // kind as written; cipherKind is then the other kind's cipher).
    virtual bool encryptsStreams() const { return true; }
    virtual bool encryptsStrings() const { return true; }
    virtual const std::string& ownerHash() const = 0;
    virtual const std::string& userHash() const = 0;
    virtual const std::string& fileIdentifier() const = 0;

    // Tries the given passwords, then asks up to three times; true when accepted.
    bool checkPasswords(const char* ownerPassword, const char* userPassword);

protected:
    PdfDocument* doc_;
};
