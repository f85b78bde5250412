/*
 * Loads one object stream through the table and decodes up to 256 MiB of its data into a string.
 * It then reads the header's number/offset pairs into parallel vectors and a number-to-index map.
 * ok_ is set only when the header is well formed. Each fetch builds a fresh parser over one
 * member's byte window, bounded by the next member's start, and parses a single object.
 */
#include "reader/ObjectStream.h"

#include <algorithm>
#include <memory>

#include "reader/Lexer.h"
#include "reader/MemoryStream.h"
#include "reader/ObjectParser.h"
#include "reader/PdfDict.h"
#include "reader/Stream.h"
#include "reader/XrefTable.h"

namespace {

// Decoded bytes read from one object stream at most, and the window of one member.
constexpr int64_t kMaxDecodedBytes = int64_t{256} << 20;
constexpr int64_t kMaxMemberBytes = int64_t{32} << 20;

// ok is only ever cleared, never set, so several calls can share one flag; a missing or
// non-integer entry reads as 0.
int32_t intEntry(const PdfDict* dict, const char* key, bool* ok) {
    ScopedObject v;
    dict->find(key, v.get());
    if (!v->isInt()) *ok = false;
    return v->isInt() ? v->getInt() : 0;
}

// A parser over data[start, start + length) (borrowed).
ObjectParser* parserOver(XrefTable* xref, const std::string& data, int64_t start, int64_t length) {
    PdfObject none;
    none.makeNull();
    auto* window = new MemoryStream(data.data(), start, length, none);
    // Streams are not allowed here, so a member that looks like a stream dictionary is parsed as a
    // plain dictionary.
    return new ObjectParser(xref, new Lexer(xref, window), false);
}

}  // namespace

ObjectStream::ObjectStream(XrefTable* xref, int32_t streamNum) : xref_(xref), number_(streamNum) {
    ScopedObject obj;
    // The object stream itself is loaded with generation 0.
    xref->loadObject(streamNum, 0, obj.get(), 0);
    if (!obj->isStream()) return;
    bool good = true;
    PdfDict* dict = obj->streamDict();
    int32_t n = intEntry(dict, "N", &good);
    int32_t first = intEntry(dict, "First", &good);
    // The stream is used only when N lies in 1..kMaxObjects and First is not negative.
    if (!good || n <= 0 || n > kMaxObjects || first < 0) return;
    Stream* s = obj->getStream();
    s->restart();
    uint8_t block[16384];
    int32_t got;
    // Reading stops once the data reaches the limit; the last block of up to 16384 bytes can
    // overshoot, which the resize below trims.
    while (static_cast<int64_t>(data_.size()) < kMaxDecodedBytes &&
           (got = s->readBlock(block, static_cast<int32_t>(sizeof block))) > 0)
        data_.append(reinterpret_cast<const char*>(block), static_cast<size_t>(got));
    s->finish();
    if (static_cast<int64_t>(data_.size()) > kMaxDecodedBytes) data_.resize(kMaxDecodedBytes);
    if (!readIndex(n, first)) return;
    data_.shrink_to_fit();
    // The cost counts the data plus 32 bytes per member.
    cost_ = static_cast<int64_t>(data_.size()) + static_cast<int64_t>(n) * 32;
    ok_ = true;
}

// Reads the n pairs of object numbers and offsets in the first First bytes.
bool ObjectStream::readIndex(int32_t n, int32_t first) {
    // The header parser sees only the first First bytes, clamped to the decoded size, so it never
    // reads into member data.
    int64_t headerEnd = std::min<int64_t>(first, static_cast<int64_t>(data_.size()));
    std::unique_ptr<ObjectParser> parser(parserOver(nullptr, data_, 0, headerEnd));
    numbers_.reserve(static_cast<size_t>(n));
    starts_.reserve(static_cast<size_t>(n));
    int64_t before = 0;
    for (int32_t i = 0; i < n; ++i) {
        ScopedObject num, off;
        parser->nextObject(num.get(), 0);
        parser->nextObject(off.get(), 0);
        // Offsets must not decrease and numbers must not be negative; any bad pair rejects the
        // whole stream.
        if (!num->isInt() || !off->isInt() || num->getInt() < 0 || off->getInt() < before)
            return false;
        before = off->getInt();
        numbers_.push_back(num->getInt());
        // Offsets are relative to First. For example, with First 20 and header "10 0 11 15", the
        // starts are 20 and 35.
        starts_.push_back(int64_t{first} + off->getInt());
        // emplace keeps an existing entry, so a repeated number maps to its first member.
        byNumber_.emplace(num->getInt(), i);
    }
    return true;
}

PdfObject* ObjectStream::parseMember(size_t index, PdfObject* out) const {
    int64_t size = static_cast<int64_t>(data_.size());
    int64_t start = std::min(starts_[index], size);
    // A member runs up to the next member's start. Equal starts give a zero-length window, and the
    // last member runs to the end of the data.
    int64_t end = index + 1 < starts_.size() ? std::min(starts_[index + 1], size) : size;
    int64_t length = std::min(end - start, kMaxMemberBytes);
    std::unique_ptr<ObjectParser> parser(parserOver(xref_, data_, start, length));
    // No file key is passed: members are parsed as they stand in the decoded data.
    return parser->nextObject(out, 0);
}

PdfObject* ObjectStream::objectAt(int32_t index, int32_t num, PdfObject* out) const {
    out->makeNull();
    if (!ok_) return out;
    // The fast path is taken only when the given index holds the requested number.
    if (index >= 0 && index < count() && numbers_[static_cast<size_t>(index)] == num)
        return parseMember(static_cast<size_t>(index), out);
    // The cross-reference stream's index may not match the member's position: the member is
    // known by the number stored in the stream's own header.
    auto it = byNumber_.find(num);
    if (it == byNumber_.end()) return out;
    return parseMember(static_cast<size_t>(it->second), out);
}
