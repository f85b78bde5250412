// The JP2/JPX box layer: the image header, bits per component, colour specifications,
// palette, component mapping and channel definitions around the code stream.
#include <algorithm>

#include "reader/Diagnostics.h"
#include "reader/decoders/JpxDecoder.h"

namespace {

// Packs four characters big-endian, the order readU32 reads a box type in, so header types compare
// directly against these constants.
constexpr uint32_t boxType(const char (&t)[5]) {
    return uint32_t{static_cast<uint8_t>(t[0])} << 24 | uint32_t{static_cast<uint8_t>(t[1])} << 16 |
           uint32_t{static_cast<uint8_t>(t[2])} << 8 | uint32_t{static_cast<uint8_t>(t[3])};
}

constexpr uint32_t boxJp2h = boxType("jp2h");
constexpr uint32_t boxIhdr = boxType("ihdr");
constexpr uint32_t boxBpcc = boxType("bpcc");
constexpr uint32_t boxColr = boxType("colr");
constexpr uint32_t boxPclr = boxType("pclr");
constexpr uint32_t boxCmap = boxType("cmap");
constexpr uint32_t boxCdef = boxType("cdef");
constexpr uint32_t boxJp2c = boxType("jp2c");

// Enumerated colour spaces that T.800 / T.801 leave undefined.
bool badEnumeratedSpace(uint32_t cs) {
    return cs > 24 || cs == 2 || cs == 5 || cs == 6 || cs == 7 || cs == 8 || cs == 10 || cs == 15 ||
           cs == 19;
}

// The colour mode of an enumerated colour space, 0 when it has none.
int colourModeOf(uint32_t cs) {
    if (cs == 0 || cs == 17) return 1;
    if (cs == 12) return 3;
    if (cs == 16 || cs == 20 || cs == 21) return 2;
    return 0;
}

}  // namespace

// Returns 1 with a header, 0 at the end of the boxes, -1 after a reported failure.
int JpxDecoder::readBoxHeader(BoxHeader* box) {
    uint32_t len, type;
    // A header cut short, with fewer than 8 bytes or a missing extended length, counts as the end
    // of the boxes rather than an error.
    if (!readU32(&len) || !readU32(&type)) return 0;
    box->type = type;
    // A length of 1 means a 64-bit length follows; only values below 2^32 are accepted, and the
    // data length excludes the 16 header bytes.
    if (len == 1) {
        uint32_t hi, lo;
        if (!readU32(&hi) || !readU32(&lo)) return 0;
        if (hi != 0) {
            reportError(ErrorCategory::SyntaxError, inPos,
                        "JPX stream contains a box larger than 2^32 bytes");
            return -1;
        }
        box->dataLength = std::max<int64_t>(int64_t{lo} - 16, -1);
    } else if (len == 0) {
        // A length of 0 marks a box that runs to the end of the input; callers read dataLength 0
        // that way.
        box->dataLength = 0;
    } else {
        // Otherwise the data length is the box length less its 8-byte header: a length of 22
        // leaves 14 data bytes.
        box->dataLength = std::max<int64_t>(int64_t{len} - 8, -1);
    }
    // A length too small for its own header is taken as an empty box.
    if (box->dataLength < 0) box->dataLength = -1;
    return 1;
}

bool JpxDecoder::readFileBoxes() {
    // A leading 0xFF byte is taken as a marker, so the input is parsed as a code stream directly;
    // the missing wrapper is reported but not fatal.
    if (peekAt(0) == 0xFF) {
        reportError(ErrorCategory::SyntaxError, inPos,
                    "Naked JPEG 2000 codestream, missing JP2/JPX wrapper");
        if (!readMainHeader()) return false;
        numComps = sizComps;
        bpc.resize(numComps);
        for (uint32_t i = 0; i < numComps; ++i)
            bpc[i] = static_cast<uint32_t>(defaultTile.comps[i].prec);
        width = xSize - xOffset;
        height = ySize - yOffset;
        return true;
    }
    return readBoxes();
}

