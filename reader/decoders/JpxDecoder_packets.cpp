// Tile set-up (resolution levels, precincts, sub-bands, code blocks), the progression order,
// and packet headers with their tag trees, pass counts and data lengths.
#include <algorithm>
#include <tuple>

#include "reader/Diagnostics.h"
#include "reader/decoders/JpxDecoder.h"

namespace {

int64_t ceilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }
int64_t ceilDivPow2(int64_t a, int n) { return -((-a) >> n); }
int64_t floorDivPow2(int64_t a, int n) { return a >> n; }

// The number of bits of v (0 for 0).
int bitLength(int64_t v) {
    int n = 0;
    while (v > 0) ++n, v >>= 1;
    return n;
}

// Caps on the structures a tile builds, relative to the sample cap: every precinct and code
// block costs far more than a sample.
int64_t maxPrecincts() { return std::max<int64_t>(4096, JpxDecoder::maxSamples() / 256); }
int64_t maxCodeBlocks() { return std::max<int64_t>(4096, JpxDecoder::maxSamples() / 32); }

constexpr int32_t maxZeroBitPlanes = 74;

}  // namespace

// ----- tile set-up -----

bool JpxDecoder::setUpTile(uint32_t tileIndex) {
    JpxTileRecord& tile = tiles[tileIndex];
    int64_t nx0 = int64_t{xTileOffset} + int64_t{tileIndex % tilesAcross} * xTileSize;
    int64_t ny0 = int64_t{yTileOffset} + int64_t{tileIndex / tilesAcross} * yTileSize;
    tile.x0 = std::max<int64_t>(nx0, xOffset);
    tile.y0 = std::max<int64_t>(ny0, yOffset);
    tile.x1 = std::min<int64_t>(nx0 + xTileSize, xSize);
    tile.y1 = std::min<int64_t>(ny0 + yTileSize, ySize);
    tile.maxDecompLevels = 0;
    // Fixed point with up to 16 fraction bits, fewer for deep samples so that they keep 31
    // bits; components joined by the component transform share their count.
    int32_t mctPrec = 0;
    for (size_t c = 0; c < tile.comps.size() && c < 3; ++c)
        mctPrec = std::max(mctPrec, tile.comps[c].prec);
    for (size_t c = 0; c < tile.comps.size(); ++c) {
        JpxTileComponent& tc = tile.comps[c];
        int32_t prec = tile.mct && c < 3 ? mctPrec : tc.prec;
        tc.fracBits = std::clamp(26 - prec, 0, 16);
        if (!setUpComponent(&tile, &tc)) return false;
    }
    orderPackets(&tile);
    tile.initialised = true;
    return true;
}

bool JpxDecoder::setUpComponent(JpxTileRecord* tile, JpxTileComponent* tc) {
    tc->x0 = ceilDiv(tile->x0, tc->xrsiz);
    tc->y0 = ceilDiv(tile->y0, tc->yrsiz);
    tc->x1 = ceilDiv(tile->x1, tc->xrsiz);
    tc->y1 = ceilDiv(tile->y1, tc->yrsiz);
    tc->width = tc->x1 - tc->x0;
    tc->cbWidth = int32_t{1} << tc->cbWidthExp;
    tc->cbHeight = int32_t{1} << tc->cbHeightExp;
    int64_t area = tc->width * (tc->y1 - tc->y0);
    samplesInUse += area;
    if (samplesInUse > 2 * maxSamples()) {
        reportError(ErrorCategory::SyntaxError, inPos, "JPX image is too large");
        return false;
    }
    tc->samples.assign(static_cast<size_t>(area), 0);
    tile->maxDecompLevels = std::max(tile->maxDecompLevels, tc->decompLevels);
    tc->levels.clear();
    tc->levels.resize(static_cast<size_t>(tc->decompLevels + 1));
    for (int r = 0; r <= tc->decompLevels; ++r) {
        if (!setUpLevel(tc, r)) return false;
    }
    return true;
}

