// The code stream: markers, the main header, tile-part headers and the end of the stream.
#include <algorithm>

#include "reader/Diagnostics.h"
#include "reader/decoders/JpxDecoder.h"

namespace {

// Each code is the byte that follows 0xFF, which is what readMarker returns.
constexpr int markerSOC = 0x4F, markerSIZ = 0x51, markerCOD = 0x52, markerCOC = 0x53;
constexpr int markerTLM = 0x55, markerPLM = 0x57, markerPLT = 0x58, markerQCD = 0x5C;
constexpr int markerQCC = 0x5D, markerRGN = 0x5E, markerPOC = 0x5F, markerPPM = 0x60;
constexpr int markerPPT = 0x61, markerCRG = 0x63, markerCOM = 0x64, markerSOT = 0x90;
constexpr int markerSOD = 0x93, markerEOC = 0xD9;

// readSizFields rejects a component count of zero or above this.
constexpr uint32_t maxComponents = 16384;
constexpr int64_t maxTiles = 65536;  // tile indices are 16-bit
// readSizFields compares tiles times components against this, since every tile keeps its own
// component records. With at most 65536 tiles and 16384 components the product stays within 2^30.
constexpr int64_t maxTileComponents = int64_t{1} << 20;
// Steps beyond those of 32 decomposition levels are never used and not kept.
constexpr size_t maxSteps = 3 * jpxMaxLevels + 1;

// Lists the markers that have no length field. readMarker reads no length for them, and the header
// loops skip them without calling endSegment, which would reject their length of 0.
bool hasNoSegment(int code) {
    return (code >= 0x30 && code <= 0x3F) || code == markerSOC || code == 0x92 ||
           code == markerSOD || code == markerEOC;
}

// The message that endSegment reports. Codes not listed, such as unknown markers, get the generic
// codestream message.
const char* segmentError(int code) {
    switch (code) {
        case markerSIZ:
            return "Error in JPX SIZ marker segment";
        case markerCOD:
            return "Error in JPX COD marker segment";
        case markerCOC:
            return "Error in JPX COC marker segment";
        case markerQCD:
            return "Error in JPX QCD marker segment";
        case markerQCC:
            return "Error in JPX QCC marker segment";
        case markerRGN:
            return "Error in JPX RGN marker segment";
        case markerPOC:
            return "Error in JPX POC marker segment";
        case markerPPM:
            return "Error in JPX PPM marker segment";
        case markerPPT:
            return "Error in JPX PPT marker segment";
        case markerTLM:
            return "Error in JPX TLM marker segment";
        case markerPLM:
            return "Error in JPX PLM marker segment";
        case markerPLT:
            return "Error in JPX PLT marker segment";
        case markerCRG:
            return "Error in JPX CRG marker segment";
        case markerCOM:
            return "Error in JPX COM marker segment";
        case markerSOT:
            return "Error in JPX SOT marker segment";
        default:
            return "Error in JPX codestream";
    }
}

// Rounds up for positive b: ceilDiv(10, 4) is 3. In readSizFields a is at least 1, because the
// tile offset never exceeds the image offset, which is below the image size.
int64_t ceilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

}  // namespace

// Holds the fields of a COD or COC segment as read. comp is used only by COC, and progression,
// layers and mct only by COD. precincts has one byte per resolution, and 0xFF means no size was
// given.
struct JpxDecoder::CodingParams {
    uint32_t comp = 0;
    uint32_t style = 0, progression = 0, layers = 0, mct = 0;
    uint32_t levels = 0, cbw = 0, cbh = 0, cbStyle = 0, transform = 0;
    std::array<uint8_t, jpxMaxLevels + 1> precincts{};
};

// steps are kept raw: one byte each for style 0, two bytes otherwise, and at most maxSteps of
// them.
struct JpxDecoder::QuantParams {
    uint32_t comp = 0;
    uint32_t style = 0;
    std::vector<uint16_t> steps;
};

