/*
 * Builds maps from character codes to Unicode values out of fixed byte tables, CID and
 * unicodeToUnicode text files, and ToUnicode CMap text, which may pull in further CMap files
 * through usecmap. Each code up to kMaxCode holds either one value in direct_, which grows on
 * demand, or a value list in multi_ with its direct_ slot set to 0. A 0 slot with no list means
 * unmapped, except in identity maps, which store nothing and echo codes back. Every writer goes
 * through setDirect or setMulti, which count newly mapped codes against kMaxMappings. Maps are
 * shared by reference count, and ToUnicodeCache keeps some in most-recently-used order.
 */
#include "reader/ToUnicodeMap.h"

#include <cstring>
#include <string>

#include "reader/Diagnostics.h"
#include "reader/EngineConfig.h"
#include "reader/FileUtil.h"
#include "platform/Platform.h"

namespace {

// ToUnicode files reached through usecmap on this thread: bounded depth, no file twice.
thread_local std::vector<std::string> useInProgress;

// fgetc gives EOF, a negative value, at the end of the file, which the token reader takes as the
// end.
int fileChar(void* arg) { return std::fgetc(static_cast<FILE*>(arg)); }

struct TextSource {
    const char* p;
    const char* end;
};
int textChar(void* arg)
{
    TextSource* s = static_cast<TextSource*>(arg);
    // A NUL byte ends the text early, just like the end pointer.
    if (s->p >= s->end || *s->p == 0)
        return -1;
    return static_cast<unsigned char>(*s->p++);
}

bool is(const char* tok, const char* text) { return std::strcmp(tok, text) == 0; }

// A token shorter than 2 bytes is never framed.
bool framed(const char* tok, int len) { return len >= 2 && tok[0] == '<' && tok[len - 1] == '>'; }

FILE* openRegular(const ByteString& name)
{
    if (!platform::file_exists(name.data()))
        return nullptr;
    return openFileUtf8(name.data(), "r");
}

// Hex tokens of a unicodeToUnicode line: code then values.
bool hexToken(const char* tok, uint32_t* v)
{
    return parseHexText(tok, static_cast<int>(std::strlen(tok)), v);
}

}  // namespace

bool parseHexText(const char* text, int length, uint32_t* value)
{
    uint32_t v = 0;
    for (int i = 0; i < length; ++i) {
        char c = text[i];
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0)
            return false;
        // Example: "1F" gives 1 * 16 + 15 = 31. Digits beyond the eighth shift the high ones out
        // of the 32-bit value, and an empty text gives 0 with success.
        v = v * 16 + static_cast<uint32_t>(d);
    }
    *value = v;
    return true;
}

// tag_ is a copy, so the caller's string need not outlive the map. direct_ starts with
// directLength zero (unmapped) slots.
ToUnicodeMap::ToUnicodeMap(const ByteString* tag, bool identity, size_t directLength)
    : tag_(tag ? std::make_unique<ByteString>(*tag) : nullptr), identity_(identity),
      direct_(directLength, 0)
{
}

ToUnicodeMap::~ToUnicodeMap() = default;

SharedRef<ToUnicodeMap> ToUnicodeMap::makeIdentity()
{
    // An identity map has no table. lookup returns the code itself, while ensureCode and assign
    // refuse to store anything.
    return SharedRef<ToUnicodeMap>::adopt(new ToUnicodeMap(nullptr, true, 0));
}

SharedRef<ToUnicodeMap> ToUnicodeMap::fromByteTable(const uint32_t values[256])
{
    ToUnicodeMap* map = new ToUnicodeMap(nullptr, false, 256);
    // All 256 values are copied, and a 0 entry stays unmapped.
    std::memcpy(map->direct_.data(), values, 256 * sizeof(uint32_t));
    return SharedRef<ToUnicodeMap>::adopt(map);
}

