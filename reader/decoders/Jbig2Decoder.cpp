/*
 * Decodes a JBIG2 stream into one page bitmap when the stream is restarted, then serves that
 * page's bytes inverted. restart reads the optional globals stream's segments into globalSegments
 * and then the source's segments into segments; currentList tells storeSegment which of the two
 * lists is being filled. Each segment header is parsed, dispatched by type to a region or
 * dictionary reader, and the bytes consumed by this file's readers and by the arithmetic, Huffman
 * and MMR readers are checked against the declared length. A work budget copied from a
 * process-wide limit is charged before allocations and copies, and running it dry ends the segment
 * loop.
 */
#include "reader/decoders/Jbig2Decoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "reader/Diagnostics.h"
#include "reader/PdfDict.h"
#include "reader/decoders/Jbig2UserTable.h"

namespace {

// Shared by every decoder in the process; restart copies the current value into workLeft, so a new
// limit applies from the next restart on.
std::atomic<int64_t> workLimitUnits{Jbig2Decoder::defaultWorkLimit};

// Restarts nest when a globals stream is itself JBIG2-coded; a chain that leads back into a
// decoder being restarted is cut.
thread_local int restartDepth = 0;
// restart refuses to decode once two restarts are already running on this thread.
constexpr int maxRestartDepth = 2;

// Counting through a guard object keeps restartDepth balanced on every return path out of restart.
struct DepthGuard {
    DepthGuard() { ++restartDepth; }
    ~DepthGuard() { --restartDepth; }
};

// Caps the rows readCodeTable will read before the lower, upper and OOB rows are added.
constexpr size_t maxCodeTableRows = 1 << 16;

// A positive integer entry (under its full or abbreviated key), or 0.
uint32_t dimension(const PdfDict* dict, const char* key, const char* shortKey) {
    // When the full key does not hold an integer, the abbreviated key is tried; a missing,
    // non-integer, zero or negative value gives 0, which elsewhere means the image sets no bound.
    PdfObject v;
    dict->find(key, &v);
    if (!v.isInt()) {
        v.release();
        dict->find(shortKey, &v);
    }
    uint32_t n = v.isInt() && v.getInt() > 0 ? static_cast<uint32_t>(v.getInt()) : 0;
    v.release();
    return n;
}

std::unique_ptr<ArithContextTable> newTable(int32_t count) {
    return std::make_unique<ArithContextTable>(count);
}

}  // namespace

int64_t Jbig2Decoder::workLimit() { return workLimitUnits.load(); }

void Jbig2Decoder::setWorkLimit(int64_t units) { workLimitUnits.store(units); }

Stream* Jbig2Decoder::make(Stream* source, const PdfDict* params) {
    // Fetching the globals may build the filters of another JBIG2 stream; only the outer
    // one looks up globals, so a cycle of globals streams cannot recurse without end.
    static thread_local bool fetchingGlobals = false;
    PdfObject value;
    // With no params, or while an outer call is already fetching, value stays as constructed, so
    // the decoder holds no globals stream and restart skips that step.
    if (params && !fetchingGlobals) {
        fetchingGlobals = true;
        params->find("JBIG2Globals", &value);
        fetchingGlobals = false;
    }
    // The constructor copies value into its own globals, so the local copy is released right
    // after.
    Stream* decoder = new Jbig2Decoder(source, value);
    value.release();
    return decoder;
}

// The generic and refinement context tables and iaid start with two entries; resetTable resizes
// them to the template or code length when a region is decoded.
Jbig2Decoder::Jbig2Decoder(Stream* source, const PdfObject& globalsValue)
    : DecodingStream(source),
      genericContexts(newTable(2)),
      refinementContexts(newTable(2)),
      iadh(newTable(512)),
      iadw(newTable(512)),
      iaex(newTable(512)),
      iaai(newTable(512)),
      iadt(newTable(512)),
      iait(newTable(512)),
      iafs(newTable(512)),
      iads(newTable(512)),
      iardx(newTable(512)),
      iardy(newTable(512)),
      iardw(newTable(512)),
      iardh(newTable(512)),
      iari(newTable(512)),
      iaid(newTable(2)) {
    // restart reads globals as a stream only if it is one; any other value is kept but never used.
    globalsValue.copyTo(&globals);
}

