#include "reader/Type1FontFile.h"

#include <cstring>

namespace {

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The line from pos to its line end (exclusive) and the position after the line end.
struct Line {
    uint64_t begin, end, next;
    bool hasEnd;
};

Line lineAt(const uint8_t* data, uint64_t size, uint64_t pos) {
    uint64_t end = pos;
    while (end < size && data[end] != '\r' && data[end] != '\n') ++end;
    Line l{pos, end, end, end < size};
    if (l.hasEnd) {
        l.next = end + 1;
        if (data[end] == '\r' && l.next < size && data[l.next] == '\n') ++l.next;
    }
    return l;
}

bool startsWith(const uint8_t* data, const Line& l, const char* text) {
    uint64_t i = 0;
    for (; text[i] != '\0'; ++i) {
        if (l.begin + i >= l.end || data[l.begin + i] != static_cast<uint8_t>(text[i])) {
            return false;
        }
    }
    return true;
}

bool onlyZeros(const uint8_t* data, const Line& l) {
    if (l.begin == l.end) return false;
    for (uint64_t i = l.begin; i < l.end; ++i) {
        if (data[i] != '0') return false;
    }
    return true;
}

int hexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool isSpace(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Appends the bytes of a hexadecimal line; an odd last digit is dropped.
bool decodeHexLine(const uint8_t* data, const Line& l, std::string* out) {
    int high = -1;
    for (uint64_t i = l.begin; i < l.end; ++i) {
        if (isSpace(data[i])) continue;
        const int v = hexValue(data[i]);
        if (v < 0) return false;
        if (high < 0) {
            high = v;
        } else {
            out->push_back(static_cast<char>(high * 16 + v));
            high = -1;
        }
    }
    return true;
}

// Appends a line with LF as its line end to section.
void appendLine(const uint8_t* data, const Line& l, int section, Type1Sections* out) {
    const uint64_t before = out->data.size();
    out->data.append(reinterpret_cast<const char*>(data + l.begin), l.end - l.begin);
    if (l.hasEnd) out->data.push_back('\n');
    out->lengths[section] += out->data.size() - before;
}

// The encrypted part is hexadecimal when its first four bytes are hexadecimal digits (binary
// ciphertext is made so that they are not).
bool isHexStart(const uint8_t* data, uint64_t size) {
    if (size < 4) return true;
    for (int i = 0; i < 4; ++i) {
        if (hexValue(data[i]) < 0) return false;
    }
    return true;
}

// Hexadecimal lines from pos decoded into section 1 until a line of zeros, which starts the
// trailer (section 2).
bool splitHexPart(const uint8_t* data, uint64_t size, uint64_t pos, Type1Sections* out) {
    int section = 1;
    while (pos < size) {
        const Line l = lineAt(data, size, pos);
        pos = l.next;
        if (section == 1 && onlyZeros(data, l)) section = 2;
        if (section == 2) {
            appendLine(data, l, 2, out);
            continue;
        }
        const uint64_t before = out->data.size();
        if (!decodeHexLine(data, l, &out->data)) return false;
        out->lengths[1] += out->data.size() - before;
    }
    return true;
}

// A binary encrypted part from pos runs up to the 512 zeros (white space between them) that
// precede the last "cleartomark"; with fewer zeros, up to the first of them. Appends it as
// section 1 and returns where the trailer begins; size when there is no "cleartomark" after
// pos or no zero before it (a cut file).
uint64_t splitBinaryPart(const uint8_t* data, uint64_t size, uint64_t pos, Type1Sections* out) {
    static const char kMark[] = "cleartomark";
    const uint64_t markLength = sizeof kMark - 1;
    uint64_t end = size;
    for (uint64_t at = size; at >= pos + markLength; --at) {
        if (std::memcmp(data + at - markLength, kMark, markLength) == 0) {
            end = at - markLength;
            break;
        }
    }
    if (end == size) return size;
    uint64_t zeros = 0, first = end;
    for (uint64_t at = end; at > pos && zeros < 512; --at) {
        if (data[at - 1] == '0') {
            ++zeros;
            first = at - 1;
        } else if (!isSpace(data[at - 1])) {
            break;
        }
    }
    if (zeros == 0) return size;
    out->data.append(reinterpret_cast<const char*>(data + pos), first - pos);
    out->lengths[1] = first - pos;
    return first;
}

// The trailer holds "cleartomark" (after the zeros that start it).
bool hasTrailerMark(const Type1Sections& s) {
    return s.lengths[2] > 0 &&
           s.data.find("cleartomark", s.data.size() - s.lengths[2]) != std::string::npos;
}

}  // namespace

bool Type1FontFile::segmentAt(const uint8_t* data, uint64_t size, uint64_t pos, PfbSegment* seg) {
    if (data == nullptr || pos > size || size - pos < 2 || data[pos] != 0x80) return false;
    seg->type = data[pos + 1];
    seg->bodyOffset = pos + 2;
    seg->bodyLength = 0;
    if (seg->type == 3) return true;
    if (size - pos < 6) return false;
    seg->bodyOffset = pos + 6;
    seg->bodyLength = le32(data + pos + 2);
    return seg->bodyLength <= size - seg->bodyOffset;
}

bool Type1FontFile::splitPfb(const uint8_t* data, uint64_t size, Type1Sections* out) {
    const uint8_t expected[3] = {1, 2, 1};
    uint64_t pos = 0;
    for (int section = 0; section < 3; ++section) {
        PfbSegment seg;
        if (!segmentAt(data, size, pos, &seg) || seg.type != expected[section]) return false;
        out->data.append(reinterpret_cast<const char*>(data + seg.bodyOffset), seg.bodyLength);
        out->lengths[section] = seg.bodyLength;
        pos = seg.bodyOffset + seg.bodyLength;
    }
    PfbSegment end;
    return segmentAt(data, size, pos, &end) && end.type == 3;
}

bool Type1FontFile::splitPfa(const uint8_t* data, uint64_t size, Type1Sections* out) {
    if (data == nullptr) return false;
    uint64_t pos = 0;
    bool eexec = false;
    while (!eexec && pos < size) {
        const Line l = lineAt(data, size, pos);
        pos = l.next;
        appendLine(data, l, 0, out);
        eexec = startsWith(data, l, "currentfile eexec");
    }
    if (!eexec) return false;
    while (pos < size && isSpace(data[pos])) ++pos;
    if (isHexStart(data + pos, size - pos)) {
        if (!splitHexPart(data, size, pos, out)) return false;
    } else {
        pos = splitBinaryPart(data, size, pos, out);
        while (pos < size) {
            const Line l = lineAt(data, size, pos);
            pos = l.next;
            appendLine(data, l, 2, out);
        }
    }
    // A program cut inside its encrypted part has no trailer: the PFB form would lack its
    // last segment, and such a program is refused the same way.
    return out->lengths[1] > 0 && hasTrailerMark(*out);
}

bool Type1FontFile::joinSegments(const uint8_t* data, uint64_t size, std::string* out) {
    if (data == nullptr || size == 0 || data[0] != 0x80) return false;
    out->clear();
    uint64_t pos = 0;
    PfbSegment seg;
    while (segmentAt(data, size, pos, &seg) && (seg.type == 1 || seg.type == 2)) {
        out->append(reinterpret_cast<const char*>(data + seg.bodyOffset), seg.bodyLength);
        pos = seg.bodyOffset + seg.bodyLength;
    }
    return true;
}
