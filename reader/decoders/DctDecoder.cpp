// DCT decoder: life cycle, marker segments and byte output.
#include "reader/decoders/DctDecoder.h"

#include <algorithm>
#include <cstring>

#include "reader/ByteString.h"
#include "reader/Diagnostics.h"
#include "reader/PdfDict.h"
#include "reader/PdfObject.h"
#include "reader/decoders/DctTables.h"

// -1 leaves the choice to decideColorTransform; it stays -1 when params is null or ColorTransform
// is absent or not an integer.
Stream* makeDctDecoder(Stream* source, const PdfDict* params) {
    int32_t transform = -1;
    if (params) {
        PdfObject v;
        params->find("ColorTransform", &v);
        if (v.isInt()) transform = v.getInt();
        v.release();
    }
    return new DctDecoder(source, transform);
}

DctDecoder::DctDecoder(Stream* source, int32_t transform)
    : DecodingStream(source), colorTransform(transform) {}

// ---- Marker segments ----

int DctDecoder::readU16() {
    // Big-endian: bytes 0x01 0x2C give 300. Either byte missing gives -1, which callers treat as a
    // failed or negative length.
    int hi = src->readByteFast();
    if (hi < 0) return -1;
    int lo = src->readByteFast();
    if (lo < 0) return -1;
    return (hi << 8) | lo;
}

// Any entropy bits read ahead lie before the marker searched for and are dropped.
int DctDecoder::nextMarker() {
    bitBuf = 0;
    bitCount = 0;
    // fillBits already took the marker's 0xFF, so the next byte is the marker code itself.
    if (markerPending) {
        markerPending = false;
        return src->readByteFast();
    }
    int c;
    // Skips to a 0xFF, then past any fill 0xFF bytes. A 0x00 after them is a stuffed data byte, so
    // the search goes on: FF 00 FF FF D9 returns 0xD9. The end of the data gives -1.
    do {
        do c = src->readByteFast();
        while (c >= 0 && c != 0xFF);
        if (c < 0) return -1;
        do c = src->readByteFast();
        while (c == 0xFF);
        if (c < 0) return -1;
    } while (c == 0);
    return c;
}

bool DctDecoder::skipBytes(int32_t n) {
    // A count of zero or below reads nothing and succeeds, so a truncated segment length does not
    // fail here.
    for (int32_t i = 0; i < n; ++i) {
        if (src->readByteFast() < 0) return false;
    }
    return true;
}

// Reads marker segments up to and including the next scan header.
bool DctDecoder::readHeaders() {
    for (;;) {
        int marker = nextMarker();
        bool ok;
        // Returns true only through a scan header. The end of the data (-1) and any marker below
        // 0xE0 not listed here, such as end of image, end header reading with false. In
        // decodeFrames that false is what stops the scan loop.
        switch (marker) {
            case 0xC0:
            case 0xC1: ok = readFrame(false); break;
            case 0xC2: ok = readFrame(true); break;
            case 0xC4: ok = readHuffmanTables(); break;
            case 0xD8: ok = true; break;
            case 0xDA: return readScanHeader();
            case 0xDB: ok = readQuantTables(); break;
            case 0xDD: ok = readRestartInterval(); break;
            case 0xE0: ok = readJfifSegment(); break;
            case 0xEE: ok = readAdobeSegment(); break;
            case 0xC9:
            case 0xCA:
            case 0xCB:
            case 0xCD:
            case 0xCE:
            case 0xCF:
                // Arithmetic-coded frames are not decoded: say so rather than give no data
                // without a word.
                reportError(ErrorCategory::SyntaxError, src->position(),
                            "Arithmetic-coded DCT streams are not supported");
                return false;
            // 0xE1 to 0xFF, apart from 0xEE, are skipped by their length field.
            default: ok = marker >= 0xE0 && skipSegment(); break;
        }
        if (!ok) return false;
    }
}

