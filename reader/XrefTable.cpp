/*
 * Builds and serves the cross-reference table of a PDF file. The constructor reads the startxref
 * offset near the end of the file and walks the sections from newest to oldest through Prev,
 * filling entries_ from classic tables (with their XRefStm) and from cross-reference streams. When
 * asked to, or when the newest trailer has no Root reference, it rebuilds entries_ instead from a
 * line scan of the whole file. Fetches go through loadObject. Uncompressed objects are parsed in
 * windows that end at the next known object start, shallow dictionaries and arrays are cached by
 * slot, and a wrong header sends the fetch to a one-time scan for object headers; compressed
 * objects come from an object-stream cache that evicts the least recently used. Once
 * installFileKey has stored the key, parsed objects other than the Encrypt dictionary are
 * decrypted, and caches filled before the key was known are emptied.
 */
#include "reader/XrefTable.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/Platform.h"
#include "reader/DecryptingStream.h"
#include "reader/Diagnostics.h"
#include "reader/FileBackedStream.h"
#include "reader/Lexer.h"
#include "reader/MemoryStream.h"
#include "reader/ObjectParser.h"
#include "reader/ObjectStream.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/StoredStream.h"

namespace {

// startxref is looked for only in the last 1024 bytes of the file; a keyword that appears earlier
// than that is never found.
constexpr int64_t kTailBytes = 1024;

bool isDigit(int c) { return c >= '0' && c <= '9'; }

// Saturates an unsigned field of a cross-reference stream into a slot value.
int32_t toSlotValue(uint64_t v) {
    // Example: a 5-byte field holding 0x0100000000 is above INT32_MAX, so it becomes INT32_MAX.
    return v > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(v);
}

}  // namespace

// Offsets in the table are relative to start_, so every read adds start_ to them. fileSize_ is the
// position after seek(0, -1).
XrefTable::XrefTable(StoredStream* base, bool rebuildFlag) : base_(base) {
    start_ = base_->startOffset();
    base_->seek(0, -1);
    fileSize_ = base_->position();
    if (rebuildFlag) {
        if (!rebuild()) {
            ok_ = false;
            error_ = 3;
            return;
        }
    } else {
        // Holds each section offset read so far; a Prev chain that loops back to a section already
        // read ends the walk instead of repeating it.
        std::set<int64_t> visited;
        int64_t offset = 0;
        bool more = findStartXref();
        // With no startxref the loop below never runs, and the !ok_ check fails the table without
        // trying a rebuild.
        if (!more) {
            ok_ = false;
            error_ = 3;
        }
        offset = startXref_;
        bool first = true;
        while (more && ok_) {
            if (!visited.insert(offset).second) break;
            int64_t prev = -1;
            more = readSection(offset, &prev, false);
            // Only the first section read, which is the newest, decides newestIsStream_.
            if (first) newestIsStream_ = sectionIsStream_;
            first = false;
            offset = prev;
        }
        // A broken section fails the whole table here; only a trailer without a Root reference
        // leads to rebuild().
        if (!ok_) {
            error_ = 3;
            return;
        }
        // trailer_ holds the newest trailer. If its Root is not a reference, rebuild() discards
        // every entry read so far and replaces the trailer with the one it scans.
        PdfDict* trailer = trailerDict();
        ScopedObject root;
        if (trailer) trailer->findRaw("Root", root.get());
        if (root->isRef()) {
            root_ = root->getRef();
        } else if (!rebuild()) {
            ok_ = false;
            error_ = 3;
            return;
        }
    }
    // Runs on both paths, so a rebuilt trailer is bound the same way.
    bindTrailer();
}

XrefTable::~XrefTable() {
    clearObjectCache();
    cache_.clear();
    trailer_.release();
    // The file key is wiped so that it does not stay in memory after the table is gone.
    platform::secure_wipe(fileKey_, sizeof fileKey_);
}

// Binds the trailer to this table and notes what later reads need from it.
void XrefTable::bindTrailer() {
    PdfDict* trailer = trailerDict();
    if (!trailer) return;
    trailer->setXref(this);
    // encryptNum_ is the object that isObjectDecrypted exempts. It is -1 when Encrypt is direct or
    // absent, and then no object is exempt.
    const PdfObject* encrypt = trailer->peek("Encrypt");
    encryptNum_ = encrypt && encrypt->isRef() ? encrypt->getRefNum() : -1;
}

PdfDict* XrefTable::trailerDict() const { return trailer_.isDict() ? trailer_.getDict() : nullptr; }

int32_t XrefTable::usedSlotCount() const {
    // Compressed entries count as used too, because their offset field holds a stream number,
    // which is never negative.
    int32_t n = 0;
    for (const XrefSlot& s : entries_)
        if (s.kind != XrefSlotKind::Free && s.offset >= 0) ++n;
    return n;
}

Stream* XrefTable::windowAt(int64_t offset) const {
    PdfObject none;
    none.makeNull();
    // An open-ended window: from offset to the end of the file.
    return base_->subStream(start_ + offset, false, 0, none);
}

// The window of the object at offset: up to the next object that the table places after it,
// so that a broken object cannot make every fetch read on to the end of the file.
Stream* XrefTable::objectWindowAt(int64_t offset) {
    // storeEntry clears objectStartsSorted_, so the list is rebuilt on the next fetch after any
    // change. Only uncompressed offsets are file positions, so they are the only ones listed.
    if (!objectStartsSorted_) {
        objectStarts_.clear();
        for (const XrefSlot& s : entries_)
            if (s.kind == XrefSlotKind::Uncompressed && s.offset >= 0)
                objectStarts_.push_back(s.offset);
        std::sort(objectStarts_.begin(), objectStarts_.end());
        objectStartsSorted_ = true;
    }
    return windowBefore(offset, objectStarts_);
}