Jbig2Decoder::~Jbig2Decoder() {
    // finish drops the page and both segment lists and finishes the source before the arithmetic
    // decoder and the globals copy are released.
    finish();
    arith.finish();
    globals.release();
}

void Jbig2Decoder::finish() {
    page.reset();
    segments.reset();
    globalSegments.reset();
    // A null currentList means no segment list is being filled.
    currentList = nullptr;
    outPos = outEnd = nullptr;
    src->finish();
}

void Jbig2Decoder::restart() {
    page.reset();
    segments.reset();
    globalSegments.reset();
    outPos = outEnd = nullptr;
    // Every page field is cleared first, so a restart that stops early serves nothing from an
    // earlier decode.
    pageWidth = pageHeight = curPageHeight = 0;
    pageDefaultPixel = 0;
    imageWidth = imageHeight = 0;
    if (const PdfDict* dict = src->streamDict()) {
        imageWidth = dimension(dict, "Width", "W");
        imageHeight = dimension(dict, "Height", "H");
    }
    workLeft = workLimit();
    workExhausted = false;
    // Returning here leaves both segment lists and the page empty, so the stream reads as empty.
    if (restartDepth >= maxRestartDepth) {
        reportSyntax("JBIG2Globals stream refers back to its own decoder");
        return;
    }
    DepthGuard guard;
    // Globals are read first and kept in their own list, so storedSegment can find them when a
    // segment of the main stream refers to them.
    globalSegments = std::make_unique<SegmentList>();
    if (globals.isStream()) {
        Stream* g = globals.getStream();
        currentList = globalSegments.get();
        g->restart();
        pointReadersAt(g);
        readSegments();
        g->finish();
    }
    segments = std::make_unique<SegmentList>();
    currentList = segments.get();
    // The source is restarted before its file header is skipped, and the readers are pointed at it
    // only after that, so segment parsing starts at the first segment header.
    src->restart();
    skipFileHeader();
    pointReadersAt(src);
    readSegments();
    // Without a page, outPos and outEnd stay null and every read returns end of data.
    if (page) {
        outPos = page->data();
        outEnd = outPos + page->dataSize();
    }
}

int Jbig2Decoder::readByte() {
    if (outPos >= outEnd) return -1;
    // The page keeps set bits as black while the output has 0 = black, so each byte is inverted;
    // e.g. a page byte 0x80 (only the first pixel black) is served as 0x7F.
    return *outPos++ ^ 0xFF;
}

int Jbig2Decoder::peekByte() {
    if (outPos >= outEnd) return -1;
    return *outPos ^ 0xFF;
}

int32_t Jbig2Decoder::readBlock(uint8_t* buf, int32_t count) {
    if (count <= 0 || outPos >= outEnd) return 0;
    // Copies at most what is left of the page, so a request past the end gets a short count and
    // the next call returns 0.
    int32_t n = static_cast<int32_t>(std::min<int64_t>(count, outEnd - outPos));
    for (int32_t i = 0; i < n; ++i) buf[i] = static_cast<uint8_t>(outPos[i] ^ 0xFF);
    outPos += n;
    return n;
}

bool Jbig2Decoder::hasBinaryOutput(bool) { return src->hasBinaryOutput(true); }

