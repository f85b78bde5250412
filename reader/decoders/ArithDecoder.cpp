/*
 * Decodes MQ arithmetic-coded decisions from a borrowed Stream: start() primes the registers,
 * decodeBit() splits the interval by the context's probability and renormalises through byteIn(),
 * and the integer and symbol-identifier procedures chain decodeBit() calls whose contexts follow
 * earlier bits. Every source byte passes through readSourceByte(), which applies the length limit
 * or bound and yields 0xFF past it.
 */
#include "reader/decoders/ArithDecoder.h"

#include <cstdint>

#include "reader/Stream.h"

namespace {

// The MQ coder's probability estimation table; Qe is scaled by 65536 to match the interval.
constexpr uint32_t qeTable[47] = {
    0x56010000, 0x34010000, 0x18010000, 0x0AC10000, 0x05210000, 0x02210000, 0x56010000,
    0x54010000, 0x48010000, 0x38010000, 0x30010000, 0x24010000, 0x1C010000, 0x16010000,
    0x56010000, 0x54010000, 0x51010000, 0x48010000, 0x38010000, 0x34010000, 0x30010000,
    0x28010000, 0x24010000, 0x22010000, 0x1C010000, 0x18010000, 0x16010000, 0x14010000,
    0x12010000, 0x11010000, 0x0AC10000, 0x09C10000, 0x08A10000, 0x05210000, 0x04410000,
    0x02A10000, 0x02210000, 0x01410000, 0x01110000, 0x00850000, 0x00490000, 0x00250000,
    0x00150000, 0x00090000, 0x00050000, 0x00010000, 0x56010000};
constexpr uint32_t nmpsTable[47] = {1,  2,  3,  4,  5,  38, 7,  8,  9,  10, 11, 12,
                                    13, 29, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                                    25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36,
                                    37, 38, 39, 40, 41, 42, 43, 44, 45, 45, 46};
constexpr uint32_t nlpsTable[47] = {1,  6,  9,  12, 29, 33, 6,  14, 14, 14, 17, 18,
                                    20, 21, 14, 14, 15, 16, 17, 18, 19, 19, 20, 21,
                                    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,
                                    34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 46};
// Nonzero where a less probable symbol also swaps which symbol is more probable.
constexpr uint32_t switchTable[47] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0,
                                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

uint8_t lpsState(uint32_t i, uint32_t mps) {
    return static_cast<uint8_t>((nlpsTable[i] << 1) | (switchTable[i] ? 1 - mps : mps));
}
uint8_t mpsState(uint32_t i, uint32_t mps) {
    return static_cast<uint8_t>((nmpsTable[i] << 1) | mps);
}

}  // namespace

uint32_t ArithDecoder::readSourceByte() {
    if (limited) {
        // The floor keeps the count from wrapping; once it is negative, fill bytes come without
        // touching the source or the byte count.
        if (remaining > INT32_MIN) --remaining;
        if (remaining < 0) return 0xFF;
    } else if (bound >= 0) {
        if (bound == 0) return 0xFF;
        --bound;
    }
    ++bytesRead;
    return static_cast<uint32_t>(source->readByteFast()) & 0xFF;
}

void ArithDecoder::start() {
    b = readSourceByte();
    b1 = readSourceByte();
    // The register holds complemented data, so later bytes are added as 0xFF00 - (b << 8) and a
    // 0xFF byte adds 0.
    c = (b ^ 0xFF) << 16;
    byteIn();
    c <<= 7;
    ct -= 7;
    a = 0x80000000u;
}

void ArithDecoder::byteIn() {
    if (b == 0xFF) {
        // 0xFF followed by a byte above 0x8F is a marker; without the length limit the decoder
        // stays on it, and each call adds nothing to c.
        if (b1 > 0x8F) {
            if (limited) {
                b = b1;
                b1 = readSourceByte();
                c += 0xFF00 - (b << 8);
            }
            ct = 8;
        } else {
            b = b1;
            b1 = readSourceByte();
            c += 0xFE00 - (b << 9);
            ct = 7;
        }
    } else {
        b = b1;
        b1 = readSourceByte();
        c += 0xFF00 - (b << 8);
        ct = 8;
    }
}