// The window of an object whose header the scan found at offset: up to the next header found.
Stream* XrefTable::scannedWindowAt(int64_t offset) { return windowBefore(offset, scannedStarts_); }

// The window from offset up to the first of the sorted starts after it (to the end of the file
// when there is none).
Stream* XrefTable::windowBefore(int64_t offset, const std::vector<int32_t>& starts) const {
    // upper_bound skips the object's own start. Example: starts {100, 250, 900} and offset 250
    // give a 650-byte window from 250 to 900; offset 900 has no later start and gets windowAt.
    auto next = std::upper_bound(starts.begin(), starts.end(), offset);
    if (next == starts.end()) return windowAt(offset);
    PdfObject none;
    none.makeNull();
    return base_->subStream(start_ + offset, true, *next - offset, none);
}

// ---- startxref ----

bool XrefTable::findStartXref() {
    // Files shorter than 1024 bytes are read from position 0.
    int64_t from = std::max<int64_t>(0, fileSize_ - kTailBytes);
    PdfObject none;
    none.makeNull();
    StoredStream* tail = base_->subStream(from, true, fileSize_ - from, none);
    if (!tail) return false;
    uint8_t buf[kTailBytes + 1];
    tail->restart();
    int32_t n = tail->readBlock(buf, static_cast<int32_t>(kTailBytes));
    tail->finish();
    delete tail;
    // The search runs backwards, so the last "startxref" in the tail wins.
    for (int32_t i = n - 9; i >= 0; --i) {
        if (std::memcmp(buf + i, "startxref", 9) != 0) continue;
        int32_t p = i + 9;
        while (p < n && (buf[p] == ' ' || (buf[p] >= '\t' && buf[p] <= '\r'))) ++p;
        uint64_t v = 0;
        while (p < n && isDigit(buf[p])) {
            uint64_t next = v * 10 + static_cast<uint64_t>(buf[p] - '0');
            // Digits that would pass 4294967295 end the number. Example: "startxref 99999999999"
            // gives 999999999.
            if (next > 4294967295u) break;
            v = next;
            ++p;
        }
        // A keyword followed by no digits still succeeds, with offset 0.
        startXref_ = static_cast<int64_t>(v);
        return true;
    }
    return false;
}

// ---- sections ----

bool XrefTable::ensureSize(int64_t wanted, bool doubling) {
    // Never shrinks the table. Doubling starts from 1024 or from the current size. Example: size 0
    // and wanted 3000 give 1024, then 2048, then 4096, capped at kMaxEntries.
    if (wanted > kMaxEntries) return false;
    int64_t size = static_cast<int64_t>(entries_.size());
    if (size >= wanted) return true;
    int64_t newSize = wanted;
    if (doubling) {
        newSize = size == 0 ? 1024 : size;
        while (newSize < wanted) newSize *= 2;
        newSize = std::min<int64_t>(newSize, kMaxEntries);
    }
    entries_.resize(static_cast<size_t>(newSize));
    return true;
}

// Sections are read newest first, so a slot that is already set keeps the newer entry. The one
// exception: while a classic section's XRefStm is read, the stream may overwrite entries that this
// same section marked free. freedBySection_ is sorted so that binary_search works.
bool XrefTable::slotIsSettable(int32_t num) const {
    const XrefSlot& s = entries_[static_cast<size_t>(num)];
    if (s.offset == -1) return true;
    return readingXrefStm_ && s.kind == XrefSlotKind::Free &&
           std::binary_search(freedBySection_.begin(), freedBySection_.end(), num);
}

// Any store marks objectStarts_ as stale. last_ tracks the highest number stored.
void XrefTable::storeEntry(int32_t num, int32_t offset, int32_t gen, XrefSlotKind kind) {
    XrefSlot& s = entries_[static_cast<size_t>(num)];
    objectStartsSorted_ = false;
    s.offset = offset;
    s.generation = gen;
    s.kind = kind;
    last_ = std::max(last_, num);
}

// Reads the section at offset; returns whether an older one follows (its offset in *prev).
bool XrefTable::readSection(int64_t offset, int64_t* prev, bool asXrefStm) {
    // An offset outside the file fails the whole table through ok_.
    if (offset < 0 || start_ + offset >= fileSize_) {
        ok_ = false;
        return false;
    }
    ObjectParser parser(nullptr, new Lexer(nullptr, windowAt(offset)), true);
    // An XRefStm must point to a stream, so a classic "xref" table there is refused.
    if (parser.lookahead1().isCmd("xref") && !asXrefStm) {
        parser.advance();
        sectionIsStream_ = false;
        return readTableSection(parser, offset, prev);
    }
    // A stream section is read as a whole indirect object "num gen obj" whose value must be a
    // stream.
    if (parser.lookahead1().isInt() && parser.lookahead2().isInt()) {
        parser.advance();
        parser.advance();
        if (parser.lookahead1().isCmd("obj")) {
            parser.advance();
            ScopedObject obj;
            parser.nextObject(obj.get(), 0);
            if (obj->isStream()) {
                sectionIsStream_ = true;
                return readStreamSection(*obj, prev);
            }
        }
    }
    ok_ = false;
    return false;
}