SharedRef<ToUnicodeMap> ToUnicodeMap::fromCidToUnicodeFile(const ByteString& fileName,
                                                           const ByteString& collection)
{
    FILE* file = openRegular(fileName);
    if (!file) {
        reportError(ErrorCategory::SyntaxError, -1, "Couldn't open cidToUnicode file '{0:t}'",
                    &fileName);
        return {};
    }
    ToUnicodeMap* map = new ToUnicodeMap(&collection, false, 0);
    // reserve only avoids reallocation; the size grows by one slot per line.
    map->direct_.reserve(32768);
    char line[64];
    int lineNo = 0;
    while (readFileLine(line, sizeof line, file)) {
        char* save = nullptr;
        const char* tok = strtok_r(line, " \t\r\n", &save);
        uint32_t u = 0;
        if (!tok || !hexToken(tok, &u)) {
            reportError(ErrorCategory::SyntaxWarning, -1,
                        "Bad line ({0:d}) in cidToUnicode file '{1:t}'", lineNo, &fileName);
            u = 0;
        }
        // Line n of the file maps code n. Lines past kMaxCode + 1 are read but dropped. A bad line
        // still takes its slot with 0, so later codes stay aligned.
        if (static_cast<int64_t>(map->direct_.size()) <= int64_t(kMaxCode))
            map->direct_.push_back(u);
        ++lineNo;
    }
    std::fclose(file);
    return SharedRef<ToUnicodeMap>::adopt(map);
}

SharedRef<ToUnicodeMap> ToUnicodeMap::fromUnicodeToUnicodeFile(const ByteString& fileName)
{
    FILE* file = openRegular(fileName);
    if (!file) {
        reportError(ErrorCategory::SyntaxError, -1, "Couldn't open unicodeToUnicode file '{0:t}'",
                    &fileName);
        return {};
    }
    // The table starts at 4096 slots so most codes are set without resizing, and it is trimmed at
    // the end.
    ToUnicodeMap* map = new ToUnicodeMap(&fileName, false, 4096);
    char line[256];
    int lineNo = 1;
    uint32_t largest = 0;
    bool any = false;
    for (; readFileLine(line, sizeof line, file); ++lineNo) {
        char* save = nullptr;
        const char* tok = strtok_r(line, " \t\r\n", &save);
        uint32_t code, values[kMaxValues];
        int n = 0;
        // A line whose first token is not hex, or whose code exceeds kMaxCode, is skipped whole.
        // Otherwise up to kMaxValues further tokens are read as values.
        bool codeOk = tok && hexToken(tok, &code) && code <= kMaxCode;
        while (codeOk && n < kMaxValues && (tok = strtok_r(nullptr, " \t\r\n", &save))) {
            if (!hexToken(tok, &values[n])) {
                reportError(ErrorCategory::SyntaxWarning, -1,
                            "Bad line ({0:d}) in unicodeToUnicode file '{1:t}'", lineNo,
                            &fileName);
                // A bad value keeps the values read before it, and the line is skipped only if
                // none were read.
                break;
            }
            ++n;
        }
        if (!codeOk || n == 0) {
            reportError(ErrorCategory::SyntaxWarning, -1,
                        "Bad line ({0:d}) in unicodeToUnicode file '{1:t}'", lineNo, &fileName);
            continue;
        }
        map->assign(code, values, n);
        largest = std::max(largest, code);
        any = true;
    }
    std::fclose(file);
    // Example: codes 0x41 and 0x300 leave 0x301 slots. With no valid line the table is empty.
    map->direct_.resize(any ? size_t(largest) + 1 : 0);
    return SharedRef<ToUnicodeMap>::adopt(map);
}

SharedRef<ToUnicodeMap> ToUnicodeMap::fromCMapText(const ByteString& text, int codeBits)
{
    // The table starts with 256 zero slots, and larger codes grow it through ensureCode.
    SharedRef<ToUnicodeMap> map = SharedRef<ToUnicodeMap>::adopt(new ToUnicodeMap(nullptr, false, 256));
    map->mergeCMapText(text, codeBits);
    return map;
}

void ToUnicodeMap::mergeCMapText(const ByteString& text, int codeBits)
{
    TextSource src{text.data(), text.data() + text.length()};
    parseCMap(textChar, &src, codeBits);
}

