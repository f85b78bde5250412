/*
 * Tests ToUnicodeMap built from CMap text, from a 256-entry byte table, as an identity map and
 * from cidToUnicode and unicodeToUnicode files, plus the reference handling of ToUnicodeCache.
 * values() turns one lookup into a vector for comparison. File and configuration tests rely on the
 * h7test helpers for temporary folders, captured diagnostics and environment guards.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ConfigTestUtil.h"
#include "reader/EngineConfig.h"
#include "reader/ToUnicodeMap.h"

namespace {

std::vector<uint32_t> values(const ToUnicodeMap& m, uint32_t code)
{
    uint32_t out[8];
    // lookup writes at most 8 values and returns how many it wrote.
    int n = m.lookup(code, out, 8);
    return std::vector<uint32_t>(out, out + n);
}

using V = std::vector<uint32_t>;

TEST(ToUnicodeMap, BfRangesAndChars)
{
    // In the first range, 0x41..0x43 map to 0x61..0x63. In the second, 0x44 maps to 0x66 0x69 and
    // the last value rises by one per code, so 0x46 gives 0x66 0x6B. The array form gives each
    // code its own destination: 0x50 to 0x78, 0x51 to 0x79 0x79 and 0x52 to 0x7A.
    SharedRef<ToUnicodeMap> m = ToUnicodeMap::fromCMapText(
        ByteString("2 beginbfrange <0041> <0043> <0061> <0044> <0046> <00660069> endbfrange\n"
                   "1 beginbfrange <0050> <0052> [<0078> <00790079> <007A>] endbfrange\n"
                   "1 beginbfchar <0041> <0030> endbfchar\n"),
        16);
    EXPECT_EQ(values(*m, 0x41), V{0x30});  // a later mapping of a code replaces the earlier
    EXPECT_EQ(values(*m, 0x42), V{0x62});
    EXPECT_EQ(values(*m, 0x43), V{0x63});
    EXPECT_EQ(values(*m, 0x44), (V{0x66, 0x69}));
    EXPECT_EQ(values(*m, 0x46), (V{0x66, 0x6B}));
    EXPECT_EQ(values(*m, 0x51), (V{0x79, 0x79}));
    EXPECT_EQ(values(*m, 0x52), V{0x7A});
    // 0x47 lies just past the second range and no other entry covers it.
    EXPECT_EQ(values(*m, 0x47), V{});
    EXPECT_EQ(values(*m, 0x100000), V{});
}

TEST(ToUnicodeMap, DiagnosticsAndOutOfRangeCodes)
{
    // The four blocks produce their messages in order: a code wider than 8 bits, a code that is
    // not a hex string, a name as a destination, and a missing destination.
    h7test::ErrorCapture errors;
    SharedRef<ToUnicodeMap> m = ToUnicodeMap::fromCMapText(
        ByteString("1 beginbfchar <0100> <0041> endbfchar\n"
                   "1 beginbfchar 41 <0042> endbfchar\n"
                   "1 beginbfrange <01> <02> /x endbfrange\n"
                   "1 beginbfchar <05> endbfchar\n"),
        8);
    EXPECT_EQ(values(*m, 0x100), V{0x41});  // reported and still stored
    EXPECT_EQ(errors.messages,
              (std::vector<std::string>{"Invalid entry in bfchar block in ToUnicode CMap",
                                        "Illegal entry in bfchar block in ToUnicode CMap",
                                        "Illegal entry in bfrange block in ToUnicode CMap",
                                        "Illegal entry in bfchar block in ToUnicode CMap"}));
    EXPECT_EQ(errors.categories[0], ErrorCategory::SyntaxWarning);
}

// A hostile range over every 32-bit code ends at 0xFFFFFF and within the mapping cap.
TEST(ToUnicodeMap, HostileRangesStayWithinCaps)
{
    h7test::ErrorCapture errors;
    SharedRef<ToUnicodeMap> m = ToUnicodeMap::fromCMapText(
        ByteString("1 beginbfrange <00000000> <FFFFFFFF> <0041> endbfrange\n"), 32);
    EXPECT_EQ(m->mappingCount(), ToUnicodeMap::kMaxMappings);
    EXPECT_EQ(values(*m, 0), V{0x41});
    EXPECT_EQ(values(*m, 0xFFFFF), V{0x41 + 0xFFFFF});
    EXPECT_EQ(values(*m, 0x100000), V{});
    EXPECT_TRUE(errors.has("Illegal entry in ToUnicode CMap"));
    // Repeating one range replaces its entries rather than adding new ones.
    SharedRef<ToUnicodeMap> r = ToUnicodeMap::fromCMapText(
        ByteString("2 beginbfrange <0000> <00FF> <00410042> <0000> <00FF> <00430044> endbfrange"),
        16);
    // Only 256 mappings remain after the repeat. Code 1 takes the second destination with its last
    // value raised by one: 0x43, 0x44 + 1 = 0x45.
    EXPECT_EQ(r->mappingCount(), 256);
    EXPECT_EQ(values(*r, 1), (V{0x43, 0x45}));
}

TEST(ToUnicodeMap, AssignLookupIdentityAndByteTable)
{
    SharedRef<ToUnicodeMap> id = ToUnicodeMap::makeIdentity();
    EXPECT_EQ(values(*id, 0x1234), V{0x1234});
    uint32_t one = 5;
    // The identity map stores nothing and returns 0.
    EXPECT_EQ(id->assign(1, &one, 1), 0);
    uint32_t table[256] = {};
    table[0x41] = 0x391;
    SharedRef<ToUnicodeMap> b = ToUnicodeMap::fromByteTable(table);
    EXPECT_EQ(values(*b, 0x41), V{0x391});
    uint32_t many[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Only 8 of the 10 values are stored, and a lookup with room for 2 returns 2.
    EXPECT_EQ(b->assign(0x42, many, 10), 8);
    EXPECT_EQ(values(*b, 0x42).size(), 8u);
    uint32_t out[2];
    EXPECT_EQ(b->lookup(0x42, out, 2), 2);
    uint32_t hex;
    EXPECT_TRUE(parseHexText("fF09", 4, &hex));
    EXPECT_EQ(hex, 0xFF09u);
    // Letters of either case are accepted, but the 'x' in "0x1" is not a hex digit.
    EXPECT_FALSE(parseHexText("0x1", 3, &hex));
}

class ToUnicodeFileTest : public ::testing::Test {
protected:
    h7test::TempDir dir;
};

TEST_F(ToUnicodeFileTest, CidAndUnicodeToUnicodeFiles)
{
    h7test::writeFile(dir.file("cid"), "0\n41\nzz\n20ac\n");
    h7test::ErrorCapture errors;
    SharedRef<ToUnicodeMap> c =
        ToUnicodeMap::fromCidToUnicodeFile(ByteString(dir.file("cid").c_str()), ByteString("C"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->directLength(), 4u);
    EXPECT_EQ(values(*c, 1), V{0x41});
    EXPECT_EQ(values(*c, 2), V{});
    EXPECT_EQ(values(*c, 3), V{0x20AC});
    EXPECT_TRUE(c->matches(ByteString("C")));
    EXPECT_TRUE(errors.has("Bad line (2) in cidToUnicode file '" + dir.file("cid") + "'"));

    // "43" has no destination and "xx" is not hex, so both lines are reported. The largest stored
    // code, 0x42, plus one gives directLength 0x43.
    h7test::writeFile(dir.file("u2u"), "41 61\n42 66 69\nxx 1\n43\n");
    SharedRef<ToUnicodeMap> u =
        ToUnicodeMap::fromUnicodeToUnicodeFile(ByteString(dir.file("u2u").c_str()));
    ASSERT_TRUE(u);
    EXPECT_EQ(values(*u, 0x41), V{0x61});
    EXPECT_EQ(values(*u, 0x42), (V{0x66, 0x69}));
    EXPECT_EQ(u->directLength(), 0x43u);
    EXPECT_TRUE(errors.has("Bad line (3) in unicodeToUnicode file '" + dir.file("u2u") + "'"));
    EXPECT_TRUE(errors.has("Bad line (4) in unicodeToUnicode file '" + dir.file("u2u") + "'"));
    EXPECT_FALSE(ToUnicodeMap::fromCidToUnicodeFile(ByteString("/nonexistent"), ByteString("C")));
    EXPECT_TRUE(errors.has("Couldn't open cidToUnicode file '/nonexistent'"));
}

// usecmap through "toUnicodeDir": a cycle ends, the chain's mappings arrive.
TEST_F(ToUnicodeFileTest, UseCMapChainsThroughTheConfiguration)
{
    // HOME points at the temporary folder and no installed fonts are reported. With toUnicodeDir
    // set, usecmap names are looked up as files in that folder.
    h7test::EnvGuard home("HOME", dir.path().c_str());
    setEngineConfigFontSource([] { return std::vector<InstalledFontInfo>(); });
    EngineConfig* config = acquireEngineConfig();
    config->parseConfigLine(("toUnicodeDir " + dir.path()).c_str(), ByteString("t"), 1);
    h7test::writeFile(dir.file("TA"), "/TB usecmap 1 beginbfchar <01> <0041> endbfchar");
    h7test::writeFile(dir.file("TB"), "/TA usecmap 1 beginbfchar <02> <0042> endbfchar");
    h7test::ErrorCapture errors;
    SharedRef<ToUnicodeMap> m = ToUnicodeMap::fromCMapText(
        ByteString("/TA usecmap /.. usecmap 1 beginbfchar <03> <0043> endbfchar"), 8);
    EXPECT_EQ(values(*m, 1), V{0x41});
    EXPECT_EQ(values(*m, 2), V{0x42});
    EXPECT_EQ(values(*m, 3), V{0x43});
    EXPECT_TRUE(errors.has("Couldn't find ToUnicode CMap file for '..'"));
    // Undoes the global configuration and font source set at the start of this test.
    releaseEngineConfig();
    setEngineConfigFontSource({});
}

TEST(ToUnicodeCache, OrderAndReferences)
{
    // The cache holds 4 maps, so the fifth add pushes out the first.
    ToUnicodeCache cache(4);
    std::vector<SharedRef<ToUnicodeMap>> maps;
    h7test::TempDir dir;
    for (int i = 0; i < 5; ++i) {
        h7test::writeFile(dir.file("m" + std::to_string(i)), "1\n");
        maps.push_back(ToUnicodeMap::fromCidToUnicodeFile(
            ByteString(dir.file("m" + std::to_string(i)).c_str()),
            ByteString(("c" + std::to_string(i)).c_str())));
        cache.add(maps.back().get());
    }
    EXPECT_EQ(maps[0]->refCount(), 1);  // pushed out by the fifth
    // One reference is held by the vector and one by the cache. find hands out a third, so the hit
    // counts 3.
    EXPECT_EQ(maps[4]->refCount(), 2);
    EXPECT_FALSE(cache.find(ByteString("c0")));
    SharedRef<ToUnicodeMap> hit = cache.find(ByteString("c2"));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->refCount(), 3);
}

}  // namespace