// Scans forward to a 0xFF byte, skips any further 0xFF bytes, and treats 0xFF 0x00 as data, so the
// scan goes on. A negative peek ends the search with failure. For example, FF FF 52 00 0C gives
// code 0x52 and length 12, and inPos then sits just after the length field.
bool JpxDecoder::readMarker(int* code, int32_t* segmentLength) {
    for (;;) {
        uint32_t c;
        if (!readU8(&c)) return false;
        if (c != 0xFF) continue;
        while (peekAt(0) == 0xFF) ++inPos;
        if (peekAt(0) < 0) return false;
        c = inData[inPos++];
        if (c == 0x00) continue;
        *code = static_cast<int>(c);
        break;
    }
    *segmentLength = 0;
    // A marker without a segment reports length 0, and nothing after the code is read.
    if (hasNoSegment(*code)) return true;
    uint32_t len;
    if (!readU16(&len)) return false;
    *segmentLength = static_cast<int32_t>(len);
    return true;
}

// Ends a marker segment that began at start: a segment whose reading failed (ok false), one
// shorter than what was read from it or one that runs past the input fails with its message;
// unread bytes are skipped.
bool JpxDecoder::endSegment(int code, int64_t start, int32_t segLength, bool ok) {
    // The length counts its own two bytes, while start lies after them. So start 100 with length
    // 12 gives end 110, which is 10 bytes of body.
    int64_t end = start + segLength - 2;
    if (!ok || segLength < 2 || inPos > end || end > inSize) {
        // refused is set when bypass has already been reported, so no second, generic message
        // follows.
        if (!refused) reportError(ErrorCategory::SyntaxError, inPos, segmentError(code));
        return false;
    }
    // Jumps past unread bytes, for example the tail of a COD whose length readCodingParams
    // ignores.
    inPos = end;
    return true;
}

// Loops over markers until the first SOT. Each handler reads its segment, and endSegment then
// checks it and moves to its end.
bool JpxDecoder::readMainHeader() {
    for (;;) {
        int code;
        int32_t len;
        if (!readMarker(&code, &len)) {
            reportError(ErrorCategory::SyntaxError, inPos, "Error in JPX codestream");
            return false;
        }
        int64_t start = inPos;
        bool ok = true;
        switch (code) {
            // SOC has no segment, so the loop goes on without endSegment, which would fail on
            // length 0.
            case markerSOC:
                continue;
            case markerSIZ:
                if (haveSiz) {
                    reportError(ErrorCategory::SyntaxError, inPos,
                                "Duplicate SIZ marker segment in JPX stream");
                    return false;
                }
                // readSiz reports its own failure.
                if (!readSiz()) return false;
                break;
            case markerCOD:
            case markerCOC:
            case markerQCD:
            case markerQCC:
                if (const char* early = earlySegment(code)) {
                    reportError(ErrorCategory::SyntaxError, inPos, early);
                    return false;
                }
                // Style segments in the main header always set the coding styles of defaultTile.
                ok = readStyleSegment(code, len, &defaultTile, true);
                // haveCod and haveQcd become set only by a COD or QCD that parsed, and stay set.
                // earlySegment relies on them.
                haveCod = haveCod || (ok && code == markerCOD);
                haveQcd = haveQcd || (ok && code == markerQCD);
                break;
            // RGN is only reported; endSegment then skips its body and decoding goes on.
            case markerRGN:
                reportError(ErrorCategory::SyntaxError, inPos, "got a JPX RGN segment");
                break;
            case markerPOC:
                // Progression changes are not followed: decoding on would misplace packets.
                reportError(ErrorCategory::SyntaxError, inPos, "got a JPX POC segment");
                return false;
            case markerPPM:
                // Only notes where the packet headers lie. If reading fails, ok is false and
                // endSegment stops the header.
                ok = readPackedHeaders(len);
                havePpm = true;
                break;
            case markerPPT:
                // Tile packet headers outside a tile-part header belong to no tile part:
                // reading the packets without them would misplace every one.
                reportError(ErrorCategory::SyntaxError, inPos,
                            "JPX PPT marker segment in the main header");
                return false;
            // These segments are skipped whole by endSegment.
            case markerTLM:
            case markerPLM:
            case markerCRG:
            case markerCOM:
                break;
            case markerSOT:
                // All PPM segments from the main header are joined in index order into ppmData,
                // which takeMainHeaderPackets later splits into one chunk per tile part.
                takePackedSegments(&ppmData);
                return startTileParts(len);
            default:
                reportError(ErrorCategory::SyntaxError, inPos,
                            "Unknown marker segment {0:02x} in JPX stream", code);
                // An unknown marker without a length is passed over. Any other unknown marker is
                // skipped by its length.
                if (hasNoSegment(code)) continue;
                break;
        }
        if (!endSegment(code, start, len, ok)) return false;
    }
}

