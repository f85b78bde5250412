/*
 * Decodes zlib-wrapped deflate data (RFC 1950 and RFC 1951), with an optional row predictor
 * applied to the result. restart checks the two-byte header and clears the circular output window.
 * Each read then calls inflateMore, which starts a new block when the last one ended and then
 * decodes into the window. index is the next byte to hand out and remain counts decoded bytes not
 * yet delivered; new output is written at index + remain. Input bits are taken least significant
 * bit first through codeBuf and codeSize. eof marks the final block, so data runs out only when
 * both endOfBlock and eof are set.
 */
#include "reader/FlateDecoder.h"

#include <cstring>

#include "reader/ByteString.h"
#include "reader/Memory.h"

namespace {

// The value is base plus extra further input bits. Literal/length code 265 is entry 8, {1, 11}, so
// it gives length 11 or 12.
struct LengthCode {
    uint16_t extra;
    uint16_t base;
};

// Literal/length codes 257..287 (285 to 287 all mean 258) and distance codes 0..29.
const LengthCode lengthCodes[31] = {
    {0, 3},   {0, 4},   {0, 5},   {0, 6},   {0, 7},   {0, 8},   {0, 9},   {0, 10},
    {1, 11},  {1, 13},  {1, 15},  {1, 17},  {2, 19},  {2, 23},  {2, 27},  {2, 31},
    {3, 35},  {3, 43},  {3, 51},  {3, 59},  {4, 67},  {4, 83},  {4, 99},  {4, 115},
    {5, 131}, {5, 163}, {5, 195}, {5, 227}, {0, 258}, {0, 258}, {0, 258}};

const LengthCode distCodes[30] = {
    {0, 1},      {0, 2},      {0, 3},      {0, 4},      {1, 5},      {1, 7},
    {2, 9},      {2, 13},     {3, 17},     {3, 25},     {4, 33},     {4, 49},
    {5, 65},     {5, 97},     {6, 129},    {6, 193},    {7, 257},    {7, 385},
    {8, 513},    {8, 769},    {9, 1025},   {9, 1537},   {10, 2049},  {10, 3073},
    {11, 4097},  {11, 6145},  {12, 8193},  {12, 12289}, {13, 16385}, {13, 24577}};

// The order in which the dynamic header sends the lengths of the code-length alphabet.
const int codeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The fixed codes of block type 1. They are built once, on first use, as a function-local static.
struct FixedTables {
    FlateCode litCodes[512];
    FlateCode distCodes[32];
    FlateCodeTable lit;
    FlateCodeTable dist;
    FixedTables() {
        int lengths[288];
        for (int i = 0; i < 144; ++i) lengths[i] = 8;
        for (int i = 144; i < 256; ++i) lengths[i] = 9;
        for (int i = 256; i < 280; ++i) lengths[i] = 7;
        for (int i = 280; i < 288; ++i) lengths[i] = 8;
        buildFlateCodeTable(lengths, 288, litCodes, &lit);
        int dl[32];
        for (int i = 0; i < 30; ++i) dl[i] = 5;
        dl[30] = dl[31] = 0;  // distance codes 30 and 31 are invalid
        buildFlateCodeTable(dl, 32, distCodes, &dist);
    }
};

const FixedTables& fixedTables() {
    static const FixedTables tables;
    return tables;
}

int maxLength(const int* lengths, int n) {
    int m = 0;
    for (int i = 0; i < n; ++i) m = lengths[i] > m ? lengths[i] : m;
    return m;
}

}  // namespace

