/*
 * Sets up and applies the password-based encryption of the writer. pw_set_encryption_bytes derives
 * the file ID, the /O and /U values and the file key from two passwords. After that, each object's
 * strings and streams are encrypted under a key built from the file key and that object's number
 * and generation, either by RC4 or by AES-128 in CBC mode with a random IV in front.
 * pw_write_encrypt emits the matching /Encrypt dictionary. For an existing file, pw_authenticate
 * tries the stored user password, then recovers a user password from /O and tries that. Encryption
 * must be chosen before the first object is written.
 */
#include "writer/encryption.h"

#include <atomic>
#include <cstring>

#include "platform/Platform.h"
#include "reader/Aes.h"
#include "reader/Md5.h"
#include "reader/Rc4.h"
#include "writer/file_structure.h"
#include "writer/output_stream.h"

namespace {

// Fixed bytes that fill a password out to 32 bytes; the user-key computation also uses them
// directly.
const uint8_t kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41,
                              0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
                              0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80,
                              0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// The password's first 32 bytes completed with the padding string.
void padPassword(const uint8_t* password, size_t length, uint8_t out[32]) {
    // Longer passwords are cut to 32 bytes. At length 32 the last copy adds nothing, and at length
    // 0 the result is the padding string alone.
    if (length > 32) length = 32;
    if (length) std::memcpy(out, password, length);
    std::memcpy(out + length, kPadding, 32 - length);
}

void md5Of(const uint8_t* bytes, size_t length, uint8_t digest[16]) {
    md5Digest(bytes, int64_t(length), digest);
}

// RC4 over data in place with key, then (for a 16-byte key) 19 more passes with the key
// bytes XORed with 1..19.
void rc4Passes(const uint8_t* key, size_t keyLength, uint8_t* data, size_t length, bool many) {
    Rc4State state;
    pw_rc4_setup(&state, keyLength, key);
    pw_rc4_apply(&state, length, data, data);
    if (!many) return;
    // Each extra pass keys RC4 with every key byte XORed with the pass number. The callers here
    // set many only for 16-byte keys, which round can hold.
    uint8_t round[16];
    for (int i = 1; i <= 19; ++i) {
        for (size_t k = 0; k < keyLength; ++k) round[k] = uint8_t(key[k] ^ i);
        pw_rc4_setup(&state, keyLength, round);
        pw_rc4_apply(&state, length, data, data);
    }
    platform::secure_wipe(round, sizeof round);
    platform::secure_wipe(&state, sizeof state);
}

// The RC4 key derived from the owner password (empty: the user password).
void ownerKey(const PwCryptState& c, uint8_t key[16]) {
    uint8_t padded[32];
    // An empty owner password falls back to the user password, so /O can still be computed.
    if (c.ownerPasswordLength > 0) padPassword(c.ownerPassword, c.ownerPasswordLength, padded);
    else padPassword(c.userPassword, c.userPasswordLength, padded);
    uint8_t digest[16];
    md5Of(padded, 32, digest);
    // For 16-byte keys the digest is hashed 50 more times over its own 16 bytes; a 5-byte key
    // later uses only the first 5 bytes.
    if (c.keyLength == 16)
        for (int i = 0; i < 50; ++i) md5Of(digest, 16, digest);
    std::memcpy(key, digest, 16);
    platform::secure_wipe(padded, sizeof padded);
    platform::secure_wipe(digest, sizeof digest);
}

// The file key is MD5 over the padded password, the 32-byte /O, the permissions as four bytes low
// byte first, and the 16-byte file ID. It is re-hashed 50 times for 16-byte keys, and keyLength
// bytes are kept. O and fileId must already be set.
void fileKeyFor(PwCryptState& c, const uint8_t* password, size_t length) {
    uint8_t padded[32];
    padPassword(password, length, padded);
    Md5Context md5;
    md5_init(&md5);
    md5_update(&md5, padded, 32);
    md5_update(&md5, c.O, 32);
    uint8_t p[4];
    // Example: permissions 0xFFFFF0C4 give the bytes C4 F0 FF FF.
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(uint32_t(c.permissions) >> (8 * i));
    md5_update(&md5, p, 4);
    md5_update(&md5, c.fileId, 16);
    uint8_t digest[16];
    md5_final(digest, &md5);
    if (c.keyLength == 16)
        for (int i = 0; i < 50; ++i) md5Of(digest, 16, digest);
    std::memcpy(c.fileKey, digest, size_t(c.keyLength));
    platform::secure_wipe(padded, sizeof padded);
    platform::secure_wipe(digest, sizeof digest);
}

// For 16-byte keys, /U is the MD5 of padding plus file ID, run through 20 RC4 passes, with its
// last 16 bytes zeroed. For 5-byte keys it is the padding string after one RC4 pass.
void userKeyFor(PwCryptState& c) {
    size_t keyLength = size_t(c.keyLength);
    if (keyLength == 16) {
        uint8_t buffer[48];
        std::memcpy(buffer, kPadding, 32);
        std::memcpy(buffer + 32, c.fileId, 16);
        md5Of(buffer, 48, c.U);
        rc4Passes(c.fileKey, keyLength, c.U, 16, true);
        std::memset(c.U + 16, 0, 16);
    } else {
        std::memcpy(c.U, kPadding, 32);
        rc4Passes(c.fileKey, keyLength, c.U, 32, false);
    }
}

// Absent Info entries add nothing to the hash, and neither do present but empty ones.
void feedInfo(Md5Context* md5, const PwInfoValue& value) {
    if (value.present)
        md5_update(md5, reinterpret_cast<const uint8_t*>(value.bytes.data()), value.bytes.size());
}

}  // namespace