// Reads box after box until no header can be read. The header superbox is transparent: its
// children follow as ordinary boxes. After each box the reading resumes at the box's end.
bool JpxDecoder::readBoxes() {
    // Each header read consumes at least 8 bytes, so the input runs out before the inSize + 1
    // guard is reached.
    for (int64_t guard = 0; guard < inSize + 1; ++guard) {
        BoxHeader box;
        int r = readBoxHeader(&box);
        if (r <= 0) return r == 0;
        if (box.type == boxJp2h) continue;
        // A to-the-end box spans the rest of the input, while a header shorter than itself spans
        // nothing; end can lie past inSize when the box is truncated.
        int64_t length = box.dataLength == 0 ? left() : std::max<int64_t>(box.dataLength, 0);
        int64_t end = inPos + length;
        bool ok = true;
        switch (box.type) {
            case boxIhdr:
                ok = readImageHeaderBox();
                break;
            case boxBpcc:
                ok = readBitsPerComponentBox(length);
                break;
            case boxColr:
                ok = readColourSpec(length);
                break;
            case boxPclr:
                ok = readPaletteBox();
                break;
            case boxCmap:
                ok = readComponentMappingBox(length);
                break;
            case boxCdef:
                ok = readChannelDefinitionBox();
                break;
            case boxJp2c:
                // A missing image header or colour spec is reported, but the code stream is still
                // parsed from the current position.
                if (!haveImageHeader)
                    reportError(ErrorCategory::SyntaxError, inPos,
                                "JPX stream is missing the image header box");
                if (!haveColourSpec)
                    reportError(ErrorCategory::SyntaxError, inPos,
                                "JPX stream has no supported color spec");
                if (!readMainHeader()) return false;
                break;
            default:
                // Unknown boxes are skipped, but one that claims to run past the input fails the
                // whole parse.
                if (end > inSize) {
                    reportError(ErrorCategory::SyntaxError, inPos, "Unexpected EOF in JPX stream");
                    return false;
                }
                break;
        }
        if (!ok) return false;
        // Reading resumes at the box end only when that lies ahead and inside the input: a box
        // with 20 data bytes whose reader took 14 jumps ahead 6; otherwise reading continues where
        // the reader stopped.
        if (inPos < end && end <= inSize) inPos = end;
    }
    return true;
}

bool JpxDecoder::readImageHeaderBox() {
    // Reads the 14 fixed bytes: height and width (4 each), component count (2), then depth,
    // compression, unknownCs and ipr (1 each).
    uint32_t h, w, n, depth, compression, unknownCs, ipr;
    if (!readU32(&h) || !readU32(&w) || !readU16(&n) || !readU8(&depth) || !readU8(&compression) ||
        !readU8(&unknownCs) || !readU8(&ipr)) {
        reportError(ErrorCategory::SyntaxError, inPos, "Unexpected EOF in JPX stream");
        return false;
    }
    if (compression != 7) {
        reportError(ErrorCategory::SyntaxError, inPos, "Unknown compression type in JPX stream");
        return false;
    }
    height = h;
    width = w;
    numComps = n;
    // Every component gets the depth byte as read, not yet decoded; a later bpcc box can replace
    // the values one by one.
    bpc.assign(numComps, depth);
    haveImageHeader = true;
    return true;
}

bool JpxDecoder::readBitsPerComponentBox(int64_t length) {
    if (!haveImageHeader) {
        reportError(ErrorCategory::SyntaxError, inPos,
                    "Found bits per component box before image header box in JPX stream");
        return false;
    }
    // The box must hold exactly one byte per component: three components need a 3-byte box.
    if (length != numComps) {
        reportError(ErrorCategory::SyntaxError, inPos,
                    "Invalid bits per component box in JPX stream");
        return false;
    }
    for (uint32_t i = 0; i < numComps; ++i) {
        if (!readU8(&bpc[i])) {
            reportError(ErrorCategory::SyntaxError, inPos, "Unexpected EOF in JPX stream");
            return false;
        }
    }
    return true;
}