void ToUnicodeMap::parseCMap(PostScriptTokenReader::CharFunc getc, void* arg, int codeBits)
{
    // codeBits 8 or 16 give that range, and any other width accepts every 32-bit code. Codes above
    // the range are reported, and bfrange ends are clamped to it.
    uint32_t maxCode = codeBits == 8 ? 0xFF : codeBits == 16 ? 0xFFFF : 0xFFFFFFFF;
    PostScriptTokenReader reader(getc, arg);
    char prev[256], cur[256];
    int len;
    // prev holds the token before cur, because usecmap takes its file name from the token in front
    // of it.
    if (!reader.nextToken(prev, sizeof prev, &len))
        return;
    while (reader.nextToken(cur, sizeof cur, &len)) {
        if (is(cur, "usecmap") && prev[0] == '/') {
            useCMapFile(prev + 1, codeBits);
            // After usecmap both tokens are used up, so reading restarts with a fresh prev. A
            // token stream that ends here ends the parse.
            if (!reader.nextToken(prev, sizeof prev, &len))
                return;
        } else if (is(cur, "beginbfchar")) {
            // bfchar and bfrange blocks read their own tokens through the end keyword and leave
            // prev as it was.
            parseBfChars(reader, maxCode);
        } else if (is(cur, "beginbfrange")) {
            parseBfRanges(reader, maxCode);
        } else {
            // len + 1 copies the terminating NUL along with the token.
            std::memcpy(prev, cur, static_cast<size_t>(len) + 1);
        }
    }
}

void ToUnicodeMap::useCMapFile(const char* name, int codeBits)
{
    ByteString fileName(name);
    std::string key(name);
    // A file already being parsed on this thread, or a chain kMaxUseDepth deep, is refused. This
    // stops usecmap cycles such as A using B using A.
    bool refused = useInProgress.size() >= size_t(kMaxUseDepth);
    for (const std::string& k : useInProgress)
        refused = refused || k == key;
    EngineConfig* config = currentEngineConfig();
    // Without a current engine configuration no file can be opened, and a refusal is reported the
    // same way as a missing file.
    FILE* file = !refused && config ? config->openToUnicodeFile(fileName) : nullptr;
    if (!file) {
        reportError(ErrorCategory::SyntaxError, -1, "Couldn't find ToUnicode CMap file for '{1:t}'",
                    name, &fileName);
        return;
    }
    // The name stays on the per-thread list only while its file is parsed, so a later, separate
    // usecmap may use the same file again.
    useInProgress.push_back(key);
    parseCMap(fileChar, file, codeBits);
    useInProgress.pop_back();
    std::fclose(file);
}

void ToUnicodeMap::parseBfChars(PostScriptTokenReader& reader, uint32_t maxCode)
{
    char code[256], value[256];
    int codeLen, valueLen;
    // Entries come as <code> <value> pairs until endbfchar. A missing value, or a value that is
    // the end keyword, aborts the whole block.
    while (reader.nextToken(code, sizeof code, &codeLen) && !is(code, "endbfchar")) {
        if (!reader.nextToken(value, sizeof value, &valueLen) || is(value, "endbfchar")) {
            reportError(ErrorCategory::SyntaxWarning, -1,
                        "Illegal entry in bfchar block in ToUnicode CMap");
            return;
        }
        uint32_t c;
        // A malformed pair is skipped with a warning and the block continues.
        if (!framed(code, codeLen) || !framed(value, valueLen) ||
            !parseHexText(code + 1, codeLen - 2, &c)) {
            reportError(ErrorCategory::SyntaxWarning, -1,
                        "Illegal entry in bfchar block in ToUnicode CMap");
            continue;
        }
        // An out-of-range code is reported but still stored; addMapping refuses only codes above
        // kMaxCode.
        if (c > maxCode)
            reportError(ErrorCategory::SyntaxWarning, -1,
                        "Invalid entry in bfchar block in ToUnicode CMap");
        addMapping(c, value + 1, valueLen - 2, 0);
    }
}

