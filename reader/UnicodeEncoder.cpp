/*
 * Encodes Unicode code points as byte codes of an encoding, through a function, a supplied range
 * table or a table parsed from a unicodeMap file. Parsing turns each line into a range or an extra
 * mapping, and finishRanges then sorts the ranges so that encode can bisect them before it scans
 * the extras. The cache keeps kSize encoders, most recently used first, parsing an encoder on a
 * miss and releasing the one pushed out of the last slot.
 */
#include "reader/UnicodeEncoder.h"

#include <algorithm>
#include <cstring>

#include "reader/EngineConfig.h"
#include "reader/FileUtil.h"

namespace {

// Keeps codeBytes within the 16-byte code buffer in parseLine.
constexpr int kMaxCodeDigits = 32;  // 16 bytes

// Hexadecimal value of a token of 1 to 8 digits; false for anything else.
bool hexValue(const char* tok, uint32_t* value)
{
    size_t n = std::strlen(tok);
    if (n == 0 || n > 8)
        return false;
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        char c = tok[i];
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0)
            return false;
        // At most 8 digits, so no bits are shifted out: "ff" gives 255.
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    *value = v;
    return true;
}

// A code token: an even number of hex digits, at most 32; its bytes go to out.
int codeBytes(const char* tok, char* out)
{
    size_t n = std::strlen(tok);
    if (n == 0 || n % 2 != 0 || n > kMaxCodeDigits)
        return 0;
    for (size_t i = 0; i < n; i += 2) {
        // Each pair is checked on its own, so "0A1B" gives bytes 0x0A and 0x1B; one bad digit
        // makes the whole token 0.
        char pair[3] = {tok[i], tok[i + 1], 0};
        uint32_t v;
        if (!hexValue(pair, &v))
            return 0;
        out[i / 2] = static_cast<char>(v);
    }
    return static_cast<int>(n / 2);
}

// The first byte is most significant: 0x12 0x34 gives 0x1234. Callers pass 1 to 4 bytes, so the
// value fits.
uint32_t bigEndianValue(const char* bytes, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | static_cast<unsigned char>(bytes[i]);
    return v;
}

}  // namespace

UnicodeEncoder::UnicodeEncoder(const ByteString& name) : name_(name), kind_(FromFile) {}

UnicodeEncoder::UnicodeEncoder(const ByteString& name, bool outputIsUnicode, const Range* ranges,
                               int32_t count)
    : name_(name), kind_(RangeTable), outputIsUnicode_(outputIsUnicode), ranges_(ranges),
      rangeCount_(count)
{
}

UnicodeEncoder::UnicodeEncoder(const ByteString& name, bool outputIsUnicode, EncodeFunc func)
    : name_(name), kind_(Function), outputIsUnicode_(outputIsUnicode), func_(func)
{
}

UnicodeEncoder* UnicodeEncoder::parse(const ByteString& encodingName, EngineConfig& config)
{
    FILE* file = config.openUnicodeMapFile(encodingName);
    if (!file)
        return nullptr;
    UnicodeEncoder* encoder = parseFile(encodingName, file);
    std::fclose(file);
    return encoder;
}

UnicodeEncoder* UnicodeEncoder::parseFile(const ByteString& encodingName, FILE* file)
{
    // Lines that do not parse are skipped, so an empty file still gives an encoder, one that maps
    // nothing.
    UnicodeEncoder* encoder = new UnicodeEncoder(encodingName);
    char line[256];
    while (readFileLine(line, sizeof line, file))
        encoder->parseLine(line);
    // Must follow the last line: it points ranges_ into ownRanges_, and any later push_back could
    // move that storage.
    encoder->finishRanges();
    return encoder;
}

// "first last code" is a range, "u code" a one-point range (code of up to 4 bytes) or an extra
// mapping (5 to 16 bytes). Code tokens of odd length or above 32 digits are skipped.
void UnicodeEncoder::parseLine(char* line)
{
    const char* delims = " \t\r\n";
    char* save = nullptr;
    char* tok[3] = {};
    int n = 0;
    // Tokens after the third are ignored.
    for (char* t = strtok_r(line, delims, &save); t && n < 3; t = strtok_r(nullptr, delims, &save))
        tok[n++] = t;
    uint32_t first, last;
    char code[16];
    if (n < 2 || !hexValue(tok[0], &first))
        return;
    if (n == 3) {
        int nBytes = codeBytes(tok[2], code);
        // "0041 005A 41" maps U+0041..U+005A to the one-byte codes 0x41..0x5A; a reversed range or
        // a code longer than 4 bytes is dropped.
        if (nBytes >= 1 && nBytes <= 4 && hexValue(tok[1], &last) && first <= last)
            ownRanges_.push_back({first, last, bigEndianValue(code, nBytes),
                                  static_cast<uint32_t>(nBytes)});
        return;
    }
    int nBytes = codeBytes(tok[1], code);
    if (nBytes >= 1 && nBytes <= 4) {
        ownRanges_.push_back(
            {first, first, bigEndianValue(code, nBytes), static_cast<uint32_t>(nBytes)});
    } else if (nBytes > 4) {
        // Extras hold codes of 5 to 16 bytes and are searched linearly in encode.
        Extra extra{first, {}, nBytes};
        std::memcpy(extra.bytes, code, static_cast<size_t>(nBytes));
        extras_.push_back(extra);
    }
}

