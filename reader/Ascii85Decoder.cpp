/*
 * Turns ASCII base-85 text from the source into bytes one group at a time. decodeGroup reads up to
 * five non-whitespace characters, folds them into a 32-bit value and leaves its bytes in out.
 * peekByte and readByte hand those bytes out by outIndex and decode the next group once outCount
 * is reached. restart rewinds the source and empties the current group.
 */
#include "reader/Ascii85Decoder.h"

#include "reader/ByteString.h"
#include "reader/CharClass.h"

Ascii85Decoder::Ascii85Decoder(Stream* source)
    : DecodingStream(source), in{}, out{}, outIndex(0), outCount(0), atEnd(false) {}

void Ascii85Decoder::restart() {
    src->restart();
    outIndex = outCount = 0;
    atEnd = false;
}

int Ascii85Decoder::nextNonSpace() {
    int c;
    do {
        c = src->readByteFast();
    } while (isPdfWhitespace(c));
    return c;
}

// Decodes one group into out; false at the end of the data.
bool Ascii85Decoder::decodeGroup() {
    outIndex = outCount = 0;
    if (atEnd) return false;
    int c = nextNonSpace();
    // A '~' (the start of the end marker) or the end of the source stops decoding for good, so
    // later calls return false without reading.
    if (c == '~' || c < 0) {
        atEnd = true;
        return false;
    }
    if (c == 'z') {
        out[0] = out[1] = out[2] = out[3] = 0;
        outCount = 4;
        return true;
    }
    in[0] = c;
    int k = 1;
    for (; k < 5; ++k) {
        c = nextNonSpace();
        if (c == '~' || c < 0) break;
        in[k] = c;
    }
    // A short final group is padded with 'u' (digit value 84) and keeps only k - 1 bytes. For
    // example, three characters give two bytes, and a single character gives none, so the call
    // returns false.
    if (k < 5) {
        for (int i = k; i < 5; ++i) in[i] = 'u';
        atEnd = true;
    }
    // Wrapping 32-bit arithmetic: overflowing groups decode deterministically.
    uint32_t v = 0;
    for (int i = 0; i < 5; ++i) v = v * 85u + static_cast<uint32_t>(in[i] - 33);
    for (int i = 3; i >= 0; --i) {
        out[i] = static_cast<int>(v & 0xFF);
        v >>= 8;
    }
    outCount = k < 5 ? k - 1 : 4;
    return outCount > 0;
}

int Ascii85Decoder::peekByte() {
    if (outIndex >= outCount && !decodeGroup()) return -1;
    return out[outIndex];
}

int Ascii85Decoder::readByte() {
    int c = peekByte();
    if (c >= 0) ++outIndex;
    return c;
}

ByteString* Ascii85Decoder::postScriptFilter(int psLevel, const char* indent) {
    if (psLevel < 2) return nullptr;
    return appendPostScript(psLevel, indent, "/ASCII85Decode filter\n");
}

bool Ascii85Decoder::hasBinaryOutput(bool) { return src->hasBinaryOutput(false); }