// Ranges run on a 64-bit counter and end at the largest code a map keeps.
void ToUnicodeMap::parseBfRanges(PostScriptTokenReader& reader, uint32_t maxCode)
{
    char first[256], last[256], dest[256];
    int firstLen, lastLen, destLen;
    auto illegal = [] {
        reportError(ErrorCategory::SyntaxWarning, -1,
                    "Illegal entry in bfrange block in ToUnicode CMap");
    };
    while (reader.nextToken(first, sizeof first, &firstLen) && !is(first, "endbfrange")) {
        if (!reader.nextToken(last, sizeof last, &lastLen) || is(last, "endbfrange") ||
            !reader.nextToken(dest, sizeof dest, &destLen) || is(dest, "endbfrange")) {
            illegal();
            return;
        }
        uint32_t lo, hi;
        if (!framed(first, firstLen) || !framed(last, lastLen) ||
            !parseHexText(first + 1, firstLen - 2, &lo) ||
            !parseHexText(last + 1, lastLen - 2, &hi)) {
            illegal();
            // When a bad range has an array destination, its tokens up to ] are consumed so they
            // are not read as the next range.
            if (is(dest, "["))
                while (reader.nextToken(dest, sizeof dest, &destLen) && !is(dest, "]")) {
                }
            continue;
        }
        if (lo > maxCode || hi > maxCode) {
            reportError(ErrorCategory::SyntaxWarning, -1,
                        "Invalid entry in bfrange block in ToUnicode CMap");
            // Example: with 8-bit codes, <F0> <1FF> becomes F0 to FF.
            lo = std::min(lo, maxCode);
            hi = std::min(hi, maxCode);
        }
        // The 64-bit counter lets a range ending at 0xFFFFFFFF finish without wrapping. end is
        // inclusive and never passes kMaxCode.
        int64_t end = std::min<int64_t>(hi, kMaxCode);
        if (is(dest, "[")) {
            // An array destination gives one value per code in turn. The loop ends at ], at the
            // end of the tokens, or once the codes pass end.
            for (int64_t code = lo;; ++code) {
                if (!reader.nextToken(dest, sizeof dest, &destLen) || is(dest, "]"))
                    break;
                if (code > end)
                    break;
                if (framed(dest, destLen))
                    addMapping(static_cast<uint32_t>(code), dest + 1, destLen - 2, 0);
                else
                    illegal();
            }
        } else if (framed(dest, destLen)) {
            // A single destination is incremented per code: <20> <22> <0041> maps 20, 21 and 22 to
            // 0x41, 0x42 and 0x43. The loop stops once the mapping cap has been reported.
            for (int64_t code = lo; code <= end && !capReported_; ++code)
                addMapping(static_cast<uint32_t>(code), dest + 1, destLen - 2,
                           static_cast<uint32_t>(code - lo));
        } else {
            illegal();
        }
    }
}

bool ToUnicodeMap::ensureCode(uint32_t code)
{
    // Identity maps store nothing, and codes above kMaxCode are never stored.
    if (identity_ || code > kMaxCode)
        return false;
    if (code >= direct_.size()) {
        // The table doubles, or starts at 256. When doubling is not enough, the size becomes code
        // + 256 rounded down to a multiple of 256. Example: size 256 and code 1000 give 512, then
        // (1000 + 256) & ~255 = 1024.
        size_t n = direct_.empty() ? 256 : direct_.size() * 2;
        if (n <= code)
            n = (size_t(code) + 256) & ~size_t(255);
        direct_.resize(n, 0);
    }
    return true;
}

// Counts a code that gains its first mapping; false (with one report) beyond the cap.
bool ToUnicodeMap::countNew(uint32_t code)
{
    // Only a code with neither a direct value nor a multi_ entry counts. Replacing an existing
    // mapping is allowed even past the cap.
    bool fresh = direct_[code] == 0 && multi_.find(code) == multi_.end();
    if (!fresh)
        return true;
    if (mappings_ >= kMaxMappings) {
        // capReported_ makes the cap warning appear once per map, and it also ends bfrange loops
        // early.
        if (!capReported_)
            reportError(ErrorCategory::SyntaxWarning, -1, "Illegal entry in ToUnicode CMap");
        capReported_ = true;
        return false;
    }
    ++mappings_;
    return true;
}

void ToUnicodeMap::setDirect(uint32_t code, uint32_t value)
{
    if (!countNew(code))
        return;
    // A code holds one form at a time: a direct value drops any list, and setMulti zeroes the
    // direct slot.
    multi_.erase(code);
    direct_[code] = value;
}

void ToUnicodeMap::setMulti(uint32_t code, const Multi& multi)
{
    if (!countNew(code))
        return;
    direct_[code] = 0;
    multi_[code] = multi;
}

// UTF-16 values as code points: each high surrogate followed by a low one becomes one value.
int joinSurrogatePairs(uint32_t* values, int count)
{
    int out = 0;
    for (int i = 0; i < count; ++i) {
        uint32_t v = values[i];
        if (v >= 0xD800 && v <= 0xDBFF && i + 1 < count && values[i + 1] >= 0xDC00 &&
            values[i + 1] <= 0xDFFF) {
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. An unpaired
            // surrogate is kept as it is.
            v = 0x10000 + ((v - 0xD800) << 10) + (values[i + 1] - 0xDC00);
            ++i;
        }
        values[out++] = v;
    }
    return out;
}

