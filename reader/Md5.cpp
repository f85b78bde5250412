/*
 * Computes MD5 digests. md5_update adds the byte count, as bits, to count and keeps a partial
 * block in buffer. Each filled 64-byte block goes through md5_transform, which runs 64 steps over
 * four rounds and adds the result into state. md5_final pads the data and appends the bit count,
 * then writes state out as little-endian bytes and wipes the context. Calls must go init, update
 * any number of times, then final once; md5Digest does all three for one buffer.
 */
#include "reader/Md5.h"

#include <cstring>

#include "platform/Platform.h"

namespace {

// One 0x80 byte followed by zeros; md5_final takes only as many bytes as it needs.
const uint8_t kPadding[64] = {0x80};

// The shifts used range from 4 to 23, so x >> (32 - n) never shifts by 32.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// Per-step shift amounts and sine-derived constants of RFC 1321.
const int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                        5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                        4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                        6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
    0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
    0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
    0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
    0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
    0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
    0xeb86d391};

}  // namespace

void md5_init(Md5Context* context) {
    context->count[0] = context->count[1] = 0;
    context->state[0] = 0x67452301;
    context->state[1] = 0xEFCDAB89;
    context->state[2] = 0x98BADCFE;
    context->state[3] = 0x10325476;
    std::memset(context->buffer, 0, sizeof context->buffer);
}

void md5_update(Md5Context* context, const uint8_t* input, size_t length) {
    // The bytes already buffered: the bit count divided by 8, modulo 64.
    size_t index = (context->count[0] >> 3) & 0x3F;
    // Joins the two words, so a carry out of the low word reaches the high one.
    uint64_t bits = (uint64_t(context->count[1]) << 32 | context->count[0]) + uint64_t(length) * 8;
    context->count[0] = uint32_t(bits);
    context->count[1] = uint32_t(bits >> 32);
    size_t partLength = 64 - index;
    size_t i = 0;
    // Example: with 60 bytes buffered and length 10, 4 bytes complete the block, which is
    // transformed; the loop runs no more blocks, and the other 6 bytes go to buffer[0].
    if (length >= partLength) {
        std::memcpy(&context->buffer[index], input, partLength);
        md5_transform(context->state, context->buffer);
        for (i = partLength; i + 63 < length; i += 64) md5_transform(context->state, &input[i]);
        index = 0;
    }
    if (length > i) std::memcpy(&context->buffer[index], &input[i], length - i);
}

void md5_final(uint8_t digest[16], Md5Context* context) {
    uint8_t bits[8];
    // Taken before padding, because the padding's md5_update calls raise count.
    md5_encode(bits, context->count, 8);
    size_t index = (context->count[0] >> 3) & 0x3F;
    // Pads to 56 bytes modulo 64, leaving room for the 8-byte count. Example: index 50 needs 6
    // bytes; index 60 needs 60, reaching 120.
    size_t padLength = (index < 56) ? (56 - index) : (120 - index);
    md5_update(context, kPadding, padLength);
    md5_update(context, bits, 8);
    md5_encode(digest, context->state, 16);
    // The whole context is wiped, so it must be initialised again before any reuse.
    platform::secure_wipe(context, sizeof *context);
}

void md5_transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t x[16];
    md5_decode(x, block, 64);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        // g selects the message word for each step: in order in the first round, then in three
        // different strides modulo 16.
        if (i < 16) { f = F(b, c, d); g = i; }
        else if (i < 32) { f = G(b, c, d); g = (5 * i + 1) & 15; }
        else if (i < 48) { f = H(b, c, d); g = (3 * i + 5) & 15; }
        else { f = I(b, c, d); g = (7 * i) & 15; }
        // Rotates the four working words, so the new value lands in b.
        uint32_t t = d;
        d = c;
        c = b;
        b = b + rotl(a + f + kSine[i] + x[g], kShift[i]);
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    // Clears the decoded words of the block from the stack.
    platform::secure_wipe(x, sizeof x);
}

void md5_decode(uint32_t* output, const uint8_t* input, size_t length) {
    // A length that is not a multiple of 4 leaves its last 1 to 3 bytes unconverted.
    for (size_t i = 0, j = 0; j + 3 < length; ++i, j += 4)
        output[i] = uint32_t(input[j]) | uint32_t(input[j + 1]) << 8 |
                    uint32_t(input[j + 2]) << 16 | uint32_t(input[j + 3]) << 24;
}

void md5_encode(uint8_t* output, const uint32_t* input, size_t length) {
    for (size_t i = 0, j = 0; j + 3 < length; ++i, j += 4) {
        output[j] = uint8_t(input[i]);
        output[j + 1] = uint8_t(input[i] >> 8);
        output[j + 2] = uint8_t(input[i] >> 16);
        output[j + 3] = uint8_t(input[i] >> 24);
    }
}

void md5Digest(const uint8_t* input, int64_t length, uint8_t digest[16]) {
    // The digest is left untouched in this case.
    if (length < 0) return;
    Md5Context context;
    md5_init(&context);
    md5_update(&context, input, size_t(length));
    md5_final(digest, &context);
}
