/*
 * Tests the document's font table. pw_find_font maps a name, an encoding and an embed flag to an
 * index in doc->fonts. The first successful lookup appends a copy of a built-in record, and a
 * later match returns the same index. A refused lookup returns -1 and usually appends nothing.
 * Each fixture starts with an empty table, so expected indexes count the successful lookups made
 * so far on it; CJK names go through their own records and CMap checks, and
 * pw_font_descriptor_flags is exercised alone with no document.
 */
#include <gtest/gtest.h>

#include <string>

#include "writer/content/PageFixture.h"
#include "writer/fonts/cjk_data.h"
#include "writer/fonts/font_table.h"

namespace {

TEST(FontTable, LookupCases) {
    struct Case {
        const char* name;
        const char* encoding;
        int embed;
        int expected;  // index in a table that starts empty, -1 not found
    } cases[] = {
        {"Helvetica", "winansi", 0, 0},
        {"Helvetica", "host", 0, 0},       // "host" is "winansi"
        {"Helvetica", "winansi", 1, 0},    // an existing entry is returned whatever embed
        {"Helvetica", "macroman", 0, -1},  // no standard record with that encoding
        {"Symbol", "winansi", 0, -1},
        {"Symbol", "builtin", 0, 1},
        {"ZapfDingbats", "builtin", 0, 2},
        {"Courier", "builtin", 0, -1},
        {"Times-Roman", "winansi", 1, -1},  // no font program to embed
        {"Times-Roman", "ebcdic", 0, -1},
        {"Times-Roman", "no-such-encoding", 0, -1},
        {"NoSuchFont", "winansi", 0, -1},
        {"", "winansi", 0, -1},
        {"Helvetica", "", 0, -1},
        {"Helvetica", "winansi", 2, -1},
        {"SerifMM_400_600_", "winansi", 1, -1},  // multiple-master instance with embedding
    };
    // The cases share one fixture and run in order, so Symbol gets 1 and ZapfDingbats 2 only
    // because Helvetica took 0 first.
    PageFixture f(false);
    for (const Case& c : cases) {
        EXPECT_EQ(pw_find_font(f.doc, c.name, c.encoding, c.embed), c.expected)
            << c.name << " " << c.encoding;
    }
    EXPECT_EQ(f.doc->fonts.fonts.size(), 3u);  // failed lookups leave nothing behind
    // A null document is refused with -1.
    EXPECT_EQ(pw_find_font(nullptr, "Helvetica", "winansi", 0), -1);
}

TEST(FontTable, CoreRecordIsCopied) {
    PageFixture f(false);
    const int i = pw_find_font(f.doc, "Courier-BoldOblique", "winansi", 0);
    const PwFont& font = f.doc->fonts.fonts[i];
    EXPECT_EQ(font.name, "Courier-BoldOblique");
    EXPECT_EQ(font.encodingScheme, "AdobeStandardEncoding");
    // Expected bits are FixedPitch 1, Nonsymbolic 0x20, Italic 0x40 and ForceBold 0x40000 of the
    // PDF font descriptor flags.
    EXPECT_EQ(font.flags, 0x20 | 1 | 0x40 | 0x40000);
    EXPECT_EQ(font.encoding, 0);
    EXPECT_GT(font.objectNumber, 0);
    EXPECT_EQ(font.widths[static_cast<unsigned char>('A')], 600);
    const PwFont& sym = f.doc->fonts.fonts[pw_find_font(f.doc, "Symbol", "builtin", 0)];
    // Symbol carries only the Symbolic bit 4, matching its FontSpecific scheme.
    EXPECT_EQ(sym.flags, 4);
    EXPECT_EQ(sym.encodingScheme, "FontSpecific");
    EXPECT_EQ(sym.ascender, 1010);
    EXPECT_EQ(sym.descender, -293);
    EXPECT_EQ(sym.capHeight, 0);
}

TEST(FontTable, GrowthKeepsIndexes) {
    PageFixture f(false);
    const char* cmaps[] = {"UniGB-UCS2-H", "UniCNS-UCS2-H", "UniJIS-UCS2-H"};
    std::vector<int> first;
    const char* names[] = {"Courier-Bold",      "Courier-BoldOblique", "Courier-Oblique",
                           "Courier",           "Helvetica-Bold",      "Helvetica-BoldOblique",
                           "Helvetica-Oblique", "Helvetica",           "Times-Bold",
                           "Times-BoldItalic",  "Times-Italic",        "Times-Roman"};
    for (const char* n : names) first.push_back(pw_find_font(f.doc, n, "winansi", 0));
    first.push_back(pw_find_font(f.doc, "Symbol", "builtin", 0));
    first.push_back(pw_find_font(f.doc, "ZapfDingbats", "builtin", 0));
    // The fourteen standard fonts fit in the first sixteen slots.
    EXPECT_EQ(f.doc->fonts.capacity, 16);
    // The third CJK entry makes seventeen, past sixteen, so capacity doubles to 32 while every
    // earlier index stays.
    for (const char* c : cmaps) first.push_back(pw_find_font(f.doc, "STSong-Light", c, 0));
    ASSERT_EQ(first.size(), 17u);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(first[i], i);
    EXPECT_EQ(f.doc->fonts.capacity, 32);
    // Helvetica is eighth in names, so it keeps index 7 after the growth.
    EXPECT_EQ(pw_find_font(f.doc, "Helvetica", "winansi", 0), 7);
}

TEST(FontTable, CjkLookups) {
    {
        PageFixture f(false, "", 13);
        // Embedding is asked for, yet the stored record has embed 0.
        const int i = pw_find_font(f.doc, "STSong-Light", "UniGB-UCS2-H", 1);
        ASSERT_EQ(i, 0);
        const PwFont& font = f.doc->fonts.fonts[i];
        EXPECT_EQ(font.kind, PwFontCjk);
        EXPECT_EQ(font.embed, 0);
        EXPECT_EQ(font.encodingScheme, "UniGB-UCS2-H");
        EXPECT_EQ(pw_find_font(f.doc, "STSong-Light", "UniGB-UCS2-H", 0), 0);
        EXPECT_EQ(pw_find_font(f.doc, "STSong-Light", "GBK2K-H", 0), -1);  // needs PDF 1.4
    }
    {
        PageFixture f(false, "", 12);  // PDF 1.2: the entry is made but not returned
        EXPECT_EQ(pw_find_font(f.doc, "STSong-Light", "GB-EUC-H", 0), -1);
        EXPECT_EQ(f.doc->fonts.fonts.size(), 1u);
    }
    {
        PageFixture f(false);
        // A font whose collection differs from the CMap's is reported as PwErrValue yet still
        // entered and returned.
        EXPECT_EQ(pw_find_font(f.doc, "HeiseiMin-W3", "GB-EUC-H", 0), 0);
        EXPECT_TRUE(f.reported(PwErrValue));
        EXPECT_EQ(f.doc->fonts.fonts[0].collection, 2);  // Japan1 stands
        // Case-insensitive record match; an unknown name gets the GB1 values.
        EXPECT_EQ(pw_find_font(f.doc, "heiseimin-w3", "Identity-H", 0), 1);
        EXPECT_EQ(f.doc->fonts.fonts[1].stemV, 69);
        EXPECT_EQ(pw_find_font(f.doc, "SomeCJK", "Identity-H", 0), 2);
        EXPECT_EQ(f.doc->fonts.fonts[2].stemV, 91);
    }
    {
        // A #-escaped GB1 name is decoded before comparing and kept decoded.
        PageFixture f(false);
        const int i = pw_find_font(f.doc, "#CB#CE#CC#E5", "GB-EUC-H", 0);
        ASSERT_EQ(i, 0);
        EXPECT_EQ(f.doc->fonts.fonts[0].name, "\xCB\xCE\xCC\xE5");
        EXPECT_EQ(pw_find_font(f.doc, "\xCB\xCE\xCC\xE5", "GB-EUC-H", 0), 0);
    }
}

TEST(FontTable, LongNamesAreRefused) {
    PageFixture f(false);
    // A 64-character name is refused with PwErrOrder before anything is added.
    EXPECT_EQ(pw_find_font(f.doc, std::string(64, 'A').c_str(), "winansi", 0), -1);
    EXPECT_TRUE(f.reported(PwErrOrder));
    EXPECT_TRUE(f.doc->fonts.fonts.empty());
}

TEST(FontTable, DescriptorFlags) {
    struct Case {
        const char* name;
        const char* scheme;
        int fixed;
        float italic;
        int stemV;
        int flags;
    } cases[] = {
        {"Plain", "AdobeStandardEncoding", 0, 0, 80, 0x20},
        {"Mono", "FontSpecific", 1, 0, 80, 0x1 | 0x4},
        {"Slanted", "AdobeStandardEncoding", 0, -12, 80, 0x20 | 0x40},
        {"NiceCaps", "AdobeStandardEncoding", 0, 0, 80, 0x20 | 0x20000},
        {"NiceSC", "AdobeStandardEncoding", 0, 0, 80, 0x20 | 0x20000},
        {"Heavy", "AdobeStandardEncoding", 0, 0, 136, 0x20 | 0x40000},
        {"SerifBold", "Custom", 0, 0, 80, 0x4 | 0x40000},
    };
    // Fixed pitch adds 1, a nonzero italic angle 0x40, a name ending in Caps or SC adds 0x20000,
    // and StemV 136 or "Bold" in the name adds 0x40000, while StemV 80 adds nothing.
    for (const Case& c : cases) {
        PwFont font;
        font.name = c.name;
        font.encodingScheme = c.scheme;
        font.fixedPitch = c.fixed;
        font.italicAngle = c.italic;
        font.stemV = c.stemV;
        // No document is passed; the flags come from the record's own fields.
        pw_font_descriptor_flags(nullptr, font);
        EXPECT_EQ(font.flags, c.flags) << c.name;
    }
}

}  // namespace

// A name the built-in records do not know takes the character collection of its CMap.
TEST(FontTable, UnknownCjkNameFollowsTheCMapsCollection) {
    struct Case {
        const char* cmap;
        int32_t collection;
    } cases[] = {{"UniJIS-UCS2-H", PwJapan1},
                 {"UniKS-UCS2-H", PwKorea1},
                 {"UniCNS-UCS2-H", PwCNS1},
                 {"UniGB-UCS2-H", PwGB1}};
    for (const Case& c : cases) {
        // A fresh fixture per case keeps each lookup independent of earlier entries.
        PageFixture f(false);
        // Calls the CJK lookup directly; the ASSERT stops the case before the table is indexed
        // with -1.
        const int index = pw_find_cjk_font(f.doc, "NoSuchCjkFont", c.cmap);
        ASSERT_GE(index, 0) << c.cmap;
        EXPECT_EQ(f.doc->fonts.fonts[size_t(index)].collection, c.collection) << c.cmap;
    }
}