bool pw_set_encryption_bytes(PwDocument* doc, int mode, uint32_t permissions, int keyLength,
                             const uint8_t* owner, size_t ownerLength, const uint8_t* user,
                             size_t userLength) {
    // Turning encryption off is refused only after objects were written while a mode was active.
    if (!pw_is_valid(doc)) return false;
    if (mode == PwCryptNone) {
        if (doc->lastObject > 0 && doc->crypt.mode != PwCryptNone) {
            pw_report_error(doc, PwErrOrder);  // objects were already written encrypted
            return false;
        }
        doc->crypt.mode = PwCryptNone;
        return true;
    }
    if (doc->lastObject > 0 || doc->compression == 0) {
        // Either would leave plain data under an /Encrypt dictionary.
        pw_report_error(doc, PwErrOrder);
        return false;
    }
    PwCryptState& c = doc->crypt;
    // Any mode other than AES-128 becomes RC4. A 5-byte key is kept only when RC4 is asked for
    // with length 5; every other case uses 16.
    c.mode = mode == PwCryptAes128 ? PwCryptAes128 : PwCryptRc4;
    c.keyLength = (c.mode == PwCryptAes128 || keyLength != 5) ? 16 : 5;
    // The two low bits are cleared and the other listed bits forced on. Permissions 4 give
    // 0xFFFFF0C4, written as /P -3900.
    c.permissions = int32_t((permissions & ~uint32_t(3)) | 0xFFFFF0C0u);
    c.ownerPasswordLength = owner ? (ownerLength > 32 ? 32 : ownerLength) : 0;
    c.userPasswordLength = user ? (userLength > 32 ? 32 : userLength) : 0;
    if (c.ownerPasswordLength) std::memcpy(c.ownerPassword, owner, c.ownerPasswordLength);
    if (c.userPasswordLength) std::memcpy(c.userPassword, user, c.userPasswordLength);
    // The order matters: the file ID and /O feed the file key and /U, and the user-key step reads
    // the passwords still held in c.
    pw_make_file_id(doc);
    pw_compute_owner_key(doc);
    if (c.keyLength == 16) pw_compute_user_key_r3(doc);
    else pw_compute_user_key_r2(doc);
    // The passwords are wiped once /O, /U and the file key exist, since later objects need only
    // the file key.
    platform::secure_wipe(c.ownerPassword, sizeof c.ownerPassword);
    platform::secure_wipe(c.userPassword, sizeof c.userPassword);
    c.ownerPasswordLength = c.userPasswordLength = 0;
    // AES raises the compatibility level to at least 16.
    if (c.mode == PwCryptAes128 && doc->compatibility < 16) doc->compatibility = 16;
    return true;
}

bool pw_set_encryption(PwDocument* doc, int mode, uint32_t permissions, int keyLength,
                       const char* ownerPassword, const char* userPassword) {
    return pw_set_encryption_bytes(
        doc, mode, permissions, keyLength, reinterpret_cast<const uint8_t*>(ownerPassword),
        ownerPassword ? std::strlen(ownerPassword) : 0,
        reinterpret_cast<const uint8_t*>(userPassword),
        userPassword ? std::strlen(userPassword) : 0);
}

