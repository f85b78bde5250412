/*
 * Tests GlyphNameToCode, a table from glyph name to code. Adding a name again replaces its code
 * but still counts as an entry. The slot count goes from 31 to 63 when the sixteenth name is
 * added. The built-in pairs fill the table to 16383 slots and are checked against the glyph list
 * that a Python script reads from the pdfbox2 jar.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "ConfigTestUtil.h"
#include "reader/GlyphNameToCode.h"

namespace {

TEST(GlyphNameToCode, AddCountsEveryCallAndReplacesTheCode)
{
    GlyphNameToCode table;
    // A missing name gives 0, so a stored code of 0 cannot be told apart from an absent name.
    EXPECT_EQ(table.lookup("A"), 0u);  // empty table
    table.add("A", 0x41);
    table.add("A", 0x61);
    EXPECT_EQ(table.lookup("A"), 0x61u);
    // entryCount counts add calls, not distinct names: one name added twice gives 2.
    EXPECT_EQ(table.entryCount(), 2);
    EXPECT_EQ(table.slotCount(), 31);
}

TEST(GlyphNameToCode, GrowsBeforeTheSixteenthName)
{
    GlyphNameToCode table;
    for (int i = 0; i < 15; ++i)
        table.add(("g" + std::to_string(i)).c_str(), static_cast<uint32_t>(i + 1));
    EXPECT_EQ(table.slotCount(), 31);
    table.add("g15", 16);
    // Each growth takes n slots to 2n+1: 31 to 63. Repeating the step reaches 16383 after seven
    // more doublings.
    EXPECT_EQ(table.slotCount(), 63);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(table.lookup(("g" + std::to_string(i)).c_str()), static_cast<uint32_t>(i + 1));
    EXPECT_EQ(table.lookup("g16"), 0u);
}

TEST(GlyphNameToCode, BuiltinPairsGrowTheTableTo16383Slots)
{
    GlyphNameToCode table;
    for (int i = 0; i < kBuiltinGlyphNameCount; ++i)
        table.add(kBuiltinGlyphNames[i].name, kBuiltinGlyphNames[i].code);
    EXPECT_EQ(table.slotCount(), 16383);
    EXPECT_EQ(table.lookup("Euro"), 0x20ACu);
    EXPECT_EQ(table.lookup("Asmall"), 0xF761u);  // small capital in the Private Use Area
    EXPECT_EQ(table.lookup("zerooldstyle"), 0xF730u);
    EXPECT_EQ(table.lookup("!"), 0x21u);  // one-character names
    EXPECT_EQ(table.lookup("~"), 0x7Eu);
    EXPECT_EQ(table.lookup("\""), 0x22u);
    // The script leaves out '[' and '\' when it adds the one-character ASCII names, so these and
    // the space stay absent.
    EXPECT_EQ(table.lookup("["), 0u);
    EXPECT_EQ(table.lookup("\\"), 0u);
    EXPECT_EQ(table.lookup(" "), 0u);
    EXPECT_EQ(builtinGlyphUnicode("afii10017"), 0x0410u);
    EXPECT_EQ(builtinGlyphUnicode("nosuchglyph"), 0u);
}

// Every pair against the glyph list inside the pdfbox2 jar, read by an independent script.
TEST(GlyphNameToCode, BuiltinPairsMatchTheGlyphList)
{
    // The script prints the row count, the single-code count and how many of those codes lie in
    // the Private Use Area. It then adds each printable ASCII character as its own name unless the
    // list already has it, and prints all pairs sorted by their bytes. That is the order
    // kBuiltinGlyphNames must follow.
    std::string out = h7test::runPython(R"(
import zipfile
t = zipfile.ZipFile('/usr/share/java/pdfbox2.jar').read(
    'org/apache/pdfbox/resources/glyphlist/glyphlist.txt').decode('ascii')
rows = [l.split(';') for l in t.splitlines() if l and not l.startswith('#')]
print('entries', len(rows))
single = {n: int(c, 16) for n, c in rows if len(c.split()) == 1}
print('single', len(single), 'pua', sum(1 for v in single.values() if 0xE000 <= v <= 0xF8FF))
for c in range(0x21, 0x7F):
    if chr(c) not in '[\\':
        single.setdefault(chr(c), c)
for n in sorted(single, key=lambda s: s.encode()):
    print(n, single[n])
)");
    std::istringstream in(out);
    std::string word;
    int entries, single, pua;
    in >> word >> entries >> word >> single >> word >> pua;
    EXPECT_EQ(entries, 4281);
    // Of the 4281 rows, 81 map to several codes and are dropped. If the lists match, 40 of the
    // 4240 built-in pairs come from the ASCII fill.
    EXPECT_EQ(single, 4200);
    EXPECT_EQ(pua, 192);
    ASSERT_EQ(kBuiltinGlyphNameCount, 4240);
    std::string name;
    uint32_t code;
    int i = 0;
    while (in >> name >> code) {
        ASSERT_LT(i, kBuiltinGlyphNameCount);
        EXPECT_STREQ(kBuiltinGlyphNames[i].name, name.c_str());
        EXPECT_EQ(kBuiltinGlyphNames[i].code, code) << name;
        ++i;
    }
    EXPECT_EQ(i, kBuiltinGlyphNameCount);
}

}  // namespace