// A second frame header after the first scan would change the buffers' geometry: refused.
bool DctDecoder::readFrame(bool isProgressive) {
    if (scanSeen) return false;
    progressive = isProgressive;
    // The segment length is read but not checked; the fields are read at fixed positions.
    readU16();
    int precision = src->readByteFast();
    height = readU16();
    width = readU16();
    numComps = src->readByteFast();
    if (numComps < 1 || numComps > 4) {
        // Zeroing the count keeps later loops over comps from using the rejected header.
        numComps = 0;
        return false;
    }
    if (precision != 8) return false;
    for (int i = 0; i < numComps; ++i) {
        int id = src->readByteFast();
        int sampling = src->readByteFast();
        int quant = src->readByteFast();
        if (id < 0 || sampling < 0 || quant < 0 || quant > 3) return false;
        comps[i].id = id;
        // Horizontal factor in the high nibble, vertical in the low: 0x21 gives h 2, v 1.
        comps[i].hSample = sampling >> 4;
        comps[i].vSample = sampling & 0x0F;
        comps[i].quantIndex = quant;
        if (comps[i].hSample < 1 || comps[i].hSample > 4 || comps[i].vSample < 1 ||
            comps[i].vSample > 4)
            return false;
    }
    return true;
}

// Fills the 9-bit look-up by running the bit-serial decoding over every 9-bit prefix, so both
// paths give the same symbol, the same code length and the same failures.
static void buildFastTable(DctHuffmanTable& t) {
    for (int prefix = 0; prefix < 512; ++prefix) {
        DctHuffmanTable::Fast f = {0, 0};
        int32_t code = 0;
        // Walks the prefix one bit at a time, most significant first. Entries where no code of up
        // to 9 bits ends stay {0, 0}. Example with two 2-bit codes (firstCode[2] = 0, numCodes[2]
        // = 2): prefix 01xxxxxxx gives code 1 at length 2, so the entry is sym[firstSym[2] + 1]
        // with len 2.
        for (int len = 1; len <= 9; ++len) {
            code = code * 2 + ((prefix >> (9 - len)) & 1);
            if (code < t.firstCode[len]) {
                f = {static_cast<uint8_t>(len | 0x80), 0};
                break;
            }
            if (code - t.firstCode[len] < t.numCodes[len]) {
                f = {static_cast<uint8_t>(len), t.sym[t.firstSym[len] + code - t.firstCode[len]]};
                break;
            }
        }
        t.fast[prefix] = f;
    }
}

// Tables of more than 256 symbols are refused: no symbol index can leave the table.
bool DctDecoder::readHuffmanTables() {
    // The length excludes its own two bytes. Each table then takes 1 index byte, 16 counts and its
    // symbols, which is 17 + total.
    int32_t length = readU16() - 2;
    while (length > 0) {
        int index = src->readByteFast();
        if (index < 0 || (index & 0x0F) > 3) return false;
        int slot = index & 0x0F;
        // Bit 0x10 picks the AC class; the low nibble is the slot, 0 to 3.
        DctHuffmanTable& t = (index & 0x10) ? acHuffTables[slot] : dcHuffTables[slot];
        int& defined = (index & 0x10) ? numAcHuffTables : numDcHuffTables;
        // Counts the highest slot defined plus one, not the number of tables.
        defined = std::max(defined, slot + 1);
        uint8_t counts[16];
        for (uint8_t& n : counts) {
            int c = src->readByteFast();
            if (c < 0) return false;
            n = static_cast<uint8_t>(c);
        }
        int32_t code = 0;
        int total = 0;
        for (int len = 1; len <= 16; ++len) {
            t.firstSym[len] = static_cast<uint16_t>(std::min(total, 256));
            t.firstCode[len] = code;
            t.numCodes[len] = counts[len - 1];
            total += counts[len - 1];
            // Canonical coding: the first code of the next length is (this first code + this
            // count) * 2. Counts 0, 2, 1 for lengths 1 to 3 give firstCode[2] = 0 and firstCode[3]
            // = 4.
            code = (code + counts[len - 1]) * 2;
        }
        if (total > 256) return false;
        for (int i = 0; i < total; ++i) {
            int c = src->readByteFast();
            if (c < 0) return false;
            t.sym[i] = static_cast<uint8_t>(c);
        }
        buildFastTable(t);
        length -= 17 + total;
    }
    return true;
}