// Canonical codes in order of length, then symbol; each entered bit-reversed at every index
// whose low bits match, so one lookup on the next maxLen input bits decodes a symbol.
bool buildFlateCodeTable(const int* lengths, int n, FlateCode* codes, FlateCodeTable* tab) {
    // codes must hold 1 << maxLen entries: 512 for fixed literals (longest code 9), 32 for fixed
    // distances and 128 for the 7-bit code-length alphabet.
    int maxLen = maxLength(lengths, n);
    tab->codes = codes;
    tab->maxLen = maxLen;
    int32_t size = int32_t{1} << maxLen;
    std::memset(codes, 0, sizeof(FlateCode) * static_cast<size_t>(size));
    // Every length must be 0 to 15. count[0] counts unused symbols and is never checked.
    int count[16] = {};
    for (int i = 0; i < n; ++i) ++count[lengths[i]];
    int32_t left = 1;
    for (int len = 1; len <= maxLen; ++len) {
        // left is the number of codes of this length still free. For lengths {1, 1, 1}, the first
        // step gives 2 - 3 = -1, and the set is rejected. Codes that leave some left are accepted;
        // their unused entries stay zeroed.
        left = (left << 1) - count[len];
        if (left < 0) return false;  // over-subscribed
    }
    uint32_t code = 0;
    for (int len = 1; len <= maxLen; ++len) {
        for (int sym = 0; sym < n; ++sym) {
            if (lengths[sym] != len) continue;
            uint32_t rev = 0;
            // Codes are defined most significant bit first, but input bits arrive least
            // significant bit first, so each code is reversed before it is stored.
            for (int b = 0, c = static_cast<int>(code); b < len; ++b, c >>= 1) rev = rev << 1 | (c & 1);
            // The entry is filled at every index whose low len bits equal rev. With len 2, maxLen
            // 3 and rev 1, these are indexes 1 and 5.
            for (uint32_t i = rev; i < static_cast<uint32_t>(size); i += 1u << len)
                codes[i] = {static_cast<uint16_t>(len), static_cast<uint16_t>(sym)};
            ++code;
        }
        // The first code of the next length is the next free code shifted left, as canonical codes
        // require.
        code <<= 1;
    }
    return true;
}

FlateDecoder::FlateDecoder(Stream* source, int predictor, int columns, int colors,
                           int bitsPerComponent)
    : DecodingStream(source),
      index(0),
      remain(0),
      codeBuf(0),
      codeSize(0),
      compressedBlock(false),
      blockLen(0),
      endOfBlock(true),
      eof(true),
      litTab(nullptr),
      distTab(nullptr),
      litDyn{nullptr, 0},
      distDyn{nullptr, 0},
      litCapacity(0),
      distCapacity(0) {
    // A predictor value of 1 means no prediction.
    if (predictor != 1) {
        pred = std::make_unique<RowPredictor>(this, predictor, columns, colors, bitsPerComponent);
        // A predictor that fails its check is dropped, and the raw inflated bytes are returned.
        if (!pred->isOk()) pred.reset();
    }
}

FlateDecoder::~FlateDecoder() {
    // Only the dynamic tables are on the heap; the fixed tables are static.
    mem_free(litDyn.codes);
    mem_free(distDyn.codes);
}

void FlateDecoder::restart() {
    src->restart();
    if (!window) window.reset(new uint8_t[windowSize]);
    std::memset(window.get(), 0, windowSize);  // far distances read zeros, deterministically
    index = remain = 0;
    codeBuf = 0;
    codeSize = 0;
    endOfBlock = eof = true;
    if (pred) pred->reset();
    int cmf = src->readByteFast();
    int flg = src->readByteFast();
    if (cmf < 0 || flg < 0) return;
    // The method must be 8 (deflate), the 16-bit header must be a multiple of 31, and a preset
    // dictionary is refused. For example, 0x78 0x9C is 30876 = 31 * 996 and is accepted. Any
    // failure leaves eof set, so reads return -1.
    if ((cmf & 0x0F) != 8 || ((cmf << 8) + flg) % 31 != 0 || (flg & 0x20)) return;
    eof = false;
}

// Fails with -1 when the source ends first, keeping the bits already taken. Asking for 0 bits
// returns 0 without reading.
int FlateDecoder::readBits(int n) {
    while (codeSize < n) {
        int c = src->readByteFast();
        if (c < 0) return -1;
        codeBuf |= static_cast<uint32_t>(c) << codeSize;
        codeSize += 8;
    }
    int v = static_cast<int>(codeBuf & ((1u << n) - 1));
    codeBuf >>= n;
    codeSize -= n;
    return v;
}

// After alignment: the next byte, taken from the bits already held before the source.
int FlateDecoder::readAlignedByte() {
    if (codeSize >= 8) {
        int v = static_cast<int>(codeBuf & 0xFF);
        codeBuf >>= 8;
        codeSize -= 8;
        return v;
    }
    return src->readByteFast();
}

int FlateDecoder::readSymbol(const FlateCodeTable* tab) {
    // Near the end of the input, fewer than maxLen bits may be held. The lookup then runs over the
    // bits present, and the e.len > codeSize test rejects a code that would need more.
    while (codeSize < tab->maxLen) {
        int c = src->readByteFast();
        if (c < 0) break;
        codeBuf |= static_cast<uint32_t>(c) << codeSize;
        codeSize += 8;
    }
    const FlateCode& e = tab->codes[codeBuf & ((1u << tab->maxLen) - 1)];
    // A zero len marks an index that no code reached, as in an incomplete code set.
    if (codeSize == 0 || e.len == 0 || e.len > codeSize) return -1;
    codeBuf >>= e.len;
    codeSize -= e.len;
    return e.val;
}

