// CMaps: character codes of one to four bytes -> CIDs, read from CMap files, predefined
// identity CMaps or embedded CMap streams. Reference-counted.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "reader/ByteString.h"
#include "reader/PostScriptTokenReader.h"
#include "reader/SharedRef.h"

class CMapRegistry;
class Stream;
class PdfObject;

class CMap {
public:
    // Caps against hostile CMaps: 256-entry vectors per CMap, codes per range, nesting of
    // usecmap chains.
    static constexpr int kMaxVectors = 8192;
    static constexpr int64_t kMaxRangeCodes = 65536;
    static constexpr int kMaxUseDepth = 16;

    CMap(const CMap&) = delete;
    CMap& operator=(const CMap&) = delete;

    // A Name goes to the current configuration's CMap cache, a Stream to parseStream; null
    // (with a diagnostic) for anything else or when nothing loads.
    static SharedRef<CMap> load(const ByteString& collection, const PdfObject& obj);
    // Reads the named CMap file from the cache's configuration, else the identity CMaps
    // ("Identity", "Identity-H", "Identity-V"); null with a diagnostic otherwise. Called by the
    // cache on a miss, under its lock.
    static SharedRef<CMap> loadNamed(CMapRegistry* cache, const ByteString& collection,
                                     const ByteString& name);
    // The predefined "Identity", "Identity-H" (horizontal) and "Identity-V" (vertical) CMaps,
    // which need no configuration; null for any other name.
    static SharedRef<CMap> identity(const ByteString& collection, const ByteString& name);
    // True for the names of the predefined identity CMaps ("Identity", "Identity-H",
    // "Identity-V").
    static bool isIdentityName(const ByteString& name);
    // A CMap (never null) read from an embedded stream, with its /UseCMap entry (a chain that
    // leads back to a stream being read ends there).
    static SharedRef<CMap> parseStream(const ByteString& collection, Stream* stream);
    // A new empty, unnamed CMap with a zeroed root vector (for parse()).
    static SharedRef<CMap> createEmpty(const ByteString& collection);

    // Reads CMap syntax into this CMap. Nested usecmap loads use the cache when given (its lock
    // is already held), else the current configuration.
    void parse(CMapRegistry* cache, PostScriptTokenReader::CharFunc getc, void* arg);
    void useCMap(CMapRegistry* cache, const ByteString& name);
    void useCMapObject(const PdfObject& obj);

    void addRef();
    void release();
    int32_t refCount() const;

    bool matches(const ByteString& collection, const ByteString& name) const;
    const ByteString& collection() const { return collection_; }
    bool isIdentity() const { return identity_; }
    int32_t writingMode() const { return wMode_; }
    int vectorCount() const { return vectorCount_; }

    // The CID of the code at the start of bytes; sets the code and the number of bytes used
    // (0 when length is 0).
    uint32_t lookupCid(const char* bytes, int length, uint32_t* code, int* used) const;

private:
    struct Vector;
    struct Entry {
        std::unique_ptr<Vector> sub;  // set: one more code byte follows
        uint32_t cid = 0;
    };
    struct Vector {
        Entry entries[256];
    };

    CMap(const ByteString& collection, const ByteString* name, bool identity, int32_t wMode);
    ~CMap();
    Vector* newVector();
    Vector* descend(uint32_t code, int nBytes);
    void addCids(uint32_t first, uint32_t last, int nBytes, uint32_t firstCid);
    bool copyVector(Vector* into, const Vector* from);
    void copyFrom(CMap* other);
    void parseCidChars(PostScriptTokenReader& reader);
    void parseCidRanges(PostScriptTokenReader& reader);

    ByteString collection_;
    std::unique_ptr<ByteString> name_;  // null for a CMap read from a stream
    bool identity_ = false;
    int32_t wMode_ = 0;
    std::unique_ptr<Vector> root_;  // null for identity CMaps
    int vectorCount_ = 0;
    LockedRefCount refs_;
};

// The four CMaps used last, most recent first, keyed by collection and name; holds one
// reference on each. Not locked itself: the configuration's CMap-cache lock guards it.
class CMapRegistry {
public:
    static constexpr int kSize = 4;
    explicit CMapRegistry(class EngineConfig& config) : config_(config) {}
    CMapRegistry(const CMapRegistry&) = delete;
    CMapRegistry& operator=(const CMapRegistry&) = delete;
    ~CMapRegistry();

    // A hit moves to slot 0; a miss loads (loadNamed) and takes slot 0, releasing slot 3.
    SharedRef<CMap> find(const ByteString& collection, const ByteString& name);
    EngineConfig& config() const { return config_; }
    CMap* slot(int i) const { return slots_[i]; }

private:
    EngineConfig& config_;
    CMap* slots_[kSize] = {};
};
