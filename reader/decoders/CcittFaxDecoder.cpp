/*
 * Decodes CCITT fax data one row at a time as bytes are read. restart resets the bit reader,
 * allocates the line arrays, and skips leading fill and an initial EOL. When the packed row is
 * used up, nextRow decodes the next row into codingLine as ascending changing positions. It uses
 * run codes, or mode codes measured against refLine, which holds the previous row. finishRow then
 * handles EOLs, alignment, the 2-D tag and end patterns, and packRow turns the positions into
 * rowBytes. All input passes through peekBits/eatBits over a 32-bit buffer; err marks a damaged
 * row, and eof stops further rows.
 */
#include "reader/decoders/CcittFaxDecoder.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "reader/ByteString.h"
#include "reader/PdfDict.h"
#include "reader/PdfObject.h"
#include "reader/decoders/CcittTables.h"

namespace {

constexpr int endOfData = -1;
constexpr int white = 0;
constexpr int black = 1;
constexpr int eolCode = 0x001;

// The result is an empty PdfObject when params is null or the key is absent; the callers then see
// neither an int nor a bool and use their default.
PdfObject lookup(const PdfDict* params, const char* key) {
    PdfObject v;
    if (params) params->find(key, &v);
    return v;
}

int32_t intParam(const PdfDict* params, const char* key, int32_t dflt) {
    PdfObject v = lookup(params, key);
    int32_t r = v.isInt() ? v.getInt() : dflt;
    v.release();
    return r;
}

bool boolParam(const PdfDict* params, const char* key, bool dflt) {
    PdfObject v = lookup(params, key);
    bool r = v.isBool() ? v.getBool() : dflt;
    v.release();
    return r;
}

// 16 characters hold any int32 in decimal (at most 11). Each entry is written as key, number and a
// trailing space.
void appendInt(ByteString* s, const char* key, int32_t value) {
    char num[16];
    auto res = std::to_chars(num, num + sizeof num, value);
    s->appendCStr(key).appendBytes(num, static_cast<int32_t>(res.ptr - num)).appendChar(' ');
}

}  // namespace

// Entries that are missing or of the wrong type fall back to K 0, EndOfLine false,
// EncodedByteAlign false, Columns 1728, Rows 0, EndOfBlock true and BlackIs1 false.
Stream* makeCcittFaxDecoder(Stream* source, const PdfDict* p) {
    return new CcittFaxDecoder(source, intParam(p, "K", 0), boolParam(p, "EndOfLine", false),
                               boolParam(p, "EncodedByteAlign", false),
                               intParam(p, "Columns", 1728), intParam(p, "Rows", 0),
                               boolParam(p, "EndOfBlock", true), boolParam(p, "BlackIs1", false));
}

CcittFaxDecoder::CcittFaxDecoder(Stream* source, int32_t kParam, bool eol, bool align,
                                 int32_t cols, int32_t rowCount, bool eob, bool black1)
    : DecodingStream(source),
      k(kParam),
      endOfLine(eol),
      byteAlign(align),
      columns(std::clamp(cols, 1, maxColumns)),
      rows(rowCount),
      endOfBlock(eob),
      blackIs1(black1),
      nextLine2D(kParam < 0) {}

// Runs once per decoder; later restarts reuse the arrays. codingLine needs columns + 1 entries
// because a row can change colour at every pixel and also holds a closing entry. refLine's four
// extra entries are explained at copyReferenceLine.
bool CcittFaxDecoder::allocateLines() {
    if (codingLine) return true;
    if (columns > maxDecodedColumns) return false;
    codingLine.reset(new int32_t[static_cast<size_t>(columns) + 1]);
    refLine.reset(new int32_t[static_cast<size_t>(columns) + 4]);
    rowLength = static_cast<int32_t>((int64_t{columns} + 7) / 8);
    rowBytes.reset(new uint8_t[static_cast<size_t>(rowLength)]);
    return true;
}

void CcittFaxDecoder::restart() {
    src->restart();
    eof = false;
    row = 0;
    inputBuf = 0;
    inputBits = 0;
    bufPos = bufEnd = nullptr;
    nextLine2D = k < 0;
    // Too-wide rows leave eof set, so every read returns -1.
    if (!allocateLines()) {
        eof = true;
        return;
    }
    // A single entry equal to columns makes the reference line for the first row all white with
    // refEnd 0.
    codingLine[0] = columns;
    int code;
    while ((code = peekBits(12)) == 0) eatBits(1);
    // An EOL at the very start switches on EOL handling for every later row in finishRow.
    if (code == eolCode) {
        eatBits(12);
        endOfLine = true;
    }
    // In mixed T.4 each row is preceded by a tag bit, where 0 selects two-dimensional coding.
    if (k > 0) {
        nextLine2D = peekBits(1) == 0;
        eatBits(1);
    }
}