// Reads subsections of "first count" followed by count triples "offset gen f|n", then the trailer
// dictionary.
bool XrefTable::readTableSection(ObjectParser& parser, int64_t offset, int64_t* prev) {
    std::vector<int32_t> freed;
    while (!parser.lookahead1().isCmd("trailer")) {
        if (!parser.lookahead1().isInt() || !parser.lookahead2().isInt()) break;
        int64_t first = parser.lookahead1().getInt();
        int64_t count = parser.lookahead2().getInt();
        parser.advance();
        parser.advance();
        // A negative count or an oversized subsection stops the loop. The trailer check below then
        // fails unless "trailer" comes next.
        if (first < 0 || count < 0 || !ensureSize(first + count, true)) break;
        for (int64_t i = 0; i < count; ++i) {
            const PdfObject& a = parser.lookahead1();
            const PdfObject& b = parser.lookahead2();
            if (!a.isInt() || !b.isInt()) {
                ok_ = false;
                return false;
            }
            int32_t off = a.getInt(), gen = b.getInt();
            parser.advance();
            parser.advance();
            const PdfObject& t = parser.lookahead1();
            bool isFree = t.isCmd("f");
            if (!isFree && !t.isCmd("n")) {
                ok_ = false;
                return false;
            }
            parser.advance();
            // A table starting "1 n" whose first entry is the head of the free list really
            // starts at 0.
            if (i == 0 && first == 1 && off == 0 && gen == 65535 && isFree) first = 0;
            int32_t num = static_cast<int32_t>(first + i);
            // A slot that a newer section already set is skipped, but its tokens have been
            // consumed, so parsing stays aligned.
            if (!slotIsSettable(num)) continue;
            storeEntry(num, off, gen, isFree ? XrefSlotKind::Free : XrefSlotKind::Uncompressed);
            // Collects the numbers this section freed, for the XRefStm rule in slotIsSettable.
            if (isFree) freed.push_back(num);
        }
    }
    if (!parser.lookahead1().isCmd("trailer")) {
        ok_ = false;
        return false;
    }
    parser.advance();
    ScopedObject trailer;
    parser.nextObject(trailer.get(), 0);
    if (!trailer->isDict()) {
        ok_ = false;
        return false;
    }
    bool more = false;
    ScopedObject p;
    trailer->getDict()->findRaw("Prev", p.get());
    // Prev may be an integer or a reference, whose number is used as the offset. A Prev equal to
    // this section's own offset ends the walk; longer loops are caught by the constructor's
    // visited set.
    int64_t prevOffset = p->isInt() ? p->getInt() : (p->isRef() ? p->getRefNum() : offset);
    if ((p->isInt() || p->isRef()) && prevOffset != offset) {
        *prev = prevOffset;
        more = true;
    }
    // Only the first trailer, which is the newest, is kept.
    if (trailer_.isNone()) trailer->copyTo(&trailer_);
    std::sort(freed.begin(), freed.end());
    freedBySection_.swap(freed);
    // The XRefStm is read after this section's own entries, so it can fill only unset slots and
    // the slots this section freed.
    bool stmOk = readXrefStm(*trailer);
    freedBySection_.clear();
    if (!stmOk) {
        ok_ = false;
        return false;
    }
    return more;
}

// Reads the XRefStm of a classic section: only a cross-reference stream, each offset once.
bool XrefTable::readXrefStm(const PdfObject& trailer) {
    ScopedObject stm;
    trailer.getDict()->find("XRefStm", stm.get());
    if (!stm->isInt()) return true;
    int64_t at = stm->getInt();
    if (std::find(xrefStmRead_.begin(), xrefStmRead_.end(), at) != xrefStmRead_.end()) return true;
    xrefStmRead_.push_back(at);
    // Restored afterwards so that newestIsStream_ still describes the classic section.
    bool savedKind = sectionIsStream_;
    readingXrefStm_ = true;
    int64_t ignored = -1;
    // The XRefStm's own Prev is ignored; the classic chain decides what is read next.
    readSection(at, &ignored, true);
    readingXrefStm_ = false;
    sectionIsStream_ = savedKind;
    // A broken XRefStm fails the whole table.
    return ok_;
}

// Size sizes the table exactly (no doubling), and W gives the byte widths of the type, offset and
// generation fields.
bool XrefTable::readStreamSection(const PdfObject& streamObj, int64_t* prev) {
    PdfDict* dict = streamObj.streamDict();
    ScopedObject size, w, index, p;
    dict->findRaw("Size", size.get());
    dict->findRaw("W", w.get());
    if (!size->isInt() || size->getInt() < 0 || !ensureSize(size->getInt(), false) ||
        !w->isArray() || w->getArray()->length() < 3) {
        ok_ = false;
        return false;
    }
    int widths[3];
    for (int i = 0; i < 3; ++i) {
        ScopedObject e;
        w->getArray()->get(i, e.get());
        // Fields of up to 8 bytes; values beyond a slot's range saturate (toSlotValue), so
        // that they name no object and no offset in the file.
        if (!e->isInt() || e->getInt() < 0 || e->getInt() > 8) {
            ok_ = false;
            return false;
        }
        widths[i] = e->getInt();
    }
    Stream* data = streamObj.getStream();
    data->restart();
    bool good = true;
    dict->findRaw("Index", index.get());
    if (index->isArray()) {
        PdfArray* a = index->getArray();
        // Index is read as (first, count) pairs; an odd element left at the end is ignored.
        for (int32_t i = 0; good && i + 1 < a->length(); i += 2) {
            ScopedObject first, count;
            a->get(i, first.get());
            a->get(i + 1, count.get());
            good = first->isInt() && count->isInt() && first->getInt() >= 0 &&
                   count->getInt() >= 0 &&
                   readStreamEntries(data, widths, first->getInt(), count->getInt());
        }
    } else {
        // Without Index, the stream covers objects 0 to Size - 1.
        good = readStreamEntries(data, widths, 0, size->getInt());
    }
    data->finish();
    if (!good) {
        ok_ = false;
        return false;
    }
    dict->findRaw("Prev", p.get());
    bool more = false;
    if (p->isInt()) {
        *prev = p->getInt();
        more = true;
    }
    // When this is the newest section, its stream dictionary serves as the trailer.
    if (trailer_.isNone()) trailer_.makeDictShared(dict);
    return more;
}