bool FlateDecoder::startBlock() {
    int hdr = readBits(3);
    if (hdr < 0) return false;
    // The final-block bit only records that no block follows. The current block is still decoded
    // in full, because endOfBlock stays false.
    if (hdr & 1) eof = true;
    switch (hdr >> 1) {
        case 0: {
            // Align to a byte; whole bytes already held are data of this block.
            codeBuf >>= codeSize & 7;
            codeSize -= codeSize & 7;
            int b[4];
            for (int& x : b) {
                if ((x = readAlignedByte()) < 0) return false;
            }
            blockLen = b[0] | b[1] << 8;  // NLEN is not checked
            compressedBlock = false;
            break;
        }
        case 1:
            litTab = &fixedTables().lit;
            distTab = &fixedTables().dist;
            compressedBlock = true;
            break;
        case 2:
            if (!readDynamicCodes()) return false;
            compressedBlock = true;
            break;
        // Block type 3 is reserved and fails the stream.
        default:
            return false;
    }
    endOfBlock = false;
    return true;
}

// Builds a dynamic table into storage that grows as needed and is reused across blocks.
bool FlateDecoder::buildDynamicTable(const int* lengths, int n, FlateCodeTable* tab,
                                     int32_t* capacity) {
    int32_t size = int32_t{1} << maxLength(lengths, n);
    // Storage only grows. A smaller table reuses the larger buffer, and capacity remembers its
    // entry count.
    if (size > *capacity) {
        mem_free(tab->codes);
        tab->codes = nullptr;
        tab->codes = static_cast<FlateCode*>(mem_alloc_n(size, sizeof(FlateCode)));
        *capacity = size;
    }
    return buildFlateCodeTable(lengths, n, tab->codes, tab);
}

bool FlateDecoder::readDynamicCodes() {
    int hlit = readBits(5), hdist = readBits(5), hclen = readBits(4);
    if (hlit < 0 || hdist < 0 || hclen < 0) return false;
    int nLit = hlit + 257, nDist = hdist + 1, nCl = hclen + 4;
    // nLit is at most 288 by the field width alone; nDist above 30 is rejected.
    if (nLit > 288 || nDist > 30) return false;

    int clLengths[19] = {};
    // Lengths arrive in codeLengthOrder; those not sent stay 0.
    for (int i = 0; i < nCl; ++i) {
        if ((clLengths[codeLengthOrder[i]] = readBits(3)) < 0) return false;
    }
    FlateCode clCodes[128];
    FlateCodeTable clTab;
    if (!buildFlateCodeTable(clLengths, 19, clCodes, &clTab)) return false;

    int lengths[288 + 30] = {};
    int total = nLit + nDist, prev = 0;
    for (int i = 0; i < total;) {
        int sym = readSymbol(&clTab);
        if (sym < 0) return false;
        if (sym < 16) {
            lengths[i++] = prev = sym;
            continue;
        }
        int repeat, value = 0;
        // 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros and 18 writes 11 to
        // 138 zeros. A 16 at the start repeats 0.
        if (sym == 16) {
            repeat = readBits(2);
            value = prev;
            repeat = repeat < 0 ? -1 : repeat + 3;
        } else if (sym == 17) {
            repeat = readBits(3);
            repeat = repeat < 0 ? -1 : repeat + 3;
        } else {
            repeat = readBits(7);
            repeat = repeat < 0 ? -1 : repeat + 11;
        }
        // A run may not pass the combined count: a run crossing from literal lengths into distance
        // lengths is allowed, but one past the end is not.
        if (repeat < 0 || i + repeat > total) return false;
        // After a run of zeros, a following 16 repeats zero.
        if (sym != 16) prev = 0;
        for (int k = 0; k < repeat; ++k) lengths[i++] = value;
    }
    // Literal and distance lengths share one array and are split at nLit.
    if (!buildDynamicTable(lengths, nLit, &litDyn, &litCapacity)) return false;
    if (!buildDynamicTable(lengths + nLit, nDist, &distDyn, &distCapacity)) return false;
    litTab = &litDyn;
    distTab = &distDyn;
    return true;
}

