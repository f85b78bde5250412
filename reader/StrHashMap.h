// A chained hash table keyed by byte strings. Values are a pointer or an int in one slot and
// are never freed by the map; keys are deleted by the map only when it owns them.
#pragma once

#include <cstdint>

class ByteString;

union StrHashValue {
    void* p;
    int32_t i;
};

struct StrHashBucket {
    ByteString* key;
    StrHashValue val;
    StrHashBucket* next;
};

struct StrHashIter {
    int32_t bucketIndex;
    StrHashBucket* entry;
};

class StrHashMap {
public:
    explicit StrHashMap(bool ownsKeys = false);
    StrHashMap(const StrHashMap&) = delete;
    StrHashMap& operator=(const StrHashMap&) = delete;
    ~StrHashMap();

    // Adds an entry at the head of its chain (no duplicate check: the newest entry hides older
    // ones). When the map owns keys it takes ownership of key.
    void add(ByteString* key, void* value);
    void add(ByteString* key, int32_t value);
    // The first matching entry's value; null (0) when missing.
    void* find(const ByteString* key) const;
    void* find(const char* key) const;
    int32_t findInt(const ByteString* key) const;
    int32_t findInt(const char* key) const;
    // Unlinks the first matching entry (deleting its key when owned) and returns its value.
    void* remove(const ByteString* key);
    void* remove(const char* key);
    int32_t removeInt(const ByteString* key);
    int32_t removeInt(const char* key);

    // Iteration bucket by bucket along each chain. nextEntry returns false at the end, when it
    // has already deleted the state; endIteration deletes the state of an unfinished one.
    void startIteration(StrHashIter** iter) const;
    bool nextEntry(StrHashIter** iter, ByteString** key, void** value) const;
    bool nextEntry(StrHashIter** iter, ByteString** key, int32_t* value) const;
    void endIteration(StrHashIter** iter) const;

    int32_t length() const { return len; }
    int32_t bucketCount() const { return size; }

    // h = 17 * h + byte in unsigned 32-bit arithmetic, modulo the bucket count.
    static uint32_t hashBytes(const char* bytes, int32_t n);
    int32_t hash(const ByteString* key) const;
    int32_t hashCStr(const char* key) const;

private:
    void expand();
    StrHashBucket* lookup(const ByteString* key, int32_t* h) const;
    StrHashBucket* lookup(const char* key, int32_t* h) const;
    // Unlinks hit (may be null) from chain h and returns its value (zero when null).
    StrHashValue take(StrHashBucket* hit, int32_t h);

    bool ownsKeys;
    int32_t size;
    int32_t len;
    StrHashBucket** tab;
};
