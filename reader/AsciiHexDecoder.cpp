/*
 * Decodes pairs of hex digits from the source into bytes. peekByte skips ASCII space and tab
 * through carriage return, reads two characters, combines them and holds the result in buffered
 * until readByte clears it. A '>' ends the data, and restart rewinds the source and clears both
 * the held byte and the end flag.
 */
#include "reader/AsciiHexDecoder.h"

#include "reader/ByteString.h"
#include "reader/CharClass.h"

namespace {
bool isSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

AsciiHexDecoder::AsciiHexDecoder(Stream* source)
    : DecodingStream(source), buffered(-1), atEnd(false) {}

void AsciiHexDecoder::restart() {
    src->restart();
    buffered = -1;
    atEnd = false;
}

int AsciiHexDecoder::peekByte() {
    if (buffered >= 0) return buffered;
    if (atEnd) return -1;
    int c1;
    do {
        c1 = src->readByteFast();
    } while (isSpace(c1));
    if (c1 == '>') {
        atEnd = true;
        return -1;
    }
    int c2 = -1;
    if (c1 >= 0) {
        do {
            c2 = src->readByteFast();
        } while (isSpace(c2));
    }
    if (c1 < 0 || c2 < 0) {
        // The end of input inside a pair delivers one last 0 byte.
        atEnd = true;
        buffered = 0;
        return buffered;
    }
    // A character that is not a hex digit counts as 0 in either place. A '>' in the second place
    // keeps the first digit as the high nibble of a last byte, so "A>" gives 0xA0.
    int hi = hexDigitValue(c1);
    int v = (hi < 0 ? 0 : hi) << 4;
    if (c2 == '>') {
        atEnd = true;
    } else {
        int lo = hexDigitValue(c2);
        if (lo >= 0) v += lo;
    }
    buffered = v;
    return buffered;
}

int AsciiHexDecoder::readByte() {
    int c = peekByte();
    buffered = -1;
    return c;
}

ByteString* AsciiHexDecoder::postScriptFilter(int psLevel, const char* indent) {
    if (psLevel < 2) return nullptr;
    return appendPostScript(psLevel, indent, "/ASCIIHexDecode filter\n");
}

bool AsciiHexDecoder::hasBinaryOutput(bool) { return src->hasBinaryOutput(false); }