// Bits beyond the end of the data read as 0 as long as some bits are left.
int CcittFaxDecoder::peekBits(int n) {
    // Bytes are added until n bits are buffered. Callers ask for at most 24 bits, so at most 31
    // bits are ever held and older bits fall off the top of inputBuf.
    while (inputBits < n) {
        int c = src->readByteFast();
        if (c < 0) {
            if (inputBits == 0) return endOfData;
            // Example: 3 bits left and n = 12 returns those 3 bits followed by nine 0 bits.
            return static_cast<int>((inputBuf << (n - inputBits)) & (0xFFFFFFFFu >> (32 - n)));
        }
        inputBuf = (inputBuf << 8) | static_cast<uint32_t>(c);
        inputBits += 8;
    }
    return static_cast<int>((inputBuf >> (inputBits - n)) & (0xFFFFFFFFu >> (32 - n)));
}

int CcittFaxDecoder::readModeCode() {
    // With EndOfBlock a single 7-bit lookup is used, and any slot without a code counts as the end
    // of the data.
    if (endOfBlock) {
        int code = peekBits(7);
        if (code == endOfData) return endOfData;
        const CcittCode& e = ccittModeTable[static_cast<size_t>(code)];
        if (e.len <= 0) return endOfData;
        eatBits(e.len);
        return e.val;
    }
    // Otherwise lengths 1 to 7 are tried in turn, and a code is taken only when its table length
    // equals the bits looked at. Example: bits 011 fail at n = 1 and at n = 2 (slot 0100000 holds
    // a 3-bit code), then match at n = 3.
    for (int n = 1; n <= 7; ++n) {
        int code = peekBits(n);
        if (code == endOfData) break;
        const CcittCode& e = ccittModeTable[static_cast<size_t>(code << (7 - n))];
        if (e.len == n) {
            eatBits(n);
            return e.val;
        }
    }
    return endOfData;
}

// One code of a white run; a code that cannot be read costs one bit and counts as one pixel.
int CcittFaxDecoder::readWhiteRun() {
    // A 12-bit peek whose top 7 bits are 0 can only be a shared make-up code or EOL. Anything else
    // is a white code of at most 9 bits, looked up by the top 9 bits.
    if (endOfBlock) {
        int code = peekBits(12);
        if (code == endOfData) return 1;
        const CcittCode& e = (code >> 5) == 0 ? ccittWhite12Table[static_cast<size_t>(code)]
                                              : ccittWhite9Table[static_cast<size_t>(code >> 3)];
        if (e.len > 0) {
            eatBits(e.len);
            return e.val;
        }
    } else {
        for (int n = 1; n <= 9; ++n) {
            int code = peekBits(n);
            if (code == endOfData) return 1;
            const CcittCode& e = ccittWhite9Table[static_cast<size_t>(code << (9 - n))];
            if (e.len == n) {
                eatBits(n);
                return e.val;
            }
        }
        // No shared code is 10 bits long, so lengths 11 and 12 follow directly. The code < 32 test
        // keeps to the 12-bit table's range.
        for (int n = 11; n <= 12; ++n) {
            int code = peekBits(n);
            if (code == endOfData) return 1;
            code <<= 12 - n;
            if (code < 32 && ccittWhite12Table[static_cast<size_t>(code)].len == n) {
                eatBits(n);
                return ccittWhite12Table[static_cast<size_t>(code)].val;
            }
        }
    }
    eatBits(1);
    return 1;
}

