/*
 * Builds CMaps that map byte codes of 1 to 4 bytes to CIDs, held as a 256-way tree of Vectors. A
 * CMap comes from a named file through the engine configuration, from an embedded stream, or as an
 * identity map with no tree. parse reads PostScript tokens and passes cidchar and cidrange entries
 * to addCids, while usecmap merges another CMap's tree through copyFrom. A thread-local LoadState
 * bounds nesting and refuses a CMap already being loaded. CMapRegistry keeps a small
 * most-recently-used cache of named CMaps, each holding one reference of its own.
 */
#include "reader/CMap.h"

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "reader/Diagnostics.h"
#include "reader/EngineConfig.h"
#include "reader/PdfDict.h"
#include "reader/PdfObject.h"
#include "reader/Stream.h"
#include "reader/StoredStream.h"
#include "reader/ToUnicodeMap.h"

namespace {

// Loads in progress on this thread: usecmap chains are bounded in depth and a CMap that is
// already being loaded is not loaded again (a cycle ends there).
struct LoadState {
    int depth = 0;
    std::vector<std::string> inProgress;
};
thread_local LoadState loadState;

// Raises the depth and pushes its key for its lifetime; guards must end in reverse order of
// creation, since pop_back removes the last key. An empty key raises the depth but is not
// recorded.
class LoadGuard {
public:
    explicit LoadGuard(std::string key) : key_(std::move(key))
    {
        ++loadState.depth;
        if (!key_.empty())
            loadState.inProgress.push_back(key_);
    }
    ~LoadGuard()
    {
        --loadState.depth;
        if (!key_.empty())
            loadState.inProgress.pop_back();
    }
    static bool refused(const std::string& key)
    {
        // The depth is tested first, so once kMaxUseDepth loads are nested every further one is
        // refused, whatever its key.
        if (loadState.depth >= CMap::kMaxUseDepth)
            return true;
        for (const std::string& k : loadState.inProgress) {
            if (k == key)
                return true;
        }
        return false;
    }

private:
    std::string key_;
};

int fileChar(void* arg) { return std::fgetc(static_cast<FILE*>(arg)); }
int streamChar(void* arg) { return static_cast<Stream*>(arg)->readByte(); }

bool is(const char* tok, const char* text) { return std::strcmp(tok, text) == 0; }

// The runtime's integer conversion of a CID, kept within 0..0xFFFFFFFF.
uint32_t toCid(const char* tok)
{
    long long v = 0;
    // from_chars accepts no leading '+', so it is skipped. An out-of-range value gives 0 when
    // negative and 0xFFFFFFFF otherwise, and text that does not parse gives 0. Characters after
    // the digits are ignored, so "12abc" gives 12.
    const char* p = tok + (tok[0] == '+' ? 1 : 0);
    auto [ptr, ec] = std::from_chars(p, p + std::strlen(p), v);
    if (ec == std::errc::result_out_of_range)
        return p[0] == '-' ? 0 : 0xFFFFFFFFu;
    if (ec != std::errc() || v < 0)
        return 0;
    return v > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

// A framed code "<hh..>" of 1 to 4 bytes: its value and byte count.
bool framedCode(const char* tok, int len, uint32_t* code, int* nBytes)
{
    // Only an even length from 4 to 10 is accepted, so "<41>" is one byte and "<00010203>" is
    // four. nBytes is set before the digits are checked.
    if (len < 4 || len % 2 != 0 || tok[0] != '<' || tok[len - 1] != '>' || len > 10)
        return false;
    *nBytes = (len - 2) / 2;
    return parseHexText(tok + 1, len - 2, code);
}

std::string loadKey(const ByteString& collection, const ByteString& name)
{
    // The NUL separator keeps collection "AB" with name "C" apart from "A" with "BC".
    return std::string(collection.view()) + '\0' + std::string(name.view());
}

}  // namespace

CMap::CMap(const ByteString& collection, const ByteString* name, bool identity, int32_t wMode)
    : collection_(collection), name_(name ? std::make_unique<ByteString>(*name) : nullptr),
      identity_(identity), wMode_(wMode)
{
    if (!identity)
        root_.reset(newVector());
}

CMap::~CMap() = default;

SharedRef<CMap> CMap::createEmpty(const ByteString& collection)
{
    return SharedRef<CMap>::adopt(new CMap(collection, nullptr, false, 0));
}

SharedRef<CMap> CMap::load(const ByteString& collection, const PdfObject& obj)
{
    if (obj.isName()) {
        ByteString name(obj.getName());
        EngineConfig* config = currentEngineConfig();
        // The identity CMaps need no configuration.
        SharedRef<CMap> cmap =
            config ? config->cmapFor(collection, name) : identity(collection, name);
        // A null result is reported and still returned, so callers must check it.
        if (!cmap)
            reportError(ErrorCategory::SyntaxError, -1,
                        "Unknown CMap '{0:t}' for character collection '{1:t}'", &name,
                        &collection);
        return cmap;
    }
    if (obj.isStream()) {
        SharedRef<CMap> cmap = parseStream(collection, obj.getStream());
        if (!cmap)
            reportError(ErrorCategory::SyntaxError, -1, "Invalid CMap in Type 0 font");
        return cmap;
    }
    reportError(ErrorCategory::SyntaxError, -1, "Invalid Encoding in Type 0 font");
    return {};
}

SharedRef<CMap> CMap::loadNamed(CMapRegistry* cache, const ByteString& collection,
                                const ByteString& name)
{
    std::string key = loadKey(collection, name);
    // A refused key is treated like a missing file: it falls through to the identity names and
    // otherwise to the error.
    FILE* file = LoadGuard::refused(key) ? nullptr
                                         : cache->config().openCMapFile(collection, name);
    if (file) {
        LoadGuard guard(key);
        SharedRef<CMap> cmap = SharedRef<CMap>::adopt(new CMap(collection, &name, false, 0));
        // Passing the registry lets usecmap inside the file resolve through it; the guard is held
        // while those nested loads run, so they see this key.
        cmap->parse(cache, fileChar, file);
        std::fclose(file);
        return cmap;
    }
    if (SharedRef<CMap> cmap = identity(collection, name))
        return cmap;
    reportError(ErrorCategory::SyntaxError, -1,
                "Couldn't find '{0:t}' CMap file for '{1:t}' collection", &name, &collection);
    return {};
}

SharedRef<CMap> CMap::identity(const ByteString& collection, const ByteString& name)
{
    if (!isIdentityName(name))
        return {};
    // Identity-V selects writing mode 1, while Identity and Identity-H select 0.
    const int mode = name.compareCStr("Identity-V") == 0 ? 1 : 0;
    return SharedRef<CMap>::adopt(new CMap(collection, &name, true, mode));
}

bool CMap::isIdentityName(const ByteString& name)
{
    return name.compareCStr("Identity") == 0 || name.compareCStr("Identity-H") == 0 ||
           name.compareCStr("Identity-V") == 0;
}

SharedRef<CMap> CMap::parseStream(const ByteString& collection, Stream* stream)
{
    // The result is never null: a refused stream still yields this empty CMap.
    SharedRef<CMap> cmap = createEmpty(collection);
    // A stream already being read (a /UseCMap chain that leads back to it) is not read again.
    // Streams are keyed by where their data starts in the file (each fetch makes a new object).
    StoredStream* root = stream->rootStream();
    // A stream with no root stream uses -1, so all such streams share one key.
    std::string key = "\1stream@" + std::to_string(root ? root->startOffset() : -1);
    if (LoadGuard::refused(key)) {
        reportError(ErrorCategory::SyntaxError, -1, "Collision in usecmap");
        return cmap;
    }
    LoadGuard guard{key};
    if (PdfDict* dict = stream->streamDict()) {
        ScopedObject use;
        dict->find("UseCMap", use.get());
        // The UseCMap base is merged before the stream's own entries are parsed, so later entries
        // overwrite its CIDs.
        if (!use.get()->isNull() && !use.get()->isNone())
            cmap->useCMapObject(*use.get());
    }
    stream->restart();
    // With no registry, usecmap inside a stream resolves through the current engine configuration.
    cmap->parse(nullptr, streamChar, stream);
    stream->finish();
    return cmap;
}

// prev holds the token before cur, used as the operand of usecmap or as the /WMode key. After
// either is handled, a fresh token is read into prev so the operator or value is not taken as the
// key of what follows.
void CMap::parse(CMapRegistry* cache, PostScriptTokenReader::CharFunc getc, void* arg)
{
    PostScriptTokenReader reader(getc, arg);
    char prev[256], cur[256];
    int len;
    if (!reader.nextToken(prev, sizeof prev, &len))
        return;
    while (reader.nextToken(cur, sizeof cur, &len)) {
        if (is(cur, "usecmap")) {
            if (prev[0] == '/')
                useCMap(cache, ByteString(prev + 1));
            if (!reader.nextToken(prev, sizeof prev, &len))
                return;
        } else if (is(prev, "/WMode")) {
            // A value that is not a number gives mode 0.
            wMode_ = static_cast<int32_t>(toCid(cur));
            if (!reader.nextToken(prev, sizeof prev, &len))
                return;
        } else if (is(cur, "begincidchar")) {
            parseCidChars(reader);
        } else if (is(cur, "begincidrange")) {
            parseCidRanges(reader);
        } else {
            std::memcpy(prev, cur, static_cast<size_t>(len) + 1);
        }
    }
}

void CMap::parseCidChars(PostScriptTokenReader& reader)
{
    char code[256], cid[256];
    int codeLen, cidLen;
    // A missing CID or an early end marker abandons the block, while a badly framed code skips
    // only its pair.
    while (reader.nextToken(code, sizeof code, &codeLen) && !is(code, "endcidchar")) {
        if (!reader.nextToken(cid, sizeof cid, &cidLen) || is(cid, "endcidchar")) {
            reportError(ErrorCategory::SyntaxError, -1, "Illegal entry in cidchar block in CMap");
            return;
        }
        uint32_t value;
        int nBytes;
        if (!framedCode(code, codeLen, &value, &nBytes)) {
            reportError(ErrorCategory::SyntaxError, -1, "Illegal entry in cidchar block in CMap");
            continue;
        }
        addCids(value, value, nBytes, toCid(cid));
    }
}

void CMap::parseCidRanges(PostScriptTokenReader& reader)
{
    char first[256], last[256], cid[256];
    int firstLen, lastLen, cidLen;
    while (reader.nextToken(first, sizeof first, &firstLen) && !is(first, "endcidrange")) {
        if (!reader.nextToken(last, sizeof last, &lastLen) || is(last, "endcidrange") ||
            !reader.nextToken(cid, sizeof cid, &cidLen) || is(cid, "endcidrange")) {
            reportError(ErrorCategory::SyntaxError, -1, "Illegal entry in cidrange block in CMap");
            return;
        }
        // Range ends that are not framed alike, or are of equal odd or short length, are skipped
        // without a report; only lengths over 10 are reported.
        if (first[0] != '<' || last[0] != '<' || firstLen != lastLen || firstLen < 4 ||
            firstLen % 2 != 0)
            continue;
        uint32_t lo, hi;
        int nBytes, nBytes2;
        if (firstLen > 10) {
            reportError(ErrorCategory::SyntaxError, -1, "Illegal entry in cidrange block in CMap");
            continue;
        }
        if (framedCode(first, firstLen, &lo, &nBytes) && framedCode(last, lastLen, &hi, &nBytes2))
            addCids(lo, hi, nBytes, toCid(cid));
    }
}

CMap::Vector* CMap::newVector()
{
    // The count covers every vector of this CMap, the root included, and is checked against
    // kMaxVectors.
    ++vectorCount_;
    return new Vector();
}

// The last-level vector of a code (creating sub-vectors for its high bytes); null at the cap.
CMap::Vector* CMap::descend(uint32_t code, int nBytes)
{
    // Follows the code's bytes from high to low, stopping before the last one. For example, code
    // 0x1234 with two bytes takes entry 0x12 of the root and returns its sub-vector, whose entry
    // 0x34 holds the CID. A new sub-vector replaces any CID its entry held.
    Vector* v = root_.get();
    for (int i = nBytes - 1; i > 0; --i) {
        Entry& e = v->entries[(code >> (8 * i)) & 0xFF];
        if (!e.sub) {
            if (vectorCount_ >= kMaxVectors)
                return nullptr;
            e.sub.reset(newVector());
            e.cid = 0;
        }
        v = e.sub.get();
    }
    return v;
}

// Maps every code of first..last (a range may cross final vectors, as <0000> <FFFF> does),
// one final vector at a time, with CIDs computed in 64 bits. Ranges above the caps are refused.
void CMap::addCids(uint32_t first, uint32_t last, int nBytes, uint32_t firstCid)
{
    if (!root_ || nBytes < 1 || nBytes > 4 || last < first)
        return;
    // Checks in 64 bits that the range has at most kMaxRangeCodes codes and that its last CID fits
    // in 32 bits. For example, <0000> <FFFF> starting at CID 0xFFFFFFF0 is refused.
    if (int64_t(last) - first + 1 > kMaxRangeCodes ||
        int64_t(firstCid) + (int64_t(last) - first) > 0xFFFFFFFFLL) {
        reportError(ErrorCategory::SyntaxError, -1, "Illegal entry in cidrange block in CMap");
        return;
    }
    int64_t code = first;
    while (code <= last) {
        Vector* v = descend(static_cast<uint32_t>(code), nBytes);
        if (!v) {
            reportError(ErrorCategory::SyntaxError, -1, "Illegal entry in cidrange block in CMap");
            return;
        }
        // Each pass runs from the code's low byte to 0xFF or to last, whichever comes first. For
        // example, 0x00FE..0x0102 with two bytes fills FE and FF in the vector under 0x00, then
        // 00..02 in the vector under 0x01, with the CIDs continuing across.
        int64_t low = code & 0xFF;
        int64_t span = std::min<int64_t>(0xFF - low, int64_t(last) - code);
        for (int64_t b = low; b <= low + span; ++b, ++code) {
            Entry& e = v->entries[b];
            // An entry already holding a sub-vector (a longer code with this prefix) keeps it, but
            // code still advances so later CIDs stay aligned.
            if (e.sub)
                reportError(ErrorCategory::SyntaxError, -1,
                            "Invalid CID ({0:x} - {1:x} [{2:d} bytes]) in CMap",
                            static_cast<long long>(first), static_cast<long long>(last), nBytes);
            else
                e.cid = static_cast<uint32_t>(firstCid + (code - first));
        }
    }
}

bool CMap::copyVector(Vector* into, const Vector* from)
{
    // Merges recursively entry by entry, creating target sub-vectors as needed. Each source entry
    // without a sub-vector overwrites the target's CID. Returns false at the vector cap, leaving
    // the copy partial.
    for (int i = 0; i < 256; ++i) {
        const Entry& src = from->entries[i];
        Entry& dst = into->entries[i];
        if (src.sub) {
            if (!dst.sub) {
                if (vectorCount_ >= kMaxVectors)
                    return false;
                dst.sub.reset(newVector());
                dst.cid = 0;
            }
            if (!copyVector(dst.sub.get(), src.sub.get()))
                return false;
        } else if (dst.sub) {
            reportError(ErrorCategory::SyntaxError, -1, "Collision in usecmap");
        } else {
            dst.cid = src.cid;
        }
    }
    return true;
}

void CMap::copyFrom(CMap* other)
{
    // The identity flag is copied even when either tree is missing; an identity source has no
    // tree, so only the flag changes.
    identity_ = other->identity_;
    if (other->root_ && root_ && !copyVector(root_.get(), other->root_.get()))
        reportError(ErrorCategory::SyntaxError, -1, "Illegal entry in cidrange block in CMap");
}

void CMap::useCMap(CMapRegistry* cache, const ByteString& name)
{
    SharedRef<CMap> other;
    // A name unknown to the registry or configuration merges nothing and is not reported here.
    if (cache) {
        other = cache->find(collection_, name);
    } else if (EngineConfig* config = currentEngineConfig()) {
        other = config->cmapFor(collection_, name);
    }
    if (other)
        copyFrom(other.get());
}

void CMap::useCMapObject(const PdfObject& obj)
{
    if (SharedRef<CMap> other = load(collection_, obj))
        copyFrom(other.get());
}

void CMap::addRef() { refs_.add(); }

void CMap::release()
{
    // Deletes the CMap when drop returns true, so no pointer to it may be used after the last
    // release.
    if (refs_.drop())
        delete this;
}

int32_t CMap::refCount() const { return refs_.count(); }

bool CMap::matches(const ByteString& collection, const ByteString& name) const
{
    // CMaps without a name, such as those from streams or createEmpty, never match, so the
    // registry never returns them.
    return name_ && collection_.compare(collection) == 0 && name_->compare(name) == 0;
}

uint32_t CMap::lookupCid(const char* bytes, int length, uint32_t* code, int* used) const
{
    if (length <= 0) {
        *code = 0;
        *used = 0;
        return 0;
    }
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes);
    if (root_) {
        const Vector* v = root_.get();
        uint32_t c = 0;
        // Reads bytes through the tree until an entry with no sub-vector, returning its CID along
        // with the code and the number of bytes used. For example, bytes 12 34 in a two-byte tree
        // give code 0x1234 with used = 2. Running out of bytes while still in sub-vectors falls
        // through to the handling below.
        for (int i = 0; i < length && v; ++i) {
            c = (c << 8) | b[i];
            const Entry& e = v->entries[b[i]];
            if (!e.sub) {
                *code = c;
                *used = i + 1;
                return e.cid;
            }
            v = e.sub.get();
        }
    }
    // Without identity, one byte is consumed with CID 0. Identity reads two bytes as both code and
    // CID, so 01 02 gives 0x0102.
    if (!identity_ || length < 2) {
        *code = b[0];
        *used = 1;
        return 0;
    }
    *code = (uint32_t(b[0]) << 8) | b[1];
    *used = 2;
    return *code;
}