// Some writers embed a whole JBIG2 file: its header (magic, flags and, unless flag bit 1 says
// the page count is unknown, a 4-byte page count) precedes the segments.
void Jbig2Decoder::skipFileHeader() {
    static constexpr uint8_t magic[8] = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A};
    // Only a first byte equal to the magic's first byte starts the header check; anything else is
    // taken to be the first segment.
    if (src->peekByte() != magic[0]) return;
    for (uint8_t m : magic) {
        if (src->readByte() != m) {
            // A partial match has already consumed bytes, so the source is restarted to give the
            // segments their first bytes back.
            src->restart();
            return;
        }
    }
    int flags = src->readByte();
    // A flags byte with bit 1 clear means a 4-byte page count follows, which is skipped; at end of
    // data (flags < 0) nothing more is read.
    if (flags >= 0 && !(flags & 2))
        for (int i = 0; i < 4; ++i) src->readByte();
}

void Jbig2Decoder::pointReadersAt(Stream* stream) {
    // All four readers must share one stream, since consumedBytes adds up their byte counts to
    // check a segment's length.
    input = stream;
    arith.setStream(stream);
    huffman.setStream(stream);
    mmr.setStream(stream);
}

void Jbig2Decoder::reportSyntax(const char* message) {
    // The error position is the current input's position, or -1 when no input has been set.
    reportError(ErrorCategory::SyntaxError, input ? input->position() : -1, message);
}

bool Jbig2Decoder::spend(int64_t units) {
    // Negative charges count as zero. Once a charge fails, every later one fails too, and the
    // limit message is reported only on the first failure; e.g. with workLeft = 100, spend(100)
    // succeeds and leaves 0, and spend(1) then fails.
    if (units < 0) units = 0;
    if (!workExhausted && units <= workLeft) {
        workLeft -= units;
        return true;
    }
    if (!workExhausted) reportSyntax("JBIG2 decode work limit reached");
    workExhausted = true;
    workLeft = 0;
    return false;
}

// A new bitmap of every pixel set to pixel. Allocating and clearing it are charged per pixel,
// with the work it is made for, before any memory is taken.
BilevelBitmap* Jbig2Decoder::newBitmap(int64_t width, int64_t height, int64_t work, int pixel) {
    // The size check comes before the charge, so a refused size costs nothing and width * height
    // is charged only for sizes validSize accepts.
    if (!BilevelBitmap::validSize(width, height)) {
        reportSyntax("JBIG2 bitmap size out of range");
        return nullptr;
    }
    if (!spend(width * height + 64 + work)) return nullptr;
    BilevelBitmap* b = BilevelBitmap::create(0, width, height);
    // A nonzero pixel sets every bit; a bitmap create did not return is passed back as null
    // without filling.
    if (b && pixel) b->fillOne();
    return b;
}

BilevelBitmap* Jbig2Decoder::sliceOf(const BilevelBitmap& b, int64_t x, int64_t y, int64_t w,
                                     int64_t h) {
    if (!BilevelBitmap::validSize(w, h)) {
        reportSyntax("JBIG2 bitmap size out of range");
        return nullptr;
    }
    // The slice is charged like a new bitmap of w x h plus the fixed 64 units.
    if (!spend(w * h + 64)) return nullptr;
    return b.slice(x, y, w, h);
}

// ---- byte readers ----

bool Jbig2Decoder::readU8(uint32_t* v) {
    int c = input->readByteFast();
    if (c < 0) return false;
    // Every byte read here counts toward consumedBytes, which checks the segment length.
    ++byteCounter;
    *v = static_cast<uint32_t>(c);
    return true;
}

bool Jbig2Decoder::readS8(int32_t* v) {
    uint32_t u;
    if (!readU8(&u)) return false;
    *v = static_cast<int8_t>(static_cast<uint8_t>(u));
    return true;
}

bool Jbig2Decoder::readU16(uint32_t* v) {
    uint32_t a, b;
    // Big-endian: bytes 0x12, 0x34 give 0x1234.
    if (!readU8(&a) || !readU8(&b)) return false;
    *v = a << 8 | b;
    return true;
}