int CcittFaxDecoder::readBlackRun() {
    // The 13-bit peek picks a table by its leading zeros. With 6 or more, the 128-entry 13-bit
    // table is used. With 4 or 5, the 12-bit table is used: (code >> 1) - 64 maps 12-bit values
    // 64..255 onto its 192 slots. Any other peek goes to the 6-bit table by its top 6 bits.
    if (endOfBlock) {
        int code = peekBits(13);
        if (code == endOfData) return 1;
        const CcittCode& e = (code >> 7) == 0   ? ccittBlack13Table[static_cast<size_t>(code)]
                             : (code >> 9) == 0 ? ccittBlack12Table[static_cast<size_t>((code >> 1) - 64)]
                                                : ccittBlack6Table[static_cast<size_t>(code >> 7)];
        if (e.len > 0) {
            eatBits(e.len);
            return e.val;
        }
    } else {
        for (int n = 2; n <= 6; ++n) {
            int code = peekBits(n);
            if (code == endOfData) return 1;
            const CcittCode& e = ccittBlack6Table[static_cast<size_t>(code << (6 - n))];
            if (e.len == n) {
                eatBits(n);
                return e.val;
            }
        }
        // The same three tables are used in order of code length, each with the range check that
        // matches its slots.
        for (int n = 7; n <= 12; ++n) {
            int code = peekBits(n);
            if (code == endOfData) return 1;
            code <<= 12 - n;
            if (code >= 64 && code < 256 && ccittBlack12Table[static_cast<size_t>(code - 64)].len == n) {
                eatBits(n);
                return ccittBlack12Table[static_cast<size_t>(code - 64)].val;
            }
        }
        for (int n = 10; n <= 13; ++n) {
            int code = peekBits(n);
            if (code == endOfData) return 1;
            code <<= 13 - n;
            if (code < 128 && ccittBlack13Table[static_cast<size_t>(code)].len == n) {
                eatBits(n);
                return ccittBlack13Table[static_cast<size_t>(code)].val;
            }
        }
    }
    eatBits(1);
    return 1;
}

// A run is its make-up codes followed by one terminating code (or EOL, which counts -2).
int64_t CcittFaxDecoder::readRun(int colour) {
    // Values of 64 and above are make-up codes, so reading continues until a terminating code
    // below 64. Example: 64 then 5 gives 69. A failed lookup returns 1, which also ends the run.
    int64_t sum = 0;
    int code;
    do {
        code = colour == black ? readBlackRun() : readWhiteRun();
        sum += code;
    } while (code >= 64);
    return sum;
}

// codingLine holds ascending positions where runs end. An even index ends a white run and an odd
// index ends a black one. A run of the same colour as the current entry extends it rather than
// adding a new entry. Example, 10 columns, white 3, black 4, white 3: entries become 3, 7, 10.
void CcittFaxDecoder::addPixels(int64_t a1, int colour) {
    // A zero-length run, or one that would move left, is ignored. A white first run of 0 therefore
    // leaves entry 0 at 0, an empty white run, and the black run takes index 1.
    if (a1 <= codingLine[a0i]) return;
    // A run past the row end is cut at columns and marks the row as damaged.
    if (a1 > columns) {
        err = true;
        a1 = columns;
    }
    if ((a0i & 1) != colour) ++a0i;
    codingLine[a0i] = static_cast<int32_t>(a1);
}

// Left vertical modes can put a1 before the current position. Entries at or beyond a1 are dropped
// so the positions stay ascending, and a1 below 0 is clamped with err set.
void CcittFaxDecoder::addPixelsBackwards(int64_t a1, int colour) {
    if (a1 > codingLine[a0i]) {
        addPixels(a1, colour);
        return;
    }
    if (a1 == codingLine[a0i]) return;
    if (a1 < 0) {
        err = true;
        a1 = 0;
    }
    while (a0i > 0 && a1 <= codingLine[a0i - 1]) --a0i;
    codingLine[a0i] = static_cast<int32_t>(a1);
}

// The previous row becomes the reference line, closed by entries equal to columns (two are
// needed; two more keep every look-ahead of a damaged row inside the array).
void CcittFaxDecoder::copyReferenceLine() {
    int32_t i = 0;
    // Each decoded row ends with an entry of at least columns, since both decode loops run until
    // one is reached. That entry stops the copy.
    for (; codingLine[i] < columns; ++i) refLine[i] = codingLine[i];
    refEnd = i;
    for (int j = 0; j < 4; ++j) refLine[i + j] = columns;
}

// Moves b1 to the first changing element of the reference line right of a0 with the colour
// opposite to a0's.
void CcittFaxDecoder::stepReference(int32_t& b1) const {
    while (refLine[b1] <= codingLine[a0i] && refLine[b1] < columns) b1 += 2;
    b1 = std::min(b1, refEnd + 1);
}

void CcittFaxDecoder::passMode(int32_t& b1, int colour) {
    // Pass mode moves a0 to b2, the change after b1, without changing colour. b1 is not advanced
    // once b2 reaches the row end.
    addPixels(refLine[b1 + 1], colour);
    if (refLine[b1 + 1] < columns) b1 = std::min(b1 + 2, refEnd + 1);
}

void CcittFaxDecoder::horizontalMode(int32_t& b1, int colour) {
    // Horizontal mode codes two runs, a0a1 in the current colour and a1a2 in the other. The second
    // is placed only if the first did not already finish the row. The colour is unchanged
    // afterwards.
    int64_t first = readRun(colour);
    int64_t second = readRun(colour ^ 1);
    addPixels(codingLine[a0i] + first, colour);
    if (codingLine[a0i] < columns) addPixels(codingLine[a0i] + second, colour ^ 1);
    stepReference(b1);
}

