// Maps from character codes or CIDs to Unicode text (one to eight values per code), read from
// ToUnicode CMaps, cidToUnicode and unicodeToUnicode files or byte tables. Reference-counted.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "reader/ByteString.h"
#include "reader/PostScriptTokenReader.h"
#include "reader/SharedRef.h"

class ToUnicodeMap {
public:
    static constexpr int kMaxValues = 8;
    static constexpr uint32_t kMaxCode = 0xFFFFFF;
    // Mappings one map holds at most (a report, then further ones are dropped).
    static constexpr int64_t kMaxMappings = int64_t(1) << 20;
    static constexpr int kMaxUseDepth = 16;

    ToUnicodeMap(const ToUnicodeMap&) = delete;
    ToUnicodeMap& operator=(const ToUnicodeMap&) = delete;

    // Every code maps to itself.
    static SharedRef<ToUnicodeMap> makeIdentity();
    // Line n holds the hexadecimal value of CID n; the tag is the collection.
    static SharedRef<ToUnicodeMap> fromCidToUnicodeFile(const ByteString& fileName,
                                                        const ByteString& collection);
    // Lines "code value..." (1 to 8 values); the tag is the file name.
    static SharedRef<ToUnicodeMap> fromUnicodeToUnicodeFile(const ByteString& fileName);
    static SharedRef<ToUnicodeMap> fromByteTable(const uint32_t values[256]);
    // Parses ToUnicode CMap text (a NUL ends it) with codes of codeBits (8, 16, else 32).
    static SharedRef<ToUnicodeMap> fromCMapText(const ByteString& text, int codeBits);
    void mergeCMapText(const ByteString& text, int codeBits);
    void parseCMap(PostScriptTokenReader::CharFunc getc, void* arg, int codeBits);

    // One parsed mapping: hexadecimal digits (4 per value when more than 4), the offset added
    // to the (last) value; UTF-16 surrogate pairs are joined into code points. A code that
    // already has a mapping gets the new one.
    void addMapping(uint32_t code, const char* digits, int length, uint32_t offset);
    // Sets decoded values (at most 8 kept); returns how many were stored.
    int assign(uint32_t code, const uint32_t* values, int count);
    // The code's values (at most capacity); 0 when none.
    int lookup(uint32_t code, uint32_t* out, int capacity) const;

    void addRef();
    void release();
    int32_t refCount() const;
    bool matches(const ByteString& tag) const { return tag_ && tag_->compare(tag) == 0; }
    int64_t mappingCount() const { return mappings_; }
    size_t directLength() const { return direct_.size(); }

private:
    struct Multi {
        uint32_t values[kMaxValues];
        int32_t count;
    };
    ToUnicodeMap(const ByteString* tag, bool identity, size_t directLength);
    ~ToUnicodeMap();
    bool ensureCode(uint32_t code);
    bool countNew(uint32_t code);
    void setDirect(uint32_t code, uint32_t value);
    void setMulti(uint32_t code, const Multi& multi);
    void parseBfChars(PostScriptTokenReader& reader, uint32_t maxCode);
    void parseBfRanges(PostScriptTokenReader& reader, uint32_t maxCode);
    void useCMapFile(const char* name, int codeBits);

    std::unique_ptr<ByteString> tag_;
    bool identity_;
    std::vector<uint32_t> direct_;
    std::unordered_map<uint32_t, Multi> multi_;
    int64_t mappings_ = 0;
    bool capReported_ = false;
    LockedRefCount refs_;
};

// A fixed number of maps, most recently used first, keyed by tag; holds one reference each.
class ToUnicodeCache {
public:
    explicit ToUnicodeCache(int size);
    ToUnicodeCache(const ToUnicodeCache&) = delete;
    ToUnicodeCache& operator=(const ToUnicodeCache&) = delete;
    ~ToUnicodeCache();

    SharedRef<ToUnicodeMap> find(const ByteString& tag);
    // Inserts at slot 0 with a reference of the cache's own, releasing the last slot's map.
    void add(ToUnicodeMap* map);

private:
    std::vector<ToUnicodeMap*> slots_;
};

// Joins each UTF-16 high surrogate followed by a low one into one code point (in place);
// returns the new count.
int joinSurrogatePairs(uint32_t* values, int count);
// True when every character is a hex digit: value = value * 16 + digit (32-bit wrap).
bool parseHexText(const char* text, int length, uint32_t* value);