bool DctDecoder::readQuantTables() {
    int32_t length = readU16() - 2;
    while (length > 0) {
        int index = src->readByteFast();
        if (index < 0) return false;
        // Precision 0 means 8-bit entries (65 bytes per table), 1 means 16-bit entries (129
        // bytes).
        int prec = index >> 4, slot = index & 0x0F;
        if (prec > 1 || slot > 3) return false;
        // The count grows only when slots come in order; defining slot 1 before slot 0 leaves it
        // at 0.
        if (slot == numQuantTables) numQuantTables = slot + 1;
        for (int i = 0; i < 64; ++i) {
            int v = prec ? readU16() : src->readByteFast();
            if (v < 0) return false;
            // The i-th value in coding order goes to dctZigZag[i], the same mapping the
            // coefficient decoders use.
            quantTables[slot][dctZigZag[i]] = static_cast<uint16_t>(v);
        }
        length -= prec ? 129 : 65;
    }
    return true;
}

bool DctDecoder::readRestartInterval() {
    // The segment is exactly 4 bytes: the length and the interval. An interval of 0 is accepted.
    if (readU16() != 4) return false;
    restartInterval = readU16();
    return restartInterval >= 0;
}

bool DctDecoder::readJfifSegment() {
    int32_t length = readU16() - 2;
    if (length >= 5) {
        uint8_t id[5];
        for (uint8_t& b : id) {
            int c = src->readByteFast();
            if (c < 0) return false;
            b = static_cast<uint8_t>(c);
        }
        // The five bytes include the terminating zero of "JFIF". Segments of fewer than 5 data
        // bytes are skipped without a look.
        if (std::memcmp(id, "JFIF", 5) == 0) gotJfifMarker = true;
        length -= 5;
    }
    return skipBytes(length);
}

bool DctDecoder::readAdobeSegment() {
    int32_t length = readU16();
    // At least 2 length bytes and 12 data bytes: "Adobe", three 2-byte fields, then the transform
    // byte at index 11. An APP14 segment without "Adobe" fails header reading.
    if (length <= 13) return false;
    uint8_t data[12];
    for (uint8_t& b : data) {
        int c = src->readByteFast();
        if (c < 0) return false;
        b = static_cast<uint8_t>(c);
    }
    if (std::memcmp(data, "Adobe", 5) != 0) return false;
    // This overrides a ColorTransform given in params, since decideColorTransform keeps any value
    // other than -1.
    colorTransform = data[11];
    gotAdobeMarker = true;
    return skipBytes(length - 14);
}

bool DctDecoder::skipSegment() {
    int32_t length = readU16();
    return length >= 0 && skipBytes(length - 2);
}

// A scan naming a Huffman table beyond the four is refused like any other bad header.
bool DctDecoder::readScanHeader() {
    int32_t length = readU16();
    int count = src->readByteFast();
    // 2 length bytes, 1 count byte, 2 bytes per component and 3 bytes for Ss, Se, Ah/Al.
    if (count < 1 || count > 4 || length != 2 * count + 6) return false;
    scan = DctScanHeader{};
    scan.numComps = count;
    // A scan holding every frame component, together with a sequential frame, selects line mode in
    // restart.
    interleaved = count == numComps;
    for (int i = 0; i < count; ++i) {
        int id = src->readByteFast();
        int tables = src->readByteFast();
        if (id < 0 || tables < 0) return false;
        int j = 0;
        // Components usually appear in frame order; otherwise the frame's list is searched.
        // Per-scan fields are stored at the frame index j.
        if (i < numComps && comps[i].id == id) {
            j = i;
        } else {
            while (j < numComps && comps[j].id != id) ++j;
            if (j == numComps) return false;
        }
        scan.comp[j] = true;
        scan.dcTable[j] = tables >> 4;
        scan.acTable[j] = tables & 0x0F;
        if (scan.dcTable[j] > 3 || scan.acTable[j] > 3) return false;
    }
    scan.firstCoeff = src->readByteFast();
    scan.lastCoeff = src->readByteFast();
    int approx = src->readByteFast();
    if (scan.firstCoeff < 0 || scan.lastCoeff > 63 || scan.lastCoeff < scan.firstCoeff ||
        approx < 0)
        return false;
    // Ah/Al byte 0x21 gives ah 2, al 1.
    scan.ah = approx >> 4;
    scan.al = approx & 0x0F;
    scanSeen = true;
    return true;
}

