// Encoders from Unicode code points to the bytes of a named text encoding ("Latin1", "UTF-8",
// ...), reference-counted, and the four-entry cache of encoders read from unicode map files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

#include "reader/ByteString.h"
#include "reader/SharedRef.h"

class EngineConfig;

class UnicodeEncoder {
public:
    // One range: code points first..last encode as code + (u - first) in nBytes (1 to 4)
    // bytes, most significant first.
    struct Range {
        uint32_t first;
        uint32_t last;
        uint32_t code;
        uint32_t nBytes;
    };
    // Writes the encoding of u into buf (size bytes); returns the byte count, 0 when u cannot
    // be encoded or does not fit.
    using EncodeFunc = int (*)(uint32_t u, char* buf, int size);
    enum Kind : int32_t { FromFile = 0, RangeTable = 1, Function = 2 };

    // Kind FromFile with empty tables; reference count 1.
    explicit UnicodeEncoder(const ByteString& name);
    // Kind RangeTable over constant ranges (not copied; sorted, not overlapping).
    UnicodeEncoder(const ByteString& name, bool outputIsUnicode, const Range* ranges,
                   int32_t count);
    // Kind Function.
    UnicodeEncoder(const ByteString& name, bool outputIsUnicode, EncodeFunc func);
    UnicodeEncoder(const UnicodeEncoder&) = delete;
    UnicodeEncoder& operator=(const UnicodeEncoder&) = delete;

    // A new encoder (reference count 1) read from the configuration's "unicodeMap" file of
    // that name, or null when there is none or it does not open.
    static UnicodeEncoder* parse(const ByteString& encodingName, EngineConfig& config);
    // A new encoder read from an open unicode map file (not closed here).
    static UnicodeEncoder* parseFile(const ByteString& encodingName, FILE* file);

    void addRef();
    // Drops one reference; the last one deletes the encoder.
    void release();
    int32_t refCount() const;

    bool matches(const ByteString& name) const { return name_.compare(name) == 0; }
    const ByteString& name() const { return name_; }
    Kind kind() const { return kind_; }
    bool outputIsUnicode() const { return outputIsUnicode_; }

    // The bytes of u in buf; the byte count, 0 when unmappable or when it does not fit (then
    // nothing is written).
    int encode(uint32_t u, char* buf, int size) const;

private:
    ~UnicodeEncoder() = default;
    struct Extra {
        uint32_t u;
        char bytes[16];
        int32_t nBytes;
    };
    void parseLine(char* line);
    void finishRanges();

    ByteString name_;
    Kind kind_;
    bool outputIsUnicode_ = false;
    const Range* ranges_ = nullptr;  // ownRanges_ for FromFile, constant data for RangeTable
    int32_t rangeCount_ = 0;
    std::vector<Range> ownRanges_;
    std::vector<Extra> extras_;
    EncodeFunc func_ = nullptr;
    LockedRefCount refs_;
};

using UnicodeEncoderRef = SharedRef<UnicodeEncoder>;

// The encoder functions of the resident "UTF-8" and "UCS-2" encoders.
int utf8Encode(uint32_t u, char* buf, int size);
int ucs2Encode(uint32_t u, char* buf, int size);

// The resident range tables: "Latin1" (60 ranges), "ASCII7" (131), "Symbol" (121),
// "ZapfDingbats" (30).
extern const UnicodeEncoder::Range kLatin1Ranges[60];
extern const UnicodeEncoder::Range kAscii7Ranges[131];
extern const UnicodeEncoder::Range kSymbolRanges[121];
extern const UnicodeEncoder::Range kZapfDingbatsRanges[30];

// The four file-based encoders used last, most recent first; holds one reference on each.
// Not locked: its user holds the configuration's encoder-cache lock around find().
class UnicodeEncoderCache {
public:
    static constexpr int kSize = 4;
    UnicodeEncoderCache() = default;
    UnicodeEncoderCache(const UnicodeEncoderCache&) = delete;
    UnicodeEncoderCache& operator=(const UnicodeEncoderCache&) = delete;
    ~UnicodeEncoderCache();

    // The encoder of that name (a hit moves to slot 0; a miss parses the configuration's
    // file and takes slot 0, releasing slot 3), with a reference for the caller; null when
    // the name cannot be loaded (the cache is then unchanged).
    UnicodeEncoderRef find(const ByteString& encodingName, EngineConfig& config);
    UnicodeEncoder* slot(int i) const { return slots_[i]; }

private:
    UnicodeEncoder* slots_[kSize] = {};
};
