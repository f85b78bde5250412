// The table directory of an sfnt font file (TrueType, OpenType, or one font of a TrueType
// collection), read with bounds checks from font data that the caller keeps alive, and the
// big-endian readers that font-file code shares.
#pragma once

#include <cstdint>
#include <vector>

// Big-endian values at p; the caller has checked that the bytes exist.
inline uint16_t sfntU16(const uint8_t* p) {
    return static_cast<uint16_t>(static_cast<uint16_t>(p[0]) << 8 | p[1]);
}
inline uint32_t sfntU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// One table directory entry as the file states it (offset and length not yet checked).
struct SfntTableEntry {
    char tag[5] = {};
    uint32_t checksum = 0, offset = 0, length = 0;
};

// A table's bytes: offset and length lie wholly inside the data.
struct SfntTableRange {
    uint64_t offset = 0, length = 0;
};

class SfntTables {
  public:
    // At most this many table records are accepted in one directory.
    static constexpr uint32_t kMaxTables = 512;

    // Reads the offset table and directory of data (borrowed, size bytes). For a collection
    // ("ttcf") fontIndex selects the font; other data ignores it. False when the header or the
    // records do not lie inside the data, the collection has no such font, or the table count
    // is above kMaxTables; the directory is then empty.
    bool read(const uint8_t* data, uint64_t size, uint32_t fontIndex = 0);

    // The scaler type of the selected font's offset table (0x00010000, "OTTO", "true", ...).
    uint32_t sfntVersion() const { return version; }
    // True when the data starts with "ttcf"; fontCount() is then the collection's font count.
    bool isCollection() const { return collection; }
    uint32_t fontCount() const { return fonts; }

    const std::vector<SfntTableEntry>& entries() const { return tables; }
    // Index of the first entry with that four-character tag, -1 when absent.
    int indexOf(const char* tag) const;
    // The bytes of the first table with that tag; false when it is absent or does not lie
    // inside the data.
    bool find(const char* tag, SfntTableRange* range) const;
    // As find, for entry i.
    bool rangeOf(int i, SfntTableRange* range) const;

  private:
    uint64_t dataSize = 0;
    uint32_t version = 0;
    uint32_t fonts = 0;
    bool collection = false;
    std::vector<SfntTableEntry> tables;
};