bool Jbig2Decoder::readU32(uint32_t* v) {
    uint32_t a, b;
    if (!readU16(&a) || !readU16(&b)) return false;
    *v = a << 16 | b;
    return true;
}

bool Jbig2Decoder::readAtPixels(int count, int32_t* atx, int32_t* aty) {
    for (int i = 0; i < count; ++i)
        if (!readS8(&atx[i]) || !readS8(&aty[i])) return false;
    return true;
}

// ---- segment loop ----

void Jbig2Decoder::readSegments() {
    // Ends when the budget is gone, when no further segment number can be read (a plain end of
    // data, so nothing is reported), or on the first header or length error.
    while (!workExhausted) {
        uint32_t number, type, dataLength;
        RefList refs;
        byteCounter = 0;
        if (!readU32(&number)) return;
        if (!readSegmentHeader(&number, &type, &refs, &dataLength)) {
            reportEof();
            return;
        }
        // Region segments (types 4 to 7 and 20 to 43) need a page to draw on; meeting one before
        // any page information segment stops the decode.
        if (!page && ((type >= 4 && type <= 7) || (type >= 20 && type <= 43))) {
            reportSyntax("First JBIG2 segment associated with a page must be a page "
                         "information segment");
            return;
        }
        // Every segment starts on a byte boundary: bits a reader buffered from the previous
        // segment are dropped.
        byteCounter = 0;
        // Resetting every reader's byte count makes consumedBytes measure this segment's data
        // alone.
        arith.resetByteCount();
        huffman.reset();
        huffman.resetByteCount();
        mmr.reset();
        mmr.resetByteCount();
        // Only a type 38 segment with length 0xFFFFFFFF is marked as of unknown length (-1);
        // startArith then leaves the arithmetic decoder unbounded.
        segmentLength = type == 38 && dataLength == 0xFFFFFFFFu ? -1 : int64_t{dataLength};
        if (!dispatchSegment(number, type, refs, dataLength)) return;
        // An unknown length cannot be checked or skipped, so the loop goes straight on to the next
        // header.
        if (type == 38 && dataLength == 0xFFFFFFFFu) continue;
        int64_t consumed = consumedBytes();
        // Reading past the declared length, or leaving more than 0x10000 bytes unread, stops the
        // decode; e.g. dataLength 100 with 40 bytes consumed skips the other 60.
        if (consumed > dataLength || dataLength - consumed > 0x10000) {
            reportSyntax("Invalid segment length in JBIG2 stream");
            return;
        }
        skipSegmentData(static_cast<uint32_t>(dataLength - consumed));
    }
}

int32_t Jbig2Decoder::consumedBytes() const {
    // Sums the bytes read through readU8 and through the three bit readers since their counts were
    // last reset.
    return byteCounter + arith.byteCount() + huffman.byteCount() + mmr.byteCount();
}

bool Jbig2Decoder::readSegmentHeader(uint32_t* number, uint32_t* type, RefList* refs,
                                     uint32_t* dataLength) {
    uint32_t flags, r;
    if (!readU8(&flags) || !readU8(&r)) return false;
    *type = flags & 0x3F;
    // The top three bits give the referred-to segment count; the value 7 means a long form
    // follows.
    uint32_t count = r >> 5;
    if (count == 7) {
        uint32_t b1, b2, b3;
        if (!readU8(&b1) || !readU8(&b2) || !readU8(&b3)) return false;
        // In the long form the count is 29 bits taken from r and three more bytes, and (count + 1
        // + 7) / 8 bytes of flags follow and are skipped; e.g. count 10 skips 2 bytes.
        count = (r << 24 | b1 << 16 | b2 << 8 | b3) & 0x1FFFFFFF;
        uint32_t skip = static_cast<uint32_t>((static_cast<uint64_t>(count) + 1 + 7) / 8);
        for (uint32_t i = 0; i < skip; ++i)
            if (!readU8(&b1)) return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t ref;
        // The width of each referred-to number depends on this segment's number: 1 byte up to 256,
        // 2 bytes up to 65536, 4 bytes above; *number is only read here.
        bool ok = *number <= 256 ? readU8(&ref) : *number <= 65536 ? readU16(&ref) : readU32(&ref);
        if (!ok) return false;
        refs->push_back(ref);
    }
    uint32_t pageAssoc;
    bool ok = (flags & 0x40) ? readU32(&pageAssoc) : readU8(&pageAssoc);
    return ok && readU32(dataLength);
}