bool XrefTable::readStreamEntries(Stream* stream, const int w[3], int64_t first, int64_t count) {
    if (!ensureSize(first + count, true)) return false;
    for (int64_t i = 0; i < count; ++i) {
        // A type field of width 0 reads as type 1, and other fields of width 0 read as 0. Example:
        // W [1 2 1] with bytes 01 00 C8 00 gives type 1, offset 200 and generation 0.
        uint64_t field[3] = {w[0] == 0 ? 1u : 0u, 0, 0};
        for (int f = 0; f < 3; ++f) {
            if (w[f] > 0) field[f] = 0;
            for (int b = 0; b < w[f]; ++b) {
                int c = stream->readByteFast();
                // Stream data that ends early fails the section.
                if (c < 0) return false;
                field[f] = (field[f] << 8) | static_cast<uint64_t>(c);
            }
        }
        int32_t num = static_cast<int32_t>(first + i);
        if (!slotIsSettable(num)) continue;
        // A type above 2 fails the section, but only when it occurs in a slot that can be set.
        if (field[0] > 2) return false;
        // The type value is cast directly to XrefSlotKind. For compressed entries the offset field
        // holds the containing stream's number and the generation field holds the index within it
        // (see loadCompressed).
        storeEntry(num, toSlotValue(field[1]), toSlotValue(field[2]),
                   static_cast<XrefSlotKind>(field[0]));
    }
    return true;
}

// ---- repair scan ----

bool XrefTable::rebuild() {
    // rebuilt_ stops relocate() from scanning again, because the entries come from this same scan.
    rebuilt_ = true;
    entries_.clear();
    objectStartsSorted_ = false;
    repairEnds_.clear();
    last_ = -1;
    bool haveRoot = false;
    root_ = {-1, -1};
    // The scan also notes every "endstream" in repairEnds_, in file order, so that list is sorted.
    scanLines(true, [this](const char* line, size_t length, int64_t position) {
        scanLine(line, length, position);
    });
    // The last trailer with a Root reference counts. Each is read only up to the next
    // trailer line, so that many broken trailers cost no more than one reading of the file.
    for (size_t k = trailerLines_.size(); k-- > 0 && !haveRoot;) {
        int64_t limit = k + 1 < trailerLines_.size() ? trailerLines_[k + 1].first : INT64_MAX;
        haveRoot = scanTrailer(trailerLines_[k].second, limit);
    }
    trailerLines_.clear();
    trailerLines_.shrink_to_fit();
    // Without any trailer that has a Root reference the rebuild fails, and so does the
    // constructor.
    return haveRoot;
}

// Reads the file from its header to its end as lines of at most 255 bytes and hands each to
// line (text, length without the line end, absolute position); with noteEndstreams every
// "endstream" joins the repair list.
void XrefTable::scanLines(bool noteEndstreams,
                          const std::function<void(const char*, size_t, int64_t)>& line) {
    // Counts full-file scans, the repair scan and the header scan alike.
    ++repairScans_;
    constexpr size_t kBlock = 1 << 16, kKeep = 256;
    std::vector<char> buf(kBlock + kKeep);
    PdfObject none;
    none.makeNull();
    StoredStream* scan = base_->subStream(start_, false, 0, none);
    scan->restart();
    size_t have = 0;
    int64_t bufPos = start_;  // absolute position of buf[0]
    bool eof = false, atLineStart = true;
    size_t i = 0;
    for (;;) {
        // Refills while fewer than 256 bytes remain past i. Until the end of the file, a whole
        // line of up to 255 bytes and a whole 9-byte "endstream" are then in buf when examined.
        if (!eof && have - i < kKeep) {
            std::memmove(buf.data(), buf.data() + i, have - i);
            bufPos += static_cast<int64_t>(i);
            have -= i;
            i = 0;
            int32_t n = scan->readBlock(reinterpret_cast<uint8_t*>(buf.data() + have),
                                        static_cast<int32_t>(buf.size() - have));
            if (n <= 0) eof = true;
            have += static_cast<size_t>(std::max(n, 0));
        }
        if (i >= have) break;
        if (atLineStart) {
            size_t lineEnd = i;
            // A line longer than 255 bytes is handed over cut to 255 bytes, and its remainder does
            // not start a new line.
            while (lineEnd < have && lineEnd - i < 255 && buf[lineEnd] != '\n' &&
                   buf[lineEnd] != '\r')
                ++lineEnd;
            line(buf.data() + i, lineEnd - i, bufPos + static_cast<int64_t>(i));
            atLineStart = false;
        }
        char c = buf[i];
        if (noteEndstreams && c == 'e' && have - i >= 9 &&
            std::memcmp(buf.data() + i, "endstream", 9) == 0)
            repairEnds_.push_back(bufPos + static_cast<int64_t>(i));
        // "\r\n" counts as one line end: at the '\r' the flag stays false, and the '\n' sets it.
        if (c == '\n' || c == '\r') atLineStart = !(c == '\r' && i + 1 < have && buf[i + 1] == '\n');
        ++i;
    }
    scan->finish();
    delete scan;
}

