/*
 * Reads an sfnt offset table and its table directory into entries, after checking that every
 * header and record lies inside the data. A TrueType collection is first resolved to the offset of
 * the chosen font. Table offsets and lengths are kept as stated and checked only when rangeOf or
 * find asks for a table.
 */
#include "reader/SfntTables.h"

#include <cstring>

namespace {

// The check subtracts instead of adding pos + count, so large file values cannot wrap around and
// pass.
bool has(uint64_t size, uint64_t pos, uint64_t count) { return pos <= size && count <= size - pos; }

}  // namespace

bool SfntTables::read(const uint8_t* data, uint64_t size, uint32_t fontIndex) {
    // Every field is reset before any check, so a failed read leaves an empty directory and no
    // values from an earlier read.
    tables.clear();
    dataSize = size;
    version = 0;
    fonts = 1;
    collection = false;
    if (data == nullptr || !has(size, 0, 12)) return false;
    uint64_t start = 0;
    if (std::memcmp(data, "ttcf", 4) == 0) {
        collection = true;
        fonts = sfntU32(data + 8);
        // A collection's font offsets follow its 12-byte header, 4 bytes each. For example,
        // fontIndex 2 reads the offset at byte 20.
        const uint64_t record = 12 + static_cast<uint64_t>(fontIndex) * 4;
        if (fontIndex >= fonts || !has(size, record, 4)) return false;
        start = sfntU32(data + record);
        if (!has(size, start, 12)) return false;
    }
    version = sfntU32(data + start);
    const uint32_t count = sfntU16(data + start + 4);
    // The cap keeps the directory at 512 * 16 = 8192 bytes at most, and count * 16 is computed in
    // 64 bits.
    if (count > kMaxTables || !has(size, start + 12, static_cast<uint64_t>(count) * 16)) {
        return false;
    }
    tables.resize(count);
    const uint8_t* p = data + start + 12;
    for (SfntTableEntry& t : tables) {
        // Only 4 bytes are copied, so tag[4] keeps its zero from the fresh entry and each tag is a
        // terminated string.
        std::memcpy(t.tag, p, 4);
        t.checksum = sfntU32(p + 4);
        t.offset = sfntU32(p + 8);
        t.length = sfntU32(p + 12);
        p += 16;
    }
    return true;
}

int SfntTables::indexOf(const char* tag) const {
    for (size_t i = 0; i < tables.size(); ++i) {
        if (std::memcmp(tables[i].tag, tag, 4) == 0) return static_cast<int>(i);
    }
    return -1;
}

bool SfntTables::rangeOf(int i, SfntTableRange* range) const {
    if (i < 0 || static_cast<size_t>(i) >= tables.size()) return false;
    const SfntTableEntry& t = tables[static_cast<size_t>(i)];
    // Offset and length are checked against the data size only here, so an entry may be listed yet
    // give no range. range is left untouched on failure.
    if (!has(dataSize, t.offset, t.length)) return false;
    range->offset = t.offset;
    range->length = t.length;
    return true;
}

bool SfntTables::find(const char* tag, SfntTableRange* range) const {
    return rangeOf(indexOf(tag), range);
}
