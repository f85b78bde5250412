// RC4 stream cipher: the usual key schedule over 256 entries and the usual output generation.
#pragma once

#include <cstddef>
#include <cstdint>

struct Rc4State {
    uint32_t x;
    uint32_t y;
    uint32_t m[256];
};

// Runs the key schedule with the key repeated over the 256 entries. A key length of 0 is
// treated as a single zero byte so the state is always defined.
void pw_rc4_setup(Rc4State* state, size_t keyLength, const uint8_t* key);
// XORs the keystream over length bytes; input and output may be the same buffer.
void pw_rc4_apply(Rc4State* state, size_t length, const uint8_t* input, uint8_t* output);
// The next keystream byte.
uint8_t rc4_next_byte(Rc4State* state);
