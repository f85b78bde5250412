// The cross-reference table of one input PDF file: where each object lies, the newest trailer,
// objects inside object streams, the repair scan of damaged files and the decryption state.
//
// Offsets in slots count from the "%" of the file's header (the base stream's start offset);
// offsets in the repair list and stream data positions are absolute file positions. Slots are
// 32-bit, so the table never holds more than kMaxEntries entries and no offset beyond 2 GiB.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "reader/CipherKind.h"
#include "reader/PdfObject.h"

class ObjectParser;
class ObjectStream;
class PdfDict;
class Stream;
class StoredStream;

enum class XrefSlotKind : int32_t { Free = 0, Uncompressed = 1, Compressed = 2 };

struct XrefSlot {
    int32_t offset = -1;     // -1 = not set; Compressed: the object stream's number
    int32_t generation = 0;  // Compressed: the index inside the object stream
    XrefSlotKind kind = XrefSlotKind::Free;
};

class XrefTable {
public:
    // Caps that keep hostile input from allocating or recursing without bound.
    static constexpr int32_t kMaxEntries = 8388608;
    static constexpr int64_t kObjectStreamCacheBytes = 32 * 1024 * 1024;
    static constexpr int kMaxFetchNesting = 64;

    // Reads the table of the file under base (not owned; its start offset is where the header
    // was found), or rebuilds it by scanning the file when rebuild is set. isOk() tells success;
    // on failure errorCode() is 3.
    XrefTable(StoredStream* base, bool rebuild);
    ~XrefTable();
    XrefTable(const XrefTable&) = delete;
    XrefTable& operator=(const XrefTable&) = delete;

    bool isOk() const { return ok_; }
    int errorCode() const { return error_; }

    // Fetches object (num, gen), parsed at the given nesting depth, into out (owned by the
    // caller); its children are not resolved. Anything that cannot be fetched gives Null.
    PdfObject* loadObject(int32_t num, int32_t gen, PdfObject* out, int depth = 0);
    // The same with the generation taken from the slot (0 for objects in object streams).
    PdfObject* loadObjectByNumber(int32_t num, PdfObject* out);
    // How many fetches found no header "num gen obj" of the requested object at its offset (a
    // sign of a damaged table that the repair scan may mend).
    int32_t headerMismatchCount() const { return headerMismatches_; }
    // Whether this table came from the repair scan.
    bool isRebuilt() const { return rebuilt_; }
    // How many times the whole file was scanned for object headers: the repair scan that
    // rebuilds the table, and the scan made once when an in-use entry's offset holds no header
    // of its object (the object is then taken from the header the scan found).
    int32_t repairScanCount() const { return repairScans_; }
    // The numbers of in-use objects that could not be read (no header at their offset nor
    // found by the scan), ascending.
    const std::vector<int32_t>& unreadableObjects() const { return unreadable_; }

    // Entries.
    int32_t size() const { return static_cast<int32_t>(entries_.size()); }
    const XrefSlot& slot(int32_t num) const { return entries_[static_cast<size_t>(num)]; }
    // The highest object number given an entry; -1 when none.
    int32_t lastObjectNumber() const { return last_; }
    // The number of Uncompressed and Compressed slots.
    int32_t usedSlotCount() const;
    ObjectRef rootRef() const { return root_; }
    // The newest trailer dictionary (bound to this table); null when there is none.
    PdfDict* trailerDict() const;
    const PdfObject& trailer() const { return trailer_; }
    // The startxref value found at the end of the file (0 when none).
    int64_t startXref() const { return startXref_; }
    // 1 when the section read last was a cross-reference stream (0 for a rebuilt table).
    bool sectionIsStream() const { return sectionIsStream_; }
    // Whether the newest section (the one startxref points at) is a cross-reference stream.
    bool newestSectionIsStream() const { return newestIsStream_; }
    // The base stream over the whole file and the header's offset.
    StoredStream* baseStream() const { return base_; }
    int64_t startOffset() const { return start_; }

