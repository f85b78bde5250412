/*
 * Decodes RunLengthDecode data from the wrapped source, one run at a time. fillBuffer reads a
 * length byte and expands that run into buf. The read calls serve bytes from buf and refill it
 * when it is empty. Once the end-of-data byte or the end of the source is seen, every later read
 * returns -1 until restart.
 */
#include "reader/RunLengthDecoder.h"

#include <cstring>

#include "reader/ByteString.h"

RunLengthDecoder::RunLengthDecoder(Stream* source)
    : DecodingStream(source), readPtr(buf), endPtr(buf), atEnd(false) {}

void RunLengthDecoder::restart() {
    src->restart();
    readPtr = endPtr = buf;
    atEnd = false;
}

// Decodes one run into the buffer; false at the end of the data.
bool RunLengthDecoder::fillBuffer() {
    // The pointers are reset first, so a failed fill leaves the buffer empty and the next read
    // tries again, meeting atEnd.
    readPtr = endPtr = buf;
    if (atEnd) return false;
    int n = src->readByteFast();
    // 128 marks the end of the data, and a missing length byte ends the data as well.
    if (n == 128 || n < 0) {
        atEnd = true;
        return false;
    }
    if (n < 128) {
        for (int i = 0; i <= n; ++i) {
            int c = src->readByteFast();
            // A length byte n below 128 copies n + 1 literal bytes. Bytes missing from the source
            // are written as 0xFF.
            buf[i] = static_cast<uint8_t>(c < 0 ? 0xFF : c);
        }
        endPtr = buf + n + 1;
    } else {
        int c = src->readByteFast();
        // A length byte of 129 to 255 repeats the next byte 257 - n times. For example, 255 gives
        // 2 copies and 129 gives 128.
        std::memset(buf, c < 0 ? 0xFF : c, static_cast<size_t>(257 - n));
        endPtr = buf + (257 - n);
    }
    return true;
}

int RunLengthDecoder::readByte() {
    if (readPtr >= endPtr && !fillBuffer()) return -1;
    return *readPtr++;
}

int RunLengthDecoder::peekByte() {
    if (readPtr >= endPtr && !fillBuffer()) return -1;
    return *readPtr;
}

int32_t RunLengthDecoder::readBlock(uint8_t* out, int32_t count) {
    int32_t n = 0;
    while (n < count && (readPtr < endPtr || fillBuffer())) {
        int32_t k = static_cast<int32_t>(endPtr - readPtr);
        if (k > count - n) k = count - n;
        std::memcpy(out + n, readPtr, static_cast<size_t>(k));
        readPtr += k;
        n += k;
    }
    return n;
}

ByteString* RunLengthDecoder::postScriptFilter(int psLevel, const char* indent) {
    if (psLevel < 2) return nullptr;
    return appendPostScript(psLevel, indent, "/RunLengthDecode filter\n");
}

// The argument is ignored, and the source is always asked with true.
bool RunLengthDecoder::hasBinaryOutput(bool) { return src->hasBinaryOutput(true); }