bool Jbig2Decoder::dispatchSegment(uint32_t number, uint32_t type, const RefList& refs,
                                   uint32_t dataLength) {
    // Only the symbol dictionary and page information readers can end the segment loop; every
    // other type returns true and leaves the length check to readSegments.
    switch (type) {
        case 0: return readSymbolDictionary(number, refs);
        case 4: readTextRegion(number, false, refs); break;
        case 6:
        case 7: readTextRegion(number, true, refs); break;
        case 16: readPatternDictionary(number, dataLength); break;
        case 20: readHalftoneRegion(number, false, refs); break;
        case 22:
        case 23: readHalftoneRegion(number, true, refs); break;
        case 36: readGenericRegion(number, false, dataLength); break;
        case 38:
        case 39: readGenericRegion(number, true, dataLength); break;
        case 40: readRefinementRegion(number, false, refs); break;
        case 42:
        case 43: readRefinementRegion(number, true, refs); break;
        case 48: return readPageInfo();
        case 50:
        case 52:
        // Types 50, 52 and 62 are skipped without being parsed.
        case 62: skipSegmentData(dataLength); break;
        case 53: readCodeTable(number); break;
        default:
            reportSyntax("Unknown segment type in JBIG2 stream");
            // An unknown type is reported but skipped, so decoding carries on with the next
            // segment.
            skipSegmentData(dataLength);
            break;
    }
    return true;
}

void Jbig2Decoder::skipSegmentData(uint32_t length) {
    uint32_t v;
    // Stops early, without a report, at end of data.
    for (uint32_t i = 0; i < length; ++i)
        if (!readU8(&v)) return;
}

// ---- page ----

// Returns false when the page is refused: the decode ends there.
bool Jbig2Decoder::readPageInfo() {
    uint32_t w, h, xres, yres, flags, striping;
    if (!readU32(&w) || !readU32(&h) || !readU32(&xres) || !readU32(&yres) || !readU8(&flags) ||
        !readU16(&striping)) {
        // Returning true after a short read lets readSegments go on; its next read then fails and
        // ends the loop.
        reportEof();
        return true;
    }
    // Rows and columns beyond the image's are never shown: a page larger than its image
    // (striped pages of unknown height aside) is refused before it is allocated.
    if ((imageWidth && w > imageWidth) || (imageHeight && h != 0xFFFFFFFFu && h > imageHeight)) {
        reportSyntax("JBIG2 page is larger than its image");
        page.reset();
        return false;
    }
    pageWidth = w;
    pageHeight = h;
    pageDefaultPixel = (flags >> 2) & 1;
    // A page of unknown height starts at the stripe size in the low 15 bits of striping; e.g.
    // striping 0x8040 starts it at 64 rows.
    curPageHeight = h == 0xFFFFFFFFu ? (striping & 0x7FFF) : h;
    // newBitmap may return null (bad size or budget gone); page is then empty and placeOnPage
    // draws nothing.
    page.reset(newBitmap(pageWidth, curPageHeight, 0, pageDefaultPixel));
    return true;
}

