// The generated standard-font and encoding tables against the files they were made from.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "reader/BuiltinFontData.h"
#include "writer/content/PageFixture.h"
#include "writer/fonts/EncodingData.h"
#include "writer/fonts/StandardFontData.h"

namespace {

// Holds one AFM file as read by read_afm: header keeps the first value of each keyword found
// outside the metrics section, and metrics keeps every "C" line of that section in file order.
struct Afm {
    std::map<std::string, std::string> header;
    std::vector<std::tuple<int, int, std::string>> metrics;  // code, width, name
};

// Pulls the font's AFM out of the pdfbox jar with unzip -p; a failing status fails the test, but
// parsing still runs on whatever text came back, so later assertions report too.
Afm read_afm(const std::string& font) {
    int status = -1;
    const std::string text = run_command(
        "unzip -p /usr/share/java/pdfbox2.jar org/apache/pdfbox/resources/afm/" + font + ".afm",
        &status);
    EXPECT_EQ(status, 0) << text;
    Afm afm;
    std::istringstream in(text);
    std::string line;
    bool metrics = false;
    while (std::getline(in, line)) {
        // Drops a trailing carriage return so CRLF files give the same keywords and values as LF
        // files.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Both markers are tested before the "C " check, so the StartCharMetrics and
        // EndCharMetrics lines themselves never reach the header map.
        if (line.rfind("StartCharMetrics", 0) == 0) metrics = true;
        if (line.rfind("EndCharMetrics", 0) == 0) metrics = false;
        if (metrics && line.rfind("C ", 0) == 0) {
            int code = 0, width = 0;
            char name[64] = {};
            // Each metric line must give code, WX and N in that order; an unencoded glyph keeps
            // its code of -1, and %63s leaves room for the terminator in name[64].
            EXPECT_EQ(std::sscanf(line.c_str(), "C %d ; WX %d ; N %63s", &code, &width, name), 3);
            afm.metrics.emplace_back(code, width, name);
        } else if (!metrics) {
            const size_t blank = line.find(' ');
            // Only the first occurrence of a keyword is kept, so a repeated keyword such as
            // Comment does not overwrite the earlier value.
            if (blank != std::string::npos && !afm.header.count(line.substr(0, blank))) {
                afm.header[line.substr(0, blank)] = line.substr(blank + 1);
            }
        }
    }
    return afm;
}

// Reads blank-separated numbers as doubles and truncates each toward zero, so "-12.5 7" gives -12
// and 7; reading stops at the first token that is not a number.
std::vector<int> numbers(const std::string& text) {
    std::vector<int> out;
    std::istringstream in(text);
    double v;
    while (in >> v) out.push_back(static_cast<int>(v));
    return out;
}

TEST(StandardFontData, ReaderTablesMatchTheAfmFiles) {
    for (const BuiltinFontData& font : kBuiltinFontData) {
        const Afm afm = read_afm(font.name);
        ASSERT_EQ(font.widthCount, static_cast<int>(afm.metrics.size())) << font.name;
        for (int i = 0; i < font.widthCount; ++i) {
            EXPECT_EQ(font.widths[i].name, std::get<2>(afm.metrics[i])) << font.name;
            EXPECT_EQ(font.widths[i].width, std::get<1>(afm.metrics[i])) << font.name;
        }
        const std::vector<int> box = numbers(afm.header.at("FontBBox"));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(font.bbox[i], box[i]) << font.name;
        // An AFM without Ascender counts as symbolic: ascent and descent then come from the
        // FontBBox top (box[3]) and bottom (box[1]).
        const bool symbolic = afm.header.count("Ascender") == 0;
        EXPECT_EQ(font.ascent, symbolic ? box[3] : numbers(afm.header.at("Ascender"))[0]);
        EXPECT_EQ(font.descent, symbolic ? box[1] : numbers(afm.header.at("Descender"))[0]);
        const std::string name = font.name;
        // The reader tables must hold exactly as many widths as the AFM has metric lines: 190 for
        // Symbol, 202 for ZapfDingbats, 315 for each other font.
        const int expected = name == "Symbol" ? 190 : name == "ZapfDingbats" ? 202 : 315;
        EXPECT_EQ(font.widthCount, expected) << name;
    }
}

TEST(StandardFontData, WriterRecordsMatchTheAfmFiles) {
    for (const PwCoreFontRecord& font : kPwCoreFonts) {
        const Afm afm = read_afm(font.name);
        std::map<std::string, int> by_name;
        std::map<int, int> by_code;
        for (const auto& [code, width, name] : afm.metrics) {
            by_name[name] = width;
            if (code >= 0) by_code[code] = width;
        }
        // Encoding -1 marks a symbolic font, whose widths follow the AFM's own codes; the others
        // go through the WinAnsi glyph names, and any code with no glyph takes the width of space.
        const bool symbolic = font.encoding == -1;
        for (int c = 0; c < 256; ++c) {
            int expected = by_name.at("space");
            if (symbolic && by_code.count(c)) expected = by_code.at(c);
            if (!symbolic && kPwWinAnsiGlyphNames[c] && by_name.count(kPwWinAnsiGlyphNames[c])) {
                expected = by_name.at(kPwWinAnsiGlyphNames[c]);
            }
            EXPECT_EQ(font.widths[c], expected) << font.name << " code " << c;
        }
        EXPECT_EQ(font.stemV, numbers(afm.header.at("StdVW"))[0]);
        EXPECT_EQ(font.stemH, numbers(afm.header.at("StdHW"))[0]);
        EXPECT_EQ(font.italicAngle, std::stof(afm.header.at("ItalicAngle")));
        EXPECT_EQ(font.underlinePosition, -100);
        EXPECT_EQ(font.underlineThickness, 50);
        if (!symbolic) {
            EXPECT_EQ(font.capHeight, numbers(afm.header.at("CapHeight"))[0]);
            EXPECT_EQ(font.xHeight, numbers(afm.header.at("XHeight"))[0]);
            EXPECT_EQ(font.ascender, numbers(afm.header.at("Ascender"))[0]);
        }
    }
}

// Linear search by name; an unknown name throws runtime_error carrying that name, which fails the
// calling test.
const PwCoreFontRecord& core(const std::string& name) {
    for (const PwCoreFontRecord& f : kPwCoreFonts) {
        if (name == f.name) return f;
    }
    throw std::runtime_error(name);
}

// Fixed numbers that do not depend on read_afm, so a parsing error that skews both the tables and
// the AFM reading still shows here.
TEST(StandardFontData, PinnedValues) {
    const PwCoreFontRecord& courier = core("Courier");
    EXPECT_EQ(courier.ascender, 629);
    EXPECT_EQ(courier.descender, -157);
    EXPECT_EQ(courier.bbox[0], -23);
    EXPECT_EQ(courier.bbox[3], 805);
    for (int c = 0; c < 256; ++c) EXPECT_EQ(courier.widths[c], 600);
    const PwCoreFontRecord& helvetica = core("Helvetica");
    EXPECT_EQ(helvetica.ascender, 718);
    EXPECT_EQ(helvetica.descender, -207);
    EXPECT_EQ(helvetica.widths[static_cast<unsigned char>('A')], 667);
    EXPECT_EQ(helvetica.widths[static_cast<unsigned char>(' ')], 278);
    EXPECT_EQ(helvetica.widths[128], 556);                      // Euro
    EXPECT_EQ(helvetica.widths[0x7F], helvetica.widths[0x95]);  // bullet stand-ins
    EXPECT_EQ(core("Times-Roman").widths[128], 500);
    EXPECT_EQ(core("Symbol").widths[0xF0], 250);  // no glyph: the space's width
    EXPECT_EQ(core("ZapfDingbats").widths[0], 278);
}

TEST(StandardFontData, Encodings) {
    EXPECT_STREQ(kPwWinAnsiGlyphNames[0x80], "Euro");
    for (int c : {127, 129, 141, 143, 144, 157}) EXPECT_STREQ(kPwWinAnsiGlyphNames[c], "bullet");
    EXPECT_STREQ(kPwWinAnsiGlyphNames[160], "space");
    EXPECT_STREQ(kPwWinAnsiGlyphNames[173], "hyphen");
    EXPECT_EQ(kPwWinAnsiUnicode[0x80], 0x20AC);
    EXPECT_EQ(kPwWinAnsiGlyphNames[31], nullptr);
    for (int c : {173, 176, 178, 179, 182, 186, 189, 195, 197, 198, 215, 240, 127, 0}) {
        EXPECT_EQ(kPwMacRomanGlyphNames[c], nullptr) << c;
    }
    EXPECT_STREQ(kPwMacRomanGlyphNames[0x80], "Adieresis");
    // EBCDIC against glibc's IBM037 outside the exceptions.
    const std::map<int, const char*> exceptions = {
        {65, "space"},        {95, "asciicircum"},   {96, "minus"},      {160, "mu"},
        {173, "bracketleft"}, {176, "logicalnot"},   {179, "dotaccent"}, {186, "Yacute"},
        {187, "dieresis"},    {189, "bracketright"}, {202, "hyphen"}};
    for (const auto& [code, name] : exceptions) EXPECT_STREQ(kPwEbcdicGlyphNames[code], name);
    EXPECT_EQ(kPwEbcdicUnicode[96], 0x2212);
    // Every code 0..255 is written once so iconv converts the whole single-byte code page in one
    // run.
    std::string bytes;
    for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
    const TempFolder dir;
    std::FILE* f = std::fopen((dir / "in").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    const std::string utf16 = run_command("iconv -f IBM037 -t UTF-16BE '" + (dir / "in") + "'");
    // IBM037 maps each byte to one character, so 256 input bytes must give 512 bytes of UTF-16BE.
    ASSERT_EQ(utf16.size(), 512u);
    for (int c = 0; c < 256; ++c) {
        // Joins each big-endian pair into one code unit, e.g. bytes 0x00 0x41 give 0x41.
        const int u = (static_cast<unsigned char>(utf16[2 * c]) << 8) |
                      static_cast<unsigned char>(utf16[2 * c + 1]);
        if (exceptions.count(c)) continue;
        // C0 controls (below 0x20) and 0x7F..0x9F must have Unicode 0 and no glyph name; every
        // other code must match iconv's code unit exactly.
        const bool control = u < 0x20 || (u >= 0x7F && u <= 0x9F);
        EXPECT_EQ(kPwEbcdicUnicode[c], control ? 0 : u) << c;
        EXPECT_EQ(kPwEbcdicGlyphNames[c] == nullptr, control) << c;
    }
}

}  // namespace