namespace {

// NUL counts as line space here, along with space, tab and form feed.
bool isLineSpace(char c) { return c == ' ' || c == '\t' || c == '\f' || c == 0; }

// An object header "num gen obj" at the start of a repair-scan line (after white space from
// p): its number and generation (saturated); false for any other line.
bool parseHeaderLine(const char* line, size_t length, size_t p, int64_t* num, int64_t* gen) {
    while (p < length && isLineSpace(line[p])) ++p;
    if (p >= length || !isDigit(line[p])) return false;
    *num = 0;
    *gen = 0;
    while (p < length && isDigit(line[p]))
        *num = std::min<int64_t>(*num * 10 + (line[p++] - '0'), INT64_C(1) << 40);
    auto skipSpace = [&] {
        size_t q = p;
        while (p < length && isLineSpace(line[p])) ++p;
        return p > q;
    };
    // At least one space is required between number and generation, and again before "obj".
    if (!skipSpace() || p >= length || !isDigit(line[p])) return false;
    while (p < length && isDigit(line[p]))
        *gen = std::min<int64_t>(*gen * 10 + (line[p++] - '0'), INT32_MAX);
    return skipSpace() && length - p >= 3 && std::memcmp(line + p, "obj", 3) == 0;
}

}  // namespace

// One line of the repair scan (at most 255 bytes, without its line end) at absolute position:
// an object header takes its slot, a trailer line is noted.
void XrefTable::scanLine(const char* line, size_t length, int64_t position) {
    size_t p = 0;
    while (p < length && isLineSpace(line[p])) ++p;
    // Records the line's position and the position just past the keyword. rebuild() parses the
    // dictionary from the second and bounds it by the next trailer line's first.
    if (length - p >= 7 && std::memcmp(line + p, "trailer", 7) == 0) {
        trailerLines_.emplace_back(position, position + static_cast<int64_t>(p) + 7);
        return;
    }
    int64_t num = 0, gen = 0;
    if (!parseHeaderLine(line, length, p, &num, &gen)) return;
    int64_t offset = position - start_;
    // Object 0, numbers from kMaxEntries up and offsets beyond int32 are not stored.
    if (num < 1 || num >= kMaxEntries || offset < 0 || offset > INT32_MAX) return;
    int32_t n = static_cast<int32_t>(num);
    // Grows to the next multiple of 256 above num. Example: num 300 gives (556 / 256) * 256 = 512,
    // and num 256 also gives 512.
    if (n >= size()) ensureSize(std::min<int64_t>((num + 256) / 256 * 256, kMaxEntries), false);
    XrefSlot& s = entries_[static_cast<size_t>(n)];
    // A later header replaces an earlier one unless the earlier one has a higher generation; with
    // equal generations the later one wins.
    if (s.kind == XrefSlotKind::Uncompressed && s.generation > gen) return;
    storeEntry(n, static_cast<int32_t>(offset), static_cast<int32_t>(gen),
               XrefSlotKind::Uncompressed);
}

// The object headers of the whole file, found by the repair scan's rules (a later header of a
// number wins unless it has a lower generation), for fetches whose entry points elsewhere.
// The file is scanned once per table, and only when such a fetch happens.
void XrefTable::scanObjectHeaders() {
    // Set before the scan, so the file is scanned at most once even if the scan finds nothing.
    headersScanned_ = true;
    scanLines(false, [this](const char* line, size_t length, int64_t position) {
        int64_t num = 0, gen = 0;
        int64_t offset = position - start_;
        if (!parseHeaderLine(line, length, 0, &num, &gen) || offset < 0 || offset > INT32_MAX)
            return;
        // Every header counts as a window boundary, even one whose number lies outside the table.
        scannedStarts_.push_back(static_cast<int32_t>(offset));  // in file order: sorted
        if (num < 1 || num >= size()) return;
        auto [it, added] = scannedHeaders_.try_emplace(static_cast<int32_t>(num));
        // Same rule as scanLine: the later header wins unless the earlier one has a higher
        // generation.
        if (!added && it->second.generation > gen) return;
        it->second = {static_cast<int32_t>(offset), static_cast<int32_t>(gen),
                      XrefSlotKind::Uncompressed};
    });
}

// Parses the dictionary after a "trailer" keyword found by the repair scan, reading no further
// than limit (absolute).
bool XrefTable::scanTrailer(int64_t position, int64_t limit) {
    // The dictionary is read from at most 64 KiB, and never past the next trailer line; for the
    // last trailer, limit is INT64_MAX.
    constexpr int64_t kMaxTrailerBytes = 1 << 16;
    PdfObject none;
    none.makeNull();
    StoredStream* window =
        base_->subStream(position, true, std::min(kMaxTrailerBytes, limit - position), none);
    if (!window) return false;
    ObjectParser parser(nullptr, new Lexer(nullptr, window), false);
    ScopedObject dict;
    parser.nextObject(dict.get(), 0);
    if (!dict->isDict()) return false;
    ScopedObject root;
    dict->getDict()->findRaw("Root", root.get());
    if (!root->isRef()) return false;
    root_ = root->getRef();
    // Replaces any trailer read earlier, because a scanned trailer with Root takes precedence.
    trailer_.release();
    dict->copyTo(&trailer_);
    return true;
}

