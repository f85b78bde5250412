/*
 * Implements the standard password security handler. The constructor reads V, R, P, Length, O, U,
 * OE and UE from the Encrypt dictionary. It folds revision 4 and 5 crypt filters into a V, R,
 * cipher and key length, and sets ok_ or unsupported_. authorize turns the passwords into CP1252
 * where needed and calls tryPasswords, which uses deriveFileKey. deriveFileKey checks an owner
 * password by recovering the user password from O, then checks the user password with
 * checkUserPassword for revisions 2 and 3, or with SHA-256 and AES for revision 5. The file key is
 * written into fileKey_ by whichever check succeeds.
 */
#include "reader/StandardSecurityHandler.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/Platform.h"
#include "reader/Aes.h"
#include "reader/ByteString.h"
#include "reader/Md5.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/PdfDocument.h"
#include "reader/PdfObject.h"
#include "reader/Rc4.h"
#include "reader/Sha256.h"
#include "reader/XrefTable.h"

namespace {

const uint8_t kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                              0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                              0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// present is false when the entry is absent or not a string, and the result is then empty.
std::string stringEntry(const PdfDict* dict, const char* key, bool* present) {
    ScopedObject v;
    dict->find(key, v.get());
    *present = v->isString();
    return v->isString() ? std::string(v->getString()->view()) : std::string();
}

// The password padded (or cut) to 32 bytes with the standard padding string.
void padPassword(const std::string* password, uint8_t out[32]) {
    // The password is cut to 32 bytes, and the rest of the 32 is filled from the start of
    // kPadding. For example, a 5-byte password is followed by the first 27 padding bytes, and a
    // null password is all padding.
    size_t n = password ? std::min<size_t>(password->size(), 32) : 0;
    if (n) std::memcpy(out, password->data(), n);
    std::memcpy(out + n, kPadding, 32 - n);
}

// Fifty more MD5 rounds over the first keyLength bytes (revision 3 and later).
void strengthenKey(uint8_t key[16], int keyLength) {
    // Each round hashes only the first keyLength bytes, and the 16-byte digest overwrites the key.
    for (int i = 0; i < 50; ++i) md5Digest(key, keyLength, key);
}

// Revision 3: data decrypted (or encrypted) twenty times with the key XORed with i, i from
// 19 down to 0.
void rc4Rounds(const uint8_t* key, int keyLength, uint8_t* data, size_t length, bool down) {
    uint8_t k[16];
    // down gives i from 19 to 0, and otherwise i runs from 0 to 19. Each step XORs every key byte
    // with i. keyLength must not exceed 16, the size of k, and callers clamp it.
    for (int step = 0; step < 20; ++step) {
        int i = down ? 19 - step : step;
        for (int j = 0; j < keyLength; ++j) k[j] = static_cast<uint8_t>(key[j] ^ i);
        Rc4State st;
        pw_rc4_setup(&st, static_cast<size_t>(keyLength), k);
        pw_rc4_apply(&st, length, data, data);
    }
    platform::secure_wipe(k, sizeof k);
}

void sha256Of(const std::string& password, const char* salt, const char* extra, size_t extraLength,
              uint8_t out[32]) {
    Sha256Context ctx;
    sha256_init(&ctx);
    // At most 127 bytes of the password are hashed. salt is always 8 bytes.
    sha256_update(&ctx, reinterpret_cast<const uint8_t*>(password.data()),
                  std::min<size_t>(password.size(), 127));
    sha256_update(&ctx, reinterpret_cast<const uint8_t*>(salt), 8);
    if (extraLength) sha256_update(&ctx, reinterpret_cast<const uint8_t*>(extra), extraLength);
    sha256_final(out, &ctx);
}

// Revision 5: one password against a hash string (O or U) and its encrypted key (OE or UE).
bool checkRevision5(const std::string& password, const std::string& hash,
                    const std::string& encryptedKey, const std::string& u, bool owner,
                    uint8_t* key) {
    // The owner hash also covers the first 48 bytes of U, and the user hash has no extra input.
    const char* extra = owner ? u.data() : nullptr;
    size_t extraLength = owner ? 48 : 0;
    uint8_t digest[32];
    // Bytes 0 to 31 of the hash string are the stored hash, bytes 32 to 39 the check salt and
    // bytes 40 to 47 the key salt.
    sha256Of(password, hash.data() + 32, extra, extraLength, digest);
    if (std::memcmp(digest, hash.data(), 32) != 0) return false;
    sha256Of(password, hash.data() + 40, extra, extraLength, digest);
    uint8_t iv[16] = {};
    // The key salt's hash is the AES-256 key that decrypts the 32-byte OE or UE with a zero IV,
    // which gives the 32-byte file key.
    bool ok = aes_cbc_decrypt(digest, 32, iv, reinterpret_cast<const uint8_t*>(encryptedKey.data()),
                              key, 32);
    platform::secure_wipe(digest, sizeof digest);
    return ok;
}

}  // namespace