// V0, VR1..3 and VL1..3: a1 lies at b1 plus the mode's offset; the colour changes.
void CcittFaxDecoder::verticalMode(int mode, int32_t& b1, int& colour) {
    static constexpr int offset[] = {0, 0, 0, 1, -1, 2, -2, 3, -3};
    // The offset table is indexed directly by the mode code value.
    int d = offset[mode];
    if (d >= 0) {
        addPixels(int64_t{refLine[b1]} + d, colour);
    } else {
        addPixelsBackwards(int64_t{refLine[b1]} + d, colour);
    }
    colour ^= 1;
    // After a colour change b1 must move to the other parity. It moves right one after a zero or
    // right offset, and left one after a left offset (right when already at 0). stepReference then
    // moves it past a0.
    if (codingLine[a0i] < columns) {
        if (d >= 0) {
            ++b1;
        } else {
            b1 += b1 > 0 ? -1 : 1;
        }
        stepReference(b1);
    }
}

// A bad mode code or the end of the data completes the row in white.
void CcittFaxDecoder::decodeTwoDimRow() {
    // This must come before codingLine is reset, because the previous row is still held in
    // codingLine.
    copyReferenceLine();
    codingLine[0] = 0;
    a0i = 0;
    int32_t b1 = 0;
    int colour = white;
    while (codingLine[a0i] < columns) {
        int mode = readModeCode();
        if (mode == ccittPass) {
            passMode(b1, colour);
        } else if (mode == ccittHorizontal) {
            horizontalMode(b1, colour);
        } else if (mode >= ccittV0 && mode <= ccittVL3) {
            verticalMode(mode, b1, colour);
        } else {
            // Passing columns in white ends the row; if the current run is black, addPixels
            // advances to a new white entry first.
            addPixels(columns, white);
            (mode == endOfData ? eof : err) = true;
        }
    }
}

void CcittFaxDecoder::decodeOneDimRow() {
    codingLine[0] = 0;
    a0i = 0;
    int colour = white;
    // Runs alternate from white. Every run of at least 1 moves the row forward, and failed lookups
    // and the end of the data both return 1, so the loop always reaches columns.
    while (codingLine[a0i] < columns) {
        addPixels(codingLine[a0i] + readRun(colour), colour);
        colour ^= 1;
    }
}

// After the return-to-control (T.4) or end-of-block (T.6) pattern's first EOL: the rest of it.
void CcittFaxDecoder::skipEndOfBlock() {
    // This eats the second EOL, which finishRow only peeked. In T.6 that completes the two-EOL end
    // pattern. In T.4 four more follow, six EOLs in all, each with a tag bit when k > 0.
    eatBits(12);
    if (k > 0) eatBits(1);
    if (k >= 0) {
        for (int i = 0; i < 4; ++i) {
            // eatBits only drops bits already buffered, so each code is peeked first to load it.
            peekBits(12);
            eatBits(12);
            if (k > 0) {
                peekBits(1);
                eatBits(1);
            }
        }
    }
    eof = true;
}

// Handles what follows a row: EOL codes, byte alignment, the 2-D tag, the end-of-block
// pattern and resynchronisation after a damaged row. False when resynchronisation ran into
// the end of the data (the row is then dropped).
bool CcittFaxDecoder::finishRow() {
    bool gotEol = false;
    // Without EndOfBlock, the Rows count ends the data after its last row. Rows 0 gives -1 here,
    // which no row number matches.
    if (!endOfBlock && row == int64_t{rows} - 1) {
        eof = true;
    } else if (endOfLine || !byteAlign) {
        int code = peekBits(12);
        // With EndOfLine any bits are skipped up to the next EOL; otherwise only 0 fill bits are
        // skipped.
        if (endOfLine) {
            while (code != endOfData && code != eolCode) {
                eatBits(1);
                code = peekBits(12);
            }
        } else {
            while (code == 0) {
                eatBits(1);
                code = peekBits(12);
            }
        }
        if (code == eolCode) {
            eatBits(12);
            gotEol = true;
        }
    }
    // Buffered bits always come in whole input bytes, so rounding inputBits down to a multiple of
    // 8 discards the rest of the current byte. Example: 13 bits left become 8.
    if (byteAlign && !gotEol) inputBits &= ~7;
    if (peekBits(1) == endOfData) eof = true;
    if (!eof && k > 0) {
        nextLine2D = peekBits(1) == 0;
        eatBits(1);
    }
    // These 24 bits are two EOL codes in a row. The first is eaten here, and the check below sees
    // the second and skips the end pattern.
    if (endOfBlock && !endOfLine && byteAlign && peekBits(24) == 0x001001) {
        eatBits(12);
        gotEol = true;
    }
    if (endOfBlock && gotEol) {
        if (peekBits(12) == eolCode) skipEndOfBlock();
    } else if (err && endOfLine) {
        int code;
        while ((code = peekBits(13)) != endOfData && (code >> 1) != eolCode) eatBits(1);
        if (code == endOfData) {
            eof = true;
            return false;
        }
        eatBits(12);
        if (k > 0) {
            eatBits(1);
            nextLine2D = (code & 1) == 0;
        }
    }
    return true;
}

