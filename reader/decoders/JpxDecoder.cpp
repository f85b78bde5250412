/*
 * Runs the JPX filter's life cycle and produces its output. restart calls finish, reads the whole
 * encoded input into memory and parses it through readFileBoxes. It then frees the input and, on
 * success, builds per-column lookups for the output. fillBits packs one image row at a time into
 * rowBuf, and readByte, peekByte and readBlock drain it through bufPos and bufEnd, refilling at
 * each row end. finish resets the decoded state and finishes the source; it runs before each
 * restart and in the destructor. The multi-byte readers and skipBytes share inPos and move it to
 * the end on a short read, so every later read fails too.
 */
#include "reader/decoders/JpxDecoder.h"

#include <algorithm>
#include <cstring>

#include "reader/Diagnostics.h"

namespace {

// Shared by every JpxDecoder, not held per instance: the default allows 2^27 = 134,217,728
// samples, and setMaxSamples changes it for all decoders at once.
int64_t sampleLimit = int64_t{1} << 27;

// The encoded input is read whole before decoding; beyond this it is refused.
constexpr int64_t maxInputBytes = int64_t{1} << 30;

}  // namespace

JpxDecoder::JpxDecoder(Stream* source) : DecodingStream(source) {}

JpxDecoder::~JpxDecoder() { finish(); }

void JpxDecoder::setMaxSamples(int64_t count) { sampleLimit = count < 1 ? 1 : count; }

int64_t JpxDecoder::maxSamples() { return sampleLimit; }

// finish comes first so nothing from an earlier decode survives; decoded needs both a successful
// parse and a SIZ segment, so a JP2 file whose boxes parse but hold no code stream still fails.
void JpxDecoder::restart() {
    finish();
    if (loadInput()) {
        decoded = readFileBoxes() && haveSiz;
        freeInput();
    }
    if (decoded) {
        prepareOutput();
        curY = yOffset;
    } else {
        tiles.clear();
        // With curY at ySize, fillBits fails at once and the stream reads as empty.
        curY = ySize;
    }
    bufPos = bufEnd = nullptr;
}

void JpxDecoder::finish() {
    numComps = 0;
    bpc.clear();
    width = height = 0;
    haveImageHeader = haveColourSpec = havePalette = false;
    haveComponentMapping = haveChannelDefinitions = false;
    colourSpec = JpxColourSpec();
    paletteEntries = paletteColumns = 0;
    paletteDepths.clear();
    paletteValues.clear();
    mapChannels = defChannels = 0;
    mapComp.clear(), mapType.clear(), mapColumn.clear();
    defIndex.clear(), defType.clear(), defAssoc.clear();
    xSize = ySize = xOffset = yOffset = 0;
    xTileSize = yTileSize = xTileOffset = yTileOffset = 0;
    sizComps = tilesAcross = tilesDown = 0;
    tiles.clear();
    tiles.shrink_to_fit();
    defaultTile = JpxTileRecord();
    haveSiz = haveCod = haveQcd = false;
    refused = false;
    ppmData.clear();
    ppmData.shrink_to_fit();
    ppmPos = 0;
    havePpm = false;
    packedSegments.clear();
    damagedPackets = false;
    samplesInUse = codeBlocksInUse = precinctsInUse = 0;
    packetLengths.clear();
    flags.clear();
    flags.shrink_to_fit();
    work.clear();
    work.shrink_to_fit();
    freeInput();
    decoded = false;
    curY = 0;
    rowBuf.clear();
    rowBuf.shrink_to_fit();
    colTile.clear();
    colSample.clear();
    rowSample.clear();
    bufPos = bufEnd = nullptr;
    src->finish();
}

// ----- input -----

