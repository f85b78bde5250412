/*
 * Implements the Rijndael block cipher with 16-, 24- or 32-byte keys and blocks, plus CBC and CFB
 * chaining over whole blocks. makeKey must run first: it expands the key into roundKeys_, stores
 * the initial vector and loads it into chain_. encrypt and decrypt then walk the data block by
 * block, and chain_ carries the last ciphertext block from one call to the next, so one message
 * may be fed in several calls. resetChain restarts the chain from the stored vector. The two free
 * functions wrap a one-shot CBC pass with 16-byte blocks.
 */
#include "reader/Aes.h"

#include <array>
#include <cstring>

#include "platform/Platform.h"

namespace {

// Multiplies by 2 in GF(2^8). When the top bit falls off, the result is reduced by xoring the
// field polynomial's low byte, as in 0x8E -> 0x07.
constexpr uint8_t xtime(uint8_t a) { return uint8_t((a << 1) ^ ((a & 0x80) ? 0x1B : 0)); }

// Shift-and-add multiplication in GF(2^8). For example, gmul(0x57, 0x13) xors a at bits 0, 1 and 4
// of b (0x57, 0xAE, 0x07), which gives 0xFE.
constexpr uint8_t gmul(uint8_t a, uint8_t b) {
    uint8_t p = 0;
    while (b) {
        if (b & 1) p ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return p;
}

constexpr uint8_t rotl8(uint8_t x, int n) { return uint8_t((x << n) | (x >> (8 - n))); }

// The S-box: the multiplicative inverse in GF(2^8) followed by the affine map.
constexpr std::array<uint8_t, 256> makeSbox() {
    std::array<uint8_t, 256> s{};
    for (int i = 0; i < 256; ++i) {
        uint8_t inv = 0;
        if (i) {
            uint8_t p = uint8_t(i), r = 1;
            // Square-and-multiply for i^254, which is the inverse of i because every nonzero
            // element satisfies a^255 = 1. Zero keeps inverse 0, so its S-box entry is the bare
            // constant 0x63.
            for (int e = 254; e; e >>= 1, p = gmul(p, p))
                if (e & 1) r = gmul(r, p);
            inv = r;
        }
        s[size_t(i)] = uint8_t(inv ^ rotl8(inv, 1) ^ rotl8(inv, 2) ^ rotl8(inv, 3) ^
                               rotl8(inv, 4) ^ 0x63);
    }
    return s;
}

constexpr std::array<uint8_t, 256> kSbox = makeSbox();

constexpr std::array<uint8_t, 256> makeInverse(const std::array<uint8_t, 256>& s) {
    std::array<uint8_t, 256> inv{};
    // The S-box is a permutation, so each output byte is written exactly once here.
    for (int i = 0; i < 256; ++i) inv[s[size_t(i)]] = uint8_t(i);
    return inv;
}

constexpr std::array<uint8_t, 256> kInvSbox = makeInverse(kSbox);

// Row shift offsets by block columns (4, 6 or 8).
void shiftOffsets(int nb, int offsets[4]) {
    // Rijndael's ShiftRows offsets: 0, 1, 2, 3 for 4- and 6-column blocks, and 0, 1, 3, 4 for 8
    // columns.
    offsets[0] = 0;
    offsets[1] = 1;
    offsets[2] = nb == 8 ? 3 : 2;
    offsets[3] = nb == 8 ? 4 : 3;
}

// The state is column-major: byte r of column c is at 4 * c + r.
template <int NB>
void cipher(const uint8_t* roundKeys, int rounds, const uint8_t* in, uint8_t* out) {
    constexpr int n = 4 * NB;
    int shift[4];
    shiftOffsets(NB, shift);
    uint8_t s[n], t[n];
    for (int i = 0; i < n; ++i) s[i] = uint8_t(in[i] ^ roundKeys[i]);
    for (int round = 1; round <= rounds; ++round) {
        // SubBytes and ShiftRows are fused. Row r of output column c takes the substituted byte
        // from column (c + shift[r]) mod NB.
        for (int c = 0; c < NB; ++c)
            for (int r = 0; r < 4; ++r) t[4 * c + r] = kSbox[s[4 * ((c + shift[r]) % NB) + r]];
        // The final round skips MixColumns.
        if (round != rounds) {
            for (int c = 0; c < NB; ++c) {
                uint8_t* col = t + 4 * c;
                uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
                // MixColumns through xtime. Each byte becomes a_i ^ all ^ 2(a_i ^ a_(i+1)), which
                // equals 2a_i + 3a_(i+1) + a_(i+2) + a_(i+3).
                uint8_t all = uint8_t(a0 ^ a1 ^ a2 ^ a3);
                col[0] = uint8_t(a0 ^ all ^ xtime(uint8_t(a0 ^ a1)));
                col[1] = uint8_t(a1 ^ all ^ xtime(uint8_t(a1 ^ a2)));
                col[2] = uint8_t(a2 ^ all ^ xtime(uint8_t(a2 ^ a3)));
                col[3] = uint8_t(a3 ^ all ^ xtime(uint8_t(a3 ^ a0)));
            }
        }
        const uint8_t* k = roundKeys + round * n;
        for (int i = 0; i < n; ++i) s[i] = uint8_t(t[i] ^ k[i]);
    }
    std::memcpy(out, s, n);
}

template <int NB>
void inverseCipher(const uint8_t* roundKeys, int rounds, const uint8_t* in, uint8_t* out) {
    constexpr int n = 4 * NB;
    int shift[4];
    shiftOffsets(NB, shift);
    uint8_t s[n], t[n];
    // Decryption runs the rounds backwards, so it starts by undoing the last round key.
    const uint8_t* last = roundKeys + rounds * n;
    for (int i = 0; i < n; ++i) s[i] = uint8_t(in[i] ^ last[i]);
    for (int round = rounds - 1; round >= 0; --round) {
        // The inverse S-box result is scattered back to the column it was shifted out of in
        // cipher.
        for (int c = 0; c < NB; ++c)
            for (int r = 0; r < 4; ++r) t[4 * ((c + shift[r]) % NB) + r] = kInvSbox[s[4 * c + r]];
        const uint8_t* k = roundKeys + round * n;
        for (int i = 0; i < n; ++i) t[i] = uint8_t(t[i] ^ k[i]);
        // Inverse MixColumns comes after the round key here and is skipped for round 0, mirroring
        // the forward order.
        if (round != 0) {
            for (int c = 0; c < NB; ++c) {
                uint8_t* col = t + 4 * c;
                uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
                col[0] = uint8_t(gmul(a0, 14) ^ gmul(a1, 11) ^ gmul(a2, 13) ^ gmul(a3, 9));
                col[1] = uint8_t(gmul(a0, 9) ^ gmul(a1, 14) ^ gmul(a2, 11) ^ gmul(a3, 13));
                col[2] = uint8_t(gmul(a0, 13) ^ gmul(a1, 9) ^ gmul(a2, 14) ^ gmul(a3, 11));
                col[3] = uint8_t(gmul(a0, 11) ^ gmul(a1, 13) ^ gmul(a2, 9) ^ gmul(a3, 14));
            }
        }
        std::memcpy(s, t, n);
    }
    std::memcpy(out, s, n);
}

}  // namespace

AesCipher::AesCipher() = default;

AesCipher::~AesCipher() {
    // Only the round keys and the chain are overwritten.
    platform::secure_wipe(roundKeys_, sizeof roundKeys_);
    platform::secure_wipe(chain_, sizeof chain_);
}

// Checks the lengths, stores the vector, and expands the key into nb * (rounds_ + 1) four-byte
// words.
bool AesCipher::makeKey(const uint8_t* key, const uint8_t* initialVector, int keyLength,
                        int blockLength) {
    auto valid = [](int n) { return n == 16 || n == 24 || n == 32; };
    if (!key || !valid(keyLength) || !valid(blockLength)) return false;
    keyLength_ = keyLength;
    blockLength_ = blockLength;
    int nk = keyLength / 4, nb = blockLength / 4;
    // The round count follows the larger of key and block words. For 16-byte key and block, 4 + 6
    // = 10 rounds, giving 44 words (176 bytes) of round keys.
    rounds_ = (nk > nb ? nk : nb) + 6;
    std::memset(initialVector_, 0, sizeof initialVector_);
    // A null vector leaves an all-zero one. Only blockLength bytes are copied.
    if (initialVector) std::memcpy(initialVector_, initialVector, size_t(blockLength));
    std::memcpy(chain_, initialVector_, sizeof chain_);

    int words = nb * (rounds_ + 1);
    std::memcpy(roundKeys_, key, size_t(keyLength));
    uint8_t rcon = 1;
    for (int i = nk; i < words; ++i) {
        uint8_t t[4];
        std::memcpy(t, roundKeys_ + 4 * (i - 1), 4);
        // Every nk-th word is rotated and substituted, then xored with rcon, which doubles each
        // time. Keys of 8 words also substitute the word at i % nk == 4.
        if (i % nk == 0) {
            uint8_t first = t[0];
            t[0] = uint8_t(kSbox[t[1]] ^ rcon);
            t[1] = kSbox[t[2]];
            t[2] = kSbox[t[3]];
            t[3] = kSbox[first];
            rcon = xtime(rcon);
        } else if (nk > 6 && i % nk == 4) {
            for (uint8_t& b : t) b = kSbox[b];
        }
        for (int j = 0; j < 4; ++j)
            roundKeys_[4 * i + j] = uint8_t(roundKeys_[4 * (i - nk) + j] ^ t[j]);
    }
    keyMade_ = true;
    return true;
}

void AesCipher::encryptBlock128(const uint8_t* input, uint8_t* output) const {
    cipher<4>(roundKeys_, rounds_, input, output);
}

// Dispatches on the block length to a cipher compiled for that column count.
void AesCipher::encryptBlock(const uint8_t* input, uint8_t* output) const {
    if (blockLength_ == 16) encryptBlock128(input, output);
    else if (blockLength_ == 24) cipher<6>(roundKeys_, rounds_, input, output);
    else cipher<8>(roundKeys_, rounds_, input, output);
}

void AesCipher::decryptBlock(const uint8_t* input, uint8_t* output) const {
    if (blockLength_ == 16) inverseCipher<4>(roundKeys_, rounds_, input, output);
    else if (blockLength_ == 24) inverseCipher<6>(roundKeys_, rounds_, input, output);
    else inverseCipher<8>(roundKeys_, rounds_, input, output);
}

bool AesCipher::encrypt(const uint8_t* input, uint8_t* output, size_t length, int mode) {
    size_t bl = size_t(blockLength_);
    // Only whole blocks are accepted. An empty length is refused.
    if (!keyMade_ || length == 0 || length % bl != 0) return false;
    // Holds up to one block; 32 bytes is the largest block length.
    uint8_t block[32];
    for (size_t pos = 0; pos < length; pos += bl) {
        // CBC xors the chain into the plaintext before encryption; the ciphertext then becomes the
        // next chain.
        if (mode == Cbc) {
            for (size_t i = 0; i < bl; ++i) block[i] = uint8_t(chain_[i] ^ input[pos + i]);
            encryptBlock(block, output + pos);
            std::memcpy(chain_, output + pos, bl);
        } else if (mode == Cfb) {
            encryptBlock(chain_, block);
            for (size_t i = 0; i < bl; ++i) output[pos + i] = uint8_t(block[i] ^ input[pos + i]);
            std::memcpy(chain_, output + pos, bl);
        } else {
            // Any other mode value encrypts each block on its own, with no chain.
            encryptBlock(input + pos, output + pos);
        }
    }
    return true;
}

bool AesCipher::decrypt(const uint8_t* input, uint8_t* output, size_t length, int mode) {
    size_t bl = size_t(blockLength_);
    if (!keyMade_ || length == 0 || length % bl != 0) return false;
    uint8_t block[32], saved[32];
    for (size_t pos = 0; pos < length; pos += bl) {
        // The ciphertext is copied first so the chain can be updated even when output is the same
        // buffer as input.
        std::memcpy(saved, input + pos, bl);
        if (mode == Cbc) {
            decryptBlock(saved, block);
            for (size_t i = 0; i < bl; ++i) output[pos + i] = uint8_t(block[i] ^ chain_[i]);
            std::memcpy(chain_, saved, bl);
        } else if (mode == Cfb) {
            // CFB uses the forward cipher in both directions.
            encryptBlock(chain_, block);
            for (size_t i = 0; i < bl; ++i) output[pos + i] = uint8_t(block[i] ^ saved[i]);
            std::memcpy(chain_, saved, bl);
        } else {
            decryptBlock(saved, output + pos);
        }
    }
    return true;
}

// Call before a new message under the same key to restart from the stored vector.
void AesCipher::resetChain() { std::memcpy(chain_, initialVector_, sizeof chain_); }

bool aes_cbc_encrypt(const uint8_t* key, int keyLength, const uint8_t iv[16],
                     const uint8_t* input, uint8_t* output, size_t length) {
    AesCipher aes;
    if (!aes.makeKey(key, iv, keyLength, 16)) return false;
    // An empty input succeeds here, even though encrypt itself refuses length 0.
    return length == 0 || aes.encrypt(input, output, length, AesCipher::Cbc);
}

bool aes_cbc_decrypt(const uint8_t* key, int keyLength, const uint8_t iv[16],
                     const uint8_t* input, uint8_t* output, size_t length) {
    AesCipher aes;
    if (!aes.makeKey(key, iv, keyLength, 16)) return false;
    return length == 0 || aes.decrypt(input, output, length, AesCipher::Cbc);
}