    // Repair list: the first recorded "endstream" at or after start (absolute positions).
    bool findStreamEnd(int64_t start, int64_t* end) const;
    // The length of stream data starting at dataStart (absolute) whose /Length says declared:
    // without a repair list the declared length; with one, the declared length when it ends on
    // "endstream" (after an optional line end), else the recorded end minus dataStart.
    int64_t repairedStreamLength(int64_t dataStart, int64_t declared) const;
    // The absolute position of the first "endstream" at or after from in this table's file,
    // for stream data whose /Length is missing or wrong. The file is scanned once per table
    // (the repair scan's list serves when there is one). False when there is none.
    bool findEndstream(int64_t from, int64_t* at);
    // The same for any storage (scanned from from to its end each time).
    static bool scanForEndstream(StoredStream* storage, int64_t from, int64_t* at);

    // Encryption state (installed by the document after construction). streams and strings
    // tell whether each kind is encrypted (a crypt filter of /Identity leaves one as written).
    void installFileKey(int32_t p, bool ownerPasswordOk, const uint8_t* key, int keyLength, int v,
                        CipherKind cipher, const std::string& o, const std::string& u,
                        const std::string& fileId, bool encryptMetadata, bool streams,
                        bool strings);
    // Copies the key into buffer (at least 32 bytes); false when there is no key.
    bool copyFileKey(uint8_t* buffer, int* length) const;
    bool isEncrypted() const { return encrypted_; }
    int32_t permissions() const { return p_; }
    bool ownerPasswordOk() const { return ownerPasswordOk_; }
    const uint8_t* fileKey() const { return fileKey_; }
    int fileKeyLength() const { return keyLength_; }
    int encryptVersion() const { return v_; }
    CipherKind cipherKind() const { return cipher_; }
    bool encryptMetadata() const { return encryptMetadata_; }
    const std::string& ownerHash() const { return o_; }
    const std::string& userHash() const { return u_; }
    const std::string& fileIdentifier() const { return fileId_; }
    // The object number of the trailer's /Encrypt reference; -1 when it is direct or absent.
    int32_t encryptObjectNumber() const { return encryptNum_; }

    // Whether strings and stream data of object num are decrypted (encrypted file, and num is
    // not the Encrypt dictionary's own object).
    bool isObjectDecrypted(int32_t num) const;
    // Whether the data of a stream with this dictionary stays as it is in an encrypted file:
    // every stream when streams are not encrypted, cross-reference streams, and metadata
    // streams when EncryptMetadata is false.
    bool isStreamLeftUnencrypted(const PdfDict* streamDict) const;
    // Whether every stream, or every string, stays as it is in an encrypted file (a crypt
    // filter of /Identity for that kind).
    bool areStreamsLeftUnencrypted() const { return encrypted_ && !streamsEncrypted_; }
    bool areStringsLeftUnencrypted() const { return encrypted_ && !stringsEncrypted_; }
    // A stream that decrypts source (owned) as data of object (num, gen); source itself when
    // the object is not decrypted.
    Stream* makeDecryptingStream(Stream* source, int32_t num, int32_t gen) const;
    // Decrypts bytes of a string or stream of object (num, gen) with this file's key; the
    // bytes unchanged when the object is not decrypted.
    std::string decryptBytes(int32_t num, int32_t gen, const char* data, size_t length) const;

    // The raw data window of a stream object fetched from this table: absolute file position
    // of its first byte and its length (clamped to the file). False for non-streams.
    static bool streamWindow(const PdfObject& stream, int64_t* start, int64_t* length);

private:
    friend class ObjectStream;
    struct CachedStream;

    // Table reading.
    bool findStartXref();
    bool readSection(int64_t offset, int64_t* prev, bool asXrefStm);
    bool readTableSection(ObjectParser& parser, int64_t offset, int64_t* prev);
    bool readStreamSection(const PdfObject& stream, int64_t* prev);
    bool readStreamEntries(Stream* stream, const int w[3], int64_t first, int64_t count);
    bool readXrefStm(const PdfObject& trailer);
    bool ensureSize(int64_t wanted, bool doubling);
    bool slotIsSettable(int32_t num) const;
    void storeEntry(int32_t num, int32_t offset, int32_t gen, XrefSlotKind kind);
    void bindTrailer();
    bool rebuild();
    void scanLines(bool noteEndstreams,
                   const std::function<void(const char*, size_t, int64_t)>& line);
    void scanLine(const char* line, size_t length, int64_t position);
    void scanObjectHeaders();
    bool scanTrailer(int64_t position, int64_t limit);
    Stream* windowAt(int64_t offset) const;
    Stream* objectWindowAt(int64_t offset);
    Stream* scannedWindowAt(int64_t offset);
    Stream* windowBefore(int64_t offset, const std::vector<int32_t>& starts) const;