bool JpxDecoder::setUpLevel(JpxTileComponent* tc, int r) {
    JpxResolutionLevel& rl = tc->levels[static_cast<size_t>(r)];
    int shift = tc->decompLevels - r;
    rl.x0 = ceilDivPow2(tc->x0, shift);
    rl.y0 = ceilDivPow2(tc->y0, shift);
    rl.x1 = ceilDivPow2(tc->x1, shift);
    rl.y1 = ceilDivPow2(tc->y1, shift);
    int ppx = tc->precinctSizes[static_cast<size_t>(r)] & 0x0F;
    int ppy = tc->precinctSizes[static_cast<size_t>(r)] >> 4;
    if (r > 0) {
        // Sub-band precincts are half the size: a level above 0 needs at least 2.
        ppx = std::max(ppx, 1), ppy = std::max(ppy, 1);
        int nb = tc->decompLevels - r + 1;
        for (int b = 0; b < 3; ++b) {
            int64_t xo = b != 1 ? int64_t{1} << (nb - 1) : 0;  // HL and HH: high horizontally
            int64_t yo = b != 0 ? int64_t{1} << (nb - 1) : 0;  // LH and HH: high vertically
            rl.bandBounds[b] = {ceilDivPow2(tc->x0 - xo, nb), ceilDivPow2(tc->y0 - yo, nb),
                                ceilDivPow2(tc->x1 - xo, nb), ceilDivPow2(tc->y1 - yo, nb)};
        }
    }
    rl.precinctWidthExp = static_cast<uint8_t>(ppx);
    rl.precinctHeightExp = static_cast<uint8_t>(ppy);
    int sub = r > 0 ? 1 : 0;
    rl.cbWidthExp = std::min(tc->cbWidthExp, ppx - sub);
    rl.cbHeightExp = std::min(tc->cbHeightExp, ppy - sub);
    if (rl.x0 >= rl.x1 || rl.y0 >= rl.y1) return true;  // an empty level has no precincts
    int64_t across = ceilDivPow2(rl.x1, ppx) - floorDivPow2(rl.x0, ppx);
    int64_t down = ceilDivPow2(rl.y1, ppy) - floorDivPow2(rl.y0, ppy);
    precinctsInUse += across * down;
    if (precinctsInUse > maxPrecincts()) {
        reportError(ErrorCategory::SyntaxError, inPos, "JPX image is too large");
        return false;
    }
    rl.precinctsAcross = static_cast<int32_t>(across);
    rl.precinctsDown = static_cast<int32_t>(down);
    rl.precincts.resize(static_cast<size_t>(across * down));
    for (int64_t k = 0; k < across * down; ++k) {
        if (!setUpPrecinct(tc, &rl, r, &rl.precincts[static_cast<size_t>(k)],
                           static_cast<int32_t>(k % across), static_cast<int32_t>(k / across)))
            return false;
    }
    return true;
}

bool JpxDecoder::setUpPrecinct(JpxTileComponent* tc, JpxResolutionLevel* rl, int r, JpxPrecinct* p,
                               int32_t px, int32_t py) {
    int ppx = rl->precinctWidthExp, ppy = rl->precinctHeightExp;
    int64_t gx = floorDivPow2(rl->x0, ppx) + px;
    int64_t gy = floorDivPow2(rl->y0, ppy) + py;
    p->x0 = std::max(gx << ppx, rl->x0);
    p->y0 = std::max(gy << ppy, rl->y0);
    p->x1 = std::min((gx + 1) << ppx, rl->x1);
    p->y1 = std::min((gy + 1) << ppy, rl->y1);
    if (r == 0) {
        p->subbands.resize(1);
        JpxSubband& sb = p->subbands[0];
        sb.x0 = p->x0, sb.y0 = p->y0, sb.x1 = p->x1, sb.y1 = p->y1;
        return setUpSubband(tc, rl, &sb, 0);
    }
    p->subbands.resize(3);
    for (int b = 0; b < 3; ++b) {
        JpxSubband& sb = p->subbands[static_cast<size_t>(b)];
        const auto& bb = rl->bandBounds[static_cast<size_t>(b)];
        sb.x0 = std::max(gx << (ppx - 1), bb[0]);
        sb.y0 = std::max(gy << (ppy - 1), bb[1]);
        sb.x1 = std::min((gx + 1) << (ppx - 1), bb[2]);
        sb.y1 = std::min((gy + 1) << (ppy - 1), bb[3]);
        if (!setUpSubband(tc, rl, &sb, b + 1)) return false;
    }
    return true;
}

