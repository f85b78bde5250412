// Undoes PNG (Predictor >= 10) and TIFF (Predictor 2) row prediction over the raw bytes of an
// LZW or Flate decoder (its readRawByte). Rows are capped at maxRowBytes; beyond that, or with
// bad parameters, the predictor is not ok and its decoder reads without prediction.
#pragma once

#include <cstdint>

class Stream;

class RowPredictor {
public:
    // decoder is borrowed (the predictor belongs to it).
    RowPredictor(Stream* decoder, int predictor, int columns, int colors, int bitsPerComponent);
    RowPredictor(const RowPredictor&) = delete;
    RowPredictor& operator=(const RowPredictor&) = delete;
    ~RowPredictor();

    bool isOk() const { return ok; }
    // Empties the row state, so the next read decodes a fresh first row.
    void reset();
    int readByte();
    int peekByte();
    int32_t readBlock(uint8_t* buf, int32_t count);

    static constexpr int64_t maxRowBytes = 16 << 20;

private:
    bool nextRow();
    void undoTiff();

    Stream* decoder;
    int predictor;
    int width;
    int colors;
    int bits;
    int32_t valuesPerRow;
    int32_t bytesPerPixel;
    int32_t bytesPerRow;
    uint8_t* row;      // current row, lead-in pixel first
    uint8_t* prevRow;  // previous row (PNG needs both)
    int32_t index;
    bool atEnd;
    bool ok;
};
