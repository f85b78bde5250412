// The decoded state of one JPEG 2000 tile: per component its coding parameters and sample
// array, and below it the resolution levels, precincts, sub-bands and code blocks that the
// packets fill. Plain aggregates owned by JpxDecoder.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct JpxTagTreeNode {
    bool finished = false;
    int32_t value = 0;  // the value when finished, its lower bound so far otherwise
};

// A code block collects its coded data over all layers and is decoded once, after the last
// tile part, as one codeword (or one per pass when every pass is terminated).
struct JpxCodeBlock {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the grid cell clipped to the sub-band
    bool seen = false;                       // had data in an earlier layer
    bool included = false;                   // has data in the current packet
    uint8_t lBlock = 3;
    uint8_t zeroBitPlanes = 0;
    uint8_t passesInPacket = 0;
    uint16_t lengthCount = 0;           // data lengths of the current packet ...
    uint32_t lengthIndex = 0;           // ... held in the decoder's packet-length list from here
    uint32_t passes = 0;                // coding passes over all layers
    int32_t* coeffs = nullptr;          // first coefficient in the tile component's sample array
    std::vector<uint8_t> data;          // coded data of all layers
    std::vector<uint32_t> passLengths;  // with termination on each pass: each pass's length
};

// The part of one sub-band that lies in one precinct.
struct JpxSubband {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int32_t across = 0, down = 0;  // code blocks
    int32_t treeDepth = 0;
    std::vector<JpxTagTreeNode> inclusion;   // tag-tree levels from the root down to the leaves
    std::vector<JpxTagTreeNode> zeroPlanes;  // same layout
    std::vector<JpxCodeBlock> codeBlocks;    // row by row
};

struct JpxPrecinct {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // in the resolution level's coordinates
    std::vector<JpxSubband> subbands;        // LL at level 0; HL, LH, HH above
};

struct JpxResolutionLevel {
    uint8_t precinctWidthExp = 15;
    uint8_t precinctHeightExp = 15;
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::array<std::array<int64_t, 4>, 3> bandBounds{};  // HL, LH, HH: x0, y0, x1, y1
    int32_t precinctsAcross = 0, precinctsDown = 0;
    int32_t cbWidthExp = 0, cbHeightExp = 0;  // the code-block size within its precincts
    std::vector<JpxPrecinct> precincts;
};

constexpr int jpxMaxLevels = 32;

// What the marker segments set for one component of a tile.
struct JpxComponentParams {
    bool isSigned = false;
    int32_t prec = 0;  // 1 .. 128 bits
    int32_t xrsiz = 1, yrsiz = 1;
    uint8_t codingStyle = 0;  // bit 0 precinct sizes given, bit 1 SOP, bit 2 EPH
    int32_t decompLevels = 0;
    int32_t cbWidthExp = 0, cbHeightExp = 0;  // marker values + 2
    uint8_t cbStyle = 0;
    uint8_t transform = 0;   // 0 irreversible 9/7, 1 reversible 5/3
    uint8_t quantStyle = 0;  // low 5 bits style, top 3 guard bits
    std::vector<uint16_t> steps;
    std::array<uint8_t, jpxMaxLevels + 1> precinctSizes{};  // per level: width | height << 4
};

// A tile component: its parameters, and from its tile's first data on, its geometry, samples
// and code-block structure (which is never copied).
struct JpxTileComponent : JpxComponentParams {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int64_t width = 0;  // x1 - x0, the sample array's row length
    int32_t cbWidth = 0, cbHeight = 0;
    int32_t fracBits = 0;  // fraction bits of the samples under the 9/7 transform
    std::vector<int32_t> samples;
    std::vector<JpxResolutionLevel> levels;
};

// One precinct of the tile in progression order.
struct JpxPacketPlace {
    uint16_t comp;
    uint8_t res;
    uint32_t precinct;
};

struct JpxTileRecord {
    bool initialised = false;
    uint8_t progression = 0;  // 0 LRCP, 1 RLCP, 2 RPCL, 3 PCRL, 4 CPRL
    int32_t layers = 1;
    bool mct = false;
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int32_t maxDecompLevels = 0;
    // Progression position: packets run group by group; within a group every layer visits
    // each place of the group in turn.
    std::vector<JpxPacketPlace> places;
    uint32_t groupStart = 0, groupEnd = 0, place = 0;
    int32_t layer = 0;
    std::vector<JpxTileComponent> comps;
    // Packet headers packed into PPM or PPT segments (their order is the packets' order) and
    // how far they have been read; the packets in the tile parts then hold only their bodies.
    bool packedHeaders = false;
    std::vector<uint8_t> headers;
    int64_t headersPos = 0;
};