// The message for a COD, COC, QCD or QCC segment that comes before the segment it needs.
const char* JpxDecoder::earlySegment(int code) const {
    // COD and QCD need the component count from SIZ. COC and QCC need an earlier COD or QCD. Only
    // the main header calls this.
    if (!haveSiz && code == markerCOD) return "JPX COD marker segment before SIZ segment";
    if (!haveSiz && code == markerQCD) return "JPX QCD marker segment before SIZ segment";
    if (!haveCod && code == markerCOC) return "JPX COC marker segment before COD segment";
    if (!haveQcd && code == markerQCC) return "JPX QCC marker segment before QCD segment";
    return nullptr;
}

// Reads a COD, COC, QCD or QCC segment and applies it to the tile's components (and, for COD,
// to the tile); coding styles only when withCoding is set.
bool JpxDecoder::readStyleSegment(int code, int32_t len, JpxTileRecord* tile, bool withCoding) {
    if (code == markerCOD || code == markerCOC) {
        CodingParams p;
        if (!readCodingParams(&p, code == markerCOC, len)) return false;
        // Bypassed passes are raw bits, which the code-block decoder does not read: the
        // stream stays empty rather than showing wrong samples.
        if (p.cbStyle & 1) {
            reportError(ErrorCategory::SyntaxError, inPos,
                        "JPX selective arithmetic-coding bypass is not supported");
            refused = true;
            return false;
        }
        // When withCoding is false, the segment is still read and checked but changes nothing.
        if (withCoding) applyCoding(p, code == markerCOC, tile, tile->comps);
        return true;
    }
    QuantParams p;
    if (!readQuantParams(&p, code == markerQCC, len)) return false;
    // Quantisation applies whether or not the tile is already set up.
    applyQuant(p, code == markerQCC, tile->comps);
    return true;
}

bool JpxDecoder::readSiz() {
    const char* failure = readSizFields();
    if (!failure) {
        // haveSiz becomes true only when every field has been read and checked.
        haveSiz = true;
        return true;
    }
    reportError(ErrorCategory::SyntaxError, inPos, failure);
    return false;
}