CMapRegistry::~CMapRegistry()
{
    // Each filled slot holds one reference owned by the registry.
    for (CMap*& c : slots_) {
        if (c)
            c->release();
        c = nullptr;
    }
}

SharedRef<CMap> CMapRegistry::find(const ByteString& collection, const ByteString& name)
{
    for (int i = 0; i < kSize; ++i) {
        if (slots_[i] && slots_[i]->matches(collection, name)) {
            CMap* hit = slots_[i];
            // A hit moves to slot 0 and the slots before it shift down one, keeping the most
            // recently used order; the caller gets an extra reference.
            for (int j = i; j > 0; --j)
                slots_[j] = slots_[j - 1];
            slots_[0] = hit;
            return SharedRef<CMap>::share(hit);
        }
    }
    // loadNamed may re-enter find for nested usecmap names and insert into slots_; the eviction
    // below runs after those insertions.
    SharedRef<CMap> fresh = CMap::loadNamed(this, collection, name);
    if (!fresh)
        return fresh;
    // The least recently used CMap loses only the cache's reference and stays alive while others
    // hold it.
    if (slots_[kSize - 1])
        slots_[kSize - 1]->release();
    for (int j = kSize - 1; j > 0; --j)
        slots_[j] = slots_[j - 1];
    slots_[0] = fresh.get();
    fresh->addRef();  // the cache's own reference
    return fresh;
}