bool XrefTable::findStreamEnd(int64_t start, int64_t* end) const {
    // The first noted "endstream" at or after start.
    auto it = std::lower_bound(repairEnds_.begin(), repairEnds_.end(), start);
    if (it == repairEnds_.end()) return false;
    *end = *it;
    return true;
}

int64_t XrefTable::repairedStreamLength(int64_t dataStart, int64_t declared) const {
    // Only a repaired table has noted ends; otherwise the declared length stands.
    if (repairEnds_.empty()) return declared;
    if (declared >= 0 && dataStart + declared < fileSize_) {
        PdfObject none;
        none.makeNull();
        // Checks the 11 bytes at the declared end for an optional CR, an optional LF, then
        // "endstream".
        StoredStream* w = base_->subStream(dataStart + declared, true, 11, none);
        uint8_t b[12] = {};
        int32_t n = 0;
        if (w) {
            w->restart();
            n = w->readBlock(b, 11);
            w->finish();
            delete w;
        }
        int32_t p = 0;
        if (p < n && b[p] == '\r') ++p;
        if (p < n && b[p] == '\n') ++p;
        // Example: dataStart 1000 and declared 50 with "\r\nendstream" at 1050 keep 50.
        if (n - p >= 9 && std::memcmp(b + p, "endstream", 9) == 0) return declared;
    }
    int64_t end = 0;
    // Otherwise the length runs to the next noted "endstream". Example: one at 1200 gives 200,
    // which includes any line end before the keyword.
    return findStreamEnd(dataStart, &end) ? end - dataStart : declared;
}

namespace {

// Calls found(position) for each "endstream" in storage from from to its end, until it
// returns false.
template <typename F>
void forEachEndstream(StoredStream* storage, int64_t from, F found) {
    constexpr size_t kBlock = 1 << 16, kWord = 9;
    PdfObject none;
    none.makeNull();
    StoredStream* scan = storage->subStream(from, false, 0, none);
    if (!scan) return;
    scan->restart();
    std::vector<char> buf(kBlock + kWord);
    size_t have = 0;
    int64_t bufPos = from;  // absolute position of buf[0]
    for (;;) {
        // Reads after the bytes kept from the last block; buf has kBlock + kWord bytes, so the
        // read always fits.
        int32_t n = scan->readBlock(reinterpret_cast<uint8_t*>(buf.data() + have),
                                    static_cast<int32_t>(kBlock));
        if (n <= 0) break;
        have += static_cast<size_t>(n);
        const char* p = buf.data();
        const char* end = buf.data() + have;
        bool stop = false;
        while (!stop && (p = static_cast<const char*>(std::memchr(p, 'e', static_cast<size_t>(end - p))))) {
            // A match that starts too close to the end is left for the next pass over the kept
            // bytes.
            if (static_cast<size_t>(end - p) < kWord) break;
            if (std::memcmp(p, "endstream", kWord) == 0)
                stop = !found(bufPos + (p - buf.data()));
            ++p;
        }
        if (stop) break;
        // Keep the last few bytes: a word may run across the block boundary.
        size_t keep = std::min(have, kWord - 1);
        std::memmove(buf.data(), buf.data() + have - keep, keep);
        bufPos += static_cast<int64_t>(have - keep);
        have = keep;
    }
    scan->finish();
    delete scan;
}

}  // namespace

bool XrefTable::scanForEndstream(StoredStream* storage, int64_t from, int64_t* at) {
    bool hit = false;
    // Stops at the first hit, which is the first "endstream" at or after from.
    forEachEndstream(storage, from, [&](int64_t pos) {
        *at = pos;
        hit = true;
        return false;
    });
    return hit;
}

bool XrefTable::findEndstream(int64_t from, int64_t* at) {
    // After a repair scan, the noted ends are used and nothing is read.
    if (!repairEnds_.empty()) return findStreamEnd(from, at);
    if (!endstreamsScanned_) {
        endstreamsScanned_ = true;
        // Otherwise the whole storage is scanned once from position 0, and every later call
        // searches that list.
        forEachEndstream(base_, 0, [&](int64_t pos) {
            // Keeps the list strictly increasing, so lower_bound below holds.
            if (endstreams_.empty() || pos > endstreams_.back()) endstreams_.push_back(pos);
            return true;
        });
    }
    auto it = std::lower_bound(endstreams_.begin(), endstreams_.end(), from);
    if (it == endstreams_.end()) return false;
    *at = *it;
    return true;
}

// ---- fetching ----

PdfObject* XrefTable::loadObject(int32_t num, int32_t gen, PdfObject* out, int depth) {
    // Every failure path leaves out null.
    out->makeNull();
    // fetchNesting_ bounds fetches started while another fetch is running, such as nested object
    // references.
    if (num < 0 || num >= size() || fetchNesting_ >= kMaxFetchNesting) return out;
    const XrefSlot slot = entries_[static_cast<size_t>(num)];
    ++fetchNesting_;
    // An uncompressed object is loaded only when the requested generation matches; compressed
    // objects ignore the generation.
    if (slot.kind == XrefSlotKind::Uncompressed && slot.generation == gen)
        loadUncompressed(num, gen, slot, out, depth);
    else if (slot.kind == XrefSlotKind::Compressed && slot.offset >= 0)
        loadCompressed(num, slot, out);
    --fetchNesting_;
    return out;
}