void pw_md5_time_and_random(Md5Context* md5) {
    platform::LocalTime t = platform::local_time();
    int fields[7] = {t.year, t.month, t.day, t.hour, t.minute, t.second, t.utc_offset_minutes};
    md5_update(md5, reinterpret_cast<const uint8_t*>(fields), sizeof fields);
    uint8_t random[16];
    platform::random_bytes(random, sizeof random);
    md5_update(md5, random, sizeof random);
    platform::secure_wipe(random, sizeof random);
}

void pw_make_file_id(PwDocument* doc) {
    if (!pw_is_valid(doc)) return;
    Md5Context md5;
    md5_init(&md5);
    feedInfo(&md5, doc->keywords);
    feedInfo(&md5, doc->subject);
    feedInfo(&md5, doc->title);
    feedInfo(&md5, doc->creator);
    feedInfo(&md5, doc->author);
    // idName and the time and random bytes make IDs differ between documents whose Info entries
    // match.
    md5_update(&md5, reinterpret_cast<const uint8_t*>(doc->idName.data()), doc->idName.size());
    pw_md5_time_and_random(&md5);
    md5_final(doc->crypt.fileId, &md5);
    // Both ID halves start out equal.
    std::memcpy(doc->crypt.fileId2, doc->crypt.fileId, 16);
    doc->crypt.fileIdMade = true;
}

void pw_compute_owner_key(PwDocument* doc) {
    if (!pw_is_valid(doc)) return;
    PwCryptState& c = doc->crypt;
    uint8_t key[16];
    ownerKey(c, key);
    padPassword(c.userPassword, c.userPasswordLength, c.O);
    rc4Passes(key, size_t(c.keyLength), c.O, 32, c.keyLength == 16);
    platform::secure_wipe(key, sizeof key);
}

void pw_compute_file_key(PwDocument* doc, const uint8_t* userPassword, size_t length) {
    if (pw_is_valid(doc)) fileKeyFor(doc->crypt, userPassword, length);
}

void pw_compute_user_key_r2(PwDocument* doc) {
    if (!pw_is_valid(doc)) return;
    fileKeyFor(doc->crypt, doc->crypt.userPassword, doc->crypt.userPasswordLength);
    userKeyFor(doc->crypt);
}

// Both revisions share one body because userKeyFor and fileKeyFor choose the 16-byte path from
// keyLength.
void pw_compute_user_key_r3(PwDocument* doc) { pw_compute_user_key_r2(doc); }

// The object key is the MD5 of the file key, the three low bytes of the number and two of the
// generation, plus the bytes sAlT for AES. The length used is keyLength+5 capped at 16: 10 for a
// 5-byte key, 16 for a 16-byte key.
size_t pw_object_key(const PwDocument* doc, int32_t number, int32_t generation, bool aes,
                     uint8_t key[16]) {
    const PwCryptState& c = doc->crypt;
    uint8_t input[16 + 5 + 4];
    size_t n = size_t(c.keyLength);
    std::memcpy(input, c.fileKey, n);
    input[n++] = uint8_t(number);
    input[n++] = uint8_t(number >> 8);
    input[n++] = uint8_t(number >> 16);
    input[n++] = uint8_t(generation);
    input[n++] = uint8_t(generation >> 8);
    if (aes) {
        std::memcpy(input + n, "sAlT", 4);
        n += 4;
    }
    md5Of(input, n, key);
    platform::secure_wipe(input, sizeof input);
    size_t length = size_t(c.keyLength) + 5;
    return length > 16 ? 16 : length;
}

// Keys doc->out's running RC4 state for the object being written; pw_rc4_crypt then continues that
// one keystream across its calls.
void pw_rc4_object_key(PwDocument* doc) {
    if (!pw_is_valid(doc) || !doc->out) return;
    uint8_t key[16];
    size_t length = pw_object_key(doc, doc->out->objectNumber, doc->out->generation, false, key);
    pw_rc4_setup(&doc->out->rc4, length, key);
    platform::secure_wipe(key, sizeof key);
}

void pw_rc4_crypt(PwDocument* doc, const uint8_t* input, size_t length, uint8_t* output) {
    if (!pw_is_valid(doc) || !doc->out) return;
    pw_rc4_apply(&doc->out->rc4, length, input, output);
}

