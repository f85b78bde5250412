// Resource file, encoding files, glyph list, AFM and PFM metrics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>

#include "FontFileFixture.h"
#include "writer/fonts/EncodingData.h"
#include "writer/fonts/afm_font.h"
#include "writer/fonts/encoding_file.h"
#include "writer/fonts/installed_fonts.h"
#include "writer/fonts/pfm_font.h"
#include "writer/fonts/resource_file.h"

using namespace font_files;

namespace {

// A null result becomes the text (null) so EXPECT_EQ can compare it with strings and print it.
std::string find_resource(PwDocument* doc, const char* category, const char* name, int search) {
    const char* v = pw_find_resource(doc, category, name, search);
    return v ? v : "(null)";
}

// Lines before the first "." line are a header, so Ignored is never seen. Each section is a
// category line, key=value lines and a closing "." line. CRLF endings are accepted.
TEST(ResourceFile, MapsNamesToFilesWithPrefixesCommentsAndContinuations) {
    const TempFolder dir;
    ResourceFile file(dir / "res",
                      "header line\n"
                      "FontAFM\nIgnored=before.afm\n"
                      ".\r\n"
                      "FontAFM\r\n"
                      "Foo=foo.afm\r\n"
                      "Abs==c:/x.afm\n"
                      "Esc\\=aped=v.afm\n"
                      "Commented=a.afm   % a comment\n"
                      "% a whole comment line\n"
                      "\n"
                      "Percent=b\\%c.afm\n"
                      "Long=con\\\n"
                      "tinued.afm\n"
                      "Dot=./dot.afm\n"
                      "=nokey\n"
                      "noequals\n"
                      ".\n"
                      "//fonts\n"
                      "FontPFM\n"
                      "Foo=foo.pfm\n"
                      "Abs==/abs.pfm\n"
                      ".\n"
                      "Other\nX=y\n.\n");
    // At this point the file has not been read, so the search-0 lookup finds nothing. The search-1
    // lookups below read it.
    PageFixture f(false);
    EXPECT_EQ(find_resource(f.doc, "FontAFM", "Foo", 0), "(null)");  // nothing known yet
    // "==" keeps a value as written, a leading "./" is dropped, an escaped '=' stays in the key,
    // '%' starts a comment unless escaped, and a trailing backslash joins the next line. A line
    // without '=' or with an empty key gives no entry.
    const std::map<std::string, std::string> afm = {
        {"Foo", "foo.afm"},     {"Abs", "c:/x.afm"},      {"Esc\\=aped", "v.afm"},
        {"Commented", "a.afm"}, {"Percent", "b\\%c.afm"}, {"Long", "continued.afm"},
        {"Dot", "dot.afm"},     {"Ignored", "(null)"},    {"noequals", "(null)"}};
    for (const auto& [key, value] : afm) {
        EXPECT_EQ(find_resource(f.doc, "FontAFM", key.c_str(), 1), value) << key;
    }
    // The "//fonts" line sets a folder for later relative values, so Foo gains /fonts while the
    // "==" value keeps /abs.pfm. The FontAFM entries came before it and stay bare.
    EXPECT_EQ(find_resource(f.doc, "FontPFM", "Foo", 0), "/fonts/foo.pfm");
    EXPECT_EQ(find_resource(f.doc, "FontPFM", "Abs", 0), "/abs.pfm");
    EXPECT_EQ(find_resource(f.doc, "Other", "X", 1), "(null)");  // unknown category
    // The miss with search 1 is what reports the internal error.
    EXPECT_TRUE(f.reported(PwErrInternal));                      // searched and not found
}

// An unopenable file is reported once as PwErrWrite and marked read, so later lookups do not retry
// it. Resources added by hand still resolve, and the unknown category is not created, leaving one
// category.
TEST(ResourceFile, MissingFileIsReadOnceAndReported) {
    setenv(" ", "/nonexistent/quire-resource-file", 1);
    PageFixture f(false);
    EXPECT_EQ(pw_find_resource(f.doc, "FontAFM", "Foo", 1), nullptr);
    EXPECT_TRUE(f.reported(PwErrWrite));
    EXPECT_TRUE(pw_resource_lists(f.doc).fileRead);
    pw_add_resource(f.doc, "FontAFM", "Foo", "foo.afm", "");
    pw_add_resource(f.doc, "Unknown", "Foo", "foo.afm", "");
    EXPECT_EQ(find_resource(f.doc, "FontAFM", "Foo", 1), "foo.afm");
    EXPECT_EQ(pw_resource_lists(f.doc).categories.size(), 1u);
    unsetenv(" ");
}

// Without a setting there is no resource file, even when the working folder holds a file
// of the default name.
TEST(ResourceFile, OnlyAnExplicitSettingNamesTheFile) {
    // No setting names the file here, so a file of that name in the working folder must neither be
    // found nor cause an open failure.
    const TempFolder folder;
    const std::string& dir = folder.path();
    std::filesystem::create_directories(dir);
    write_file(dir + "/ ", "FontAFM\nFoo=/fonts/foo.afm\n.\n");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    PageFixture f(false);
    EXPECT_EQ(pw_find_resource(f.doc, "FontAFM", "Foo", 0), nullptr);
    EXPECT_FALSE(f.reported(PwErrWrite));  // nothing to open, nothing to report
    // EXPECT_ checks do not return early, so the working folder is restored before TempFolder
    // removes it.
    std::filesystem::current_path(before);
}

// Cuts at the first '%' not preceded by a backslash, keeping the backslash, then trims trailing
// spaces, tabs and line ends. A line that is all comment becomes empty.
TEST(ResourceFile, StripCommentKeepsEscapedPercent) {
    const std::pair<std::string, std::string> cases[] = {
        {"a=b % c", "a=b"}, {"% all", ""}, {"a\\%b \t\r\n", "a\\%b"}, {"x \t", "x"}};
    for (const auto& [in, out] : cases) {
        std::string line = in;
        pw_strip_comment(line);
        EXPECT_EQ(line, out) << in;
    }
}

// glyph_name_to_unicode gives 0 for an unknown, empty or null name. The reverse lookup needs the
// document and gives null for a code point with no name, such as private-use U+E000.
TEST(GlyphList, NamesAndValuesBothWays) {
    const std::pair<const char*, uint32_t> names[] = {
        {"A", 0x41},        {"space", 0x20}, {"Euro", 0x20AC}, {"Delta", 0x0394},
        {"Omega", 0x03A9},  {"mu", 0x03BC},  {"hyphen", 0x2D}, {"fraction", 0x2044},
        {"nosuchglyph", 0}, {"!", 0},        {"", 0}};
    for (const auto& [name, value] : names) EXPECT_EQ(glyph_name_to_unicode(name), value) << name;
    EXPECT_EQ(glyph_name_to_unicode(nullptr), 0u);
    PageFixture f(false);
    EXPECT_STREQ(unicode_to_glyph_name(f.doc, 0x20AC), "Euro");
    EXPECT_STREQ(unicode_to_glyph_name(f.doc, 0x0394), "Delta");
    EXPECT_EQ(unicode_to_glyph_name(f.doc, 0xE000), nullptr);
    // Every WinAnsi character's name leads back to the character.
    for (int code = 32; code < 256; ++code) {
        const uint16_t u = kPwWinAnsiUnicode[code];
        // Codes WinAnsi leaves undefined hold 0 in the table and are skipped.
        if (u == 0) continue;
        const char* name = unicode_to_glyph_name(f.doc, u);
        ASSERT_NE(name, nullptr) << code;
        EXPECT_EQ(glyph_name_to_unicode(name), u) << name;
    }
}

// A line is either a hex Unicode value and a code, or a glyph name and a code, with the code in
// decimal or hex. Unicode lines fill the names and the unicode table, while name lines fill only
// the names. A code outside 0..255 or a file mixing the two forms fails with -3, leaves slot 3
// empty and reports PwErrWrite.
TEST(EncodingFile, UnicodeAndGlyphNameFormsAndErrors) {
    const TempFolder dir;
    struct Case {
        const char* text;
        int code;
        const char* glyph;  // expected name at code, null: load fails
        uint16_t unicode;   // expected Unicode value at code (0: no table)
    } cases[] = {
        {"0x0041 65\n0x20AC 0x80\n\n", 65, "A", 0x41},
        {"0x0041 65\n0x20AC 0x80\n", 128, "Euro", 0x20AC},
        {"A 65\nEuro 0x80\n", 65, "A", 0},
        {"A 65\nB 256\n", 0, nullptr, 0},
        {"0x0041 65\nA 66\n", 0, nullptr, 0},
        {"0x0041 -1\n", 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        const std::string path = dir / "enc.txt";
        write_file(path, c.text);
        // A fresh document per case, so each successful load lands in slot 3.
        PageFixture f(false);
        const int slot = pw_load_encoding_file(f.doc, path.c_str(), "mine");
        if (c.glyph == nullptr) {
            EXPECT_EQ(slot, -3) << c.text;
            EXPECT_EQ(f.doc->fonts.encodings[3], nullptr);
            EXPECT_TRUE(f.reported(PwErrWrite));
            continue;
        }
        ASSERT_EQ(slot, 3) << c.text;
        const PwEncoding* e = f.doc->fonts.encodings[3];
        EXPECT_EQ(e->name, "mine");
        EXPECT_STREQ(e->glyphNames[c.code], c.glyph) << c.text;
        // No accepted case maps 66, so its name stays null.
        EXPECT_EQ(e->glyphNames[66], nullptr);
        EXPECT_EQ(e->unicode != nullptr ? e->unicode[c.code] : 0, c.unicode) << c.text;
    }
    PageFixture f(false);
    // A missing path and a folder both fail the same way.
    EXPECT_EQ(pw_load_encoding_file(f.doc, (dir / "missing").c_str(), "x"), -3);
    EXPECT_EQ(pw_load_encoding_file(f.doc, dir.path().c_str(), "x"), -3);  // a folder
}

// The numbers an AFM file states, read independently of the parser.
struct AfmNumbers {
    // One entry per keyword line, holding the rest of the line; emplace keeps the first of any
    // duplicates.
    std::map<std::string, std::string> globals;
    std::map<std::string, int> widthByName;
    // Only codes 0 and up; unencoded glyphs (C -1) appear by name only.
    std::map<int, int> widthByCode;
};

// Reads the AFM with sscanf, apart from pw_parse_afm, so the parser is checked against a second
// reading. "C " lines count only when code, width and name all scan.
AfmNumbers read_afm_numbers(const std::string& path) {
    AfmNumbers n;
    std::istringstream in(read_file(path));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("C ", 0) == 0) {
            int code = 0, wx = 0;
            char name[128] = {};
            if (std::sscanf(line.c_str(), "C %d ; WX %d ; N %127s", &code, &wx, name) == 3) {
                n.widthByName.emplace(name, wx);
                if (code >= 0) n.widthByCode[code] = wx;
            }
            continue;
        }
        const size_t space = line.find(' ');
        if (space != std::string::npos)
            n.globals.emplace(line.substr(0, space), line.substr(space + 1));
    }
    return n;
}

