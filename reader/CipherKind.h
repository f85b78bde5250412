// The cipher of an encrypted document's strings and streams.
#pragma once

#include <cstdint>

enum class CipherKind : int32_t { Rc4 = 0, Aes128 = 1, Aes256 = 2 };