bool JpxDecoder::loadInput() {
    src->restart();
    input.clear();
    size_t used = 0;
    for (;;) {
        // Whenever less than 64 KiB is free the buffer doubles, starting at 65536 bytes, so each
        // readBlock call is offered at least 64 KiB.
        if (input.size() - used < 65536) input.resize(std::max<size_t>(input.size() * 2, 65536));
        int32_t n = src->readBlock(input.data() + used, static_cast<int32_t>(input.size() - used));
        if (n <= 0) break;
        used += static_cast<size_t>(n);
        // The limit is checked after each block, so up to one block beyond it is buffered before
        // the input is refused and freed.
        if (static_cast<int64_t>(used) > maxInputBytes) {
            reportError(ErrorCategory::SyntaxError, -1, "JPX stream is too large");
            freeInput();
            return false;
        }
    }
    input.resize(used);
    inData = input.data();
    inSize = static_cast<int64_t>(used);
    inPos = 0;
    return true;
}

void JpxDecoder::freeInput() {
    input.clear();
    input.shrink_to_fit();
    inData = nullptr;
    inSize = inPos = 0;
}

bool JpxDecoder::readU8(uint32_t* v) {
    if (inPos >= inSize) return false;
    *v = inData[inPos++];
    return true;
}

bool JpxDecoder::readS8(int32_t* v) {
    if (inPos >= inSize) return false;
    *v = static_cast<int8_t>(inData[inPos++]);
    return true;
}

bool JpxDecoder::readU16(uint32_t* v) {
    // On a short read inPos jumps to the end, so later reads fail too instead of resuming in the
    // middle of a field.
    if (inSize - inPos < 2) {
        inPos = inSize;
        return false;
    }
    *v = static_cast<uint32_t>(inData[inPos] << 8 | inData[inPos + 1]);
    inPos += 2;
    return true;
}

bool JpxDecoder::readU32(uint32_t* v) {
    if (inSize - inPos < 4) {
        inPos = inSize;
        return false;
    }
    const uint8_t* p = inData + inPos;
    *v = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    inPos += 4;
    return true;
}

bool JpxDecoder::readNBytes(int n, bool sign, int32_t* v) {
    if (n < 1 || n > 4) return false;
    if (inSize - inPos < n) {
        inPos = inSize;
        return false;
    }
    uint32_t x = 0;
    for (int i = 0; i < n; ++i) x = x << 8 | inData[inPos++];
    // With n = 2, 0x8001 has bit 15 set, becomes 0xFFFF8001 and reads as -32767; 4-byte values
    // already fill the int32.
    if (sign && n < 4 && (x & (1u << (8 * n - 1)))) x |= ~0u << (8 * n);
    *v = static_cast<int32_t>(x);
    return true;
}

bool JpxDecoder::skipBytes(int64_t n) {
    if (n < 0 || n > inSize - inPos) {
        inPos = inSize;
        return false;
    }
    inPos += n;
    return true;
}

// ----- output -----

void JpxDecoder::prepareOutput() {
    uint32_t w = xSize - xOffset;
    colTile.resize(w);
    colSample.assign(sizComps, std::vector<int32_t>(w));
    int64_t rowBits = 0;
    for (uint32_t i = 0; i < w; ++i) {
        int64_t x = int64_t{xOffset} + i;
        // With xTileOffset 0 and xTileSize 512, x = 1000 falls in tile column 1; below, x = 7 with
        // xrsiz 2 maps to sample column 3.
        colTile[i] = static_cast<uint32_t>((x - xTileOffset) / xTileSize);
        for (uint32_t c = 0; c < sizComps; ++c) {
            int64_t xr = defaultTile.comps[c].xrsiz;
            colSample[c][i] = static_cast<int32_t>(x / xr);  // the sample covering x
        }
    }
    // 3 components of 8 bits over 5 columns need 120 bits, so 15 bytes; 1 component of 1 bit over
    // 10 columns needs 10 bits, rounded up to 2 bytes.
    for (uint32_t c = 0; c < sizComps; ++c) rowBits += defaultTile.comps[c].prec;
    rowBits *= w;
    rowBuf.assign(static_cast<size_t>((rowBits + 7) / 8), 0);
    rowSample.assign(sizComps, 0);
}