void pw_fill_aes_iv(PwDocument* doc, uint8_t iv[16]) {
    // The shared counter makes any two IVs from one process hash different input, even if the
    // random bytes repeat.
    static std::atomic<uint64_t> serial{0};
    Md5Context md5;
    md5_init(&md5);
    uint8_t random[16];
    platform::random_bytes(random, sizeof random);
    md5_update(&md5, random, sizeof random);
    uint64_t n = serial.fetch_add(1);
    md5_update(&md5, reinterpret_cast<const uint8_t*>(&n), sizeof n);
    if (pw_is_valid(doc)) md5_update(&md5, doc->crypt.fileId, 16);
    md5_final(iv, &md5);
}

// Turns n bytes of data into IV plus CBC ciphertext. work must hold n padded to whole blocks, and
// data must hold 16 bytes more than that.
void pw_aes_encrypt_object(PwDocument* doc, int n, uint8_t* work, uint8_t* data, int32_t number,
                           int32_t generation, int* growth) {
    if (!pw_is_valid(doc) || n < 0 || !work || !data) return;
    uint8_t key[16];
    pw_object_key(doc, number, generation, true, key);
    size_t length = size_t(n);
    // Padding always adds 1 to 16 bytes, each equal to the count added. n=20 gives 32 bytes ending
    // in twelve 12s; n=32 gives 48 bytes ending in sixteen 16s.
    size_t padded = (length / 16 + 1) * 16;
    std::memcpy(work, data, length);
    std::memset(work + length, int(padded - length), padded - length);
    uint8_t iv[16];
    pw_fill_aes_iv(doc, iv);
    AesCipher aes;
    aes.makeKey(key, iv, 16, 16);
    aes.encrypt(work, data + 16, padded, AesCipher::Cbc);
    std::memcpy(data, iv, 16);
    // growth counts the padding plus the IV: n=20 adds 12+16=28, so 48 bytes result.
    if (growth) *growth += int(padded - length + 16);
    platform::secure_wipe(key, sizeof key);
}

std::vector<uint8_t> pw_encrypt_bytes(PwDocument* doc, int32_t number, int32_t generation,
                                      const uint8_t* bytes, size_t length) {
    // Without a valid document or an active mode, the copy comes back unchanged.
    std::vector<uint8_t> out(bytes, bytes + length);
    if (!pw_is_valid(doc) || doc->crypt.mode == PwCryptNone) return out;
    if (doc->crypt.mode == PwCryptAes128) {
        // This leaves room for at most 16 padding bytes and the 16-byte IV.
        out.resize(length + 32);
        std::vector<uint8_t> work(length + 32);
        int growth = 0;
        pw_aes_encrypt_object(doc, int(length), work.data(), out.data(), number, generation,
                              &growth);
        out.resize(length + size_t(growth));
        return out;
    }
    uint8_t key[16];
    size_t keyLength = pw_object_key(doc, number, generation, false, key);
    Rc4State state;  // a fresh keystream for every string and stream
    pw_rc4_setup(&state, keyLength, key);
    pw_rc4_apply(&state, out.size(), out.data(), out.data());
    platform::secure_wipe(key, sizeof key);
    return out;
}

namespace {

// "/P ... /O<...> /U<...> >> endobj ", shared by both dictionary forms.
void writeKeysAndEnd(PwDocument* doc) {
    const PwCryptState& c = doc->crypt;
    pw_out_printf(doc, "/P %d ", c.permissions);
    pw_out_puts(doc, "/O<");
    pw_out_hex(doc, c.O, 32, true);
    pw_out_puts(doc, "> ");
    pw_out_puts(doc, "/U<");
    pw_out_hex(doc, c.U, 32, true);
    pw_out_puts(doc, "> ");
    pw_out_puts(doc, ">> ");
    pw_out_puts(doc, "endobj ");
}

}  // namespace

void pw_write_encrypt(PwDocument* doc) {
    if (!pw_is_valid(doc)) return;
    if (doc->crypt.mode == PwCryptAes128) {
        pw_write_encrypt_aes(doc);
        return;
    }
    const PwCryptState& c = doc->crypt;
    // The object number of the dictionary is recorded in crypt.encryptNumber.
    doc->crypt.encryptNumber = pw_begin_object(doc, 0);
    pw_out_puts(doc, " <<");
    pw_out_puts(doc, "/Filter /Standard ");
    pw_out_puts(doc, "/V 2 ");
    // /Length is in bits: 40 for a 5-byte key, 128 for a 16-byte one.
    pw_out_printf(doc, "/Length %d ", c.keyLength * 8);
    pw_out_puts(doc, c.keyLength == 16 ? "/R 3 " : "/R 2 ");
    writeKeysAndEnd(doc);
}

