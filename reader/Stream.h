// The reader's byte-input family. Stored streams read bytes that lie somewhere (a file, a
// memory buffer, a window of another stream); decoding streams read a source stream and undo
// one filter. Reading follows restart(), any number of reads, finish().
//
// Ownership: a Stream held by PdfObjects is reference-counted (the count starts at 1;
// PdfObject::copyTo adds a reference, PdfObject::release drops one and deletes at 0). A
// decoder owns its source and deletes it; only the outermost stream of a chain is counted.
#pragma once

#include <cstdint>

class ByteString;
class PdfDict;
class PdfObject;
class StoredStream;
class Stream;

enum class StreamKind : int32_t {
    File = 0,
    AsciiHex = 1,
    Ascii85 = 2,
    Lzw = 3,
    RunLength = 4,
    CcittFax = 5,
    Dct = 6,
    Flate = 7,
    Jbig2 = 8,
    Jpx = 9,
    Other = 10,
};

// One row of the filter factory's table: the full and abbreviated filter names and the maker,
// which takes ownership of source and reads params (null unless the parameters are a
// dictionary). Image decoders plug in by filling their row.
using FilterMaker = Stream* (*)(Stream* source, const PdfDict* params);
struct FilterEntry {
    const char* name;
    const char* shortName;  // null when the filter has none
    FilterMaker make;
};

class Stream {
public:
    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    virtual ~Stream() = default;

    virtual StreamKind kind() const = 0;
    // Rewinds to the first byte and resets all decoding state (decoders restart their source).
    virtual void restart() = 0;
    // Ends a reading pass.
    virtual void finish() = 0;
    // The next byte 0..255, or -1 at the end.
    virtual int readByte() = 0;
    // The next byte without consuming it, or -1.
    virtual int peekByte() = 0;
    // The next byte before row prediction (LZW and Flate decoders); -1 for the others.
    virtual int readRawByte() { return -1; }
    // Reads up to count bytes into buf; returns the number stored (0 at the end).
    virtual int32_t readBlock(uint8_t* buf, int32_t count);
    // Reads one line of at most size - 1 bytes, stopping at LF, CR, CR LF (consumed, not
    // stored) or the end; NUL-terminates. Null when already at the end or size < 0; size 0
    // stores nothing, size 1 stores only the NUL.
    char* readLine(char* buf, int32_t size);
    // The current byte position in the underlying file or buffer.
    virtual int64_t position() = 0;
    // dir >= 0: absolute position; dir < 0: back from the end of the file or buffer.
    virtual void seek(int64_t pos, int dir) = 0;
    // The PostScript filter text of this chain (owned by the caller), or null when it cannot
    // be expressed at that language level.
    virtual ByteString* postScriptFilter(int psLevel, const char* indent);
    // Whether the decoded data may hold binary bytes.
    virtual bool hasBinaryOutput(bool last) = 0;
    // The stored stream under all decoders.
    virtual StoredStream* rootStream() = 0;
    // The stream with all decoders removed (a decrypting stream stops here).
    virtual Stream* encodedStream() = 0;
    // The stream's dictionary (borrowed; may be null when the dictionary object is not one).
    virtual PdfDict* streamDict() = 0;
    virtual int encodes() { return 0; }
    virtual void imageParams(int* /*bitsPerComponent*/, int* /*colorMode*/) {}
    // The stream a decoder reads from; null for stored streams.
    virtual Stream* source() = 0;

    // Non-virtual fast paths: streams that keep their next bytes in [bufPos, bufEnd) are read
    // without a virtual call; the others fall back to readByte and peekByte.
    int readByteFast() { return bufPos < bufEnd ? *bufPos++ : readByte(); }
    int peekByteFast() { return bufPos < bufEnd ? *bufPos : peekByte(); }

    int32_t incRef() { return ++refCount; }
    // Drops a reference; returns the new count (the caller deletes at 0). Below 0 aborts.
    int32_t decRef();
    int32_t refs() const { return refCount; }

    // Wraps stream (taken over) in the decoders that the dictionary object's /Filter (or /F)
    // names with /DecodeParms (or /DP). Returns the outermost stream (owned by the caller).
    // Chains longer than maxFilterChain decoders give an EmptyStream.
    static Stream* buildFilterChain(Stream* stream, const PdfObject* dictObj);
    // One decoder over source (taken over) for a filter name; unknown names give an
    // EmptyStream. params is consulted only when it is a dictionary (may be null).
    static Stream* createFilter(const char* name, Stream* source, const PdfObject* params);
    // The factory's table, in lookup order.
    static const FilterEntry* filterTable(int* count);

    static constexpr int maxFilterChain = 32;

protected:
    const uint8_t* bufPos = nullptr;
    const uint8_t* bufEnd = nullptr;

private:
    int32_t refCount = 1;
};

// Byte callback over a Stream (arg): the next byte 0..255, or -1 at the end.
int readStreamByte(void* stream);