// ---- Set-up ----

void DctDecoder::resetState() {
    // colorTransform and quantTables are not reset. A transform decided or read at an earlier
    // restart stays in force.
    progressive = interleaved = false;
    width = height = 0;
    numComps = 0;
    gotJfifMarker = gotAdobeMarker = false;
    restartInterval = 0;
    numQuantTables = numDcHuffTables = numAcHuffTables = 0;
    for (int i = 0; i < 4; ++i) {
        dcHuffTables[i] = DctHuffmanTable{};
        acHuffTables[i] = DctHuffmanTable{};
        comps[i] = DctComponent{};
        rowBuf[i].reset();
        frameBuf[i].reset();
    }
    outRow.reset();
    lineMode = false;
    scanSeen = false;
    y = 0;
    bufPos = bufEnd = nullptr;
    bitBuf = 0;
    bitCount = 0;
    markerPending = false;
}

// Frames with one component ignore its sampling factors; the others must divide the largest.
bool DctDecoder::setSampling() {
    // Example: Y at 2x2 and Cb, Cr at 1x1 give a 16x16 MCU. Factors 3 and 4 together fail, since 4
    // % 3 != 0.
    if (numComps == 1) comps[0].hSample = comps[0].vSample = 1;
    int hMax = 1, vMax = 1;
    for (int i = 0; i < numComps; ++i) {
        hMax = std::max(hMax, comps[i].hSample);
        vMax = std::max(vMax, comps[i].vSample);
    }
    for (int i = 0; i < numComps; ++i) {
        if (hMax % comps[i].hSample != 0 || vMax % comps[i].vSample != 0) return false;
    }
    mcuWidth = 8 * hMax;
    mcuHeight = 8 * vMax;
    return true;
}

void DctDecoder::decideColorTransform() {
    if (colorTransform != -1) return;
    // Three components are transformed unless their ids are 'R', 'G', 'B' and no JFIF segment was
    // seen; ids 1, 2, 3 give 1. Any other component count gives 0.
    if (numComps == 3) {
        bool rgbIds = comps[0].id == 'R' && comps[1].id == 'G' && comps[2].id == 'B';
        colorTransform = gotJfifMarker || !rgbIds ? 1 : 0;
    } else {
        colorTransform = 0;
    }
}

void DctDecoder::restart() {
    src->restart();
    resetState();
    if (!readHeaders() || !setSampling()) {
        // With y at height, nextRow reports the end at once.
        y = height;
        return;
    }
    decideColorTransform();
    // A truncated header leaves width or height at -1, which also ends here.
    if (width <= 0 || height <= 0) {
        y = height;
        return;
    }
    // Rounded up to whole MCUs: width 100 with a 16-pixel MCU gives 112.
    bufWidth = (width + mcuWidth - 1) / mcuWidth * mcuWidth;
    bufHeight = (height + mcuHeight - 1) / mcuHeight * mcuHeight;
    outRow.reset(new uint8_t[static_cast<size_t>(width) * static_cast<size_t>(numComps)]);
    if (!progressive && interleaved) {
        startLineMode();
    } else {
        decodeFrames();
    }
}

void DctDecoder::startLineMode() {
    lineMode = true;
    for (int c = 0; c < numComps; ++c)
        rowBuf[c].reset(new uint8_t[static_cast<size_t>(mcuHeight) * static_cast<size_t>(bufWidth)]);
    // Forces the first nextRow to decode an MCU row.
    rowInMcu = mcuHeight;
    restartMarker = 0xD0;
    startScanState();
}