    // Fetching.
    PdfObject* loadUncompressed(int32_t num, int32_t gen, const XrefSlot& slot, PdfObject* out,
                                int depth);
    PdfObject* loadCompressed(int32_t num, const XrefSlot& slot, PdfObject* out);
    struct CachedObject;
    bool parseObjectAt(int32_t num, int32_t gen, int32_t offset, bool moved, PdfObject* out,
                       int depth, CachedObject* cached);
    bool relocate(int32_t num, int32_t gen, int32_t offset, int32_t* found);
    void noteUnreadable(int32_t num);
    ObjectStream* objectStream(int32_t streamNum);

    StoredStream* base_;
    int64_t start_ = 0;
    int64_t fileSize_ = 0;
    std::vector<XrefSlot> entries_;
    int32_t last_ = -1;
    ObjectRef root_ = {-1, -1};
    bool ok_ = true;
    int error_ = 0;
    PdfObject trailer_;
    int64_t startXref_ = 0;
    std::vector<int64_t> repairEnds_;
    std::vector<std::pair<int64_t, int64_t>> trailerLines_;  // repair scan: line, dictionary
    std::vector<int64_t> endstreams_;  // every "endstream" of the file, once scanned
    bool endstreamsScanned_ = false;
    std::vector<int32_t> objectStarts_;  // offsets of Uncompressed slots, sorted (lazily)
    bool objectStartsSorted_ = false;
    bool sectionIsStream_ = false;
    bool newestIsStream_ = false;

    // Hybrid files: numbers that the classic section being read marked free, which its own
    // XRefStm may still fill (sorted).
    std::vector<int32_t> freedBySection_;
    bool readingXrefStm_ = false;
    std::vector<int64_t> xrefStmRead_;

    // Object streams: a cache bounded in bytes, most recently used first, and the streams
    // being loaded (a nested request for one of them gives Null).
    std::list<std::unique_ptr<ObjectStream>> cache_;
    int64_t cacheBytes_ = 0;
    std::vector<int32_t> loadingStreams_;

    // Dictionaries and arrays fetched from the file, kept so that the next fetch of the same
    // object (a font that every page of a split names, a page that the page tree, the
    // attachment scan and the page copy each fetch) is a copy of a reference instead of a
    // parse: one slot per object number modulo kObjectSlots, for objects of at most
    // kMaxCachedObjectBytes of text, so the cache does not grow with the file. Nothing that
    // fetches objects changes them, so the shared payload stays as parsed.
    struct CachedObject {
        int32_t num = -1;
        int32_t gen = 0;
        int64_t offset = -1;
        PdfObject value;
    };
    static constexpr int32_t kObjectSlots = 512;
    static constexpr int64_t kMaxCachedObjectBytes = 4096;
    void clearObjectCache();
    std::vector<CachedObject> objectCache_;
    int fetchNesting_ = 0;
    int32_t headerMismatches_ = 0;
    bool rebuilt_ = false;

    // The header scan made for fetches whose offset holds no header: the header found for
    // each number, every header's offset (ascending), and the objects taken from it.
    bool headersScanned_ = false;
    std::unordered_map<int32_t, XrefSlot> scannedHeaders_;
    std::vector<int32_t> scannedStarts_;
    std::unordered_map<int32_t, int32_t> relocated_;
    std::vector<int32_t> unreadable_;
    int32_t repairScans_ = 0;

    bool encrypted_ = false;
    int32_t p_ = 0xFFFC;
    bool ownerPasswordOk_ = false;
    uint8_t fileKey_[32] = {};
    int keyLength_ = 0;
    int v_ = 0;
    CipherKind cipher_ = CipherKind::Rc4;
    bool encryptMetadata_ = true;
    bool streamsEncrypted_ = true;
    bool stringsEncrypted_ = true;
    std::string o_, u_, fileId_;
    int32_t encryptNum_ = -1;
};
