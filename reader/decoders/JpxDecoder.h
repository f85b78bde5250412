// The "JPXDecode" filter: reads a JP2/JPX file (a sequence of boxes) or a bare JPEG 2000 code
// stream, decodes the whole image at restart and then delivers it as PDF image data: rows top
// to bottom, pixels left to right, the components of a pixel in turn, each sample in its
// component's precision, every row starting on a byte boundary. A decode that fails leaves the
// stream empty. Palettes, component mappings and channel definitions are read but not applied.
#pragma once

#include <cstdint>
#include <vector>

#include "reader/DecodingStream.h"
#include "reader/decoders/JpxTileRecord.h"

struct JpxColourSpec {
    uint32_t method = 0;
    int32_t precedence = 0;
    uint32_t space = 0;                                               // enumerated colour space
    uint32_t rl = 0, ol = 0, ra = 0, oa = 0, rb = 0, ob = 0, il = 0;  // CIELab
};

class JpxDecoder : public DecodingStream {
  public:
    // Takes ownership of source.
    explicit JpxDecoder(Stream* source);
    ~JpxDecoder() override;

    StreamKind kind() const override { return StreamKind::Jpx; }
    // Decodes the whole image; on failure the stream reads as empty.
    void restart() override;
    // Frees all decoded state.
    void finish() override;
    int readByte() override {
        if (bufPos < bufEnd || fillBits()) return *bufPos++;
        return -1;
    }
    int peekByte() override {
        if (bufPos < bufEnd || fillBits()) return *bufPos;
        return -1;
    }
    int32_t readBlock(uint8_t* buf, int32_t count) override;
    ByteString* postScriptFilter(int, const char*) override { return nullptr; }
    bool hasBinaryOutput(bool) override { return src->hasBinaryOutput(true); }
    // Bits per component and colour mode (1 grey, 2 RGB, 3 CMYK) from the boxes or the code
    // stream's SIZ segment, without decoding; values not found are left unchanged.
    void imageParams(int* bitsPerComponent, int* colorMode) override;

    // Largest number of samples (all components, all tiles) one image may hold; a larger
    // image fails to decode. Tests and fuzzing lower it.
    static void setMaxSamples(int64_t count);
    static int64_t maxSamples();

  private:
    struct BoxHeader {
        uint32_t type = 0;
        int64_t dataLength = 0;  // 0 when the box runs to the end
    };
    struct CodingParams;
    struct QuantParams;

    // Input (JpxDecoder.cpp): the whole encoded input, read at restart.
    bool loadInput();
    void freeInput();
    bool readU8(uint32_t* v);
    bool readS8(int32_t* v);
    bool readU16(uint32_t* v);
    bool readU32(uint32_t* v);
    bool readNBytes(int n, bool sign, int32_t* v);
    bool skipBytes(int64_t n);
    int peekAt(int64_t i) const { return inPos + i < inSize && i >= 0 ? inData[inPos + i] : -1; }
    int64_t left() const { return inSize - inPos; }

    // Boxes and colour (JpxDecoder_boxes.cpp).
    bool readFileBoxes();
    int readBoxHeader(BoxHeader* box);
    bool readBoxes();
    bool readImageHeaderBox();
    bool readBitsPerComponentBox(int64_t length);
    bool readColourSpec(int64_t length);
    bool readPaletteBox();
    bool readComponentMappingBox(int64_t length);
    bool readChannelDefinitionBox();
    void imageParamsFromBoxes(int* bitsPerComponent, int* colorMode);
    void imageParamsFromSiz(int* bitsPerComponent, int* colorMode);

    // Code stream (JpxDecoder_codestream.cpp).
    bool readMarker(int* code, int32_t* segmentLength);
    bool endSegment(int code, int64_t start, int32_t segLength, bool ok = true);
    bool readMainHeader();
    bool readSiz();
    const char* readSizFields();
    const char* earlySegment(int code) const;
    bool readStyleSegment(int code, int32_t len, JpxTileRecord* tile, bool withCoding);
    bool readCodingParams(CodingParams* p, bool component, int32_t length);
    bool readQuantParams(QuantParams* p, bool component, int32_t length);
    void applyCoding(const CodingParams& p, bool component, JpxTileRecord* tile,
                     std::vector<JpxTileComponent>& comps);
    void applyQuant(const QuantParams& p, bool component, std::vector<JpxTileComponent>& comps);
    bool readPackedHeaders(int32_t segLength);
    bool takePackedSegments(std::vector<uint8_t>* out);
    bool takeMainHeaderPackets(JpxTileRecord* tile);
    bool startTileParts(int32_t sotLength);
    bool readTilePartHeader(int32_t sotLength);
    bool readTilePartMarkers(JpxTileRecord* tile);

