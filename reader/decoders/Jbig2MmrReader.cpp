/*
 * Pulls T.6 codes for JBIG2 MMR regions out of a bit buffer whose low bitCount bits are still
 * unread. Each getter looks up the CCITT tables with the next bits and reads another byte when a
 * code is longer than what is held. sinceReset, cleared by reset, bounds skipTo, while
 * segmentBytes backs byteCount.
 */
#include "reader/decoders/Jbig2MmrReader.h"

#include "reader/Diagnostics.h"
#include "reader/Stream.h"
#include "reader/decoders/CcittTables.h"


void Jbig2MmrReader::reset() {
    buffer = 0;
    bitCount = 0;
    sinceReset = 0;
}

void Jbig2MmrReader::readByte() {
    int c = source->readByteFast();
    buffer = (buffer << 8) | (static_cast<uint32_t>(c) & 0xFF);
    bitCount += 8;
    ++sinceReset;
    ++segmentBytes;
}

int Jbig2MmrReader::get2DCode() {
    const CcittCode* p;
    if (bitCount == 0) {
        readByte();
        p = &ccittModeTable[(buffer >> 1) & 0x7F];
    } else if (bitCount == 8) {
        p = &ccittModeTable[(buffer >> 1) & 0x7F];
    } else if (bitCount < 8) {
        // With fewer than 7 bits held, the index is padded with zeros; if that lands on an invalid
        // or longer code, one more byte is read and the lookup retried.
        p = &ccittModeTable[(buffer << (7 - bitCount)) & 0x7F];
        if (p->len < 0 || p->len > bitCount) {
            readByte();
            p = &ccittModeTable[(buffer >> (bitCount - 7)) & 0x7F];
        }
    } else {
        p = &ccittModeTable[(buffer >> (bitCount - 7)) & 0x7F];
    }
    if (p->len < 0) {
        reportError(ErrorCategory::SyntaxError, source->position(),
                    "Bad two dim code in JBIG2 MMR stream");
        return -1;
    }
    // Only bitCount moves; consumed bits stay in buffer above the unread ones and later lookups
    // mask them off.
    bitCount -= p->len;
    return p->val;
}

namespace {

// The next n bits of the buffer, left-aligned to n bits (0-filled when fewer are held).
inline uint32_t peekBits(uint32_t buffer, int bitCount, int n) {
    if (bitCount >= n) return (buffer >> (bitCount - n)) & ((1u << n) - 1);
    return (buffer << (n - bitCount)) & ((1u << n) - 1);
}

}  // namespace

int Jbig2MmrReader::getWhiteCode() {
    if (bitCount == 0) readByte();
    while (true) {
        const CcittCode* p;
        // Seven leading zeros mark the 12-bit codes, which the table indexes by their low 5 bits;
        // other codes fit the 9-bit table.
        if (bitCount >= 11 && peekBits(buffer, bitCount, 7) == 0)
            p = &ccittWhite12Table[peekBits(buffer, bitCount, 12) & 0x1F];
        else
            p = &ccittWhite9Table[peekBits(buffer, bitCount, 9)];
        if (p->len > 0 && p->len <= bitCount) {
            bitCount -= p->len;
            return p->val;
        }
        if (bitCount >= 12) break;
        readByte();
    }
    reportError(ErrorCategory::SyntaxError, source->position(),
                "Bad white code in JBIG2 MMR stream");
    // One bit is dropped, so a repeated call starts one bit later.
    --bitCount;
    return 1;
}

int Jbig2MmrReader::getBlackCode() {
    if (bitCount == 0) readByte();
    while (true) {
        const CcittCode* p;
        if (bitCount >= 10 && peekBits(buffer, bitCount, 6) == 0) {
            p = &ccittBlack13Table[peekBits(buffer, bitCount, 13) & 0x7F];
        } else if (bitCount >= 7 && peekBits(buffer, bitCount, 4) == 0 &&
                   (peekBits(buffer, bitCount, 6) & 3) != 0) {
            // Four leading zeros, with one of the next two bits set, put the 12-bit value in
            // 64..255, hence the offset.
            p = &ccittBlack12Table[peekBits(buffer, bitCount, 12) - 64];
        } else {
            p = &ccittBlack6Table[peekBits(buffer, bitCount, 6)];
        }
        if (p->len > 0 && p->len <= bitCount) {
            bitCount -= p->len;
            return p->val;
        }
        if (bitCount >= 13) break;
        readByte();
    }
    reportError(ErrorCategory::SyntaxError, source->position(),
                "Bad black code in JBIG2 MMR stream");
    --bitCount;
    return 1;
}

uint32_t Jbig2MmrReader::get24Bits() {
    while (bitCount < 24) readByte();
    // bitCount is left as it was, so nothing is consumed; at most 31 bits are ever held.
    return (buffer >> (bitCount - 24)) & 0xFFFFFF;
}

void Jbig2MmrReader::skipTo(uint32_t count) {
    // Bytes come straight from source, bypassing buffer, and the loop stops early at the end of
    // the stream.
    while (sinceReset < count) {
        if (source->readByteFast() < 0) break;
        ++sinceReset;
        ++segmentBytes;
    }
}