// Paints the changing elements into bytes: white runs as 1 bits (0 with BlackIs1), the
// padding after the last column as 0 bits (1 with BlackIs1).
void CcittFaxDecoder::packRow() {
    uint8_t* out = rowBytes.get();
    // The row starts all black, and each white span is flipped by XOR, so the padding stays in the
    // black fill.
    std::memset(out, blackIs1 ? 0xFF : 0x00, static_cast<size_t>(rowLength));
    int32_t start = 0;
    for (int32_t i = 0;; ++i) {
        int32_t end = std::min(codingLine[i], columns);
        if ((i & 1) == 0 && end > start) {
            int32_t firstByte = start >> 3, lastByte = (end - 1) >> 3;
            uint8_t head = static_cast<uint8_t>(0xFF >> (start & 7));
            // Example: start 3, end 13 gives bytes 0 and 1, head 0x1F and tail 0xF8 (columns 8 to
            // 12), with no whole bytes between.
            uint8_t tail = static_cast<uint8_t>(0xFF << (7 - ((end - 1) & 7)));
            if (firstByte == lastByte) {
                head &= tail;
                out[firstByte] ^= head;
            } else {
                out[firstByte] ^= head;
                std::memset(out + firstByte + 1, blackIs1 ? 0x00 : 0xFF,
                            static_cast<size_t>(lastByte - firstByte - 1));
                out[lastByte] ^= tail;
            }
        }
        // start only moves forward. Odd (black) spans are skipped, leaving their bits at the black
        // fill.
        start = std::max(start, end);
        if (codingLine[i] >= columns) break;
    }
    bufPos = out;
    bufEnd = out + rowLength;
}

bool CcittFaxDecoder::nextRow() {
    if (eof) return false;
    err = false;
    if (nextLine2D) {
        decodeTwoDimRow();
    } else {
        decodeOneDimRow();
    }
    // A row dropped by finishRow is neither packed nor counted, and eof is then set.
    if (!finishRow()) return false;
    packRow();
    ++row;
    return true;
}

int CcittFaxDecoder::peekByte() {
    // A row is decoded only when the packed one is used up; -1 means no further row could be
    // decoded.
    if (bufPos < bufEnd || nextRow()) return *bufPos;
    return -1;
}

int CcittFaxDecoder::readByte() {
    if (bufPos < bufEnd || nextRow()) return *bufPos++;
    return -1;
}

int32_t CcittFaxDecoder::readBlock(uint8_t* buf, int32_t count) {
    int32_t n = 0;
    // Copies across as many rows as needed, stopping early only when nextRow fails.
    while (n < count && (bufPos < bufEnd || nextRow())) {
        int32_t chunk = static_cast<int32_t>(std::min<int64_t>(count - n, bufEnd - bufPos));
        std::memcpy(buf + n, bufPos, static_cast<size_t>(chunk));
        bufPos += chunk;
        n += chunk;
    }
    return n;
}

ByteString* CcittFaxDecoder::postScriptFilter(int psLevel, const char* indent) {
    // Levels below 2 get null. Otherwise only entries that differ from the reader's defaults are
    // written, apart from Columns, which is always written.
    if (psLevel < 2) return nullptr;
    ByteString* s = src->postScriptFilter(psLevel, indent);
    if (!s) return nullptr;
    s->appendCStr(indent).appendCStr("<< ");
    if (k != 0) appendInt(s, "/K ", k);
    if (endOfLine) s->appendCStr("/EndOfLine true ");
    if (byteAlign) s->appendCStr("/EncodedByteAlign true ");
    appendInt(s, "/Columns ", columns);
    if (rows != 0) appendInt(s, "/Rows ", rows);
    if (!endOfBlock) s->appendCStr("/EndOfBlock false ");
    if (blackIs1) s->appendCStr("/BlackIs1 true ");
    s->appendCStr(">> /CCITTFaxDecode filter\n");
    return s;
}