// A striped page of unknown height grows down to the image's height at most. Growing may
// move the rows it holds, which is charged as copying them.
void Jbig2Decoder::growPageFor(int64_t y, int64_t height) {
    // Only pages of unknown height grow; a region below a page of known height is left to combine.
    if (!page || pageHeight != 0xFFFFFFFFu) return;
    int64_t newHeight = y + height;
    // E.g. a 64-row page and a region at y = 60 with height 20 grow to 80 rows, or to imageHeight
    // if that is smaller.
    if (imageHeight) newHeight = std::min<int64_t>(newHeight, imageHeight);
    if (newHeight <= curPageHeight) return;
    // The charge is the new rows' pixels plus the page's current data size, taken before growRows
    // is called.
    if (!spend((newHeight - page->height()) * page->width() + page->dataSize())) return;
    // curPageHeight changes only when growRows reports success.
    if (page->growRows(newHeight, pageDefaultPixel))
        curPageHeight = static_cast<uint32_t>(newHeight);
}

void Jbig2Decoder::placeOnPage(BilevelBitmap* bitmap, const RegionInfo& info) {
    growPageFor(info.y, info.height);
    // Combining is charged by the region bitmap's data size plus 64 and is skipped when there is
    // no page or the charge fails.
    if (page && spend(static_cast<int64_t>(bitmap->dataSize()) + 64))
        page->combine(*bitmap, info.x, info.y, info.op);
}

bool Jbig2Decoder::readRegionInfo(RegionInfo* info) {
    uint32_t w, h, x, y, flags;
    if (!readU32(&w) || !readU32(&h) || !readU32(&x) || !readU32(&y) || !readU8(&flags))
        return false;
    // x and y are held in 64-bit fields, so large unsigned 32-bit offsets stay positive.
    info->width = w;
    info->height = h;
    info->x = x;
    info->y = y;
    // The low three flag bits select the combination operator.
    info->op = static_cast<Jbig2CombineOp>(flags & 7);
    return true;
}

// ---- stored segments ----

Jbig2StoredSegment* Jbig2Decoder::storedSegment(uint32_t number) const {
    // Globals are searched before the stream's own segments, and the first segment with the number
    // is returned; a number held twice always resolves to the earlier one.
    for (const SegmentList* list : {globalSegments.get(), segments.get()}) {
        if (!list) continue;
        for (const auto& s : *list)
            if (s->segmentNumber() == number) return s.get();
    }
    return nullptr;
}

void Jbig2Decoder::dropStoredSegment(uint32_t number) {
    for (SegmentList* list : {globalSegments.get(), segments.get()}) {
        if (!list) continue;
        // Erases only the first segment with the number; returning at once keeps the loop from
        // using the iterator erase has invalidated.
        for (auto it = list->begin(); it != list->end(); ++it) {
            if ((*it)->segmentNumber() == number) {
                list->erase(it);
                return;
            }
        }
    }
}

void Jbig2Decoder::storeSegment(Jbig2StoredSegment* segment) {
    // The list takes ownership of segment, which goes to globals or the main list depending on
    // which one restart is reading.
    currentList->emplace_back(segment);
}

// ---- code tables ----