// Reads SIZ; returns null on success, else the failure's message.
const char* JpxDecoder::readSizFields() {
    const char* bad = "Error in JPX SIZ marker segment";
    uint32_t caps, csiz;
    if (!readU16(&caps) || !readU32(&xSize) || !readU32(&ySize) || !readU32(&xOffset) ||
        !readU32(&yOffset) || !readU32(&xTileSize) || !readU32(&yTileSize) ||
        !readU32(&xTileOffset) || !readU32(&yTileOffset) || !readU16(&csiz))
        return bad;
    // A component count given by an earlier image header must match this one.
    if (haveImageHeader && csiz != numComps) {
        return "Different number of components in JPX SIZ marker segment";
    }
    // The image must be non-empty, the tile grid must start at or before the image, and the first
    // tile must reach into it. For example, xOffset 10 with tile offset 0 and tile size 8 fails.
    if (xSize == 0 || ySize == 0 || xOffset >= xSize || yOffset >= ySize || xTileSize == 0 ||
        yTileSize == 0 || xTileOffset > xOffset || yTileOffset > yOffset ||
        int64_t{xTileSize} + xTileOffset <= xOffset ||
        int64_t{yTileSize} + yTileOffset <= yOffset || csiz == 0 || csiz > maxComponents)
        return bad;
    // For example, xSize 1000, tile offset 0 and tile size 256 give 4 tiles across.
    int64_t across = ceilDiv(int64_t{xSize} - xTileOffset, xTileSize);
    int64_t down = ceilDiv(int64_t{ySize} - yTileOffset, yTileSize);
    // The division tests the product before it is formed, and then the product is capped at
    // maxTiles.
    if (across == 0 || down == 0 || across >= 0x7FFFFFFF / down || across * down > maxTiles) {
        return "Bad tile count in JPX SIZ marker segment";
    }
    tilesAcross = static_cast<uint32_t>(across);
    tilesDown = static_cast<uint32_t>(down);
    // sizComps decides whether COC and QCC component indices are one byte or two.
    sizComps = csiz;
    defaultTile.comps.clear();
    // clear before resize makes every component record start from its defaults.
    defaultTile.comps.resize(csiz);
    int64_t bits = 0;
    for (JpxTileComponent& tc : defaultTile.comps) {
        uint32_t ssiz, xr, yr;
        if (!readU8(&ssiz) || !readU8(&xr) || !readU8(&yr) || xr == 0 || yr == 0) return bad;
        tc.isSigned = (ssiz & 0x80) != 0;
        // Bit 7 marks a signed component and the low seven bits hold precision minus one: 0x07 is
        // unsigned 8-bit, and 0x8F is signed 16-bit.
        tc.prec = static_cast<int32_t>((ssiz & 0x7F) + 1);
        tc.xrsiz = static_cast<int32_t>(xr);
        tc.yrsiz = static_cast<int32_t>(yr);
        // 0xFF is the same default precinct value that readCodingParams uses.
        tc.precinctSizes.fill(0xFF);
        bits += tc.prec;
    }
    // Every tile copies the component records: their number is capped as well.
    int64_t area = (int64_t{xSize} - xOffset) * (int64_t{ySize} - yOffset);
    // This caps the samples across all components and the total bits, where bits is the sum of
    // precisions, for example 24 for three 8-bit components. bits is at least csiz, so the
    // division is never by zero.
    if (area > maxSamples() / csiz || area > maxSamples() * 32 / bits ||
        across * down * csiz > maxTileComponents) {
        return "JPX image is too large";
    }
    // The tile list is rebuilt with one default record per grid cell.
    tiles.clear();
    tiles.resize(static_cast<size_t>(across * down));
    return nullptr;
}

// COD (component false) or COC (component true) after the marker's length.
bool JpxDecoder::readCodingParams(CodingParams* p, bool component, int32_t length) {
    (void)length;
    // The component index is one byte when there are at most 256 components, otherwise two.
    if (component) {
        if (sizComps < 257 ? !readU8(&p->comp) : !readU16(&p->comp)) return false;
        if (p->comp >= sizComps) return false;
        if (!readU8(&p->style)) return false;
    } else if (!readU8(&p->style) || !readU8(&p->progression) || !readU16(&p->layers) ||
               !readU8(&p->mct)) {
        return false;
    }
    if (!readU8(&p->levels) || !readU8(&p->cbw) || !readU8(&p->cbh) || !readU8(&p->cbStyle) ||
        !readU8(&p->transform))
        return false;
    // Code blocks hold at most 4096 coefficients; only five progression orders exist.
    if (p->levels > jpxMaxLevels || p->cbw > 8 || p->cbh > 8 || p->cbw + p->cbh > 8 ||
        p->progression > 4)
        return false;
    p->precincts.fill(0xFF);
    // There are levels plus one resolutions, and a byte is read for each only when style bit 0 is
    // set. For example, 5 levels read 6 bytes, and entries past the last resolution stay 0xFF.
    for (uint32_t r = 0; r <= p->levels; ++r) {
        uint32_t b = 0xFF;
        if ((p->style & 1) && !readU8(&b)) return false;
        p->precincts[r] = static_cast<uint8_t>(b);
    }
    return true;
}