// Builds the tag trees and code blocks of one sub-band's part of a precinct. Each sub-band
// lies where the dyadic layout of the sample array puts it.
bool JpxDecoder::setUpSubband(JpxTileComponent* tc, JpxResolutionLevel* rl, JpxSubband* sb,
                              int band) {
    if (sb->x0 >= sb->x1 || sb->y0 >= sb->y1) return true;
    int xcb = rl->cbWidthExp, ycb = rl->cbHeightExp;
    int64_t gx0 = floorDivPow2(sb->x0, xcb), gy0 = floorDivPow2(sb->y0, ycb);
    int64_t across = ceilDivPow2(sb->x1, xcb) - gx0;
    int64_t down = ceilDivPow2(sb->y1, ycb) - gy0;
    codeBlocksInUse += across * down;
    if (codeBlocksInUse > maxCodeBlocks()) {
        reportError(ErrorCategory::SyntaxError, inPos, "JPX image is too large");
        return false;
    }
    sb->across = static_cast<int32_t>(across);
    sb->down = static_cast<int32_t>(down);
    sb->treeDepth = bitLength(std::max(across, down) - 1);
    int64_t nodes = 0;
    for (int l = 0; l <= sb->treeDepth; ++l) nodes += ceilDivPow2(across, l) * ceilDivPow2(down, l);
    sb->inclusion.assign(static_cast<size_t>(nodes), JpxTagTreeNode());
    sb->zeroPlanes.assign(static_cast<size_t>(nodes), JpxTagTreeNode());

    // Where the whole sub-band starts, in its own and in the array's coordinates.
    int64_t bandX0 = rl->x0, bandY0 = rl->y0, offX = 0, offY = 0;
    if (band > 0) {
        const JpxResolutionLevel& prev =
            tc->levels[static_cast<size_t>(rl - tc->levels.data() - 1)];
        bandX0 = rl->bandBounds[static_cast<size_t>(band - 1)][0];
        bandY0 = rl->bandBounds[static_cast<size_t>(band - 1)][1];
        if (band != 2) offX = prev.x1 - prev.x0;
        if (band != 1) offY = prev.y1 - prev.y0;
    }
    int64_t height = tc->y1 - tc->y0;
    sb->codeBlocks.resize(static_cast<size_t>(across * down));
    for (int64_t j = 0; j < down; ++j) {
        for (int64_t i = 0; i < across; ++i) {
            JpxCodeBlock& cb = sb->codeBlocks[static_cast<size_t>(j * across + i)];
            cb.x0 = std::max((gx0 + i) << xcb, sb->x0);
            cb.y0 = std::max((gy0 + j) << ycb, sb->y0);
            cb.x1 = std::min((gx0 + i + 1) << xcb, sb->x1);
            cb.y1 = std::min((gy0 + j + 1) << ycb, sb->y1);
            int64_t ax = offX + cb.x0 - bandX0, ay = offY + cb.y0 - bandY0;
            if (ax < 0 || ay < 0 || offX + cb.x1 - bandX0 > tc->width ||
                offY + cb.y1 - bandY0 > height) {
                reportError(ErrorCategory::SyntaxError, inPos, "Error in JPX stream");
                return false;
            }
            cb.coeffs = tc->samples.data() + ay * tc->width + ax;
        }
    }
    return true;
}

// ----- progression -----