bool JpxDecoder::readColourSpec(int64_t length) {
    uint32_t method, approx;
    int32_t precedence;
    JpxColourSpec cs;
    if (!readU8(&method) || !readS8(&precedence) || !readU8(&approx)) {
        reportError(ErrorCategory::SyntaxError, inPos, "Error in JPX color spec");
        return false;
    }
    cs.method = method;
    cs.precedence = precedence;
    if (method == 1) {
        bool ok = readU32(&cs.space) && !badEnumeratedSpace(cs.space);
        // Space 14 has extra fields: a 35-byte box (3 + 4 + 28) carries seven 32-bit values, a
        // 7-byte box (3 + 4) takes the fixed values below, and any other length fails.
        if (ok && cs.space == 14) {
            if (length == 35) {
                ok = readU32(&cs.rl) && readU32(&cs.ol) && readU32(&cs.ra) && readU32(&cs.oa) &&
                     readU32(&cs.rb) && readU32(&cs.ob) && readU32(&cs.il);
            } else if (length == 7) {
                cs.rl = 100, cs.ol = 0, cs.ra = 255, cs.oa = 128, cs.rb = 255, cs.ob = 96;
                cs.il = 0x00443530;
            } else {
                ok = false;
            }
        }
        if (!ok) {
            reportError(ErrorCategory::SyntaxError, inPos, "Error in JPX color spec");
            return false;
        }
        // The first spec is kept unless a later one has strictly higher precedence; an equal
        // precedence keeps the earlier one.
        if (!haveColourSpec || cs.precedence > colourSpec.precedence) {
            colourSpec = cs;
            haveColourSpec = true;
        }
    } else if (method >= 2 && method <= 4) {
        if (!skipBytes(length - 3)) {
            reportError(ErrorCategory::SyntaxError, inPos, "Error in JPX color spec");
            return false;
        }
    }
    return true;
}

bool JpxDecoder::readPaletteBox() {
    uint32_t entries, columns;
    bool ok = readU16(&entries) && readU8(&columns);
    // Every value takes at least one byte: a count beyond the input is truncated data.
    ok = ok && int64_t{entries} * columns + columns <= left();
    if (ok) {
        paletteEntries = entries;
        paletteColumns = columns;
        paletteDepths.assign(columns, 0);
        paletteValues.assign(size_t{entries} * columns, 0);
        for (uint32_t i = 0; ok && i < columns; ++i) {
            ok = readU8(&paletteDepths[i]);
            // Each stored depth is the byte read plus one; its low 7 bits then give the bit depth
            // and bit 7 the sign.
            paletteDepths[i] += 1;
        }
        for (uint32_t e = 0; ok && e < entries; ++e) {
            for (uint32_t c = 0; ok && c < columns; ++c) {
                uint32_t d = paletteDepths[c];
                // Each value takes ceil(depth / 8) bytes, sign-extended for signed columns: a
                // depth of 12 reads 2 bytes.
                ok = readNBytes(static_cast<int>(((d & 0x7F) + 7) / 8), (d & 0x80) != 0,
                                &paletteValues[size_t{e} * columns + c]);
            }
        }
    }
    if (!ok) {
        reportError(ErrorCategory::SyntaxError, inPos, "Unexpected EOF in JPX stream");
        return false;
    }
    havePalette = true;
    return true;
}

bool JpxDecoder::readComponentMappingBox(int64_t length) {
    // Each channel takes 4 bytes; the count is capped at one more than the whole 4-byte groups
    // left, so a huge length cannot size the vectors, and the extra read then fails as EOF. A
    // 12-byte box gives 3 channels.
    uint32_t n = static_cast<uint32_t>(std::min<int64_t>(length / 4, left() / 4 + 1));
    mapComp.assign(n, 0);
    mapType.assign(n, 0);
    mapColumn.assign(n, 0);
    for (uint32_t i = 0; i < n; ++i) {
        if (!readU16(&mapComp[i]) || !readU8(&mapType[i]) || !readU8(&mapColumn[i])) {
            reportError(ErrorCategory::SyntaxError, inPos, "Unexpected EOF in JPX stream");
            return false;
        }
    }
    mapChannels = n;
    haveComponentMapping = true;
    return true;
}

