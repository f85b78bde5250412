// Decodes FlateDecode data (zlib header + deflate) with the engine's own inflate, optionally
// followed by row prediction. Output is produced in a 32 KiB history window and delivered
// from there; symbols are decoded by one lookup in a direct table.
#pragma once

#include <cstdint>
#include <memory>

#include "reader/DecodingStream.h"
#include "reader/RowPredictor.h"

struct FlateCode {
    uint16_t len;  // 0 = no code
    uint16_t val;
};

struct FlateCodeTable {
    FlateCode* codes;  // 2^maxLen entries
    int maxLen;
};

class FlateDecoder : public DecodingStream {
public:
    // Takes ownership of source.
    FlateDecoder(Stream* source, int predictor, int columns, int colors, int bitsPerComponent);
    ~FlateDecoder() override;

    StreamKind kind() const override { return StreamKind::Flate; }
    void restart() override;
    int readByte() override;
    int peekByte() override;
    int readRawByte() override;
    int32_t readBlock(uint8_t* buf, int32_t count) override;
    ByteString* postScriptFilter(int psLevel, const char* indent) override;
    bool hasBinaryOutput(bool) override;

    static constexpr int windowSize = 32768;

private:
    int32_t readRawBlock(uint8_t* buf, int32_t count);
    void inflateMore();
    bool startBlock();
    bool readDynamicCodes();
    bool inflateCompressed();
    void inflateStored();
    int readBits(int n);
    int readSymbol(const FlateCodeTable* tab);
    int readAlignedByte();
    bool buildDynamicTable(const int* lengths, int n, FlateCodeTable* tab, int32_t* capacity);

    static constexpr int32_t windowMask = windowSize - 1;

    std::unique_ptr<RowPredictor> pred;
    std::unique_ptr<uint8_t[]> window;  // allocated and cleared at restart
    int32_t index;
    int32_t remain;
    uint32_t codeBuf;
    int codeSize;
    bool compressedBlock;
    int32_t blockLen;
    bool endOfBlock;
    bool eof;
    const FlateCodeTable* litTab;   // the fixed table or litDyn
    const FlateCodeTable* distTab;  // the fixed table or distDyn
    FlateCodeTable litDyn;
    FlateCodeTable distDyn;
    int32_t litCapacity;   // entries allocated in litDyn
    int32_t distCapacity;  // entries allocated in distDyn
};

// Builds a canonical Huffman lookup table (2^maxLen entries, bit-reversed codes) into codes,
// which must hold 1 << (largest length) entries. Over-subscribed length sets are refused.
// Returns false for a refused set; tab->maxLen is set either way.
bool buildFlateCodeTable(const int* lengths, int n, FlateCode* codes, FlateCodeTable* tab);