// The hash input is the padded password, the first 32 bytes of O, P as 4 little-endian bytes, the
// file identifier and, without metadata encryption, four 0xFF bytes. The MD5 of this input is the
// file key. The password is right when that key turns U back into a known value. u must hold at
// least 32 bytes, and key needs room for 16.
bool checkUserPassword(int r, int keyLength, const std::string& o, const std::string& u, int32_t p,
                       const std::string& fileId, const std::string* userPassword, uint8_t* key,
                       bool encryptMetadata) {
    keyLength = std::clamp(keyLength, 0, 16);
    std::vector<uint8_t> input(72 + fileId.size());
    padPassword(userPassword, input.data());
    std::memcpy(input.data() + 32, o.data(), std::min<size_t>(o.size(), 32));
    // P is written low byte first. For example, -4 gives FC FF FF FF.
    for (int i = 0; i < 4; ++i) input[64 + i] = static_cast<uint8_t>(static_cast<uint32_t>(p) >> (8 * i));
    std::memcpy(input.data() + 68, fileId.data(), fileId.size());
    size_t n = 68 + fileId.size();
    if (!encryptMetadata) {
        std::memset(input.data() + n, 0xFF, 4);
        n += 4;
    }
    md5Digest(input.data(), static_cast<int64_t>(n), key);
    platform::secure_wipe(input.data(), input.size());
    // For revision 3 the key is strengthened before it is used to test U.
    if (r == 3) strengthenKey(key, keyLength);
    uint8_t test[32];
    std::memcpy(test, u.data(), 32);
    bool ok = false;
    if (r == 2) {
        Rc4State st;
        pw_rc4_setup(&st, static_cast<size_t>(keyLength), key);
        pw_rc4_apply(&st, 32, test, test);
        // Revision 2 decrypts all 32 bytes of U and expects the padding string.
        ok = std::memcmp(test, kPadding, 32) == 0;
    } else if (r == 3) {
        // Revision 3 undoes the twenty RC4 passes on U, then compares only its first 16 bytes with
        // the MD5 of the padding and the file identifier.
        rc4Rounds(key, keyLength, test, 32, true);
        std::vector<uint8_t> idInput(32 + fileId.size());
        std::memcpy(idInput.data(), kPadding, 32);
        std::memcpy(idInput.data() + 32, fileId.data(), fileId.size());
        uint8_t expect[16];
        md5Digest(idInput.data(), static_cast<int64_t>(idInput.size()), expect);
        ok = std::memcmp(test, expect, 16) == 0;
    }
    return ok;
}

