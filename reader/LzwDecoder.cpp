/*
 * Decodes an LZW code stream in three stages. readCode pulls codes of 9 to 12 bits, most
 * significant bit first, from the source. decodeNextCode expands each code into seq by walking a
 * table of (length, head, tail) entries. readRawByte and readRawBlock then hand out seq's bytes.
 * When a predictor exists, readByte, peekByte and readBlock go through it instead, and it was
 * built over this decoder. atEnd starts true, so restart must run before any byte comes out.
 */
#include "reader/LzwDecoder.h"

#include <cstring>

#include "reader/ByteString.h"

LzwDecoder::LzwDecoder(Stream* source, int predictor, int columns, int colors,
                       int bitsPerComponent, int early)
    : DecodingStream(source),
      earlyChange(early == 0 ? 0 : 1),
      atEnd(true),
      bitBuf(0),
      bitCount(0),
      nextCode(258),
      codeWidth(9),
      prevCode(0),
      firstByte(0),
      seqLength(0),
      seqIndex(0),
      firstCode(true) {
    // Codes 0 to 255 are the single bytes; 256 (clear) and 257 (end) get no entries, so new
    // strings start at 258.
    for (int i = 0; i < 256; ++i) table[i] = {1, 0, static_cast<uint8_t>(i)};
    if (predictor != 1) {
        pred = std::make_unique<RowPredictor>(this, predictor, columns, colors, bitsPerComponent);
        // A predictor that fails its own check is dropped, and the data are then passed on
        // unpredicted.
        if (!pred->isOk()) pred.reset();
    }
}

LzwDecoder::~LzwDecoder() = default;

void LzwDecoder::restart() {
    src->restart();
    atEnd = false;
    bitBuf = 0;
    bitCount = 0;
    resetTable();
    if (pred) pred->reset();
}

void LzwDecoder::resetTable() {
    nextCode = 258;
    codeWidth = 9;
    seqLength = seqIndex = 0;
    firstCode = true;
}

int LzwDecoder::readCode() {
    while (bitCount < codeWidth) {
        int c = src->readByteFast();
        if (c < 0) return -1;
        // Only the low bitCount bits are still unread; at most 19 are ever held (11 left plus 8
        // new), so the 32-bit shift loses nothing that is needed.
        bitBuf = bitBuf << 8 | static_cast<uint32_t>(c);
        bitCount += 8;
    }
    bitCount -= codeWidth;
    // Example: at width 9, two bytes give bitCount 16; it drops to 7, and the code is bits 15 to 7
    // of bitBuf.
    return static_cast<int>((bitBuf >> bitCount) & ((1u << codeWidth) - 1));
}

// Decodes the next code into seq; false at the end of the data.
bool LzwDecoder::decodeNextCode() {
    if (atEnd) return false;
    int code;
    for (;;) {
        code = readCode();
        // A truncated source ends decoding the same way as an explicit end code; a clear code
        // resets the table and reads on.
        if (code < 0 || code == 257) {
            atEnd = true;
            return false;
        }
        if (code != 256) break;
        resetTable();
    }
    // The table holds entries up to index 4096; once nextCode passes that, it starts over without
    // a clear code.
    if (nextCode > 4096) resetTable();
    if (code < 256) {
        seq[0] = static_cast<uint8_t>(code);
        seqLength = 1;
    } else if (firstCode || code > nextCode) {
        // Right after a reset no string exists to extend; beyond nextCode nothing is defined.
        atEnd = true;
        return false;
    } else if (code < nextCode) {
        seqLength = table[code].length;
        int j = code;
        // Walks from the code back through the heads, filling seq from its end; the head left in j
        // at the finish is a single-byte code, the string's first byte. Example: a length-3 entry
        // fills seq[2], then seq[1], then seq[0] = j.
        for (int i = seqLength - 1; i > 0; --i) {
            seq[i] = table[j].tail;
            j = table[j].head;
        }
        seq[0] = static_cast<uint8_t>(j);
    } else {
        // Handles a code equal to nextCode: the string is the previous one plus its own first
        // byte.
        seq[seqLength] = seq[0];  // seq still holds the previous string
        ++seqLength;
    }
    if (!firstCode) {
        // Each new entry is the previous code's string extended by the first byte of the current
        // string.
        table[nextCode] = {table[prevCode].length + 1, prevCode, seq[0]};
        ++nextCode;
        int w = nextCode + earlyChange;
        // Example: with earlyChange 1 the width becomes 10 once nextCode reaches 511 (w = 512);
        // with earlyChange 0 it waits until nextCode is 512.
        codeWidth = w >= 2048 ? 12 : w >= 1024 ? 11 : w >= 512 ? 10 : 9;
    }
    firstCode = false;
    prevCode = code;
    firstByte = seq[0];
    seqIndex = 0;
    return true;
}

int LzwDecoder::readRawByte() {
    // A new code is decoded only once every byte of seq has been handed out.
    if (seqIndex >= seqLength && !decodeNextCode()) return -1;
    return seq[seqIndex++];
}

int LzwDecoder::readByte() { return pred ? pred->readByte() : readRawByte(); }

int LzwDecoder::peekByte() {
    if (pred) return pred->peekByte();
    if (seqIndex >= seqLength && !decodeNextCode()) return -1;
    return seq[seqIndex];
}

int32_t LzwDecoder::readRawBlock(uint8_t* buf, int32_t count) {
    int32_t n = 0;
    // Copies whole runs of seq at once instead of byte by byte.
    while (n < count && (seqIndex < seqLength || decodeNextCode())) {
        int32_t k = seqLength - seqIndex;
        if (k > count - n) k = count - n;
        std::memcpy(buf + n, seq + seqIndex, static_cast<size_t>(k));
        seqIndex += k;
        n += k;
    }
    return n;
}

int32_t LzwDecoder::readBlock(uint8_t* buf, int32_t count) {
    return pred ? pred->readBlock(buf, count) : readRawBlock(buf, count);
}

ByteString* LzwDecoder::postScriptFilter(int psLevel, const char* indent) {
    // Level 1 gets no LZW filter, and the predictor cannot be written as PostScript, so both give
    // null.
    if (psLevel < 2 || pred) return nullptr;
    return appendPostScript(psLevel, indent,
                            earlyChange == 0 ? "<< /EarlyChange 0 >> /LZWDecode filter\n"
                                             : "<< >> /LZWDecode filter\n");
}

// The flag is ignored; the source is always asked with true.
bool LzwDecoder::hasBinaryOutput(bool) { return src->hasBinaryOutput(true); }