void Jbig2Decoder::readCodeTable(uint32_t number) {
    uint32_t flags, lowU, highU;
    if (!readU8(&flags) || !readU32(&lowU) || !readU32(&highU)) {
        reportEof();
        return;
    }
    int32_t lowest = static_cast<int32_t>(lowU), highest = static_cast<int32_t>(highU);
    // Flag bit 0 adds an out-of-band row; bits 1 to 3 and 4 to 6 hold the prefix and range length
    // widths less one.
    int prefixBits = static_cast<int>((flags >> 1) & 7) + 1;
    int rangeBits = static_cast<int>((flags >> 4) & 7) + 1;
    huffman.reset();
    std::vector<HuffmanTableRow> rows;
    rows.reserve(8);
    // Each row covers 2^rangeLength values from its start; e.g. lowest 0, highest 10 with range
    // lengths 2 and 3 gives rows at 0 and 4, after which value 12 ends the loop.
    for (int64_t value = lowest; value < highest;) {
        // Every row costs 16 units and at most maxCodeTableRows rows are read, so a range-length-0
        // table over a wide span cannot run unbounded.
        if (rows.size() >= maxCodeTableRows || !spend(16)) {
            reportSyntax("Too many rows in JBIG2 code table");
            return;
        }
        HuffmanTableRow r{static_cast<int32_t>(value), 0, 0, 0};
        r.prefixLength = static_cast<int32_t>(huffman.readBits(prefixBits));
        r.rangeLength = static_cast<int32_t>(huffman.readBits(rangeBits));
        rows.push_back(r);
        // Capping the shift at 33 keeps it defined for range lengths up to 255 while still
        // carrying value past any int32 highest.
        value += int64_t{1} << std::min(r.rangeLength, 33);
    }
    // The lower range row starts at lowest - 1, computed in unsigned arithmetic, and the upper row
    // takes a fixed range length of 32.
    HuffmanTableRow lower{static_cast<int32_t>(static_cast<uint32_t>(lowU) - 1), 0,
                          HuffmanTableRow::lowerRow, 0};
    lower.prefixLength = static_cast<int32_t>(huffman.readBits(prefixBits));
    rows.push_back(lower);
    HuffmanTableRow upper{highest, static_cast<int32_t>(huffman.readBits(prefixBits)), 32, 0};
    rows.push_back(upper);
    if (flags & 1) {
        HuffmanTableRow oob{0, static_cast<int32_t>(huffman.readBits(prefixBits)),
                            HuffmanTableRow::oobRow, 0};
        rows.push_back(oob);
    }
    // count leaves out the end marker row that is appended next.
    int32_t count = static_cast<int32_t>(rows.size());
    rows.push_back(HuffmanTableRow{0, 0, HuffmanTableRow::endRow, 0});
    buildHuffmanTable(rows.data(), count);
    storeSegment(new Jbig2UserTable(number, std::move(rows)));
}

// ---- context tables ----

namespace {

void resetTable(std::unique_ptr<ArithContextTable>& table, int32_t size,
                const ArithContextTable* retained) {
    // A retained table of the right size is copied into the current one, or cloned when the sizes
    // differ; without one, a table of the right size is cleared and any other is replaced by a
    // fresh one.
    if (retained && retained->size() == size) {
        if (table->size() == size)
            table->copyFrom(*retained);
        else
            table.reset(retained->clone());
    } else if (table->size() == size) {
        table->clear();
    } else {
        table = std::make_unique<ArithContextTable>(size);
    }
}

}  // namespace

void Jbig2Decoder::resetGenericContexts(int templ, const ArithContextTable* retained) {
    // Templates 0, 1 and others give 2^16, 2^13 and 2^10 contexts.
    resetTable(genericContexts, int32_t{1} << genericContextBits(templ), retained);
}

void Jbig2Decoder::resetRefinementContexts(int templ, const ArithContextTable* retained) {
    resetTable(refinementContexts, int32_t{1} << (templ == 0 ? 13 : 10), retained);
}

// The decoder reads two bytes ahead: bounding it to the segment keeps that read-ahead out of
// the next segment's header (it sees 0xFF there, as the coder's end of data defines).
void Jbig2Decoder::startArith() {
    // The bound is what remains of the segment after the bytes already read; e.g. length 100 with
    // 30 consumed gives 70, and an unknown length passes -1 for no bound.
    arith.setBound(segmentLength < 0 ? -1 : std::max<int64_t>(0, segmentLength - consumedBytes()));
    arith.start();
}

void Jbig2Decoder::resetIntegerContexts(int symbolCodeLength) {
    for (auto* t : {&iadh, &iadw, &iaex, &iaai, &iadt, &iait, &iafs, &iads, &iardx, &iardy,
                    &iardw, &iardh, &iari})
        (*t)->clear();
    // iaid is sized from the symbol code length; e.g. a code length of 3 gives 16 contexts.
    resetTable(iaid, int32_t{1} << (symbolCodeLength + 1), nullptr);
}