bool deriveFileKey(int v, int r, int keyLength, const std::string& o, const std::string& u,
                   const std::string& oe, const std::string& ue, int32_t p,
                   const std::string& fileId, const std::string* ownerPassword,
                   const std::string* userPassword, uint8_t* key, bool encryptMetadata,
                   bool* ownerOk) {
    *ownerOk = false;
    // Revision 5 tries the owner password first. On success ownerOk is set and key holds the file
    // key. Otherwise the user password is tried, with an empty one when none was given.
    if (v == 5 && r == 5) {
        if (o.size() < 48 || u.size() < 48 || oe.size() < 32 || ue.size() < 32) return false;
        if (ownerPassword && checkRevision5(*ownerPassword, o, oe, u, true, key)) {
            *ownerOk = true;
            return true;
        }
        static const std::string kEmpty;
        return checkRevision5(userPassword ? *userPassword : kEmpty, u, ue, u, false, key);
    }
    if (o.size() < 32 || u.size() < 32) return false;
    keyLength = std::clamp(keyLength, 0, 16);
    if (ownerPassword) {
        uint8_t padded[32], ownerKey[16];
        padPassword(ownerPassword, padded);
        // An owner password is checked by deriving an RC4 key from it alone and decrypting O. The
        // result is the padded user password, which must then pass as a user password.
        md5Digest(padded, 32, ownerKey);
        if (r == 3) strengthenKey(ownerKey, keyLength);
        std::string candidate(o.data(), 32);
        auto* c = reinterpret_cast<uint8_t*>(candidate.data());
        if (r == 2) {
            Rc4State st;
            pw_rc4_setup(&st, static_cast<size_t>(keyLength), ownerKey);
            pw_rc4_apply(&st, 32, c, c);
        } else {
            // The passes run from 19 down to 0, undoing the order used to encrypt O.
            rc4Rounds(ownerKey, keyLength, c, 32, true);
        }
        platform::secure_wipe(ownerKey, sizeof ownerKey);
        // candidate is 32 bytes, so padPassword takes it whole and adds no padding. Success also
        // leaves the file key in key.
        bool fits = checkUserPassword(r, keyLength, o, u, p, fileId, &candidate, key,
                                      encryptMetadata);
        platform::secure_wipe(candidate.data(), candidate.size());
        if (fits) {
            *ownerOk = true;
            return true;
        }
    }
    // If the owner check fails or no owner password was given, the user password alone decides.
    // Its check overwrites key.
    return checkUserPassword(r, keyLength, o, u, p, fileId, userPassword, key, encryptMetadata);
}

StandardSecurityHandler::StandardSecurityHandler(PdfDocument* doc, const PdfObject& encryptDict)
    : SecurityHandler(doc) {
    const PdfDict* dict = encryptDict.getDict();
    ScopedObject vObj, rObj, lengthObj, pObj;
    dict->find("V", vObj.get());
    dict->find("R", rObj.get());
    dict->find("Length", lengthObj.get());
    dict->find("P", pObj.get());
    bool haveO, haveU, haveOE, haveUE;
    o_ = stringEntry(dict, "O", &haveO);
    u_ = stringEntry(dict, "U", &haveU);
    oe_ = stringEntry(dict, "OE", &haveOE);
    ue_ = stringEntry(dict, "UE", &haveUE);
    // If V, R, P, O or U is missing or of the wrong kind, ok_ stays false and unsupported_ is not
    // set.
    if (!vObj->isInt() || !rObj->isInt() || !pObj->isInt() || !haveO || !haveU) return;
    v_ = vObj->getInt();
    r_ = rObj->getInt();
    p_ = pObj->getInt();
    if (r_ < 2 || r_ > 5) {
        unsupported_ = true;
        return;
    }
    // Revisions 2 to 4 need O and U of exactly 32 bytes. Revision 5 needs at least 48 bytes each
    // and OE and UE of 32 bytes.
    bool shapeOk = (r_ <= 4 && o_.size() == 32 && u_.size() == 32) ||
                   (r_ == 5 && o_.size() >= 48 && u_.size() >= 48 && haveOE && haveUE &&
                    oe_.size() == 32 && ue_.size() == 32);
    if (!shapeOk) return;
    cipher_ = CipherKind::Rc4;
    // A /Length below 40 bits would give a key too short to use (0 bytes below 8).
    keyLength_ = (r_ == 2 || !lengthObj->isInt() || lengthObj->getInt() < 40)
                     ? 5
                     : lengthObj->getInt() / 8;
    encryptMetadata_ = true;
    // Writers that leave out /Length with V 2 and R 3 mostly mean 128 bits, not the default 40.
    mayBe128Bits_ = v_ == 2 && r_ == 3 && !lengthObj->isInt();
    // readCryptFilter runs after keyLength_ is set, because a crypt filter without its own /Length
    // inherits that value.
    if ((v_ == 4 || v_ == 5) && (r_ == 4 || r_ == 5)) readCryptFilter(encryptDict);
    // V and R here may come from the crypt filter: V2 and AESV2 filters map to V 2, R 3. Only
    // these revisions use the first /ID string of the trailer as the file identifier, and it is
    // empty when absent.
    if (v_ >= 1 && v_ <= 2 && r_ >= 2 && r_ <= 3) {
        XrefTable* xref = doc ? doc->xref() : nullptr;
        PdfDict* trailer = xref ? xref->trailerDict() : nullptr;
        ScopedObject ids, first;
        if (trailer) trailer->find("ID", ids.get());
        if (ids->isArray()) ids->getArray()->get(0, first.get());
        fileId_ = first->isString() ? std::string(first->getString()->view()) : std::string();
        if (keyLength_ > 16 || keyLength_ < 0) keyLength_ = 16;
        if (cipher_ == CipherKind::Aes128) keyLength_ = 16;
        ok_ = true;
    } else if (v_ == 5 && r_ == 5) {
        fileId_.clear();
        // Revision 5 ignores the file identifier, and an AESV3 filter always means a 32-byte key.
        if (keyLength_ > 32 || keyLength_ < 0 || cipher_ == CipherKind::Aes256) keyLength_ = 32;
        ok_ = true;
    } else if (!isPlain()) {
        unsupported_ = true;  // a version (or crypt filter method) of no known algorithm
    }
}