// COD sets the tile-wide fields and overwrites every component, while COC changes only p.comp. So
// a COD that follows a COC undoes that COC.
void JpxDecoder::applyCoding(const CodingParams& p, bool component, JpxTileRecord* tile,
                             std::vector<JpxTileComponent>& comps) {
    if (!component) {
        tile->progression = static_cast<uint8_t>(p.progression);
        tile->layers = static_cast<int32_t>(p.layers);
        tile->mct = p.mct != 0;
    }
    for (uint32_t c = 0; c < comps.size(); ++c) {
        if (component && c != p.comp) continue;
        JpxTileComponent& tc = comps[c];
        // COC takes only bit 0 from its style and keeps the component's other bits.
        if (component)
            tc.codingStyle = static_cast<uint8_t>((tc.codingStyle & ~1u) | (p.style & 1));
        else
            tc.codingStyle = static_cast<uint8_t>(p.style);
        tc.decompLevels = static_cast<int32_t>(p.levels);
        // The sizes are stored as exponents: cbw 4 becomes 6, that is 64 coefficients wide.
        tc.cbWidthExp = static_cast<int32_t>(p.cbw + 2);
        tc.cbHeightExp = static_cast<int32_t>(p.cbh + 2);
        tc.cbStyle = static_cast<uint8_t>(p.cbStyle);
        tc.transform = static_cast<uint8_t>(p.transform);
        tc.precinctSizes = p.precincts;
    }
}

// QCD (component false) or QCC (component true) after the marker's length.
bool JpxDecoder::readQuantParams(QuantParams* p, bool component, int32_t length) {
    // The 3 bytes are the two length bytes and the style byte, and a component index adds one or
    // two more.
    int32_t used = 3;
    if (component) {
        if (sizComps < 257 ? !readU8(&p->comp) : !readU16(&p->comp)) return false;
        if (p->comp >= sizComps) return false;
        used += sizComps < 257 ? 1 : 2;
    }
    if (!readU8(&p->style)) return false;
    int32_t n;
    // Style 0 has one byte per step. Style 1 has a single two-byte value. Style 2 has two bytes
    // per step, so length 19 gives n = (19 - 3) / 2 = 8.
    switch (p->style & 0x1F) {
        case 0:
            n = length - used;
            break;
        case 1:
            n = 1;
            break;
        case 2:
            n = (length - used) / 2;
            break;
        default:
            return false;
    }
    // A segment with no steps, for example length 3 with style 0, fails.
    if (n < 1) return false;
    // The reservation is capped, so a large declared length does not reserve more than maxSteps.
    p->steps.reserve(std::min(static_cast<size_t>(n), maxSteps));
    for (int32_t i = 0; i < n; ++i) {
        uint32_t v;
        if ((p->style & 0x1F) == 0 ? !readU8(&v) : !readU16(&v)) return false;
        // Steps past maxSteps are still read, so that inPos passes them, but they are dropped.
        if (p->steps.size() < maxSteps) p->steps.push_back(static_cast<uint16_t>(v));
    }
    return true;
}

void JpxDecoder::applyQuant(const QuantParams& p, bool component,
                            std::vector<JpxTileComponent>& comps) {
    // Each applied segment replaces the component's style and its whole step list.
    for (uint32_t c = 0; c < comps.size(); ++c) {
        if (component && c != p.comp) continue;
        comps[c].quantStyle = static_cast<uint8_t>(p.style);
        comps[c].steps = p.steps;
    }
}

// Notes where the packet headers of a PPM or PPT segment (after its index byte) lie; they are
// taken at the end of the header that holds the segment.
bool JpxDecoder::readPackedHeaders(int32_t segLength) {
    uint32_t index;
    // The 3 bytes are the two length bytes and the index byte, so length 103 leaves 100 bytes of
    // headers. The check against left() comes after the index has been read.
    int64_t n = int64_t{segLength} - 3;
    if (n < 0 || !readU8(&index) || n > left()) return false;
    // Only the position is noted; the bytes are copied when the holding header ends.
    packedSegments.push_back({index, inPos, n});
    inPos += n;
    return true;
}