// The sample of component comp at column xi of the output row whose tiles begin at rowTiles
// and whose sample row in that component is sampleRow: the nearest sample of the tile
// component covering the position, kept inside its array.
int32_t JpxDecoder::sampleAt(const JpxTileRecord* rowTiles, uint32_t comp, uint32_t xi,
                             int64_t sampleRow) const {
    const JpxTileComponent& tc = rowTiles[colTile[xi]].comps[comp];
    if (tc.width <= 0 || tc.y1 <= tc.y0) return 0;
    int64_t row = std::clamp<int64_t>(sampleRow - tc.y0, 0, tc.y1 - tc.y0 - 1);
    int64_t col = std::clamp<int64_t>(colSample[comp][xi] - tc.x0, 0, tc.width - 1);
    return tc.samples[static_cast<size_t>(row * tc.width + col)];
}

namespace {

// Appends the low prec bits of v to the accumulator, most significant first, in chunks of at
// most 16 bits; bits above bit 31 repeat the sign of signed samples and are 0 otherwise.
uint8_t* appendSample(uint8_t* out, uint64_t* acc, int* bits, int32_t v, int32_t prec,
                      bool isSigned) {
    for (int32_t left = prec; left > 0;) {
        int n = left > 16 ? 16 : static_cast<int>(left);
        int32_t shift = left - n;
        uint32_t chunk;
        if (shift >= 32) {
            chunk = v < 0 && isSigned ? 0xFFFFu : 0;
        } else {
            // Unsigned samples widen as uint32 so the shift copies no sign bit down; prec 20 with
            // v = 0xABCDE gives chunk 0xABCD (shift 4), then 0xE (shift 0).
            int64_t sv = isSigned ? int64_t{v} : int64_t{static_cast<uint32_t>(v)};
            chunk = static_cast<uint32_t>(sv >> shift);
        }
        *acc = *acc << n | (chunk & ((1u << n) - 1));
        *bits += n;
        left -= n;
        while (*bits >= 8) *out++ = static_cast<uint8_t>(*acc >> (*bits -= 8));
    }
    return out;
}

}  // namespace

// Packs the samples of the current row, each in its component's precision; the row ends on a
// byte boundary.
bool JpxDecoder::fillBits() {
    if (!decoded || curY >= ySize) return false;
    // tiles is row-major: with yTileOffset 0, yTileSize 256, curY 300 and tilesAcross 3 this
    // points at tiles[3], the first tile of tile row 1.
    const JpxTileRecord* rowTiles = &tiles[size_t{(curY - yTileOffset) / yTileSize} * tilesAcross];
    for (uint32_t c = 0; c < sizComps; ++c) {
        int64_t yr = defaultTile.comps[c].yrsiz;
        rowSample[c] = int64_t{curY} / yr;
    }
    uint8_t* out = rowBuf.data();
    uint64_t acc = 0;
    int bits = 0;
    uint32_t w = xSize - xOffset;
    for (uint32_t i = 0; i < w; ++i) {
        for (uint32_t c = 0; c < sizComps; ++c) {
            const JpxTileComponent& dc = defaultTile.comps[c];
            int32_t v = sampleAt(rowTiles, c, i, rowSample[c]);
            // An 8-bit sample met while byte-aligned skips the accumulator and keeps v's low 8
            // bits; once another precision leaves bits pending, 8-bit samples go through
            // appendSample too.
            if (dc.prec == 8 && bits == 0)
                *out++ = static_cast<uint8_t>(v);
            else
                out = appendSample(out, &acc, &bits, v, dc.prec, dc.isSigned);
        }
    }
    // The last partial byte is padded with zeros on the right: pending bits 101 become 10100000.
    if (bits > 0) *out++ = static_cast<uint8_t>(acc << (8 - bits));
    ++curY;
    bufPos = rowBuf.data();
    bufEnd = out;
    return bufPos < bufEnd;
}

// Copies across row boundaries, refilling rowBuf as needed; fewer than count bytes come back only
// when the rows run out or a row packs to no bytes.
int32_t JpxDecoder::readBlock(uint8_t* buf, int32_t count) {
    int32_t n = 0;
    while (n < count) {
        if (bufPos >= bufEnd && !fillBits()) break;
        int32_t k = static_cast<int32_t>(std::min<int64_t>(bufEnd - bufPos, count - n));
        std::memcpy(buf + n, bufPos, static_cast<size_t>(k));
        bufPos += k;
        n += k;
    }
    return n;
}