PdfObject* XrefTable::loadObjectByNumber(int32_t num, PdfObject* out) {
    // Asks for the slot's own generation, so an uncompressed entry's generation check always
    // passes; 0 goes to compressed entries, which ignore it.
    if (num < 0 || num >= size()) return out->makeNull();
    const XrefSlot& s = slot(num);
    return loadObject(num, s.kind == XrefSlotKind::Uncompressed ? s.generation : 0, out, 0);
}

void XrefTable::clearObjectCache() {
    for (CachedObject& c : objectCache_) c.value.release();
    objectCache_.clear();
}

PdfObject* XrefTable::loadUncompressed(int32_t num, int32_t gen, const XrefSlot& slot,
                                       PdfObject* out, int depth) {
    int32_t offset = slot.offset;
    bool moved = false;
    // An offset found earlier by relocate() is used directly and parsed as a moved offset.
    if (!relocated_.empty()) {
        auto it = relocated_.find(num);
        if (it != relocated_.end()) {
            offset = it->second;
            moved = true;
        }
    }
    CachedObject* cached = nullptr;
    if (depth == 0) {  // deeper fetches may parse differently near the nesting limit
        if (objectCache_.empty()) objectCache_.resize(kObjectSlots);
        // Direct-mapped by num modulo kObjectSlots; a hit needs the same number, generation and
        // offset.
        cached = &objectCache_[static_cast<size_t>(num) % kObjectSlots];
        if (cached->num == num && cached->gen == gen && cached->offset == offset)
            return cached->value.copyTo(out);
    }
    // The table's offset is tried first, unless it lies outside the file or the object was moved
    // already; on a miss the header scan supplies another offset.
    if (moved || offset < 0 || start_ + offset >= fileSize_ ||
        !parseObjectAt(num, gen, offset, false, out, depth, cached)) {
        if (!moved && !relocate(num, gen, offset, &offset)) {
            noteUnreadable(num);
            return out;
        }
        if (!parseObjectAt(num, gen, offset, true, out, depth, cached)) noteUnreadable(num);
    }
    return out;
}

// Parses object (num, gen) at offset into out; false when no header "num gen obj" is there.
// moved: the offset came from the header scan (the window ends at the next header it found).
bool XrefTable::parseObjectAt(int32_t num, int32_t gen, int32_t offset, bool moved,
                              PdfObject* out, int depth, CachedObject* cached) {
    Stream* window = moved ? scannedWindowAt(offset) : objectWindowAt(offset);
    // The bytes up to the next object (-1 for the last one): a bound of the object's size.
    const int64_t windowBytes = window ? window->rootStream()->windowLength() : -1;
    ObjectParser parser(this, new Lexer(this, window), true);
    const PdfObject& a = parser.lookahead1();
    const PdfObject& b = parser.lookahead2();
    // A header that does not match the requested number and generation counts as a mismatch and
    // lets loadUncompressed try relocation.
    if (!a.isInt() || a.getInt() != num || !b.isInt() || b.getInt() != gen) {
        ++headerMismatches_;
        return false;
    }
    parser.advance();
    parser.advance();
    if (!parser.lookahead1().isCmd("obj")) {
        ++headerMismatches_;
        return false;
    }
    parser.advance();
    // Only objects read without decryption are cached, and only dictionaries and arrays from
    // windows of at most kMaxCachedObjectBytes; the cache keeps its own copy.
    if (!isObjectDecrypted(num)) {
        parser.nextObject(out, depth);
        if (cached && (out->isDict() || out->isArray()) && windowBytes >= 0 &&
            windowBytes <= kMaxCachedObjectBytes) {
            cached->value.release();
            out->copyTo(&cached->value);
            cached->num = num;
            cached->gen = gen;
            cached->offset = offset;
        }
        return true;
    }
    parser.nextObject(out, false, fileKey_, cipher_, keyLength_, num, gen, depth);
    // A cross-reference stream is not encrypted at all, its dictionary's strings included.
    if (out->isStream() && out->streamDict() && out->streamDict()->hasType("XRef")) {
        // The object is parsed again without the key, after skipping the three header tokens "num
        // gen obj".
        out->release();
        ObjectParser plain(
            this, new Lexer(this, moved ? scannedWindowAt(offset) : objectWindowAt(offset)), true);
        for (int i = 0; i < 3; ++i) plain.advance();
        plain.nextObject(out, depth);
    }
    return true;
}

// An in-use entry whose offset holds no header of its object: the offset of the object's
// header found by scanning the file (once per table), when it has the same generation. A
// rebuilt table came from that scan already.
bool XrefTable::relocate(int32_t num, int32_t gen, int32_t offset, int32_t* found) {
    // A rebuilt table already came from a header scan, so scanning again could find nothing new.
    if (rebuilt_) return false;
    if (!headersScanned_) {
        reportError(ErrorCategory::SyntaxError, -1,
                    "Object {0:d} {1:d} not found at its offset; scanning the file for object "
                    "headers",
                    num, gen);
        scanObjectHeaders();
    }
    auto it = scannedHeaders_.find(num);
    // The scanned header must have the same generation and a different offset; the one at the same
    // offset has already failed.
    if (it == scannedHeaders_.end() || it->second.generation != gen ||
        it->second.offset == offset)
        return false;
    *found = it->second.offset;
    // Remembered, so later fetches of num go straight to the scanned offset.
    relocated_[num] = *found;
    return true;
}