void DctDecoder::decodeFrames() {
    int64_t plane = int64_t{bufWidth} * bufHeight;
    // Four bytes per value: 10000 x 10000 pixels is 4e8 bytes per plane, and three components
    // exceed maxFrameBytes.
    if (plane * 4 > 0x7FFFFFFF || plane * 4 * numComps > maxFrameBytes) {
        y = height;
        return;
    }
    for (int c = 0; c < numComps; ++c) {
        // Zeroed values are what progressive scans accumulate into.
        frameBuf[c].reset(static_cast<int32_t*>(std::calloc(static_cast<size_t>(plane), 4)));
        if (!frameBuf[c]) {
            y = height;
            return;
        }
    }
    int scans = 0;
    // Each scan starts its restart sequence at 0xD0 with cleared predictors and bits. Scans stop
    // at maxScans or when readHeaders fails, for example at end of image.
    do {
        restartMarker = 0xD0;
        startScanState();
        decodeScanToFrame();
    } while (++scans < maxScans && readHeaders());
    // Runs whatever the scans left, so an image cut short still gives rows.
    convertFrame();
}

void DctDecoder::finish() {
    for (int c = 0; c < 4; ++c) {
        rowBuf[c].reset();
        frameBuf[c].reset();
    }
    outRow.reset();
    bufPos = bufEnd = nullptr;
    // With y at height and outRow freed, reads return -1 until the next restart.
    y = height;
    src->finish();
}

// ---- Output ----

// Prepares the next interleaved row in outRow; false at the end of the data.
bool DctDecoder::nextRow() {
    // A null outRow covers finish() and a restart that failed before allocation.
    if (y >= height || !outRow) return false;
    uint8_t* out = outRow.get();
    if (lineMode) {
        // The previous MCU row's lines are all used, so the next one is decoded.
        if (rowInMcu >= mcuHeight) {
            if (!decodeMcuRow()) {
                y = height;
                return false;
            }
            rowInMcu = 0;
        }
        for (int c = 0; c < numComps; ++c) {
            const uint8_t* in = rowBuf[c].get() + static_cast<size_t>(rowInMcu) * bufWidth;
            // Interleaves: component c of pixel x goes to x * numComps + c.
            for (int32_t x = 0; x < width; ++x) out[x * numComps + c] = in[x];
        }
        ++rowInMcu;
    } else {
        for (int c = 0; c < numComps; ++c) {
            const int32_t* in = frameBuf[c].get() + static_cast<int64_t>(y) * bufWidth;
            for (int32_t x = 0; x < width; ++x) out[x * numComps + c] = static_cast<uint8_t>(in[x]);
        }
    }
    ++y;
    // After the last row, reads on to the next marker, normally end of image.
    if (lineMode && y == height) expectEndOfImage();
    bufPos = out;
    bufEnd = out + static_cast<size_t>(width) * numComps;
    return true;
}

int DctDecoder::peekByte() {
    // Refills from nextRow only when the current row is used up.
    if (bufPos < bufEnd || nextRow()) return *bufPos;
    return -1;
}

int DctDecoder::readByte() {
    if (bufPos < bufEnd || nextRow()) return *bufPos++;
    return -1;
}

int32_t DctDecoder::readBlock(uint8_t* buf, int32_t count) {
    int32_t n = 0;
    while (n < count && (bufPos < bufEnd || nextRow())) {
        // Copies at most the rest of the current row per pass. Fewer than count bytes come back
        // only at the end of the data.
        int32_t chunk = static_cast<int32_t>(std::min<int64_t>(count - n, bufEnd - bufPos));
        std::memcpy(buf + n, bufPos, static_cast<size_t>(chunk));
        bufPos += chunk;
        n += chunk;
    }
    return n;
}

ByteString* DctDecoder::postScriptFilter(int psLevel, const char* indent) {
    // DCTDecode is a PostScript Level 2 filter, so Level 1 gets null.
    if (psLevel < 2) return nullptr;
    return appendPostScript(psLevel, indent, "<< >> /DCTDecode filter\n");
}