// Lists every precinct of the tile in the order of its progression. Packets then run group by
// group: LRCP has one group, RLCP one per resolution level, the position-driven orders one per
// precinct (their layer counter turns fastest).
void JpxDecoder::orderPackets(JpxTileRecord* tile) {
    struct Keyed {
        std::tuple<int64_t, int64_t, int64_t, int64_t> key;
        JpxPacketPlace place;
    };
    std::vector<Keyed> list;
    for (size_t c = 0; c < tile->comps.size(); ++c) {
        const JpxTileComponent& tc = tile->comps[c];
        for (int r = 0; r <= tc.decompLevels; ++r) {
            const JpxResolutionLevel& rl = tc.levels[static_cast<size_t>(r)];
            int down = tc.decompLevels - r;
            for (size_t k = 0; k < rl.precincts.size(); ++k) {
                int64_t px = static_cast<int64_t>(k) % rl.precinctsAcross;
                int64_t py = static_cast<int64_t>(k) / rl.precinctsAcross;
                int64_t gx = floorDivPow2(rl.x0, rl.precinctWidthExp) + px;
                int64_t gy = floorDivPow2(rl.y0, rl.precinctHeightExp) + py;
                // Where the precinct begins on the reference grid, within the tile.
                int64_t x = std::max(tile->x0, (gx << (rl.precinctWidthExp + down)) * tc.xrsiz);
                int64_t y = std::max(tile->y0, (gy << (rl.precinctHeightExp + down)) * tc.yrsiz);
                int64_t ci = static_cast<int64_t>(c), pi = static_cast<int64_t>(k);
                Keyed e;
                e.place = {static_cast<uint16_t>(c), static_cast<uint8_t>(r),
                           static_cast<uint32_t>(k)};
                switch (tile->progression) {
                    case 2:
                        e.key = {r, y, x, ci};
                        break;
                    case 3:
                        e.key = {y, x, ci, r};
                        break;
                    case 4:
                        e.key = {ci, y, x, r};
                        break;
                    default:
                        e.key = {r, ci, pi, 0};
                        break;
                }
                list.push_back(e);
            }
        }
    }
    std::sort(list.begin(), list.end(),
              [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    tile->places.clear();
    tile->places.reserve(list.size());
    for (const Keyed& e : list) tile->places.push_back(e.place);
    tile->groupStart = tile->place = 0;
    tile->layer = 0;
    tile->groupEnd = groupEndFrom(*tile, 0);
}

uint32_t JpxDecoder::groupEndFrom(const JpxTileRecord& tile, uint32_t start) {
    uint32_t n = static_cast<uint32_t>(tile.places.size());
    if (start >= n) return n;
    if (tile.progression == 0) return n;
    if (tile.progression == 1) {
        uint32_t e = start;
        while (e < n && tile.places[e].res == tile.places[start].res) ++e;
        return e;
    }
    return start + 1;
}

bool JpxDecoder::nextPacket(JpxTileRecord* tile, JpxPacketPlace* place, int32_t* layer) {
    if (tile->layers <= 0 || tile->groupStart >= tile->places.size()) return false;
    *place = tile->places[tile->place];
    *layer = tile->layer;
    if (++tile->place >= tile->groupEnd) {
        tile->place = tile->groupStart;
        if (++tile->layer >= tile->layers) {
            tile->layer = 0;
            tile->groupStart = tile->groupEnd;
            tile->groupEnd = groupEndFrom(*tile, tile->groupStart);
            tile->place = tile->groupStart;
        }
    }
    return true;
}

// ----- packets -----

bool JpxDecoder::readPackets(uint32_t tileIndex, int64_t remaining, bool toEnd) {
    JpxTileRecord& tile = tiles[tileIndex];
    int64_t partEnd = inPos + std::max<int64_t>(remaining, 0);
    bool firstPacket = true;
    while (inPos < partEnd) {
        // A part that runs to the end stops at the next tile part or the end of the stream.
        if (toEnd && peekAt(0) == 0xFF && (peekAt(1) == 0x90 || peekAt(1) == 0xD9)) break;
        // Data past the last packed header has no packet to belong to. A part that holds
        // data but not one header of its own (its packets' headers left in the stream, or
        // missing) cannot be read.
        if (tile.packedHeaders && tile.headersPos >= static_cast<int64_t>(tile.headers.size())) {
            if (firstPacket) {
                reportError(ErrorCategory::SyntaxError, inPos,
                            "Missing packet headers for a JPX tile part");
                return false;
            }
            reportDamagedPackets("JPX packet headers end before the data of their tile part");
            break;
        }
        firstPacket = false;
        JpxPacketPlace pl;
        int32_t layer;
        // Every packet of the tile is read while its tile part still holds data: some
        // header gave its code blocks less data than they have.
        if (!nextPacket(&tile, &pl, &layer)) {
            reportDamagedPackets("JPX tile part holds data past its last packet");
            break;
        }
        JpxTileComponent& tc = tile.comps[pl.comp];
        JpxResolutionLevel& rl = tc.levels[pl.res];
        JpxPrecinct& precinct = rl.precincts[pl.precinct];
        if (tc.codingStyle & 2) skipStartOfPacket(partEnd);
        startBits(&tile, partEnd);
        bool any = false;
        if (!readPacketHeader(&tc, &precinct, layer, &any)) {
            reportError(ErrorCategory::SyntaxError, inPos, "Error in JPX stream");
            return false;
        }
        if (tc.codingStyle & 4) skipEndOfPacketHeader();
        finishBits();
        if (any) readPacketBodies(&tc, &precinct, partEnd);
    }
    return true;
}

bool JpxDecoder::readPacketHeader(JpxTileComponent* tc, JpxPrecinct* precinct, int32_t layer,
                                  bool* any) {
    packetLengths.clear();
    for (JpxSubband& sb : precinct->subbands)
        for (JpxCodeBlock& cb : sb.codeBlocks) cb.included = false;
    uint32_t bit;
    if (!readBits(1, &bit)) return false;
    *any = bit != 0;
    if (!bit) return true;
    for (JpxSubband& sb : precinct->subbands) {
        for (int32_t j = 0; j < sb.down; ++j) {
            for (int32_t i = 0; i < sb.across; ++i) {
                if (!readCodeBlockHeader(&sb, i, j, layer, tc->cbStyle)) return false;
            }
        }
    }
    return true;
}

bool JpxDecoder::readCodeBlockHeader(JpxSubband* sb, int32_t i, int32_t j, int32_t layer,
                                     uint8_t cbStyle) {
    JpxCodeBlock& cb = sb->codeBlocks[static_cast<size_t>(j) * sb->across + i];
    bool included;
    uint32_t bit;
    if (!cb.seen) {
        if (!decodeInclusion(sb, i, j, layer, &included)) return false;
    } else {
        if (!readBits(1, &bit)) return false;
        included = bit != 0;
    }
    if (!included) return true;
    if (!cb.seen) {
        int32_t zero;
        if (!decodeZeroPlanes(sb, i, j, &zero)) return false;
        cb.zeroBitPlanes = static_cast<uint8_t>(zero);
    }
    int32_t passes;
    if (!readPassCount(&passes)) return false;
    for (;;) {
        if (!readBits(1, &bit)) return false;
        if (!bit) break;
        if (++cb.lBlock > 32) return false;
    }
    cb.lengthIndex = static_cast<uint32_t>(packetLengths.size());
    int segments = (cbStyle & 4) ? passes : 1;
    int n = cb.lBlock + ((cbStyle & 4) ? 0 : bitLength(passes) - 1);
    if (n > 32) return false;
    for (int k = 0; k < segments; ++k) {
        uint32_t length;
        if (!readBits(n, &length)) return false;
        packetLengths.push_back(length);
    }
    cb.lengthCount = static_cast<uint16_t>(segments);
    cb.passesInPacket = static_cast<uint8_t>(passes);
    cb.included = true;
    return true;
}

// The inclusion tag tree from the root down to code block (i, j): included when the leaf's
// value is known and not above the layer.
bool JpxDecoder::decodeInclusion(JpxSubband* sb, int32_t i, int32_t j, int32_t layer,
                                 bool* included) {
    int32_t low = 0;
    size_t offset = 0;
    *included = false;
    for (int l = sb->treeDepth; l >= 0; --l) {
        int64_t w = ceilDivPow2(sb->across, l);
        JpxTagTreeNode& node = sb->inclusion[offset + static_cast<size_t>((j >> l) * w + (i >> l))];
        if (!node.finished && node.value < low) node.value = low;
        while (!node.finished && node.value <= layer) {
            uint32_t bit;
            if (!readBits(1, &bit)) return false;
            if (bit)
                node.finished = true;
            else
                ++node.value;
        }
        if (!node.finished || node.value > layer) return true;
        low = node.value;
        offset += static_cast<size_t>(w * ceilDivPow2(sb->down, l));
    }
    *included = true;
    return true;
}

bool JpxDecoder::decodeZeroPlanes(JpxSubband* sb, int32_t i, int32_t j, int32_t* value) {
    int32_t low = 0;
    size_t offset = 0;
    for (int l = sb->treeDepth; l >= 0; --l) {
        int64_t w = ceilDivPow2(sb->across, l);
        JpxTagTreeNode& node =
            sb->zeroPlanes[offset + static_cast<size_t>((j >> l) * w + (i >> l))];
        if (!node.finished && node.value < low) node.value = low;
        while (!node.finished) {
            uint32_t bit;
            if (!readBits(1, &bit)) return false;
            if (bit)
                node.finished = true;
            else if (++node.value > maxZeroBitPlanes)
                return false;
        }
        low = node.value;
        offset += static_cast<size_t>(w * ceilDivPow2(sb->down, l));
    }
    *value = low;
    return true;
}

// Codes 0, 10, 11xx (xx < 3), 1111 xxxxx (< 31), 1111 11111 xxxxxxx.
bool JpxDecoder::readPassCount(int32_t* passes) {
    uint32_t v;
    if (!readBits(1, &v)) return false;
    if (!v) return *passes = 1, true;
    if (!readBits(1, &v)) return false;
    if (!v) return *passes = 2, true;
    if (!readBits(2, &v)) return false;
    if (v < 3) return *passes = 3 + static_cast<int32_t>(v), true;
    if (!readBits(5, &v)) return false;
    if (v <= 30) return *passes = 6 + static_cast<int32_t>(v), true;
    if (!readBits(7, &v)) return false;
    *passes = 37 + static_cast<int32_t>(v);
    return true;
}

// Reports packets whose headers do not fit their data (damaged headers, or a cut stream),
// once a decode: what they hold is still decoded.
void JpxDecoder::reportDamagedPackets(const char* message) {
    if (damagedPackets) return;
    damagedPackets = true;
    reportError(ErrorCategory::SyntaxError, inPos, message);
}

// Collects the data of every included code block of the packet. Lengths that run past the
// tile part are cut at its end.
void JpxDecoder::readPacketBodies(JpxTileComponent* tc, JpxPrecinct* precinct, int64_t partEnd) {
    for (JpxSubband& sb : precinct->subbands) {
        for (JpxCodeBlock& cb : sb.codeBlocks) {
            if (!cb.included) continue;
            int64_t total = 0;
            for (uint32_t k = 0; k < cb.lengthCount; ++k) {
                uint32_t& len = packetLengths[cb.lengthIndex + k];
                if (len > partEnd - inPos - total) {
                    reportDamagedPackets("JPX packet data runs past the end of its tile part");
                    len = static_cast<uint32_t>(partEnd - inPos - total);
                }
                total += len;
                if (tc->cbStyle & 4) cb.passLengths.push_back(len);
            }
            cb.data.insert(cb.data.end(), inData + inPos, inData + inPos + total);
            cb.passes += cb.passesInPacket;
            inPos += total;
            cb.seen = true;
        }
    }
}

// ----- packet-header bits -----

void JpxDecoder::startBits(JpxTileRecord* tile, int64_t partEnd) {
    if (tile->packedHeaders) {
        bitData = tile->headers.data();
        bitSize = static_cast<int64_t>(tile->headers.size());
        bitPos = &tile->headersPos;
        bitBudget = bitSize - tile->headersPos;
    } else {
        bitData = inData;
        bitSize = inSize;
        bitPos = &inPos;
        bitBudget = partEnd - inPos;
    }
    bitBuf = 0;
    bitCount = 0;
    bitStuffed = false;
}

// After a 0xFF byte only the next byte's low 7 bits carry data.
bool JpxDecoder::readBits(int n, uint32_t* out) {
    uint32_t v = 0;
    for (int k = 0; k < n;) {
        if (bitCount == 0) {
            if (bitBudget <= 0 || *bitPos >= bitSize) return false;
            uint32_t b = bitData[(*bitPos)++];
            --bitBudget;
            bitBuf = bitStuffed ? b & 0x7F : b;
            bitCount = bitStuffed ? 7 : 8;
            bitStuffed = b == 0xFF;
        }
        int take = std::min(n - k, bitCount);
        v = v << take | ((bitBuf >> (bitCount - take)) & ((1u << take) - 1));
        bitCount -= take;
        k += take;
    }
    *out = v;
    return true;
}

// SOP segments stay with the packets' data when their headers are packed elsewhere.
void JpxDecoder::skipStartOfPacket(int64_t partEnd) {
    if (partEnd - inPos >= 6 && peekAt(0) == 0xFF && peekAt(1) == 0x91) inPos += 6;
}

// A header that ended on 0xFF is followed by its stuffed byte before the EPH marker. A header
// not followed by its EPH marker was read wrong: its bits were damaged.
void JpxDecoder::skipEndOfPacketHeader() {
    if (bitStuffed && bitBudget > 0 && *bitPos < bitSize) {
        ++*bitPos;
        --bitBudget;
    }
    bitStuffed = false;
    if (bitBudget >= 2 && peekBits(0) == 0xFF && peekBits(1) == 0x92) {
        *bitPos += 2;
        bitBudget -= 2;
    } else {
        reportDamagedPackets("Missing EPH marker after a JPX packet header");
    }
    bitBuf = 0;
    bitCount = 0;
}

int64_t JpxDecoder::finishBits() {
    if (bitStuffed && bitBudget > 0 && *bitPos < bitSize) {
        ++*bitPos;
        --bitBudget;
    }
    bitStuffed = false;
    bitBuf = 0;
    bitCount = 0;
    return bitBudget;
}