bool JpxDecoder::readChannelDefinitionBox() {
    uint32_t n;
    // Each definition takes 6 bytes (three 16-bit fields), and the count is checked against the
    // remaining input before anything is allocated.
    bool ok = readU16(&n) && int64_t{n} * 6 <= left();
    if (ok) {
        defIndex.assign(n, 0);
        defType.assign(n, 0);
        defAssoc.assign(n, 0);
        for (uint32_t i = 0; ok && i < n; ++i)
            ok = readU16(&defIndex[i]) && readU16(&defType[i]) && readU16(&defAssoc[i]);
    }
    if (!ok) {
        reportError(ErrorCategory::SyntaxError, inPos, "Unexpected EOF in JPX stream");
        return false;
    }
    defChannels = n;
    haveChannelDefinitions = true;
    return true;
}

// ----- image parameters without decoding -----

void JpxDecoder::imageParams(int* bitsPerComponent, int* colorMode) {
    // Reads the input afresh; decoded samples are kept.
    if (loadInput()) {
        if (peekAt(0) == 0xFF)
            imageParamsFromSiz(bitsPerComponent, colorMode);
        else
            imageParamsFromBoxes(bitsPerComponent, colorMode);
    }
    // Input and source are released whether or not loading worked; the decoded rows and the output
    // position are left alone.
    freeInput();
    src->finish();
}

void JpxDecoder::imageParamsFromBoxes(int* bitsPerComponent, int* colorMode) {
    bool haveDepth = false, haveMode = false;
    int32_t bestPrecedence = 0;
    for (int64_t guard = 0; guard < inSize + 1; ++guard) {
        BoxHeader box;
        if (readBoxHeader(&box) <= 0) return;
        if (box.type == boxJp2h) continue;
        // At the code stream box, SIZ is read if either value is still missing; its bits per
        // component then replaces any value taken from ihdr.
        if (box.type == boxJp2c) {
            if (!haveDepth || !haveMode) imageParamsFromSiz(bitsPerComponent, colorMode);
            return;
        }
        int64_t length = box.dataLength == 0 ? left() : std::max<int64_t>(box.dataLength, 0);
        int64_t end = inPos + length;
        // The depth byte sits 10 bytes into ihdr, after height, width and component count; bits
        // are its low 7 bits plus one, so 0x07 gives 8, and the sign bit is ignored.
        if (box.type == boxIhdr && length >= 14) {
            inPos += 10;
            uint32_t depth;
            if (readU8(&depth)) {
                *bitsPerComponent = static_cast<int>((depth & 0x7F) + 1);
                haveDepth = true;
            }
        } else if (box.type == boxColr && length >= 7) {
            uint32_t method, approx, cs;
            int32_t precedence;
            if (readU8(&method) && readS8(&precedence) && readU8(&approx) && method == 1 &&
                readU32(&cs) && colourModeOf(cs) != 0 &&
                (!haveMode || precedence > bestPrecedence)) {
                *colorMode = colourModeOf(cs);
                bestPrecedence = precedence;
                haveMode = true;
            }
        }
        // A box running past the input stops the scan; otherwise the scan jumps to the box end
        // however much of it was read.
        if (end > inSize) return;
        inPos = end;
    }
}

void JpxDecoder::imageParamsFromSiz(int* bitsPerComponent, int* colorMode) {
    for (int64_t guard = 0; guard < inSize + 1; ++guard) {
        int code;
        int32_t segLength;
        if (!readMarker(&code, &segLength)) return;
        // 0x51 is the SIZ marker: its 16-bit capability field is followed by eight 32-bit size and
        // offset fields, then the component count and the first component's precision byte.
        if (code == 0x51) {
            uint32_t caps, csiz, ssiz, v;
            if (!readU16(&caps)) return;
            for (int i = 0; i < 8; ++i)
                if (!readU32(&v)) return;
            if (!readU16(&csiz) || !readU8(&ssiz)) return;
            *bitsPerComponent = static_cast<int>((ssiz & 0x7F) + 1);
            // Bits are the first component's low 7 bits plus one; 1, 3 and 4 components map to
            // grey, RGB and CMYK, and any other count leaves colorMode unchanged.
            if (csiz == 1) *colorMode = 1;
            if (csiz == 3) *colorMode = 2;
            if (csiz == 4) *colorMode = 3;
            return;
        }
        // Other segments are skipped by their length less two; a segment reaching past the input
        // ends the scan, and a length of 2 or less skips nothing.
        if (segLength > 2 && !skipBytes(segLength - 2)) return;
    }
}