// Appends the packet headers of the segments noted since the last call to out, in the order
// of their indices, which need not be the order they are stored in. Returns whether there
// was a segment.
bool JpxDecoder::takePackedSegments(std::vector<uint8_t>* out) {
    // stable_sort keeps the stored order of segments that share an index.
    std::stable_sort(packedSegments.begin(), packedSegments.end(),
                     [](const PackedSegment& a, const PackedSegment& b) { return a.index < b.index; });
    for (const PackedSegment& seg : packedSegments)
        out->insert(out->end(), inData + seg.at, inData + seg.at + seg.length);
    bool any = !packedSegments.empty();
    // The list is emptied, so the next header collects only its own segments.
    packedSegments.clear();
    return any;
}

// Moves the next tile part's share of the main header's packet headers to the tile.
bool JpxDecoder::takeMainHeaderPackets(JpxTileRecord* tile) {
    // ppmData holds, for each tile part in turn, a 4-byte big-endian length and then that many
    // bytes. ppmPos carries across calls, so 00 00 01 00 takes the next 256 bytes.
    int64_t avail = static_cast<int64_t>(ppmData.size()) - ppmPos;
    int64_t n = -1;
    if (avail >= 4) {
        const uint8_t* p = ppmData.data() + ppmPos;
        n = int64_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3];
    }
    // n stays -1 when fewer than 4 bytes remain, so both a missing count and a too-long one fail
    // here.
    if (n < 0 || n > avail - 4) {
        reportError(ErrorCategory::SyntaxError, inPos, "Error in JPX PPM marker segment");
        return false;
    }
    const uint8_t* from = ppmData.data() + ppmPos + 4;
    // Bytes are appended, so the tile parts of one tile join in the order they are read.
    tile->headers.insert(tile->headers.end(), from, from + n);
    tile->packedHeaders = true;
    ppmPos += 4 + n;
    return true;
}

bool JpxDecoder::startTileParts(int32_t sotLength) {
    const char* missing = !haveSiz   ? "Missing SIZ marker segment in JPX stream"
                          : !haveCod ? "Missing COD marker segment in JPX stream"
                          : !haveQcd ? "Missing QCD marker segment in JPX stream"
                                     : nullptr;
    if (missing) {
        reportError(ErrorCategory::SyntaxError, inPos, missing);
        return false;
    }
    // Each pass reads one tile part and its packets. The marker after it must be another SOT,
    // whose length carries into the next pass, or EOC.
    int32_t len = sotLength;
    for (;;) {
        if (!readTilePartHeader(len)) return false;
        int code;
        if (!readMarker(&code, &len)) {
            reportError(ErrorCategory::SyntaxError, inPos, "Error in JPX codestream");
            return false;
        }
        if (code == markerSOT) continue;
        if (code != markerEOC) {
            reportError(ErrorCategory::SyntaxError, inPos, "Missing EOC marker in JPX codestream");
            return false;
        }
        break;
    }
    // Every tile must have been set up by at least one tile part before any inverse transform
    // runs.
    for (JpxTileRecord& tile : tiles) {
        if (!tile.initialised) {
            reportError(ErrorCategory::SyntaxError, inPos, "Uninitialized tile in JPX codestream");
            return false;
        }
    }
    // Tile by tile, the wavelet is undone per component and then the component transform; a
    // failure in the latter stops the decode.
    for (JpxTileRecord& tile : tiles) {
        for (JpxTileComponent& tc : tile.comps) inverseWaveletTileComp(&tc);
        if (!inverseMultiComponent(&tile)) return false;
    }
    return true;
}