// Decodes symbols of a compressed block until the window has no room for another match or
// the block ends. False on a decoding failure (bytes produced so far stay deliverable).
bool FlateDecoder::inflateCompressed() {
    uint8_t* w = window.get();
    // Room is kept for one longest match, 258 bytes, so decoding never overwrites bytes not yet
    // delivered.
    while (remain + 258 <= windowSize) {
        int sym = readSymbol(litTab);
        if (sym < 0) return false;
        if (sym < 256) {
            w[(index + remain) & windowMask] = static_cast<uint8_t>(sym);
            ++remain;
            continue;
        }
        if (sym == 256) {
            endOfBlock = true;
            return true;
        }
        const LengthCode& lc = lengthCodes[sym - 257];
        int extra = readBits(lc.extra);
        if (extra < 0) return false;
        int len = lc.base + extra;
        int dsym = readSymbol(distTab);
        // A distance symbol of 30 or above is rejected explicitly, since it has no entry in
        // distCodes.
        if (dsym < 0 || dsym >= 30) return false;
        extra = readBits(distCodes[dsym].extra);
        if (extra < 0) return false;
        int dist = distCodes[dsym].base + extra;
        int32_t to = index + remain;
        // Copying one byte at a time makes overlapping matches repeat. Distance 1 with length 5
        // writes the last byte five times. A distance reaching back before the first output reads
        // the zeros placed by restart.
        for (int k = 0; k < len; ++k, ++to)
            w[to & windowMask] = w[(to - dist) & windowMask];
        remain += len;
    }
    return true;
}

void FlateDecoder::inflateStored() {
    uint8_t* w = window.get();
    // Only what fits in the free part of the window is copied now. The rest of the block waits for
    // later calls.
    int32_t n = blockLen < windowSize - remain ? blockLen : windowSize - remain;
    int32_t got = 0;
    // Whole bytes already in codeBuf come before the source, so the stream is read in order.
    while (got < n && codeSize >= 8) {
        w[(index + remain + got) & windowMask] = static_cast<uint8_t>(readAlignedByte());
        ++got;
    }
    while (got < n) {
        int32_t at = (index + remain + got) & windowMask;
        // Each read is limited to the contiguous stretch before the window wraps around.
        int32_t k = n - got < windowSize - at ? n - got : windowSize - at;
        int32_t r = src->readBlock(w + at, k);
        got += r;
        // A short read ends the whole stream, not just this block.
        if (r < k) {
            endOfBlock = eof = true;
            break;
        }
    }
    remain += got;
    blockLen -= got;
    if (blockLen == 0) endOfBlock = true;
}

void FlateDecoder::inflateMore() {
    // A failed block header ends the stream.
    if (endOfBlock && !startBlock()) {
        endOfBlock = eof = true;
        return;
    }
    if (!compressedBlock) {
        inflateStored();
    } else if (!inflateCompressed()) {
        endOfBlock = eof = true;
    }
}

int FlateDecoder::readRawByte() {
    // The loop is needed because one step can produce no bytes, as with an empty stored block.
    while (remain == 0) {
        if (endOfBlock && eof) return -1;
        inflateMore();
    }
    int c = window[index];
    index = (index + 1) & windowMask;
    --remain;
    return c;
}

int FlateDecoder::readByte() { return pred ? pred->readByte() : readRawByte(); }

int FlateDecoder::peekByte() {
    if (pred) return pred->peekByte();
    // This is the same as readRawByte, but it does not advance index or remain.
    while (remain == 0) {
        if (endOfBlock && eof) return -1;
        inflateMore();
    }
    return window[index];
}

int32_t FlateDecoder::readRawBlock(uint8_t* buf, int32_t count) {
    int32_t n = 0;
    while (n < count) {
        if (remain == 0) {
            if (endOfBlock && eof) break;
            inflateMore();
            continue;
        }
        int32_t k = remain;
        if (k > count - n) k = count - n;
        // The copy stops at the physical end of the window; the wrapped part is copied on the next
        // pass.
        if (k > windowSize - index) k = windowSize - index;
        std::memcpy(buf + n, window.get() + index, static_cast<size_t>(k));
        index = (index + k) & windowMask;
        remain -= k;
        n += k;
    }
    return n;
}

int32_t FlateDecoder::readBlock(uint8_t* buf, int32_t count) {
    return pred ? pred->readBlock(buf, count) : readRawBlock(buf, count);
}

ByteString* FlateDecoder::postScriptFilter(int psLevel, const char* indent) {
    // Returns null for levels below 3, and whenever a predictor is in use.
    if (psLevel < 3 || pred) return nullptr;
    return appendPostScript(psLevel, indent, "<< >> /FlateDecode filter\n");
}

// The argument is ignored; the source is asked with true.
bool FlateDecoder::hasBinaryOutput(bool) { return src->hasBinaryOutput(true); }