// Flags are PDF descriptor bits: 1 fixed pitch, 4 symbolic, 0x20 nonsymbolic, 0x40 italic and
// 0x40000 force bold. Encoding -1 keeps the font's own codes.
TEST(AfmFont, MetricsMatchTheFilesOwnNumbers) {
    struct Case {
        const char* file;
        int encoding;
        int flags;
        int stemV;
    } cases[] = {
        {"NimbusSans-Regular.afm", 0, 0x20, 109},
        {"NimbusSans-Bold.afm", 0, 0x20 | 0x40000, 165},  // no StdVW: from the weight
        {"NimbusMonoPS-Italic.afm", 1, 0x20 | 1 | 0x40, 109},
        {"StandardSymbolsPS.afm", -1, 4, 109},
    };
    for (const Case& c : cases) {
        const std::string path = kUrw + c.file;
        const AfmNumbers n = read_afm_numbers(path);
        // Empty globals mean the file could not be read.
        ASSERT_FALSE(n.globals.empty()) << path << " missing: run scripts/setup";
        PageFixture f(false);
        PwFont font;
        ASSERT_EQ(pw_load_afm_font(f.doc, font, n.globals.at("FontName").c_str(), c.encoding,
                                   path.c_str()),
                  1)
            << c.file;
        EXPECT_EQ(font.name, n.globals.at("FontName"));
        EXPECT_EQ(font.kind, PwFontType1);
        EXPECT_EQ(font.encoding, c.encoding);
        EXPECT_EQ(font.flags, c.flags) << c.file;
        EXPECT_EQ(font.stemV, c.stemV) << c.file;
        EXPECT_EQ(font.capHeight, std::stoi(n.globals.at("CapHeight")));
        EXPECT_EQ(font.xHeight, std::stoi(n.globals.at("XHeight")));
        EXPECT_EQ(font.underlinePosition, std::stoi(n.globals.at("UnderlinePosition")));
        EXPECT_FLOAT_EQ(font.italicAngle, std::stof(n.globals.at("ItalicAngle")));
        float box[4];
        std::sscanf(n.globals.at("FontBBox").c_str(), "%f %f %f %f", &box[0], &box[1], &box[2],
                    &box[3]);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(font.bbox[i], box[i]) << c.file;
        EXPECT_EQ(font.charMetrics.size(),
                  static_cast<size_t>(std::stoi(n.globals.at("StartCharMetrics"))));
        // A code the encoding leaves unnamed, or whose glyph the font lacks, takes the width of
        // the space.
        const int space = n.widthByName.at("space");
        for (int code = 0; code < 256; ++code) {
            int expected = space;
            // With an encoding, widths follow the glyph name at each code; with -1 they follow the
            // AFM's own codes.
            if (c.encoding >= 0) {
                const char* glyph = f.doc->fonts.encodings[c.encoding]->glyphNames[code];
                if (glyph != nullptr && n.widthByName.count(glyph))
                    expected = n.widthByName.at(glyph);
            } else if (n.widthByCode.count(code)) {
                expected = n.widthByCode.at(code);
            }
            EXPECT_EQ(font.widths[code], expected) << c.file << " code " << code;
        }
    }
}

