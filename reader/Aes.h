// AES (the Rijndael cipher of FIPS 197) with key and block lengths of 16, 24 or 32 bytes.
// Standard AES is the block length 16 with a 16-, 24- or 32-byte key.
#pragma once

#include <cstddef>
#include <cstdint>

class AesCipher {
public:
    enum Mode { Ecb = 0, Cbc = 1, Cfb = 2 };

    AesCipher();
    virtual ~AesCipher();
    AesCipher(const AesCipher&) = delete;
    AesCipher& operator=(const AesCipher&) = delete;

    // Expands the key and sets the chaining block to the initial vector (null means zeros).
    // Lengths other than 16, 24 or 32 leave the cipher without a key; returns whether it has one.
    bool makeKey(const uint8_t* key, const uint8_t* initialVector, int keyLength,
                 int blockLength = 16);
    bool hasKey() const { return keyMade_; }
    int blockLength() const { return blockLength_; }

    // One block of blockLength() bytes; input and output may be the same buffer.
    void encryptBlock(const uint8_t* input, uint8_t* output) const;
    void encryptBlock128(const uint8_t* input, uint8_t* output) const;
    void decryptBlock(const uint8_t* input, uint8_t* output) const;

    // Encrypts length bytes (a multiple of the block length, else nothing happens) in ECB, CBC
    // or CFB mode, carrying the chaining block from call to call. Returns whether it ran.
    bool encrypt(const uint8_t* input, uint8_t* output, size_t length, int mode);
    // The inverse of encrypt for ECB and CBC mode (CFB decrypts with the forward cipher).
    bool decrypt(const uint8_t* input, uint8_t* output, size_t length, int mode);

    // Restores the chaining block to the initial vector.
    void resetChain();

private:
    static constexpr int kMaxRoundKeyBytes = 32 * 15;

    bool keyMade_ = false;
    uint8_t roundKeys_[kMaxRoundKeyBytes] = {};
    int keyLength_ = 0;
    int blockLength_ = 16;
    int rounds_ = 0;
    uint8_t chain_[32] = {};
    uint8_t initialVector_[32] = {};
};

// Convenience forms for the security handlers: AES-CBC under a 16- or 32-byte key, length a
// multiple of 16, no padding added or removed. Return false on a bad key or length.
bool aes_cbc_encrypt(const uint8_t* key, int keyLength, const uint8_t iv[16],
                     const uint8_t* input, uint8_t* output, size_t length);
bool aes_cbc_decrypt(const uint8_t* key, int keyLength, const uint8_t iv[16],
                     const uint8_t* input, uint8_t* output, size_t length);