void XrefTable::noteUnreadable(int32_t num) {
    // unreadable_ is kept sorted so that each number is reported only once.
    auto at = std::lower_bound(unreadable_.begin(), unreadable_.end(), num);
    if (at != unreadable_.end() && *at == num) return;
    reportError(ErrorCategory::SyntaxError, -1, "Couldn't read object {0:d}", num);
    unreadable_.insert(at, num);
}

PdfObject* XrefTable::loadCompressed(int32_t num, const XrefSlot& slot, PdfObject* out) {
    int32_t streamNum = slot.offset;
    // The containing stream must be an uncompressed entry, so an object stream is never looked up
    // inside another object stream.
    if (streamNum >= size() || entries_[static_cast<size_t>(streamNum)].kind !=
                                   XrefSlotKind::Uncompressed)
        return out;
    ObjectStream* os = objectStream(streamNum);
    // For compressed entries the generation field holds the object's index in the stream.
    if (os) os->objectAt(slot.generation, num, out);
    return out;
}

// The cached object stream streamNum, parsed on first use; null while it is being loaded.
ObjectStream* XrefTable::objectStream(int32_t streamNum) {
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if ((*it)->number() != streamNum) continue;
        // A hit moves to the front, so the back of the list is the least recently used.
        cache_.splice(cache_.begin(), cache_, it);
        return cache_.front().get();
    }
    // A stream whose loading fetches itself again gets null instead of recursing.
    if (std::find(loadingStreams_.begin(), loadingStreams_.end(), streamNum) !=
        loadingStreams_.end())
        return nullptr;
    loadingStreams_.push_back(streamNum);
    auto os = std::make_unique<ObjectStream>(this, streamNum);
    loadingStreams_.pop_back();
    cacheBytes_ += os->byteCost();
    cache_.push_front(std::move(os));
    // Evicts from the back until the byte cost is within kObjectStreamCacheBytes, but always keeps
    // the newest stream, even one that alone exceeds the limit.
    while (cacheBytes_ > kObjectStreamCacheBytes && cache_.size() > 1) {
        cacheBytes_ -= cache_.back()->byteCost();
        cache_.pop_back();
    }
    return cache_.front().get();
}

// ---- encryption ----

void XrefTable::installFileKey(int32_t p, bool ownerOk, const uint8_t* key, int keyLength, int v,
                               CipherKind cipher, const std::string& o, const std::string& u,
                               const std::string& fileId, bool encryptMetadata, bool streams,
                               bool strings) {
    encrypted_ = true;
    // Object streams read before the key was known were not decrypted.
    clearObjectCache();
    cache_.clear();
    cacheBytes_ = 0;
    p_ = p;
    ownerPasswordOk_ = ownerOk;
    // The key length is clamped to 0 to 32 bytes before the copy.
    keyLength_ = std::clamp(keyLength, 0, 32);
    std::memcpy(fileKey_, key, static_cast<size_t>(keyLength_));
    v_ = v;
    cipher_ = cipher;
    o_ = o;
    u_ = u;
    fileId_ = fileId;
    encryptMetadata_ = encryptMetadata;
    streamsEncrypted_ = streams;
    stringsEncrypted_ = strings;
}

bool XrefTable::copyFileKey(uint8_t* buffer, int* length) const {
    // Without a key there is nothing to copy; otherwise buffer must hold keyLength_ bytes.
    if (keyLength_ <= 0) return false;
    std::memcpy(buffer, fileKey_, static_cast<size_t>(keyLength_));
    *length = keyLength_;
    return true;
}

bool XrefTable::isObjectDecrypted(int32_t num) const {
    return encrypted_ && num != encryptNum_;
}

bool XrefTable::isStreamLeftUnencrypted(const PdfDict* streamDict) const {
    // Otherwise XRef streams are never decrypted, and Metadata streams are not decrypted when
    // encryptMetadata_ is false.
    if (areStreamsLeftUnencrypted()) return true;
    if (!streamDict) return false;
    return streamDict->hasType("XRef") || (!encryptMetadata_ && streamDict->hasType("Metadata"));
}

Stream* XrefTable::makeDecryptingStream(Stream* source, int32_t num, int32_t gen) const {
    // Returns source itself, unwrapped, when the object is not decrypted.
    if (!isObjectDecrypted(num)) return source;
    return new DecryptingStream(source, fileKey_, cipher_, keyLength_, num, gen);
}

std::string XrefTable::decryptBytes(int32_t num, int32_t gen, const char* data,
                                    size_t length) const {
    if (!isObjectDecrypted(num)) return std::string(data, length);
    PdfObject none;
    none.makeNull();
    // The bytes are wrapped in a memory stream, read through the decryptor in blocks of 4 KiB and
    // appended to out.
    Stream* s = makeDecryptingStream(
        new MemoryStream(data, 0, static_cast<int64_t>(length), none), num, gen);
    std::string out;
    out.reserve(length);
    s->restart();
    uint8_t buf[4096];
    int32_t n;
    while ((n = s->readBlock(buf, static_cast<int32_t>(sizeof buf))) > 0)
        out.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
    s->finish();
    delete s;
    return out;
}

bool XrefTable::streamWindow(const PdfObject& stream, int64_t* start, int64_t* length) {
    if (!stream.isStream()) return false;
    StoredStream* root = stream.getStream()->rootStream();
    // Only streams whose root is file-backed have a stored window.
    if (!dynamic_cast<FileBackedStream*>(root)) return false;
    int64_t s = root->startOffset();
    int64_t end = root->dataEnd();
    *start = s;
    *length = std::max<int64_t>(0, end - s);
    return true;
}