    // Tile set-up and packets (JpxDecoder_packets.cpp).
    bool setUpTile(uint32_t tileIndex);
    bool setUpComponent(JpxTileRecord* tile, JpxTileComponent* tc);
    bool setUpLevel(JpxTileComponent* tc, int r);
    bool setUpPrecinct(JpxTileComponent* tc, JpxResolutionLevel* rl, int r, JpxPrecinct* p,
                       int32_t px, int32_t py);
    bool setUpSubband(JpxTileComponent* tc, JpxResolutionLevel* rl, JpxSubband* sb, int band);
    void orderPackets(JpxTileRecord* tile);
    static uint32_t groupEndFrom(const JpxTileRecord& tile, uint32_t start);
    bool nextPacket(JpxTileRecord* tile, JpxPacketPlace* place, int32_t* layer);
    bool readPackets(uint32_t tileIndex, int64_t remaining, bool toEnd);
    bool readPacketHeader(JpxTileComponent* tc, JpxPrecinct* precinct, int32_t layer, bool* any);
    void reportDamagedPackets(const char* message);
    bool readCodeBlockHeader(JpxSubband* sb, int32_t i, int32_t j, int32_t layer, uint8_t cbStyle);
    bool decodeInclusion(JpxSubband* sb, int32_t i, int32_t j, int32_t layer, bool* included);
    bool decodeZeroPlanes(JpxSubband* sb, int32_t i, int32_t j, int32_t* value);
    bool readPassCount(int32_t* passes);
    void readPacketBodies(JpxTileComponent* tc, JpxPrecinct* precinct, int64_t partEnd);

    // Packet-header bits: from the tile part's data, or from the tile's packed headers.
    void startBits(JpxTileRecord* tile, int64_t partEnd);
    bool readBits(int n, uint32_t* out);
    int peekBits(int64_t i) const {
        return *bitPos + i < bitSize && i >= 0 ? bitData[*bitPos + i] : -1;
    }
    void skipStartOfPacket(int64_t partEnd);
    void skipEndOfPacketHeader();
    int64_t finishBits();

    // Code blocks (JpxDecoder_codeblock.cpp).
    void decodeCodeBlock(JpxTileComponent* tc, int band, JpxCodeBlock* cb, int shift, double mu);

    // Transforms (JpxDecoder_transform.cpp).
    void decodeComponent(JpxTileComponent* tc);
    void inverseWaveletTileComp(JpxTileComponent* tc);
    void inverseWaveletLevel(JpxTileComponent* tc, int r, JpxResolutionLevel* rl);
    void inverseWavelet1D(JpxTileComponent* tc, int32_t* buf, int32_t start, int32_t length);
    bool inverseMultiComponent(JpxTileRecord* tile);

    // Output (JpxDecoder.cpp).
    void prepareOutput();
    bool fillBits();
    int32_t sampleAt(const JpxTileRecord* rowTiles, uint32_t comp, uint32_t xi,
                     int64_t sampleRow) const;

    // Image header.
    uint32_t numComps = 0;
    std::vector<uint32_t> bpc;
    uint32_t width = 0, height = 0;
    bool haveImageHeader = false;

    JpxColourSpec colourSpec;
    bool haveColourSpec = false;

    uint32_t paletteEntries = 0, paletteColumns = 0;
    std::vector<uint32_t> paletteDepths;
    std::vector<int32_t> paletteValues;
    bool havePalette = false;

    uint32_t mapChannels = 0;
    std::vector<uint32_t> mapComp, mapType, mapColumn;
    bool haveComponentMapping = false;

    uint32_t defChannels = 0;
    std::vector<uint32_t> defIndex, defType, defAssoc;
    bool haveChannelDefinitions = false;

    // Image geometry (SIZ).
    uint32_t xSize = 0, ySize = 0, xOffset = 0, yOffset = 0;
    uint32_t xTileSize = 0, yTileSize = 0, xTileOffset = 0, yTileOffset = 0;
    uint32_t sizComps = 0;
    uint32_t tilesAcross = 0, tilesDown = 0;
    std::vector<JpxTileRecord> tiles;
    JpxTileRecord defaultTile;  // main-header values every tile starts from
    bool haveSiz = false, haveCod = false, haveQcd = false;
    bool refused = false;  // a feature that is not decoded was met (already reported)
    // The main header's PPM data: for each tile part in stream order, a 4-byte length and
    // that many bytes of packet headers.
    std::vector<uint8_t> ppmData;
    int64_t ppmPos = 0;
    bool havePpm = false;
    // The PPM or PPT segments of the header being read: their index and where their packet
    // headers lie in the input.
    struct PackedSegment {
        uint32_t index;
        int64_t at, length;
    };
    std::vector<PackedSegment> packedSegments;
    // Packets whose headers and data disagree were met (reported once a decode).
    bool damagedPackets = false;
    int64_t samplesInUse = 0;
    int64_t codeBlocksInUse = 0;
    int64_t precinctsInUse = 0;

    // Packet-header bit reader and its source.
    const uint8_t* bitData = nullptr;
    int64_t bitSize = 0;
    int64_t* bitPos = nullptr;
    uint32_t bitBuf = 0;
    int bitCount = 0;
    bool bitStuffed = false;
    int64_t bitBudget = 0;
    std::vector<uint32_t> packetLengths;

    // Scratch of the code-block decoder and the transforms.
    std::vector<uint32_t> flags;
    std::vector<int32_t> work;

    // Input.
    std::vector<uint8_t> input;
    const uint8_t* inData = nullptr;
    int64_t inSize = 0;
    int64_t inPos = 0;

    // Output position.
    bool decoded = false;
    uint32_t curY = 0;
    std::vector<uint8_t> rowBuf;
    std::vector<uint32_t> colTile;                // x - xOffset -> tile column
    std::vector<std::vector<int32_t>> colSample;  // per component: x - xOffset -> sample column
    std::vector<int64_t> rowSample;               // per component: the current row's sample row
};
