// The decoding stream of the JBIG2Decode filter: decodes the embedded JBIG2 stream (with the
// segments of its optional globals stream) into one page bitmap at restart, then serves the
// page's rows, one bit per pixel, padded to whole bytes, 0 = black. A decode that fails
// before a page exists leaves the stream empty; otherwise whatever reached the page is served.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "reader/DecodingStream.h"
#include "reader/PdfObject.h"
#include "reader/decoders/ArithContextTable.h"
#include "reader/decoders/ArithDecoder.h"
#include "reader/decoders/BilevelBitmap.h"
#include "reader/decoders/Jbig2HuffmanReader.h"
#include "reader/decoders/Jbig2HuffmanTable.h"
#include "reader/decoders/Jbig2MmrReader.h"
#include "reader/decoders/Jbig2StoredSegment.h"

class Jbig2SymbolSet;

class Jbig2Decoder : public DecodingStream {
public:
    // Takes ownership of source; keeps a copy of globals (the JBIG2Globals value; a stream
    // holds global segments, anything else is ignored).
    Jbig2Decoder(Stream* source, const PdfObject& globals);
    ~Jbig2Decoder() override;
    // The filter table's maker: takes ownership of source and fetches /JBIG2Globals from
    // params (may be null). A globals stream that is itself JBIG2-coded gets no globals.
    static Stream* make(Stream* source, const PdfDict* params);

    StreamKind kind() const override { return StreamKind::Jbig2; }
    void restart() override;
    void finish() override;
    int readByte() override;
    int peekByte() override;
    int32_t readBlock(uint8_t* buf, int32_t count) override;
    ByteString* postScriptFilter(int, const char*) override { return nullptr; }
    bool hasBinaryOutput(bool) override;

    // The decode's work budget, in pixel operations (decoded pixels, allocated or cleared
    // pixels, combined or copied pixels / 8 and a fixed charge per symbol, instance and loop
    // step), charged before the work is done. A decode that runs out stops with what the page
    // holds. The default bounds time and memory for any input; tests and fuzzing may lower it.
    static int64_t workLimit();
    static void setWorkLimit(int64_t units);
    static constexpr int64_t defaultWorkLimit = int64_t{1} << 31;

    // Tests: the context-table reset rules (bits per template).
    static int genericContextBits(int templ) { return templ == 0 ? 16 : templ == 1 ? 13 : 10; }

private:
    using SegmentList = std::vector<std::unique_ptr<Jbig2StoredSegment>>;
    using RefList = std::vector<uint32_t>;

    struct RegionInfo {
        uint32_t width = 0, height = 0;
        int64_t x = 0, y = 0;  // unsigned 32-bit in the data
        Jbig2CombineOp op = Jbig2CombineOp::Or;
    };

    // Parameters of a text region decode (T.88 6.4).
    struct TextRegionParams {
        bool huffman = false, refine = false, transposed = false;
        uint32_t width = 0, height = 0, instances = 0;
        int logStrips = 0;
        const HuffmanTableRow* symbolCodes = nullptr;
        int symbolCodeLength = 0;
        const std::vector<BilevelBitmap*>* symbols = nullptr;
        uint32_t symbolCount = 0;
        int defaultPixel = 0, corner = 0, sOffset = 0;
        Jbig2CombineOp op = Jbig2CombineOp::Or;
        const HuffmanTableRow *fs = nullptr, *ds = nullptr, *dt = nullptr, *rdw = nullptr,
                              *rdh = nullptr, *rdx = nullptr, *rdy = nullptr, *rsize = nullptr;
        int refTemplate = 0;
        int32_t refAtx[2] = {0, 0}, refAty[2] = {0, 0};
    };

