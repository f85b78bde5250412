// Decrypts the data of one string or stream of an encrypted document with the per-object key:
// RC4, or AES-128 / AES-256 in CBC mode with the initialisation vector in the first 16 bytes
// and the padding of the last block removed.
#pragma once

#include <cstdint>

#include "reader/Aes.h"
#include "reader/CipherKind.h"
#include "reader/DecodingStream.h"
#include "reader/Rc4.h"

class DecryptingStream : public DecodingStream {
public:
    // Takes ownership of source. The object key comes from the file key (keyLength bytes),
    // the object number and the generation (AES-256 uses the file key itself).
    DecryptingStream(Stream* source, const uint8_t* fileKey, CipherKind cipher, int keyLength,
                     int objNum, int objGen);
    ~DecryptingStream() override;  // wipes the key

    StreamKind kind() const override { return StreamKind::Other; }
    void restart() override;
    int readByte() override;
    int peekByte() override;
    bool hasBinaryOutput(bool last) override { return src->hasBinaryOutput(last); }
    // Decrypted but still filtered bytes.
    Stream* encodedStream() override { return this; }

    // The object key and its length (exposed for tests).
    const uint8_t* objectKey() const { return objKey_; }
    int objectKeyLength() const { return objKeyLength_; }

private:
    bool fillAesBlock();

    CipherKind cipher_;
    uint8_t objKey_[32] = {};
    int objKeyLength_ = 0;
    Rc4State rc4_ = {};
    int rc4Held_ = -1;
    AesCipher aes_;
    uint8_t chain_[16] = {};
    uint8_t block_[16] = {};
    int blockIndex_ = 16;
    int blockEnd_ = 16;
    bool aesDone_ = false;
};
