/*
 * Keeps the next n bytes of the source in slots, with slots[0] the next to deliver. restart fills
 * every slot, and each readByte shifts them down one place and reads a new byte into the last
 * slot.
 */
#include "reader/BufferStream.h"

#include "reader/Memory.h"

BufferStream::BufferStream(Stream* source, int size)
    : DecodingStream(source), n(size < 1 ? 1 : (size > 64 ? 64 : size)) {
    slots = static_cast<int*>(mem_alloc_n(n, sizeof(int)));
    for (int i = 0; i < n; ++i) slots[i] = -1;
}

BufferStream::~BufferStream() { mem_free(slots); }

void BufferStream::restart() {
    src->restart();
    for (int i = 0; i < n; ++i) slots[i] = src->readByteFast();
}

int BufferStream::readByte() {
    int c = slots[0];
    for (int i = 1; i < n; ++i) slots[i - 1] = slots[i];
    slots[n - 1] = src->readByteFast();
    return c;
}
