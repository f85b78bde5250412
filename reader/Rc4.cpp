/*
 * Implements the RC4 stream cipher. Setup mixes the key into a 256-entry permutation, and each
 * output byte advances two indices through that permutation.
 */
#include "reader/Rc4.h"

void pw_rc4_setup(Rc4State* state, size_t keyLength, const uint8_t* key) {
    static const uint8_t kZero = 0;
    // An empty key is replaced by a one-byte key, so key[i % keyLength] never divides by zero.
    if (keyLength == 0) {
        key = &kZero;
        keyLength = 1;
    }
    for (uint32_t i = 0; i < 256; ++i) state->m[i] = i;
    uint32_t j = 0;
    for (uint32_t i = 0; i < 256; ++i) {
        j = (j + state->m[i] + key[i % keyLength]) & 0xFF;
        uint32_t t = state->m[i];
        state->m[i] = state->m[j];
        state->m[j] = t;
    }
    state->x = 0;
    state->y = 0;
}

uint8_t rc4_next_byte(Rc4State* state) {
    uint32_t x = (state->x + 1) & 0xFF;
    uint32_t a = state->m[x];
    uint32_t y = (state->y + a) & 0xFF;
    uint32_t b = state->m[y];
    state->m[x] = b;
    state->m[y] = a;
    state->x = x;
    state->y = y;
    return uint8_t(state->m[(a + b) & 0xFF]);
}

void pw_rc4_apply(Rc4State* state, size_t length, const uint8_t* input, uint8_t* output) {
    // Input and output may be the same buffer, because each byte is read before its slot is
    // written.
    for (size_t i = 0; i < length; ++i) output[i] = uint8_t(input[i] ^ rc4_next_byte(state));
}
