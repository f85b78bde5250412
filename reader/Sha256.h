// SHA-256 message digest (FIPS 180-4), used by the revision-5 security handler.
#pragma once

#include <cstddef>
#include <cstdint>

struct Sha256Context {
    uint32_t state[8];
    uint64_t length;  // bytes added so far
    uint8_t buffer[64];
    size_t used;      // bytes held in buffer
};

void sha256_init(Sha256Context* context);
void sha256_update(Sha256Context* context, const uint8_t* input, size_t length);
// Pads, writes the 32-byte digest and wipes the context to zeros.
void sha256_final(uint8_t digest[32], Sha256Context* context);

// One 64-byte block into the state.
void sha256Transform(uint32_t state[8], const uint8_t block[64]);
// One-shot digest of length bytes; a negative length does nothing.
void sha256Digest(const uint8_t* input, int64_t length, uint8_t digest[32]);