void ToUnicodeMap::addMapping(uint32_t code, const char* digits, int length, uint32_t offset)
{
    if (!ensureCode(code))
        return;
    // More than four hex digits are read as 4-digit UTF-16 units, at most kMaxValues of them.
    // Leftover digits that do not fill a unit are ignored.
    if (length > 4) {
        Multi m{};
        m.count = std::min(length / 4, kMaxValues);
        for (int i = 0; i < m.count; ++i) {
            if (!parseHexText(digits + 4 * i, 4, &m.values[i])) {
                reportError(ErrorCategory::SyntaxWarning, -1, "Illegal entry in ToUnicode CMap");
                return;
            }
        }
        // A bfrange offset goes onto the last unit before surrogates are joined: <00660069> with
        // offset 1 gives 0066 006A.
        m.values[m.count - 1] += offset;
        m.count = joinSurrogatePairs(m.values, m.count);
        // A pair that joins into one code point is stored as a direct value.
        if (m.count == 1)
            setDirect(code, m.values[0]);
        else
            setMulti(code, m);
        return;
    }
    uint32_t value;
    // Up to four digits form one value. An empty <> with no offset stores 0, which lookup treats
    // as unmapped.
    if (!parseHexText(digits, length, &value)) {
        reportError(ErrorCategory::SyntaxWarning, -1, "Illegal entry in ToUnicode CMap");
        return;
    }
    setDirect(code, value + offset);
}

int ToUnicodeMap::assign(uint32_t code, const uint32_t* values, int count)
{
    // Codes inside the current table skip ensureCode; codes outside grow it unless they exceed
    // kMaxCode. Returns the number of values handed on, clipped to kMaxValues, or 0 when refused
    // here.
    if (identity_ || count <= 0 || (code >= direct_.size() && !ensureCode(code)))
        return 0;
    if (count == 1) {
        setDirect(code, values[0]);
        return 1;
    }
    Multi m{};
    m.count = std::min(count, kMaxValues);
    std::memcpy(m.values, values, sizeof(uint32_t) * size_t(m.count));
    setMulti(code, m);
    return m.count;
}

int ToUnicodeMap::lookup(uint32_t code, uint32_t* out, int capacity) const
{
    if (identity_) {
        if (capacity < 1)
            return 0;
        out[0] = code;
        return 1;
    }
    if (code >= direct_.size())
        return 0;
    // A nonzero direct slot is the whole answer, and a 0 slot falls through to the list.
    if (direct_[code]) {
        if (capacity < 1)
            return 0;
        out[0] = direct_[code];
        return 1;
    }
    auto it = multi_.find(code);
    if (it == multi_.end())
        return 0;
    // At most capacity values are copied, and a negative capacity copies none.
    int n = std::min(it->second.count, capacity);
    std::memcpy(out, it->second.values, sizeof(uint32_t) * size_t(std::max(n, 0)));
    return std::max(n, 0);
}

void ToUnicodeMap::addRef() { refs_.add(); }

void ToUnicodeMap::release()
{
    // When drop returns true the map deletes itself, and no member may be touched afterwards.
    if (refs_.drop())
        delete this;
}

int32_t ToUnicodeMap::refCount() const { return refs_.count(); }

// A non-positive size still gives one slot.
ToUnicodeCache::ToUnicodeCache(int size) : slots_(size > 0 ? size_t(size) : 1, nullptr) {}

ToUnicodeCache::~ToUnicodeCache()
{
    for (ToUnicodeMap*& m : slots_) {
        if (m)
            m->release();
        m = nullptr;
    }
}

SharedRef<ToUnicodeMap> ToUnicodeCache::find(const ByteString& tag)
{
    for (size_t i = 0; i < slots_.size(); ++i) {
        // A hit moves to slot 0 and the entries before it shift down one, keeping the most recent
        // first. The caller receives it as a shared reference.
        if (slots_[i] && slots_[i]->matches(tag)) {
            ToUnicodeMap* hit = slots_[i];
            for (size_t j = i; j > 0; --j)
                slots_[j] = slots_[j - 1];
            slots_[0] = hit;
            return SharedRef<ToUnicodeMap>::share(hit);
        }
    }
    return {};
}

void ToUnicodeCache::add(ToUnicodeMap* map)
{
    // The last slot's map is released before everything shifts down, so a full cache drops its
    // least recently used entry. The cache then takes its own reference to map.
    if (slots_.back())
        slots_.back()->release();
    for (size_t j = slots_.size() - 1; j > 0; --j)
        slots_[j] = slots_[j - 1];
    map->addRef();
    slots_[0] = map;
}
