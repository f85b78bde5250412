/*
 * Implements a chained table keyed by byte strings. The bucket array starts at 7 slots and grows
 * to 2n+1 whenever the entry count reaches the bucket count. Every find and remove goes through
 * lookup, which hashes the key with hashBytes and walks one chain comparing full keys. remove then
 * passes the hit to take, which unlinks it by walking the same chain again. Each entry has its own
 * heap bucket, and a key is deleted with its bucket only when the map was built owning keys.
 * Iteration keeps a heap state that scans bucket indices in order and each chain from its head.
 */
#include "reader/StrHashMap.h"

#include <cstring>

#include "reader/ByteString.h"
#include "reader/Memory.h"

StrHashMap::StrHashMap(bool owns) : ownsKeys(owns), size(7), len(0), tab(nullptr) {
    tab = static_cast<StrHashBucket**>(mem_alloc_n(size, sizeof(StrHashBucket*)));
    for (int32_t i = 0; i < size; ++i) tab[i] = nullptr;
}

StrHashMap::~StrHashMap() {
    for (int32_t i = 0; i < size; ++i) {
        while (StrHashBucket* p = tab[i]) {
            tab[i] = p->next;
            if (ownsKeys) delete p->key;
            delete p;
        }
    }
    mem_free(tab);
}

uint32_t StrHashMap::hashBytes(const char* bytes, int32_t n) {
    uint32_t h = 0;
    // Example: the bytes "ab" give 17 * 97 + 98 = 1747. Bytes are taken unsigned, so values above
    // 127 never go negative.
    for (int32_t i = 0; i < n; ++i) h = 17 * h + static_cast<unsigned char>(bytes[i]);
    return h;
}

int32_t StrHashMap::hash(const ByteString* key) const {
    return static_cast<int32_t>(hashBytes(key->data(), key->length()) %
                                static_cast<uint32_t>(size));
}

int32_t StrHashMap::hashCStr(const char* key) const {
    return static_cast<int32_t>(hashBytes(key, static_cast<int32_t>(std::strlen(key))) %
                                static_cast<uint32_t>(size));
}

void StrHashMap::add(ByteString* key, void* value) {
    // The table grows before hashing because expand changes size and so the bucket a key falls in.
    // With 7 buckets, the 8th add grows the table to 15.
    if (len >= size) expand();
    int32_t h = hash(key);
    StrHashBucket* p = new StrHashBucket;
    p->key = key;
    p->val.p = value;
    p->next = tab[h];
    tab[h] = p;
    ++len;
}

void StrHashMap::add(ByteString* key, int32_t value) {
    // The entry is inserted with a null pointer and the int is then written through the union. The
    // new entry heads its chain, and hash is recomputed after any growth inside add, so
    // tab[hash(key)] is that entry.
    add(key, static_cast<void*>(nullptr));
    tab[hash(key)]->val.i = value;
}

StrHashBucket* StrHashMap::lookup(const ByteString* key, int32_t* h) const {
    *h = hash(key);
    for (StrHashBucket* p = tab[*h]; p; p = p->next) {
        // The first match from the head is the most recently added entry for that key.
        if (p->key->compare(*key) == 0) return p;
    }
    return nullptr;
}

StrHashBucket* StrHashMap::lookup(const char* key, int32_t* h) const {
    *h = hashCStr(key);
    for (StrHashBucket* p = tab[*h]; p; p = p->next) {
        if (p->key->compareCStr(key) == 0) return p;
    }
    return nullptr;
}

void* StrHashMap::find(const ByteString* key) const {
    int32_t h;
    StrHashBucket* p = lookup(key, &h);
    return p ? p->val.p : nullptr;
}

void* StrHashMap::find(const char* key) const {
    int32_t h;
    StrHashBucket* p = lookup(key, &h);
    return p ? p->val.p : nullptr;
}

int32_t StrHashMap::findInt(const ByteString* key) const {
    int32_t h;
    StrHashBucket* p = lookup(key, &h);
    // A missing key and a stored 0 both give 0.
    return p ? p->val.i : 0;
}

