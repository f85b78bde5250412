// Decodes DCTDecode data (JPEG, ITU-T T.81: Huffman coding, 8-bit precision; baseline,
// extended sequential and progressive) into interleaved 8-bit samples, one byte per component
// per pixel, rows top to bottom, with YCbCr -> RGB or YCCK -> CMYK applied when the colour
// transform is on. Baseline images whose single scan holds every component are decoded one MCU
// row at a time; all other images are decoded whole at restart into per-component frames.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "reader/DecodingStream.h"

struct DctComponent {
    int32_t id = 0;  // component identifier of the frame header
    int hSample = 1;
    int vSample = 1;
    int quantIndex = 0;
    int32_t prevDc = 0;  // DC predictor
};

struct DctScanHeader {
    bool comp[4] = {};  // whether the scan holds each frame component
    int numComps = 0;
    int dcTable[4] = {};
    int acTable[4] = {};
    int firstCoeff = 0;  // Ss
    int lastCoeff = 0;   // Se
    int ah = 0;
    int al = 0;
};

struct DctHuffmanTable {
    // Per code length 1..16: index of its first symbol, its first code, its number of codes.
    uint16_t firstSym[17];
    int32_t firstCode[17];
    uint16_t numCodes[17];
    uint8_t sym[256];
    // Decoding of the next 9 bits: len 0 = the code is longer, len | 0x80 = an invalid code.
    struct Fast {
        uint8_t len;
        uint8_t sym;
    } fast[512];
};

class DctDecoder : public DecodingStream {
public:
    // Takes ownership of source. colorTransform: -1 decide from the data, 0 none, other on.
    DctDecoder(Stream* source, int32_t colorTransform);
    ~DctDecoder() override = default;

    StreamKind kind() const override { return StreamKind::Dct; }
    // Reads the headers and either prepares line mode or decodes the whole image.
    void restart() override;
    // Frees the image buffers (the stream then reads as empty until the next restart).
    void finish() override;
    int readByte() override;
    int peekByte() override;
    int32_t readBlock(uint8_t* buf, int32_t count) override;
    ByteString* postScriptFilter(int psLevel, const char* indent) override;
    bool hasBinaryOutput(bool) override { return src->hasBinaryOutput(true); }

    // Images whose frames (4 bytes per sample and component) would take more are not decoded.
    static constexpr int64_t maxFrameBytes = int64_t{1} << 30;
    // Progressive and multi-scan images: scans beyond this count are ignored.
    static constexpr int maxScans = 1000;

private:
    // Header reading.
    int readU16();
    int nextMarker();
    bool readHeaders();
    bool readFrame(bool progressive);
    bool readHuffmanTables();
    bool readQuantTables();
    bool readRestartInterval();
    bool readJfifSegment();
    bool readAdobeSegment();
    bool skipSegment();
    bool readScanHeader();
    bool skipBytes(int32_t n);

    // Set-up.
    void resetState();
    bool setSampling();
    void decideColorTransform();
    void startLineMode();
    void decodeFrames();
    void startScanState();
    bool checkRestartMarker();

    // Entropy decoding.
    void fillBits();
    int readEntropyBit();
    int readRawBits(int n);
    int decodeHuffmanSymbol(const DctHuffmanTable& table);
    int readAmplitude(int n);
    bool decodeBaselineBlock(const DctHuffmanTable& dc, const DctHuffmanTable& ac,
                             int32_t& predictor, int32_t coef[64]);
    bool decodeProgressiveDc(int comp, int32_t coef[64]);
    bool decodeProgressiveBlock(int comp, int32_t coef[64]);
    bool refineCoefficient(int32_t& c);
    bool refineBand(int k, int32_t coef[64]);

    // Line mode and frame mode.
    bool decodeMcuRow();
    bool decodeFrameBlock(int comp, int32_t left, int32_t top);
    void decodeScanToFrame();
    void convertFrame();
    void inverseTransformBlock(const uint16_t quant[64], const int32_t coef[64],
                               uint8_t samples[64]) const;
    void expectEndOfImage() { nextMarker(); }
    bool nextRow();

    bool progressive = false;
    bool interleaved = false;
    int32_t width = 0;
    int32_t height = 0;
    int mcuWidth = 8;
    int mcuHeight = 8;
    int32_t bufWidth = 0;
    int32_t bufHeight = 0;
    DctComponent comps[4];
    DctScanHeader scan;
    int numComps = 0;
    int32_t colorTransform;
    bool gotJfifMarker = false;
    bool gotAdobeMarker = false;
    int32_t restartInterval = 0;
    uint16_t quantTables[4][64] = {};
    int numQuantTables = 0;
    DctHuffmanTable dcHuffTables[4];
    DctHuffmanTable acHuffTables[4];
    int numDcHuffTables = 0;
    int numAcHuffTables = 0;
    std::unique_ptr<uint8_t[]> rowBuf[4];   // line mode: mcuHeight rows of bufWidth bytes
    struct FreeDeleter {
        void operator()(int32_t* p) const { std::free(p); }
    };
    // Frame mode: bufWidth x bufHeight values, from calloc so that untouched pages stay free.
    std::unique_ptr<int32_t[], FreeDeleter> frameBuf[4];
    std::unique_ptr<uint8_t[]> outRow;       // the interleaved row being read
    bool lineMode = false;
    bool scanSeen = false;  // a scan header was read since the restart
    int32_t y = 0;         // next output row
    int rowInMcu = 0;      // line mode: next row of the current MCU row
    int32_t restartCtr = 0;
    int restartMarker = 0xD0;
    int32_t eobRun = 0;
    // Entropy bits: up to 64 bits read ahead, never past a marker.
    uint64_t bitBuf = 0;
    int bitCount = 0;
    bool markerPending = false;  // the 0xFF of a marker was read; its code was not
    bool sourceEnded = false;
};

// The filter factory's maker: reads ColorTransform from params (may be null). Takes ownership
// of source.
Stream* makeDctDecoder(Stream* source, const PdfDict* params);