int ArithDecoder::decodeBit(uint32_t cx, ArithContextTable* table) {
    uint8_t* entry = table->data() + cx;
    uint32_t i = static_cast<uint32_t>(*entry >> 1);
    if (i > 46) i = 46;  // entries set from outside may hold any byte
    uint32_t mps = *entry & 1u;
    uint32_t q = qeTable[i];
    a -= q;
    int bit;
    // With the inverted register, c below a selects the upper subinterval; while a keeps its top
    // bit the MPS is returned with no renormalisation or context change.
    if (c < a) {
        if (a & 0x80000000u) return static_cast<int>(mps);
        // When a falls below q the two subintervals swap, reversing both the symbol and the state
        // update.
        if (a < q) {
            bit = static_cast<int>(1 - mps);
            *entry = lpsState(i, mps);
        } else {
            bit = static_cast<int>(mps);
            *entry = mpsState(i, mps);
        }
    } else {
        c -= a;
        if (a < q) {
            bit = static_cast<int>(mps);
            *entry = mpsState(i, mps);
        } else {
            bit = static_cast<int>(1 - mps);
            *entry = lpsState(i, mps);
        }
        a = q;
    }
    do {
        if (ct == 0) byteIn();
        a <<= 1;
        c <<= 1;
        --ct;
    } while (!(a & 0x80000000u));
    return bit;
}

int ArithDecoder::decodeIntegerBit(ArithContextTable* table) {
    int bit = decodeBit(static_cast<uint32_t>(prev), table);
    // Beyond 256 the context keeps its low seven bits with bit 8 set, so it stays in 256..511 and
    // fits a 512-entry table; e.g. prev 300 with bit 1 gives 345.
    if (prev < 256)
        prev = (prev << 1) | bit;
    else
        prev = (((prev & 0x7F) | 0x80) << 1) | bit;
    return bit;
}

bool ArithDecoder::decodeInteger(ArithContextTable* table, int32_t* value) {
    if (table->size() < 512) return false;
    prev = 1;
    int s = decodeIntegerBit(table);
    int bits;
    uint32_t offset;
    // Each prefix bit widens the field and adds an offset past the earlier ranges: prefix 1,0
    // reads 4 bits, giving 4..19.
    if (!decodeIntegerBit(table)) {
        bits = 2, offset = 0;
    } else if (!decodeIntegerBit(table)) {
        bits = 4, offset = 4;
    } else if (!decodeIntegerBit(table)) {
        bits = 6, offset = 20;
    } else if (!decodeIntegerBit(table)) {
        bits = 8, offset = 84;
    } else if (!decodeIntegerBit(table)) {
        bits = 12, offset = 340;
    } else {
        bits = 32, offset = 4436;
    }
    uint32_t v = 0;
    for (int k = 0; k < bits; ++k) v = (v << 1) | static_cast<uint32_t>(decodeIntegerBit(table));
    v += offset;
    // Negative zero is the out-of-band value.
    if (s && v == 0) return false;
    *value = static_cast<int32_t>(s ? 0u - v : v);
    return true;
}

uint32_t ArithDecoder::decodeSymbolId(int32_t codeLength, ArithContextTable* table) {
    if (codeLength <= 0) return 0;
    // Contexts reach up to 2^codeLength - 1, so a smaller table or a codeLength above 30 gives 0.
    if (codeLength > 30 || table->size() < (int32_t{1} << codeLength)) return 0;
    uint32_t p = 1;
    for (int32_t k = 0; k < codeLength; ++k)
        p = (p << 1) | static_cast<uint32_t>(decodeBit(p, table));
    // With codeLength 3 and bits 1,0,1, p is 13 and the result is 5.
    return p - (1u << codeLength);
}

void ArithDecoder::restartWithLength(int32_t length) {
    if (remaining >= 0) {
        remaining = length;
        return;
    }
    if (remaining == -1) {
        remaining = length;
        b1 = readSourceByte();
        return;
    }
    // Fill bytes are already shifted into c; k counts their bits (eight per fill byte beyond b1,
    // less the ct bits still pending), and the real bytes' contributions d are added at that
    // alignment, since each fill byte contributed 0.
    int64_t k = (-static_cast<int64_t>(remaining) - 1) * 8 - ct;
    remaining = length;
    uint32_t d = 0;
    bool prevFF = false;
    while (k > 0) {
        uint32_t nb = readSourceByte();
        int n;
        if (prevFF) {
            d += 0xFE00 - (nb << 9);
            n = 7;
        } else {
            d += 0xFF00 - (nb << 8);
            n = 8;
        }
        prevFF = nb == 0xFF;
        b = nb;
        if (k > n) {
            d <<= n;
            k -= n;
        } else {
            d <<= k;
            ct = n - static_cast<int32_t>(k);
            k = 0;
        }
    }
    c += d;
    b1 = readSourceByte();
}

void ArithDecoder::consumeRest() {
    // Reads up to the limit so that the source ends where the coded data ends.
    if (!limited) return;
    while (remaining > 0) {
        b = b1;
        b1 = readSourceByte();
    }
}