// Bisection needs sorted ranges that do not overlap: a one-point range inside a wider one
// would hide the wider one's tail. Ranges are stable-sorted and any that overlaps the range
// kept before it is dropped.
void UnicodeEncoder::finishRanges()
{
    std::stable_sort(ownRanges_.begin(), ownRanges_.end(),
                     [](const Range& a, const Range& b) { return a.first < b.first; });
    std::vector<Range> kept;
    for (const Range& r : ownRanges_) {
        // Ranges 20-7E and 41-41 keep only 20-7E, since 41 is not above 7E; the stable sort lets
        // the earlier line win among equal starts.
        if (kept.empty() || r.first > kept.back().last)
            kept.push_back(r);
    }
    ownRanges_.swap(kept);
    ranges_ = ownRanges_.data();
    rangeCount_ = static_cast<int32_t>(ownRanges_.size());
}

void UnicodeEncoder::addRef() { refs_.add(); }

void UnicodeEncoder::release()
{
    if (refs_.drop())
        delete this;
}

int32_t UnicodeEncoder::refCount() const { return refs_.count(); }

int UnicodeEncoder::encode(uint32_t u, char* buf, int size) const
{
    if (kind_ == Function)
        return func_(u, buf, size);
    // Bisection ends on the last range whose first is at most u; below ranges_[0].first no range
    // can hold it.
    if (rangeCount_ > 0 && u >= ranges_[0].first) {
        int32_t lo = 0, hi = rangeCount_;
        while (hi - lo > 1) {
            int32_t mid = (lo + hi) / 2;
            if (u < ranges_[mid].first)
                hi = mid;
            else
                lo = mid;
        }
        const Range& r = ranges_[lo];
        if (u <= r.last) {
            int n = static_cast<int>(r.nBytes);
            if (size < n)
                return 0;
            // With range 0041-005A and code 0x41, u = 0x43 gives 0x43; bytes are written most
            // significant first.
            uint32_t code = r.code + (u - r.first);
            for (int i = n - 1; i >= 0; --i, code >>= 8)
                buf[i] = static_cast<char>(code & 0xFF);
            return n;
        }
    }
    for (const Extra& e : extras_) {
        if (e.u == u) {
            // A buffer that is too small gives 0, the same as an unmapped code point.
            if (e.nBytes > size)
                return 0;
            std::memcpy(buf, e.bytes, static_cast<size_t>(e.nBytes));
            return e.nBytes;
        }
    }
    return 0;
}

int utf8Encode(uint32_t u, char* buf, int size)
{
    // U+00E9 becomes C3 A9: 0xC0 | (0xE9 >> 6) and 0x80 | (0xE9 & 0x3F).
    auto put = [buf](int i, uint32_t v) { buf[i] = static_cast<char>(v); };
    if (u < 0x80) {
        if (size < 1)
            return 0;
        put(0, u);
        return 1;
    }
    if (u < 0x800) {
        if (size < 2)
            return 0;
        put(0, 0xC0 | (u >> 6));
        put(1, 0x80 | (u & 0x3F));
        return 2;
    }
    if (u < 0x10000) {
        if (size < 3)
            return 0;
        put(0, 0xE0 | (u >> 12));
        put(1, 0x80 | ((u >> 6) & 0x3F));
        put(2, 0x80 | (u & 0x3F));
        return 3;
    }
    // Values above 0x10FFFF have no UTF-8 form and give 0.
    if (u > 0x10FFFF || size < 4)
        return 0;
    put(0, 0xF0 | (u >> 18));
    put(1, 0x80 | ((u >> 12) & 0x3F));
    put(2, 0x80 | ((u >> 6) & 0x3F));
    put(3, 0x80 | (u & 0x3F));
    return 4;
}

int ucs2Encode(uint32_t u, char* buf, int size)
{
    // Only BMP values, as two big-endian bytes.
    if (u > 0xFFFF || size < 2)
        return 0;
    buf[0] = static_cast<char>(u >> 8);
    buf[1] = static_cast<char>(u & 0xFF);
    return 2;
}

UnicodeEncoderCache::~UnicodeEncoderCache()
{
    // Drops the one reference the cache holds for each slot.
    for (UnicodeEncoder*& e : slots_) {
        if (e)
            e->release();
        e = nullptr;
    }
}

UnicodeEncoderRef UnicodeEncoderCache::find(const ByteString& encodingName, EngineConfig& config)
{
    for (int i = 0; i < kSize; ++i) {
        if (slots_[i] && slots_[i]->matches(encodingName)) {
            UnicodeEncoder* hit = slots_[i];
            // Moves the hit to slot 0, shifting the slots before it down by one.
            for (int j = i; j > 0; --j)
                slots_[j] = slots_[j - 1];
            slots_[0] = hit;
            return UnicodeEncoderRef::share(hit);
        }
    }
    UnicodeEncoder* fresh = UnicodeEncoder::parse(encodingName, config);
    if (!fresh)
        return {};
    // When the cache is full, the last map is released before the shift overwrites its pointer.
    if (slots_[kSize - 1])
        slots_[kSize - 1]->release();
    for (int j = kSize - 1; j > 0; --j)
        slots_[j] = slots_[j - 1];
    slots_[0] = fresh;  // the cache keeps the creation reference
    return UnicodeEncoderRef::share(fresh);
}