bool JpxDecoder::readTilePartHeader(int32_t sotLength) {
    // The 4 bytes are the SOT marker and its length, so Psot counts from the marker. SOT at 500
    // with Psot 1000 ends the part at 1500.
    int64_t sotStart = inPos - 4;
    int64_t start = inPos;
    uint32_t index, psot, part, parts;
    if (!readU16(&index) || !readU32(&psot) || !readU8(&part) || !readU8(&parts)) {
        reportError(ErrorCategory::SyntaxError, inPos, "Error in JPX SOT marker segment");
        return false;
    }
    if (!endSegment(markerSOT, start, sotLength)) return false;
    // A part numbered above 0 needs a tile that an earlier part already set up.
    if (index >= tiles.size() || (part > 0 && !tiles[index].initialised)) {
        reportError(ErrorCategory::SyntaxError, inPos, "Weird tile index in JPX stream");
        return false;
    }
    JpxTileRecord& tile = tiles[index];
    if (!tile.initialised && tile.comps.empty()) {
        tile.progression = defaultTile.progression;
        tile.layers = defaultTile.layers;
        tile.mct = defaultTile.mct;
        tile.comps.resize(defaultTile.comps.size());
        for (size_t c = 0; c < tile.comps.size(); ++c)
            static_cast<JpxComponentParams&>(tile.comps[c]) = defaultTile.comps[c];
    }
    // Psot 0 means the part runs to the end of the input.
    bool toEnd = psot == 0;
    int64_t partEnd = toEnd ? inSize : std::min<int64_t>(sotStart + psot, inSize);
    if (!readTilePartMarkers(&tile)) return false;
    if (havePpm && !takeMainHeaderPackets(&tile)) return false;
    // The tile is set up after the first part's markers, so styles from that header take effect.
    // Later headers change only its quantisation.
    if (!tile.initialised && !setUpTile(index)) return false;
    bool ok = readPackets(index, partEnd - inPos, toEnd);
    // Packets that end early are followed by a jump to the part's end, so the next marker is read
    // there.
    if (ok && !toEnd && inPos < partEnd) inPos = partEnd;
    return ok;
}

// The markers of a tile-part header up to SOD. Coding styles change a tile only before its
// first data: afterwards its code blocks exist and keep the style they were built with.
bool JpxDecoder::readTilePartMarkers(JpxTileRecord* tile) {
    // Reads markers until SOD. Each segment is handled and then checked and skipped to its end by
    // endSegment.
    for (;;) {
        int code;
        int32_t len;
        if (!readMarker(&code, &len)) {
            reportError(ErrorCategory::SyntaxError, inPos, "Error in JPX tile-part codestream");
            return false;
        }
        // PPT segments of this header are joined, in index order, into the tile's packet headers.
        if (code == markerSOD) {
            if (takePackedSegments(&tile->headers)) tile->packedHeaders = true;
            return true;
        }
        int64_t start = inPos;
        bool ok = true;
        switch (code) {
            case markerCOD:
            case markerCOC:
            case markerQCD:
            case markerQCC:
                ok = readStyleSegment(code, len, tile, !tile->initialised);
                break;
            case markerRGN:
                // RGN is only reported and its body is skipped.
                reportError(ErrorCategory::SyntaxError, inPos, "Got a JPX RGN segment");
                break;
            case markerPOC:
                reportError(ErrorCategory::SyntaxError, inPos, "Got a JPX POC segment");
                return false;
            case markerPPT:
                // Packet headers are packed in the main header or in tile-part headers, never
                // both: the packets could not be told which to follow.
                if (havePpm) {
                    reportError(ErrorCategory::SyntaxError, inPos,
                                "JPX stream has both PPM and PPT marker segments");
                    return false;
                }
                ok = readPackedHeaders(len);
                break;
            case markerPPM:
                // PPM is accepted only in the main header.
                reportError(ErrorCategory::SyntaxError, inPos,
                            "JPX PPM marker segment in a tile-part header");
                return false;
            case markerPLT:
            case markerCOM:
                break;
            default:
                reportError(ErrorCategory::SyntaxError, inPos,
                            "Unknown marker segment {0:02x} in JPX tile-part stream", code);
                // A marker without a length is passed over, and any other is skipped by its
                // length.
                if (hasNoSegment(code)) continue;
                break;
        }
        if (!endSegment(code, start, len, ok)) return false;
    }
}
