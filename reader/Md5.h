// MD5 message digest (RFC 1321), used by the standard security handler on both the reading
// and the writing side.
#pragma once

#include <cstddef>
#include <cstdint>

struct Md5Context {
    uint32_t state[4];
    uint32_t count[2];  // bit count, low word first
    uint8_t buffer[64];
};

// Starts a digest.
void md5_init(Md5Context* context);
// Adds length bytes to the digest.
void md5_update(Md5Context* context, const uint8_t* input, size_t length);
// Pads, writes the 16-byte digest and wipes the context to zeros.
void md5_final(uint8_t digest[16], Md5Context* context);

// One 64-byte block into the state.
void md5_transform(uint32_t state[4], const uint8_t block[64]);
// Little-endian conversions between bytes and 32-bit words; length counts bytes (multiple of 4).
void md5_decode(uint32_t* output, const uint8_t* input, size_t length);
void md5_encode(uint8_t* output, const uint32_t* input, size_t length);

// One-shot digest of length bytes; a negative length does nothing.
void md5Digest(const uint8_t* input, int64_t length, uint8_t digest[16]);
