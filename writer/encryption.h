// Encryption of written files with the standard security handler: RC4 40 bits (R2),
// RC4 128 bits (R3) and AES-128 (V4/R4, crypt filter StdCF with AESV2).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "reader/Md5.h"
#include "writer/PwDocument.h"

// Switches encryption on (mode PwCryptRc4 or PwCryptAes128; 0 switches it off). Refused
// (class 3, returns false) after the first object was written or when the compression level
// is 0. AES forces a 16-byte key. Passwords are cut to 32 bytes and wiped once the keys
// are made. keyLength is 5 or 16.
bool pw_set_encryption(PwDocument* doc, int mode, uint32_t permissions, int keyLength,
                       const char* ownerPassword, const char* userPassword);
bool pw_set_encryption_bytes(PwDocument* doc, int mode, uint32_t permissions, int keyLength,
                             const uint8_t* owner, size_t ownerLength, const uint8_t* user,
                             size_t userLength);

void pw_make_file_id(PwDocument* doc);
// Feeds the local time and 16 random bytes into an identifier digest.
void pw_md5_time_and_random(Md5Context* md5);
void pw_compute_owner_key(PwDocument* doc);
void pw_compute_file_key(PwDocument* doc, const uint8_t* userPassword, size_t length);
void pw_compute_user_key_r2(PwDocument* doc);
void pw_compute_user_key_r3(PwDocument* doc);

// The object key (min(key length + 5, 16) bytes written to key, length returned) of
// (number, generation), numbers with the base already added; aes adds "sAlT".
size_t pw_object_key(const PwDocument* doc, int32_t number, int32_t generation, bool aes,
                     uint8_t key[16]);
// Sets the output stream's RC4 state to the key of its current object.
void pw_rc4_object_key(PwDocument* doc);
// RC4 with the output stream's state; input and output may be the same buffer.
void pw_rc4_crypt(PwDocument* doc, const uint8_t* input, size_t length, uint8_t* output);

// Encrypts bytes of one string or stream of object (number, generation) (numbers with the
// base added) in the document's mode: RC4 from a fresh state, or the AES form (16-byte
// random initialisation vector, AES-128-CBC, PKCS#5 padding). Returns the bytes unchanged
// when the document is not encrypted.
std::vector<uint8_t> pw_encrypt_bytes(PwDocument* doc, int32_t number, int32_t generation,
                                      const uint8_t* bytes, size_t length);
// AES form in place: data holds n bytes and has room for n + 32; work needs n + 32 bytes.
// *growth is increased by the padding plus 16.
void pw_aes_encrypt_object(PwDocument* doc, int n, uint8_t* work, uint8_t* data, int32_t number,
                           int32_t generation, int* growth);
// A fresh 16-byte initialisation vector (random bytes mixed with the document's data).
void pw_fill_aes_iv(PwDocument* doc, uint8_t iv[16]);

// Writes the /Encrypt dictionary object.
void pw_write_encrypt(PwDocument* doc);
void pw_write_encrypt_aes(PwDocument* doc);

// Append-mode password check over O, U, P, key length and file identifier read from a
// file and the passwords in the password fields: 1 accepted (file key installed), 0 refused.
int pw_authenticate(PwDocument* doc);
int pw_check_user_password(PwDocument* doc, const uint8_t* password, size_t length);
int pw_check_owner_password(PwDocument* doc);
// The user password recovered from O with the owner password; returns its length.
size_t pw_recover_user_password(PwDocument* doc, uint8_t out[32]);