namespace {

// What one crypt filter of the CF dictionary asks for; known is false for a missing filter or
// an unknown method.
struct CryptMethod {
    bool known = false;
    int v = 0, r = 0;
    CipherKind cipher = CipherKind::Rc4;
    int keyLength = 0;
};

// keyLength is the dictionary's length in bytes, used when the filter has no /Length. known stays
// true only for CFM V2, AESV2 or AESV3.
CryptMethod cryptMethod(const PdfObject& cf, const char* name, int keyLength) {
    CryptMethod m;
    ScopedObject filter, cfm, length;
    cf.getDict()->find(name, filter.get());
    if (!filter->isDict()) return m;
    filter->getDict()->find("CFM", cfm.get());
    filter->getDict()->find("Length", length.get());
    m.known = true;
    if (cfm->isName("V2")) {
        m.v = 2, m.r = 3, m.cipher = CipherKind::Rc4;
    } else if (cfm->isName("AESV2")) {
        m.v = 2, m.r = 3, m.cipher = CipherKind::Aes128;
    } else if (cfm->isName("AESV3")) {
        m.v = 5, m.r = 5, m.cipher = CipherKind::Aes256;
    } else {
        m.known = false;
    }
    // A crypt filter's /Length above 16 counts bits, not bytes.
    m.keyLength = !length->isInt()        ? keyLength
                  : length->getInt() > 16 ? length->getInt() / 8
                                          : length->getInt();
    if (m.cipher == CipherKind::Aes128) m.keyLength = 16;
    if (m.cipher == CipherKind::Aes256) m.keyLength = 32;
    return m;
}

}  // namespace

// Revision 4 and 5 crypt filters: streams are read by the filter /StmF names, strings by the
// one /StrF names, and /Identity leaves that kind as written. Both kinds are decrypted with
// the one file key, so two real filters must agree on the method and the key length.
void StandardSecurityHandler::readCryptFilter(const PdfObject& encryptDict) {
    const PdfDict* dict = encryptDict.getDict();
    ScopedObject cf, stmF, strF, encryptMetadata;
    dict->find("CF", cf.get());
    dict->find("StmF", stmF.get());
    dict->find("StrF", strF.get());
    if (cf->isDict() && stmF->isName() && strF->isName()) {
        streamsEncrypted_ = !stmF->isName("Identity");
        stringsEncrypted_ = !strF->isName("Identity");
        // If both kinds are /Identity, V and R become -1, which no constructor branch accepts.
        if (!streamsEncrypted_ && !stringsEncrypted_) {
            v_ = r_ = -1;
        } else {
            CryptMethod stm, str;
            if (streamsEncrypted_) stm = cryptMethod(*cf, stmF->getName(), keyLength_);
            if (stringsEncrypted_) str = cryptMethod(*cf, strF->getName(), keyLength_);
            // The stream filter sets the method when streams are encrypted, and otherwise the
            // string filter does. With only one kind encrypted no agreement is needed.
            const CryptMethod& m = streamsEncrypted_ ? stm : str;
            bool agree = !streamsEncrypted_ || !stringsEncrypted_ ||
                         (str.known && str.cipher == stm.cipher && str.keyLength == stm.keyLength);
            // An unknown method on either side leaves V and R as they are: not supported.
            if (m.known && agree) {
                v_ = m.v, r_ = m.r, cipher_ = m.cipher;
                keyLength_ = m.keyLength;
            }
        }
    }
    dict->find("EncryptMetadata", encryptMetadata.get());
    // This is read even when the crypt filter entries are missing. A non-boolean entry keeps the
    // default true.
    if (encryptMetadata->isBool()) encryptMetadata_ = encryptMetadata->getBool();
}