    // Segment loop and stream-level segments (Jbig2Decoder.cpp).
    void readSegments();
    void skipFileHeader();
    bool readSegmentHeader(uint32_t* number, uint32_t* type, RefList* refs,
                           uint32_t* dataLength);
    bool dispatchSegment(uint32_t number, uint32_t type, const RefList& refs,
                         uint32_t dataLength);
    bool readU8(uint32_t* v);
    bool readS8(int32_t* v);
    bool readU16(uint32_t* v);
    bool readU32(uint32_t* v);
    // count adaptive pixels as signed bytes x1, y1, x2, y2, ...
    bool readAtPixels(int count, int32_t* atx, int32_t* aty);
    bool readPageInfo();
    void skipSegmentData(uint32_t length);
    void readCodeTable(uint32_t number);
    Jbig2StoredSegment* storedSegment(uint32_t number) const;
    void dropStoredSegment(uint32_t number);
    void storeSegment(Jbig2StoredSegment* segment);
    void resetGenericContexts(int templ, const ArithContextTable* retained);
    void resetRefinementContexts(int templ, const ArithContextTable* retained);
    void resetIntegerContexts(int symbolCodeLength);
    // Starts the arithmetic decoder on the rest of the current segment's data.
    void startArith();
    void pointReadersAt(Stream* input);
    int32_t consumedBytes() const;
    void reportSyntax(const char* message);
    void reportEof() { reportSyntax("Unexpected EOF in JBIG2 stream"); }
    bool readRegionInfo(RegionInfo* info);
    void growPageFor(int64_t y, int64_t height);
    void placeOnPage(BilevelBitmap* bitmap, const RegionInfo& info);
    bool spend(int64_t units);
    BilevelBitmap* newBitmap(int64_t width, int64_t height, int64_t work = 0, int pixel = 0);
    BilevelBitmap* sliceOf(const BilevelBitmap& b, int64_t x, int64_t y, int64_t w, int64_t h);

    // Generic and refinement regions (Jbig2Decoder_generic.cpp).
    BilevelBitmap* decodeGenericBitmap(bool mmr, int64_t width, int64_t height, int templ,
                                       bool tpgdon, bool useSkip, const BilevelBitmap* skip,
                                       const int32_t* atx, const int32_t* aty,
                                       int64_t mmrDataLength);
    void decodeGenericArith(BilevelBitmap* bitmap, int templ, bool tpgdon,
                            const BilevelBitmap* skip, const int32_t* atx, const int32_t* aty);
    void decodeGenericMmr(BilevelBitmap* bitmap, int64_t mmrDataLength);
    BilevelBitmap* decodeRefinementBitmap(int64_t width, int64_t height, int templ, bool tpgron,
                                          const BilevelBitmap& reference, int64_t dx,
                                          int64_t dy, const int32_t* atx, const int32_t* aty);
    void readGenericRegion(uint32_t number, bool immediate, uint32_t dataLength);
    void readRefinementRegion(uint32_t number, bool immediate, const RefList& refs);

    // Dictionaries, text and halftone regions (Jbig2Decoder_symbols.cpp,
    // Jbig2Decoder_halftone.cpp).
    bool readSymbolDictionary(uint32_t number, const RefList& refs);
    void readTextRegion(uint32_t number, bool immediate, const RefList& refs);
    BilevelBitmap* decodeTextRegion(const TextRegionParams& p);
    bool readSymbolCodeTable(uint32_t symbolCount, std::vector<HuffmanTableRow>* table);
    void readPatternDictionary(uint32_t number, uint32_t dataLength);
    void readHalftoneRegion(uint32_t number, bool immediate, const RefList& refs);
    bool decodeInt(const HuffmanTableRow* table, ArithContextTable* contexts, bool huffman,
                   int32_t* value);

    PdfObject globals;
    // The size the image's dictionary gives (0 when it gives none): no page may be larger.
    uint32_t imageWidth = 0, imageHeight = 0;
    uint32_t pageWidth = 0, pageHeight = 0, curPageHeight = 0;
    int pageDefaultPixel = 0;
    std::unique_ptr<BilevelBitmap> page;
    std::unique_ptr<SegmentList> segments;
    std::unique_ptr<SegmentList> globalSegments;
    SegmentList* currentList = nullptr;
    Stream* input = nullptr;
    const uint8_t* outPos = nullptr;
    const uint8_t* outEnd = nullptr;
    int32_t byteCounter = 0;
    int64_t segmentLength = -1;  // data length of the current segment; -1 when unknown
    int64_t workLeft = 0;
    bool workExhausted = false;

    ArithDecoder arith;
    std::unique_ptr<ArithContextTable> genericContexts;
    std::unique_ptr<ArithContextTable> refinementContexts;
    // IADH, IADW, IAEX, IAAI, IADT, IAIT, IAFS, IADS, IARDX, IARDY, IARDW, IARDH, IARI.
    std::unique_ptr<ArithContextTable> iadh, iadw, iaex, iaai, iadt, iait, iafs, iads, iardx,
        iardy, iardw, iardh, iari;
    std::unique_ptr<ArithContextTable> iaid;
    Jbig2HuffmanReader huffman;
    Jbig2MmrReader mmr;
};
