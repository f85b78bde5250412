/*
 * Tells the kind of an embedded font program by probing its first bytes through a FontProbeReader.
 * It checks Type 1 text or segmented headers, TrueType and collection tags, and CFF data either
 * bare or in an OpenType CFF table. For CFF it walks the header, the Name INDEX and the first Top
 * DICT to see whether that dict starts with the CID-keying operator. The public entry points wrap
 * a byte callback or a memory buffer in a CallbackProbeReader, and an unreadable byte ends a check
 * as not matching.
 */
#include "reader/graphics/FontFileIdentify.h"

#include <memory>
#include <new>

#include "reader/graphics/CallbackProbeReader.h"

namespace {

constexpr uint32_t kMaxOffset = 0x7FFFFFFF;

bool validOffSize(int b) { return b >= 1 && b <= 4; }

// The Name INDEX at pos; *next is the position after it.
bool skipNameIndex(FontProbeReader& r, int64_t pos, int64_t* next) {
    uint32_t count = 0, offSize = 0, last = 0;
    if (!r.u16At(pos, &count)) return false;
    if (count == 0) {
        *next = pos + 2;
        return true;
    }
    if (!r.uintAt(pos + 2, 1, &offSize) || !validOffSize(static_cast<int>(offSize))) return false;
    const int64_t offsets = pos + 3;
    // An INDEX is count (2 bytes), offSize (1), count + 1 offsets, then data. Offsets are 1-based,
    // so the data ends at offsets + (count + 1) * offSize + last - 1. Example: count 1, offSize 1
    // and last 5 at pos 0 give next 9.
    if (!r.uintAt(offsets + int64_t{count} * offSize, static_cast<int32_t>(offSize), &last) ||
        last > kMaxOffset) {
        return false;
    }
    *next = offsets + (int64_t{count} + 1) * offSize + last - 1;
    return true;
}

// Skips the three operands that start a CID-keyed Top DICT (the ROS operands); false when
// the bytes are not three operands.
bool skipThreeOperands(FontProbeReader& r, int64_t* pos, int64_t end) {
    for (int i = 0; i < 3; ++i) {
        if (*pos >= end) return false;
        // Operand encodings: 28 takes two more bytes and 29 four, 32..246 is one byte and 247..254
        // two. Anything else, including an unreadable -1, is refused.
        const int b = r.byteAt(*pos);
        if (b == 28) {
            *pos += 3;
        } else if (b == 29) {
            *pos += 5;
        } else if (b >= 32 && b <= 246) {
            *pos += 1;
        } else if (b >= 247 && b <= 254) {
            *pos += 2;
        } else {
            return false;
        }
    }
    return true;
}

FontFileKind identifyCff(FontProbeReader& r, int64_t start) {
    constexpr FontFileKind kUnknown = FontFileKind::Unknown;
    const int major = r.byteAt(start), minor = r.byteAt(start + 1);
    const int headerSize = r.byteAt(start + 2), offSize = r.byteAt(start + 3);
    if (major != 1 || minor != 0 || headerSize < 0 || !validOffSize(offSize)) return kUnknown;
    int64_t pos = 0;
    if (!skipNameIndex(r, start + headerSize, &pos)) return kUnknown;
    uint32_t count = 0, topOffSize = 0, first = 0, second = 0;
    if (!r.u16At(pos, &count) || count < 1 || !r.uintAt(pos + 2, 1, &topOffSize) ||
        !validOffSize(static_cast<int>(topOffSize))) {
        return kUnknown;
    }
    const int32_t size = static_cast<int32_t>(topOffSize);
    if (!r.uintAt(pos + 3, size, &first) || !r.uintAt(pos + 3 + size, size, &second) ||
        first > kMaxOffset || second > kMaxOffset || first > second) {
        return kUnknown;
    }
    // dataStart is one byte before the data, matching the 1-based offsets, so the first Top DICT
    // spans [dataStart + first, dataStart + second).
    const int64_t dataStart = pos + 3 + (int64_t{count} + 1) * size - 1;
    int64_t at = dataStart + first;
    const int64_t end = dataStart + second;
    // A dict that does not start with three operands still counts as name-keyed. Only three
    // operands followed by the escaped operator 12 30 mark it CID-keyed.
    if (!skipThreeOperands(r, &at, end)) return FontFileKind::Cff8Bit;
    if (at + 1 < end && r.byteAt(at) == 12 && r.byteAt(at + 1) == 30) return FontFileKind::CffCid;
    return FontFileKind::Cff8Bit;
}

FontFileKind identifyOpenType(FontProbeReader& r) {
    uint32_t tables = 0;
    if (!r.u16At(4, &tables) || tables == 0) return FontFileKind::Unknown;
    for (uint32_t i = 0; i < tables; ++i) {
        // Table records start at byte 12 and take 16 bytes each, with the tag first and the table
        // offset at +8. Only the first CFF record decides the result.
        const int64_t record = 12 + int64_t{i} * 16;
        if (!r.matches(record, "CFF ")) {
            if (r.byteAt(record) < 0) return FontFileKind::Unknown;
            continue;
        }
        uint32_t offset = 0;
        if (!r.u32At(record + 8, &offset) || offset > 0x7FFFFFFE) return FontFileKind::Unknown;
        const FontFileKind k = identifyCff(r, offset);
        if (k == FontFileKind::Cff8Bit) return FontFileKind::OpenTypeCff8Bit;
        if (k == FontFileKind::CffCid) return FontFileKind::OpenTypeCffCid;
        return k;
    }
    return FontFileKind::Unknown;
}

bool isPfb(FontProbeReader& r) {
    uint32_t length = 0;
    // The little-endian segment length must cover at least the header text that follows it.
    if (r.byteAt(0) != 0x80 || r.byteAt(1) != 0x01 || !r.u32LeAt(2, &length)) return false;
    return (r.matches(6, "%!PS-AdobeFont-1") && length > 15) ||
           (r.matches(6, "%!FontType1") && length > 10);
}

FontFileKind identify(FontProbeReader& r) {
    if (r.matches(0, "%!PS-AdobeFont-1") || r.matches(0, "%!FontType1")) {
        return FontFileKind::Type1Pfa;
    }
    if (isPfb(r)) return FontFileKind::Type1Pfb;
    uint32_t tag = 0;
    if ((r.u32At(0, &tag) && tag == 0x00010000) || r.matches(0, "true")) {
        return FontFileKind::TrueType;
    }
    if (r.matches(0, "ttcf")) return FontFileKind::TrueTypeCollection;
    if (r.matches(0, "OTTO")) return identifyOpenType(r);
    // Bare CFF is also recognised one byte in, after a single leading byte.
    if (r.byteAt(0) == 1 && r.byteAt(1) == 0) return identifyCff(r, 0);
    if (r.byteAt(1) == 1 && r.byteAt(2) == 0) return identifyCff(r, 1);
    return FontFileKind::Unknown;
}

struct MemoryCursor {
    const uint8_t* data;
    int64_t length;
    int64_t pos = 0;
};

int nextMemoryByte(void* cursor) {
    auto* c = static_cast<MemoryCursor*>(cursor);
    return c->pos < c->length ? c->data[c->pos++] : -1;
}

}  // namespace

FontFileKind identifyFontFile(int (*callback)(void* callbackData), void* callbackData) {
    std::unique_ptr<CallbackProbeReader> reader(new (std::nothrow)
                                                    CallbackProbeReader(callback, callbackData));
    if (!reader || callback == nullptr) return FontFileKind::NoReader;
    return identify(*reader);
}

FontFileKind identifyFontFileBytes(const uint8_t* data, int64_t length) {
    // A null buffer reads as empty, so every probe fails.
    MemoryCursor cursor{data, data == nullptr ? 0 : length};
    return identifyFontFile(nextMemoryByte, &cursor);
}