// Weight Light gives stemV 71 in each accepted case. Without EncodingScheme the scheme is
// FontSpecific, and StandardEncoding is stored as AdobeStandardEncoding. The family name "Serif
// MM" sets kind 3. A count that differs from the C lines in either direction, an unknown keyword
// among the metrics, or a count beyond the cap fails. Text that ends after the globals, or has
// kerning and composite sections, parses.
TEST(AfmFont, ParserCasesAndFailures) {
    const std::string head = "StartFontMetrics 2.0\nFontName Test\nWeight Light\n";
    const std::string metrics =
        "C 32 ; WX 300 ; N space ; B 0 0 0 0 ;\n"
        "C 65 ; WX 600 ; N A ; B 1 2 3 4 ; L B AB ;\n";
    struct Case {
        std::string text;
        int ok;
        int kind;
        const char* scheme;
    } cases[] = {
        {head + "StartCharMetrics 2\n" + metrics + "EndCharMetrics\nEndFontMetrics\n", 1, 0,
         "FontSpecific"},
        {head + "EncodingScheme StandardEncoding\nFamilyName Serif MM\n", 1, 3,
         "AdobeStandardEncoding"},  // ends in the globals
        {head + "StartCharMetrics 1\n" + metrics + "EndCharMetrics\n", 0, 0, ""},  // too many
        {head + "StartCharMetrics 3\n" + metrics + "EndCharMetrics\n", 0, 0, ""},  // too few
        {head + "StartCharMetrics 2\n" + metrics + "XX 1\nEndCharMetrics\n", 0, 0, ""},
        {head + "StartCharMetrics 2\n" + metrics +
             "EndCharMetrics\nStartKernData\nStartKernPairs 1\nKPX A B -50\nEndKernPairs\n"
             "EndKernData\nStartComposites 1\nCC A 1 ; PCC B 0 0 ;\nEndComposites\n"
             "EndFontMetrics\n",
         1, 0, "FontSpecific"},
        {head + "StartCharMetrics 99999999\n", 0, 0, ""},  // beyond the cap
    };
    for (const Case& c : cases) {
        PageFixture f(false);
        PwFont font;
        ASSERT_EQ(pw_parse_afm(f.doc, c.text, font), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(font.kind, c.kind) << c.text;
        EXPECT_EQ(font.encodingScheme, c.scheme) << c.text;
        EXPECT_EQ(font.stemV, 71) << c.text;  // "Light"
        EXPECT_EQ(font.name, "Test");
    }
    // Entries keep file order and the code, name, width and box from each C line.
    PageFixture f(false);
    PwFont font;
    ASSERT_EQ(pw_parse_afm(f.doc, cases[0].text, font), 1);
    ASSERT_EQ(font.charMetrics.size(), 2u);
    EXPECT_EQ(font.charMetrics[1].code, 65);
    EXPECT_EQ(font.charMetrics[1].name, "A");
    EXPECT_EQ(font.charMetrics[1].wx, 600);
    EXPECT_EQ(font.charMetrics[1].bbox[3], 4);
}

// A PFM file with the fields the reader uses.
std::string make_pfm(uint16_t version, uint8_t charset, uint8_t family, const char* device,
                     const std::vector<uint16_t>& widths, uint8_t first = 32) {
    // Little-endian fields go at the offsets the reader uses. The name at 220 is reached through
    // the pointer at 139, and the width table through the pointer at 123.
    std::string d(260, '\0');
    auto put16 = [&](size_t at, int v) {
        d[at] = static_cast<char>(v & 0xFF);
        d[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, static_cast<int>(v & 0xFFFF));
        put16(at + 2, static_cast<int>(v >> 16));
    };
    put16(0, version);
    put16(74, 718);  // ascent
    d[80] = 1;       // italic
    put16(83, 700);  // weight
    d[85] = static_cast<char>(charset);
    d[90] = static_cast<char>(family);
    put16(93, 1000);  // maximum width
    d[95] = static_cast<char>(first);
    // For example, first 32 with three widths gives 34.
    d[96] = static_cast<char>(first + widths.size() - 1);
    put16(161, 700);   // cap height
    put16(163, 500);   // x height
    put16(167, 210);   // lower-case descent
    put16(169, -120);  // slant
    put16(179, 100);   // underline offset
    put16(181, 50);    // underline width
    std::memcpy(&d[199], device, std::strlen(device));
    put32(139, 220);
    std::memcpy(&d[220], "Pfm-Test", 9);
    put32(123, 240);
    // Cut to 240 so the widths appended next start where the pointer at 123 says.
    d.resize(240);
    for (uint16_t w : widths) {
        d += static_cast<char>(w & 0xFF);
        d += static_cast<char>(w >> 8);
    }
    return d;
}

// Family 0x10 sets the serif flag, and charset 0 takes encoding 0 with AdobeStandardEncoding. The
// slant of -120 tenths gives an angle of -12. Descent 210 and underline offset 100 are stored
// negated.
TEST(PfmFont, MetricsAndRefusals) {
    PageFixture f(false);
    PwFont font;
    ASSERT_EQ(pw_parse_pfm(f.doc, make_pfm(0x100, 0, 0x10, "PostScript", {250, 333, 444}), font),
              1);
    EXPECT_EQ(font.name, "Pfm-Test");
    EXPECT_EQ(font.encoding, 0);
    EXPECT_EQ(font.encodingScheme, "AdobeStandardEncoding");
    EXPECT_EQ(font.widths[31], 250);
    EXPECT_EQ(font.widths[32], 250);
    EXPECT_EQ(font.widths[33], 333);
    EXPECT_EQ(font.widths[34], 444);
    EXPECT_EQ(font.fixedPitch, 0);
    EXPECT_EQ(font.stemV, 165);  // 50 + (700 / 65)^2
    EXPECT_FLOAT_EQ(font.italicAngle, -12);
    EXPECT_EQ(font.capHeight, 700);
    EXPECT_EQ(font.xHeight, 500);
    EXPECT_EQ(font.descender, -210);
    EXPECT_EQ(font.ascender, 718);
    EXPECT_EQ(font.underlinePosition, -100);
    EXPECT_EQ(font.underlineThickness, 50);
    EXPECT_EQ(font.flags & 2, 2);  // Serif family
    const float box[4] = {-200, -210, 1000, 718};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(font.bbox[i], box[i]);

    // Charset 2 marks a symbol font, which keeps its own encoding and the FontSpecific scheme.
    ASSERT_EQ(pw_parse_pfm(f.doc, make_pfm(0x200, 2, 0, "PostScript", {500, 500}), font), 1);
    EXPECT_EQ(font.encoding, kPwEncodingBuiltin);
    EXPECT_EQ(font.encodingScheme, "FontSpecific");
    EXPECT_EQ(font.fixedPitch, 1);
    // The decorative family 0x50 counts as symbol even with charset 0.
    ASSERT_EQ(pw_parse_pfm(f.doc, make_pfm(0x100, 0, 0x50, "PostScript", {500}), font), 1);
    EXPECT_EQ(font.encoding, kPwEncodingBuiltin);  // decorative family: symbol

    // Refused: version 0x300, a device name other than PostScript, charset 77, a width table cut
    // short, and a file cut before the name pointer. Each returns 0.
    const std::string refused[] = {
        make_pfm(0x300, 0, 0, "PostScript", {500}),
        make_pfm(0x100, 0, 0, "PostScripX", {500}),
        make_pfm(0x100, 77, 0, "PostScript", {500}),                     // character set
        make_pfm(0x100, 0, 0, "PostScript", {500, 500}).substr(0, 241),  // extent table cut
        make_pfm(0x100, 0, 0, "PostScript", {500}).substr(0, 150),
    };
    for (const std::string& d : refused) EXPECT_EQ(pw_parse_pfm(f.doc, d, font), 0);
}

// Lookups by name through the resource file: AFM (with its Type 1 program embedded), PFM, and
// an AFM font in an encoding loaded from a file.
TEST(FontFiles, FontsFoundByNameRenderOnPages) {
    // No installed fonts, so each name resolves only through the resource file below.
    const NoInstalledFonts noInstalledFonts;
    const TempFolder dir;
    const std::string pfm = dir / "test.pfm";
    write_file(pfm, make_pfm(0x100, 0, 0, "PostScript", std::vector<uint16_t>(224, 600)));
    const std::string pfb = dir / "sans.pfb";
    // The Type 1 outline is rebuilt as a PFB so the AFM font has a program to embed.
    write_file(pfb, t1_to_pfb(kUrw + "NimbusSans-Regular.t1"));
    const std::string enc = dir / "enc.txt";
    write_file(enc, "0x0048 72\n0x0065 101\n0x006C 108\n0x006F 111\n0x20AC 0x80\n");
    // The leading "." closes the header. FontOutline gives the AFM font its program, and the PFM
    // font gets none.
    ResourceFile res(dir / "res", ".\nFontAFM\nNimbusSans-Regular=" + kUrw +
                                      "NimbusSans-Regular.afm\n.\n"
                                      "FontOutline\nNimbusSans-Regular=" +
                                      pfb +
                                      "\n.\n"
                                      "FontPFM\nPfm-Test=" +
                                      pfm + "\n.\nEncoding\nmyenc=" + enc + "\n.\n");
    struct Case {
        const char* name;
        const char* encoding;
        int embed;
        const char* pdf;
    } cases[] = {
        {"NimbusSans-Regular", "winansi", 1, "embedded.pdf"},
        {"NimbusSans-Regular", "winansi", 0, "metrics.pdf"},
        {"NimbusSans-Regular", "myenc", 1, "loaded-encoding.pdf"},
        {"Pfm-Test", "winansi", 0, "pfm.pdf"},
    };
    for (const Case& c : cases) {
        const PageResult r = font_page(dir / c.pdf, [&](PwDocument* doc) {
            return pw_find_font(doc, c.name, c.encoding, c.embed);
        });
        ASSERT_EQ(r.font, 0) << c.pdf;
        expect_valid(r.pdf);
        EXPECT_EQ(page_text(r.pdf).substr(0, 5), "Hello") << c.pdf;
        const std::string pdf = read_file(r.pdf);
        // The trailing space keeps /FontFile2 and /FontFile3 from matching.
        EXPECT_EQ(pdf.find("/FontFile ") != std::string::npos, c.embed == 1) << c.pdf;
    }
    // The same name and encoding again gives the first entry; an unknown name fails.
    PageFixture f(false);
    // A repeated name and encoding returns the first index and adds no font. An unknown name or
    // encoding gives -1.
    const int a = pw_find_font(f.doc, "NimbusSans-Regular", "winansi", 0);
    EXPECT_EQ(pw_find_font(f.doc, "NimbusSans-Regular", "winansi", 0), a);
    EXPECT_EQ(pw_find_font(f.doc, "No-Such-Font", "winansi", 0), -1);
    EXPECT_EQ(pw_find_font(f.doc, "NimbusSans-Regular", "no-such-encoding", 0), -1);
    EXPECT_EQ(f.doc->fonts.fonts.size(), 1u);
    // Embedding needs a program, and the PFM font has none, so the lookup fails with an order
    // error naming the font.
    EXPECT_EQ(pw_find_font(f.doc, "Pfm-Test", "winansi", 1), -1);  // no font program
    EXPECT_TRUE(f.reported(PwErrOrder, "Pfm-Test"));
}

// A loaded encoding may give a code a character that has no name in the glyph list: a font
// that shows that code gets a ToUnicode map of its shown codes; one that does not, none.
TEST(FontFiles, CharactersWithoutAGlyphNameGetAToUnicodeMap) {
    // Only the lookup reads the resource file; installed fonts are hidden so the AFM entry is the
    // one found.
    const NoInstalledFonts noInstalledFonts;
    const TempFolder dir;
    const std::string enc = dir / "enc.txt";
    // U+2C60 has no glyph list name, so code 0x80 cannot be described by a name in the encoding.
    write_file(enc, "0x0048 72\n0x0069 105\n0x2C60 0x80\n");
    ResourceFile res(dir / "res", ".\nFontAFM\nNimbusSans-Regular=" + kUrw +
                                      "NimbusSans-Regular.afm\n.\nEncoding\nmyenc=" + enc +
                                      "\n.\n");
    for (const std::string text : {"Hi\x80", "Hi"}) {
        const PageResult r = font_page(
            dir / "out.pdf",
            [](PwDocument* doc) { return pw_find_font(doc, "NimbusSans-Regular", "myenc", 0); },
            text);
        ASSERT_EQ(r.font, 0);
        expect_valid(r.pdf);
        // Only the three-byte text shows 0x80, so only it must produce a ToUnicode map and extract
        // as U+2C60.
        const bool outside = text.size() == 3;
        EXPECT_EQ(read_file(r.pdf).find("/ToUnicode") != std::string::npos, outside);
        EXPECT_EQ(page_text(r.pdf).substr(0, outside ? 5 : 2), outside ? "Hi\xE2\xB1\xA0" : "Hi");
    }
}

// Refusals and reports of font lookups name what they are about (the file, the font, the
// encoding), each once.
TEST(FontFiles, ReportsNameTheFileOrFont) {
    // Each case starts a fresh document, so its error count covers that call alone.
    const NoInstalledFonts noInstalledFonts;
    const TempFolder dir;
    const std::string broken = dir / "broken.ttf";
    // The first 4000 bytes of a real font: a file that opens but cannot be parsed.
    write_file(broken, read_file(kDejaVu + "DejaVuSans.ttf").substr(0, 4000));
    const std::string enc = dir / "enc.txt";
    write_file(enc, "0x0041 65\n0xE000 66\n");
    ResourceFile res(dir / "res", ".\nFontOutline\nBroken=" + broken +
                                      "\n.\nEncoding\nprivate=" + enc + "\n.\n");
    struct Case {
        const char* what;
        std::function<void(PwDocument*)> call;
        int cls;
        std::string message;
    } cases[] = {
        {"unknown encoding",
         [](PwDocument* doc) { pw_find_font(doc, "Helvetica", "no-such-encoding", 0); }, PwErrOrder,
         "no-such-encoding"},
        {"malformed font file", [](PwDocument* doc) { pw_find_font(doc, "Broken", "winansi", 0); },
         PwErrWrite, broken},
        {"character without a glyph name",
         [](PwDocument* doc) { pw_find_font(doc, "Helvetica", "private", 0); }, PwErrPageSize,
         "2 " + enc},
        {"no such font index",
         [](PwDocument* doc) {
             pw_begin_page(doc, 100, 100);
             pw_set_font(doc, 7, 10);
         },
         PwErrValue, "7"},
    };
    for (const Case& c : cases) {
        PageFixture f(false);
        c.call(f.doc);
        EXPECT_TRUE(f.reported(c.cls, c.message)) << c.what;
        EXPECT_EQ(std::count(f.errors.begin(), f.errors.end(), c.cls), 1) << c.what;
        // Every message must hold some text other than spaces.
        for (const std::string& m : f.messages)
            EXPECT_NE(m.find_first_not_of(' '), std::string::npos) << c.what;
    }
}

}  // namespace
