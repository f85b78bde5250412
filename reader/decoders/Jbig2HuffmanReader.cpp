/*
 * Decodes JBIG2 Huffman values bit by bit. decode matches a growing prefix against a table's rows,
 * then adds or subtracts range bits fetched through readBits. readBit and readBits share one byte
 * buffer whose low bitCount bits are still unread, and nextByte counts each byte taken for
 * byteCount.
 */
#include "reader/decoders/Jbig2HuffmanReader.h"

#include "reader/Stream.h"

uint32_t Jbig2HuffmanReader::nextByte() {
    ++bytesRead;
    return static_cast<uint32_t>(source->readByteFast()) & 0xFF;
}

uint32_t Jbig2HuffmanReader::readBit() {
    if (bitCount == 0) {
        buffer = nextByte();
        bitCount = 8;
    }
    --bitCount;
    return (buffer >> bitCount) & 1;
}

uint32_t Jbig2HuffmanReader::readBits(int n) {
    if (n <= 0) return 0;
    if (n > 32) n = 32;
    uint32_t mask = n == 32 ? 0xFFFFFFFFu : (1u << n) - 1;
    if (bitCount >= n) {
        bitCount -= n;
        return (buffer >> bitCount) & mask;
    }
    // Takes the held bits first, then whole bytes, then part of one more byte whose rest stays
    // buffered. With 3 bits held and n = 12, that is 3 + 8 + 1 bits, leaving 7 bits in buffer.
    uint64_t v = buffer & ((1u << bitCount) - 1);
    int want = n - bitCount;
    bitCount = 0;
    while (want >= 8) {
        v = (v << 8) | nextByte();
        want -= 8;
    }
    if (want > 0) {
        buffer = nextByte();
        bitCount = 8 - want;
        v = (v << want) | (buffer >> bitCount);
    }
    return static_cast<uint32_t>(v) & mask;
}

bool Jbig2HuffmanReader::decode(const HuffmanTableRow* table, int32_t* value) {
    uint32_t code = 0;
    int32_t len = 0;
    // Rows come by ascending prefix length, so code only ever gains bits, and rows sharing a
    // length compare against the same code.
    for (const HuffmanTableRow* r = table; r->rangeLength != HuffmanTableRow::endRow; ++r) {
        while (len < r->prefixLength) {
            code = (code << 1) | readBit();
            ++len;
        }
        if (code != r->prefixCode) continue;
        if (r->rangeLength == HuffmanTableRow::oobRow) return false;
        if (r->rangeLength == HuffmanTableRow::lowerRow) {
            *value = static_cast<int32_t>(static_cast<uint32_t>(r->value) - readBits(32));
        } else {
            uint32_t extra = r->rangeLength > 0 ? readBits(r->rangeLength) : 0;
            *value = static_cast<int32_t>(static_cast<uint32_t>(r->value) + extra);
        }
        return true;
    }
    return false;
}
