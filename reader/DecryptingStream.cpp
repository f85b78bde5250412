/*
 * Derives a per-object key and decrypts a source stream byte by byte. RC4 decrypts each source
 * byte as it is taken. AES decrypts whole 16-byte blocks in CBC mode, keeping the previous
 * ciphertext block in chain_ and serving bytes from block_ up to blockEnd_. restart rewinds the
 * source and sets up the cipher, and for AES reads the initialisation vector; AES reads give -1
 * until restart has set the key.
 */
#include "reader/DecryptingStream.h"

#include <algorithm>
#include <cstring>

#include "platform/Platform.h"
#include "reader/Md5.h"

DecryptingStream::DecryptingStream(Stream* source, const uint8_t* fileKey, CipherKind cipher,
                                   int keyLength, int objNum, int objGen)
    : DecodingStream(source), cipher_(cipher) {
    // Clamped so the copies stay within objKey_ and input, which holds up to 32 key bytes plus 9
    // more.
    keyLength = std::clamp(keyLength, 0, 32);
    if (cipher == CipherKind::Aes256) {
        std::memcpy(objKey_, fileKey, static_cast<size_t>(keyLength));
        objKeyLength_ = keyLength;
        return;
    }
    uint8_t input[32 + 9];
    std::memcpy(input, fileKey, static_cast<size_t>(keyLength));
    size_t n = static_cast<size_t>(keyLength);
    // The low three bytes of the object number, then the low two of the generation, least
    // significant first, as the standard key derivation takes them.
    input[n++] = static_cast<uint8_t>(objNum);
    input[n++] = static_cast<uint8_t>(objNum >> 8);
    input[n++] = static_cast<uint8_t>(objNum >> 16);
    input[n++] = static_cast<uint8_t>(objGen);
    input[n++] = static_cast<uint8_t>(objGen >> 8);
    if (cipher == CipherKind::Aes128) {
        std::memcpy(input + n, "sAlT", 4);
        n += 4;
    }
    md5Digest(input, static_cast<int64_t>(n), objKey_);
    platform::secure_wipe(input, sizeof input);
    // A 5-byte file key gives a 10-byte RC4 key; 11 or more bytes give 16, the digest's length.
    objKeyLength_ = cipher == CipherKind::Aes128 ? 16 : std::min(keyLength + 5, 16);
}

DecryptingStream::~DecryptingStream() {
    platform::secure_wipe(objKey_, sizeof objKey_);
    platform::secure_wipe(&rc4_, sizeof rc4_);
}

void DecryptingStream::restart() {
    src->restart();
    if (cipher_ == CipherKind::Rc4) {
        pw_rc4_setup(&rc4_, static_cast<size_t>(objKeyLength_), objKey_);
        rc4Held_ = -1;
        return;
    }
    // Marks the block as used up, so the first peek decrypts a new one.
    blockIndex_ = blockEnd_ = 16;
    aesDone_ = false;
    int keyLength = cipher_ == CipherKind::Aes256 ? 32 : 16;
    aes_.makeKey(objKey_, nullptr, keyLength);
    for (int i = 0; i < 16; ++i) {
        int c = src->readByte();
        chain_[i] = static_cast<uint8_t>(c < 0 ? 0 : c);
        if (c < 0) aesDone_ = true;  // not even a whole initialisation vector
    }
}

// Decrypts the next 16 source bytes into the output block; false at the end of the data.
bool DecryptingStream::fillAesBlock() {
    uint8_t in[16];
    for (int i = 0; i < 16; ++i) {
        int c = src->readByte();
        if (c < 0) return false;  // a partial block is dropped
        in[i] = static_cast<uint8_t>(c);
    }
    aes_.decryptBlock(in, block_);
    for (int i = 0; i < 16; ++i) block_[i] ^= chain_[i];
    std::memcpy(chain_, in, 16);
    blockIndex_ = 0;
    blockEnd_ = 16;
    // Only the block the source ends on carries padding. Its last byte says how many bytes to
    // drop: 4 leaves 12, and 0 or a value over 16 drops the whole block.
    if (src->peekByte() < 0) {
        aesDone_ = true;
        int pad = block_[15];
        if (pad == 0 || pad > 16) pad = 16;
        blockEnd_ = 16 - pad;
    }
    return true;
}

int DecryptingStream::readByte() {
    if (cipher_ == CipherKind::Rc4) {
        // The held byte lets peekByte repeat without taking another keystream byte; clearing it
        // makes the next call decrypt the next source byte.
        int c = peekByte();
        rc4Held_ = -1;
        return c;
    }
    int c = peekByte();
    if (c >= 0) ++blockIndex_;
    return c;
}

int DecryptingStream::peekByte() {
    if (cipher_ == CipherKind::Rc4) {
        if (rc4Held_ < 0) {
            int c = src->readByte();
            if (c < 0) return -1;
            rc4Held_ = (c ^ rc4_next_byte(&rc4_)) & 0xFF;
        }
        return rc4Held_;
    }
    // A loop, because a final block may keep no bytes at all.
    while (blockIndex_ >= blockEnd_) {
        if (aesDone_ || !aes_.hasKey() || !fillAesBlock()) {
            aesDone_ = true;
            return -1;
        }
    }
    return block_[blockIndex_];
}
