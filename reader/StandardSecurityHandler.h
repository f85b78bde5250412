// The PDF standard security handler, revisions 2 to 5 (RC4 40 to 128 bits, AES-128 through
// crypt filters, AES-256 with SHA-256). Revision 6 and other revisions, versions and crypt
// filter methods are not supported: such a document is refused whatever the passwords.
#pragma once

#include <cstdint>
#include <string>

#include "reader/SecurityHandler.h"

class PdfObject;

class StandardSecurityHandler : public SecurityHandler {
public:
    // Reads the Encrypt dictionary; a dictionary that is not accepted refuses every password.
    StandardSecurityHandler(PdfDocument* doc, const PdfObject& encryptDict);
    ~StandardSecurityHandler() override;  // wipes the key

    bool isPlain() const override { return v_ == -1 && r_ == -1; }
    bool isSupported() const override { return !unsupported_; }
    std::unique_ptr<PasswordPair> makeCredentials(const char* ownerPassword,
                                                  const char* userPassword) override;
    std::unique_ptr<PasswordPair> askCredentials() override;
    bool authorize(const PasswordPair* credentials) override;
    int32_t permissions() const override { return p_; }
    bool ownerPasswordOk() const override { return ownerPasswordOk_; }
    const uint8_t* fileKey() const override { return fileKey_; }
    int fileKeyLength() const override { return keyLength_; }
    int encryptVersion() const override { return v_; }
    CipherKind cipherKind() const override { return cipher_; }
    bool encryptMetadata() const override { return encryptMetadata_; }
    bool encryptsStreams() const override { return streamsEncrypted_; }
    bool encryptsStrings() const override { return stringsEncrypted_; }
    const std::string& ownerHash() const override { return o_; }
    const std::string& userHash() const override { return u_; }
    const std::string& fileIdentifier() const override { return fileId_; }

    bool isOk() const { return ok_; }
    int revision() const { return r_; }

private:
    void readCryptFilter(const PdfObject& encryptDict);
    bool tryPasswords(const std::string* owner, const std::string* user);

    int32_t p_ = 0;
    bool ownerPasswordOk_ = false;
    uint8_t fileKey_[32] = {};
    int keyLength_ = 0;
    int v_ = 0;
    int r_ = 0;
    CipherKind cipher_ = CipherKind::Rc4;
    bool encryptMetadata_ = true;
    bool streamsEncrypted_ = true;  // false when /StmF is /Identity
    bool stringsEncrypted_ = true;  // false when /StrF is /Identity
    std::string o_, u_, oe_, ue_;
    std::string fileId_;
    bool mayBe128Bits_ = false;  // V 2, R 3 without /Length: 128 bits is tried after 40
    bool ok_ = false;
    bool unsupported_ = false;  // a revision, version or cipher not implemented here
};

// The key and password algorithms of the standard handler. Passwords are the bytes to use
// (already converted for revisions 2 to 4), null when none is given.

// Computes the file key into key (32 bytes) from the owner password or else the user
// password; sets ownerOk when the owner password fitted. Returns whether one fitted.
bool deriveFileKey(int v, int r, int keyLength, const std::string& o, const std::string& u,
                   const std::string& oe, const std::string& ue, int32_t p,
                   const std::string& fileId, const std::string* ownerPassword,
                   const std::string* userPassword, uint8_t* key, bool encryptMetadata,
                   bool* ownerOk);
// Revisions 2 and 3: the key from a user password (null: the empty one); true when it fits U.
bool checkUserPassword(int r, int keyLength, const std::string& o, const std::string& u,
                       int32_t p, const std::string& fileId, const std::string* userPassword,
                       uint8_t* key, bool encryptMetadata);
