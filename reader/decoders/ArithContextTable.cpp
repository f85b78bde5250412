/*
 * Owns a zero-initialised byte array of MQ contexts, allocated with mem_alloc_n and released with
 * mem_free, where each byte packs a state index shifted left once with the more probable symbol in
 * bit 0.
 */
#include "reader/decoders/ArithContextTable.h"

#include <cstring>

#include "reader/Memory.h"

ArithContextTable::ArithContextTable(int32_t count)
    : count(count < 0 ? 0 : count),
      entries(static_cast<uint8_t*>(mem_alloc_n(this->count, 1))) {
    if (entries) std::memset(entries, 0, static_cast<size_t>(this->count));
}

ArithContextTable::~ArithContextTable() { mem_free(entries); }

ArithContextTable* ArithContextTable::clone() const {
    auto* t = new ArithContextTable(count);
    if (count > 0) std::memcpy(t->entries, entries, static_cast<size_t>(count));
    return t;
}

void ArithContextTable::clear() {
    if (count > 0) std::memset(entries, 0, static_cast<size_t>(count));
}

void ArithContextTable::copyFrom(const ArithContextTable& other) {
    int32_t n = count < other.count ? count : other.count;
    if (n > 0) std::memcpy(entries, other.entries, static_cast<size_t>(n));
}

void ArithContextTable::setEntry(uint32_t context, int32_t stateIndex, int32_t mps) {
    if (context >= static_cast<uint32_t>(count)) return;
    // The state index is masked to seven bits; for example, state 5 with MPS 1 stores 11.
    entries[context] = static_cast<uint8_t>(((stateIndex & 0x7F) << 1) | (mps & 1));
}