StandardSecurityHandler::~StandardSecurityHandler() {
    platform::secure_wipe(fileKey_, sizeof fileKey_);
}

std::unique_ptr<PasswordPair> StandardSecurityHandler::makeCredentials(const char* ownerPassword,
                                                                       const char* userPassword) {
    auto pair = std::make_unique<PasswordPair>();
    if (ownerPassword) pair->ownerPassword = std::make_unique<std::string>(ownerPassword);
    if (userPassword) pair->userPassword = std::make_unique<std::string>(userPassword);
    return pair;
}

std::unique_ptr<PasswordPair> StandardSecurityHandler::askCredentials() {
    // A prompt that returns false, or a missing document or prompt, ends the asking.
    PasswordPrompt* prompt = doc_ ? doc_->passwordPrompt() : nullptr;
    std::string password;
    if (!prompt || !prompt->askPassword(password)) return nullptr;
    // The one typed password is tried both as the owner password and as the user password, and
    // deriveFileKey checks the owner role first.
    auto pair = makeCredentials(password.c_str(), password.c_str());
    platform::secure_wipe(password.data(), password.size());
    return pair;
}

bool StandardSecurityHandler::authorize(const PasswordPair* credentials) {
    // A dictionary the constructor rejected accepts no password, not even an empty one.
    if (!ok_) return false;
    const std::string* owner = credentials ? credentials->ownerPassword.get() : nullptr;
    const std::string* user = credentials ? credentials->userPassword.get() : nullptr;
    // Revision 5 hashes the UTF-8 bytes as they are.
    if (r_ == 5) return tryPasswords(owner, user);
    // Revisions 2 to 4 take CP1252 bytes: a UTF-8 password is converted first, and its own
    // bytes are tried when that does not open the document.
    std::string ownerCp, userCp;
    bool ownerConverted =
        owner && platform::convert_charset("UTF-8", "CP1252", *owner, ownerCp, false);
    bool userConverted = user && platform::convert_charset("UTF-8", "CP1252", *user, userCp, false);
    bool accepted = tryPasswords(ownerConverted ? &ownerCp : owner, userConverted ? &userCp : user);
    // The raw bytes get a second try only when a conversion succeeded and changed the bytes, so an
    // ASCII password is tried once. A failed conversion passes the raw bytes in the first try.
    if (!accepted && ((ownerConverted && ownerCp != *owner) || (userConverted && userCp != *user)))
        accepted = tryPasswords(owner, user);
    platform::secure_wipe(ownerCp.data(), ownerCp.size());
    platform::secure_wipe(userCp.data(), userCp.size());
    return accepted;
}

bool StandardSecurityHandler::tryPasswords(const std::string* owner, const std::string* user) {
    bool ownerOk = false;
    bool accepted = deriveFileKey(v_, r_, keyLength_, o_, u_, oe_, ue_, p_, fileId_, owner, user,
                                  fileKey_, encryptMetadata_, &ownerOk);
    // The password check rules out a wrong key length.
    if (!accepted && mayBe128Bits_ &&
        deriveFileKey(v_, r_, 16, o_, u_, oe_, ue_, p_, fileId_, owner, user, fileKey_,
                      encryptMetadata_, &ownerOk)) {
        keyLength_ = 16;
        accepted = true;
    }
    // ownerPasswordOk_ is set again by every attempt, so it always describes the last password
    // tried.
    ownerPasswordOk_ = accepted && ownerOk;
    return accepted;
}
