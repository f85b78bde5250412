/*
 * Tests SfntTables against sfnt images built byte by byte. put16 and put32 write big-endian
 * fields, and sfnt() lays out a 12-byte offset table followed by one 16-byte record per table. A
 * collection is made by putting a "ttcf" header with per-font offsets in front of whole sfnt
 * images. Each test calls read() on the image, sometimes several times on the same object, and
 * then queries entries(), find() and indexOf().
 */
#include <gtest/gtest.h>

#include <string>

#include "reader/SfntTables.h"

namespace {

// The char casts keep only the low byte of each shift, so put16(s, 0x12345) appends 0x23 then
// 0x45.
void put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v >> 8);
    s += static_cast<char>(v);
}
void put32(std::string& s, uint32_t v) {
    put16(s, v >> 16);
    put16(s, v & 0xFFFF);
}

// An sfnt offset table with the given (tag, offset, length) records.
std::string sfnt(uint32_t version, std::initializer_list<SfntTableEntry> records) {
    std::string s;
    put32(s, version);
    put16(s, static_cast<uint32_t>(records.size()));
    // These three zero fields (searchRange, entrySelector, rangeShift) bring the header to 12
    // bytes: 4 for the version, 2 for the count and 6 here.
    put16(s, 0), put16(s, 0), put16(s, 0);
    for (const SfntTableEntry& r : records) {
        s.append(r.tag, 4);
        // Record initializers are {tag, checksum, offset, length}, so {"CFF ", 0, 64, 4} means
        // offset 64 and length 4.
        put32(s, r.checksum), put32(s, r.offset), put32(s, r.length);
    }
    return s;
}

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(SfntTables, FindsTablesAndChecksTheirBounds) {
    // The directory takes 12 + 3 * 16 = 60 bytes. After the resize to 72, "CFF " (64..68) fits,
    // "head" (60..160) overruns, and "name" (72, length 0) ends exactly at the size.
    std::string f =
        sfnt(0x4F54544F, {{"CFF ", 0, 64, 4}, {"head", 0, 60, 100}, {"name", 0, 72, 0}});
    f.resize(72, 'x');
    SfntTables t;
    ASSERT_TRUE(t.read(bytes(f), f.size()));
    EXPECT_EQ(t.sfntVersion(), 0x4F54544Fu);
    EXPECT_FALSE(t.isCollection());
    EXPECT_EQ(t.entries().size(), 3u);
    SfntTableRange r;
    ASSERT_TRUE(t.find("CFF ", &r));
    EXPECT_EQ(r.offset, 64u);
    EXPECT_EQ(r.length, 4u);
    EXPECT_EQ(t.indexOf("head"), 1);
    EXPECT_FALSE(t.find("head", &r));  // runs past the data
    EXPECT_TRUE(t.find("name", &r));   // empty table at the very end
    EXPECT_FALSE(t.find("glyf", &r));
}

TEST(SfntTables, SelectsOneFontOfACollection) {
    const std::string font0 = sfnt(0x00010000, {{"glyf", 0, 0, 0}});
    const std::string font1 = sfnt(0x4F54544F, {{"CFF ", 0, 0, 0}, {"cmap", 0, 0, 0}});
    std::string ttc = "ttcf";
    // The header is 4 + 4 + 4 + 2 * 4 = 20 bytes, so font 0 starts at 20 and font 1 right after
    // it.
    put32(ttc, 0x00010000), put32(ttc, 2), put32(ttc, 20), put32(ttc, 20 + uint32_t(font0.size()));
    ttc += font0 + font1;
    SfntTables t;
    ASSERT_TRUE(t.read(bytes(ttc), ttc.size(), 1));
    EXPECT_TRUE(t.isCollection());
    EXPECT_EQ(t.fontCount(), 2u);
    EXPECT_EQ(t.entries().size(), 2u);
    EXPECT_EQ(t.indexOf("cmap"), 1);
    ASSERT_TRUE(t.read(bytes(ttc), ttc.size(), 0));
    EXPECT_EQ(t.indexOf("glyf"), 0);
    EXPECT_FALSE(t.read(bytes(ttc), ttc.size(), 2));
    EXPECT_TRUE(t.entries().empty());
}

TEST(SfntTables, RefusesTruncatedAndOversizedDirectories) {
    const std::string f = sfnt(0x00010000, {{"head", 0, 0, 0}, {"maxp", 0, 0, 0}});
    SfntTables t;
    // Every strict prefix of the 44-byte image (12 + 2 * 16) must fail, so both the header and
    // each record have to fit.
    for (size_t n = 0; n < f.size(); ++n) EXPECT_FALSE(t.read(bytes(f), n)) << n;
    EXPECT_TRUE(t.read(bytes(f), f.size()));
    std::string big;
    put32(big, 0x00010000), put16(big, SfntTables::kMaxTables + 1);
    // The buffer holds a complete directory of kMaxTables + 1 records, so the rejection comes from
    // the count limit, not from truncation.
    big.resize(12 + 16 * (SfntTables::kMaxTables + 1), '\0');
    EXPECT_FALSE(t.read(bytes(big), big.size()));
    std::string ttc = "ttcf";
    // The single font offset points far past the 16-byte buffer.
    put32(ttc, 0x00010000), put32(ttc, 1), put32(ttc, 0xFFFFFFF0);
    EXPECT_FALSE(t.read(bytes(ttc), ttc.size(), 0));
}

}  // namespace