void pw_write_encrypt_aes(PwDocument* doc) {
    if (!pw_is_valid(doc)) return;
    doc->crypt.encryptNumber = pw_begin_object(doc, 0);
    pw_out_puts(doc, " <<");
    // One 128-bit AESV2 crypt filter, StdCF, serves both strings and streams.
    pw_out_puts(doc,
                "/Filter/Standard/Length 128/R 4/V 4/CF<</StdCF<</Length 16/AuthEvent/DocOpen/"
                "CFM/AESV2>>>>/StrF/StdCF/StmF/StdCF ");
    writeKeysAndEnd(doc);
}

// --- Password check of an existing file -----------------------------------------------------

int pw_check_user_password(PwDocument* doc, const uint8_t* password, size_t length) {
    if (!pw_is_valid(doc)) return 0;
    const PwCryptState& c = doc->crypt;
    // The check runs on a scratch state, so a wrong password leaves doc->crypt unchanged.
    PwCryptState scratch;
    std::memcpy(scratch.fileId, c.fileId, 16);
    scratch.permissions = c.permissions;
    std::memcpy(scratch.O, c.O, 32);
    scratch.keyLength = c.keyLength == 16 ? 16 : 5;
    scratch.mode = PwCryptRc4;
    fileKeyFor(scratch, password, length);
    userKeyFor(scratch);
    // A 16-byte-key /U has only 16 computed bytes (the rest are zeroed), so only those are
    // compared; 5-byte keys compare all 32.
    size_t compared = scratch.keyLength == 16 ? 16 : 32;
    int accepted = std::memcmp(scratch.U, c.U, compared) == 0 ? 1 : 0;
    // On success the derived file key replaces the document's own.
    if (accepted) std::memcpy(doc->crypt.fileKey, scratch.fileKey, 16);
    platform::secure_wipe(&scratch, sizeof scratch);
    return accepted;
}

// Undoes /O by applying the RC4 passes of pw_compute_owner_key in reverse order: keys XORed with
// 19 down to 1, then the plain key. The result is the padded user password, and the returned
// length is where its padding tail begins.
size_t pw_recover_user_password(PwDocument* doc, uint8_t out[32]) {
    const PwCryptState& c = doc->crypt;
    uint8_t key[16];
    ownerKey(c, key);
    size_t keyLength = c.keyLength == 16 ? 16 : 5;
    std::memcpy(out, c.O, 32);
    Rc4State state;
    if (keyLength == 16) {
        uint8_t round[16];
        for (int i = 19; i >= 1; --i) {
            for (size_t k = 0; k < keyLength; ++k) round[k] = uint8_t(key[k] ^ i);
            pw_rc4_setup(&state, keyLength, round);
            pw_rc4_apply(&state, 32, out, out);
        }
        platform::secure_wipe(round, sizeof round);
    }
    pw_rc4_setup(&state, keyLength, key);
    pw_rc4_apply(&state, 32, out, out);
    platform::secure_wipe(key, sizeof key);
    platform::secure_wipe(&state, sizeof state);
    // Example: the password ab comes back as ab followed by 30 padding bytes, so p=2 is the first
    // match. If no tail matches, all 32 bytes count as password.
    for (size_t p = 0; p < 32; ++p)
        if (std::memcmp(out + p, kPadding, 32 - p) == 0) return p;
    return 32;
}

int pw_check_owner_password(PwDocument* doc) {
    if (!pw_is_valid(doc)) return 0;
    uint8_t user[32];
    size_t length = pw_recover_user_password(doc, user);
    int accepted = pw_check_user_password(doc, user, length);
    platform::secure_wipe(user, sizeof user);
    return accepted;
}

int pw_authenticate(PwDocument* doc) {
    if (!pw_is_valid(doc)) return 0;
    PwCryptState& c = doc->crypt;
    int accepted = pw_check_user_password(doc, c.userPassword, c.userPasswordLength);
    // The owner path derives a user password from /O using the stored owner password, then checks
    // it the same way.
    if (!accepted) accepted = pw_check_owner_password(doc);
    return accepted;
}