int32_t StrHashMap::findInt(const char* key) const {
    int32_t h;
    StrHashBucket* p = lookup(key, &h);
    return p ? p->val.i : 0;
}

StrHashValue StrHashMap::take(StrHashBucket* hit, int32_t h) {
    StrHashValue v{};
    // A miss returns a zeroed value and leaves the map unchanged.
    if (!hit) return v;
    v = hit->val;
    // The walk uses a pointer to the link that holds hit, so the head and inner links are unlinked
    // the same way.
    StrHashBucket** q = &tab[h];
    while (*q != hit) q = &(*q)->next;
    *q = hit->next;
    if (ownsKeys) delete hit->key;
    delete hit;
    --len;
    return v;
}

void* StrHashMap::remove(const ByteString* key) {
    int32_t h;
    StrHashBucket* p = lookup(key, &h);
    return take(p, h).p;
}

void* StrHashMap::remove(const char* key) {
    int32_t h;
    StrHashBucket* p = lookup(key, &h);
    return take(p, h).p;
}

int32_t StrHashMap::removeInt(const ByteString* key) {
    int32_t h;
    StrHashBucket* p = lookup(key, &h);
    return take(p, h).i;
}

int32_t StrHashMap::removeInt(const char* key) {
    int32_t h;
    StrHashBucket* p = lookup(key, &h);
    return take(p, h).i;
}

void StrHashMap::startIteration(StrHashIter** iter) const {
    *iter = new StrHashIter;
    (*iter)->bucketIndex = -1;
    (*iter)->entry = nullptr;
}

bool StrHashMap::nextEntry(StrHashIter** iter, ByteString** key, void** value) const {
    // A null state means iteration has already ended, so further calls keep returning false.
    if (!*iter) return false;
    // The first call has no entry yet and goes straight to the bucket scan, which starts at index
    // 0 because bucketIndex begins at -1.
    if ((*iter)->entry) (*iter)->entry = (*iter)->entry->next;
    while (!(*iter)->entry) {
        // Past the last bucket the state is deleted and the caller's pointer is nulled, so
        // endIteration is not needed after a false result.
        if (++(*iter)->bucketIndex >= size) {
            delete *iter;
            *iter = nullptr;
            return false;
        }
        (*iter)->entry = tab[(*iter)->bucketIndex];
    }
    *key = (*iter)->entry->key;
    *value = (*iter)->entry->val.p;
    return true;
}

bool StrHashMap::nextEntry(StrHashIter** iter, ByteString** key, int32_t* value) const {
    void* p;
    // The int is read from the entry the pointer call stopped on. After a false result the state
    // is already gone.
    if (!nextEntry(iter, key, &p)) return false;
    *value = (*iter)->entry->val.i;
    return true;
}

void StrHashMap::endIteration(StrHashIter** iter) const {
    delete *iter;
    *iter = nullptr;
}

void StrHashMap::expand() {
    // Sizes run 7, 15, 31, 63, and so on. The sum is computed in 64 bits so the doubling cannot
    // overflow before the check.
    int64_t newSize = int64_t{size} * 2 + 1;
    if (newSize > INT32_MAX / static_cast<int64_t>(sizeof(void*))) throw GMemException();
    StrHashBucket** old = tab;
    int32_t oldSize = size;
    size = static_cast<int32_t>(newSize);
    tab = static_cast<StrHashBucket**>(mem_alloc_n(size, sizeof(StrHashBucket*)));
    for (int32_t i = 0; i < size; ++i) tab[i] = nullptr;
    // Buckets are relinked into the new array, not copied, so bucket structs and keys keep their
    // addresses.
    for (int32_t i = 0; i < oldSize; ++i) {
        while (StrHashBucket* p = old[i]) {
            old[i] = p->next;
            int32_t h = hash(p->key);
            p->next = tab[h];
            tab[h] = p;
        }
    }
    mem_free(old);
}
