// TrueType and OpenType fonts from files: metrics and widths against the font's own tables,
// encodings chosen from the cmap, refusals, hostile data, and embedded fonts on pages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "../WriterTestUtil.h"
#include "FontFileFixture.h"
#include "writer/encryption.h"
#include "writer/fonts/font_output.h"
#include "writer/fonts/installed_fonts.h"
#include "writer/fonts/subset.h"
#include "writer/fonts/to_unicode.h"
#include "writer/fonts/truetype.h"

using namespace font_files;

namespace {

int scaled(double v, double upem) {
    const double x = v * 1000.0 / upem;
    return static_cast<int>(x >= 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5));
}

std::vector<int> numbers(const std::string& text) {
    std::vector<int> out;
    std::istringstream in(text);
    int v;
    while (in >> v) out.push_back(v);
    return out;
}

struct Load {
    int ok = 0;
    PwFont font;
    std::vector<int> errors;
};

Load load(const std::string& file, int encoding, int embed = 0) {
    Load l;
    PageFixture f(false);
    l.ok = pw_load_truetype_font(f.doc, l.font, "Requested", encoding, file.c_str(), embed);
    l.errors = f.errors;
    return l;
}

class TrueType : public ::testing::Test {
  protected:
    void SetUp() override {
        facts = truetype_facts();
        ASSERT_FALSE(facts.empty()) << "fontTools fixtures missing: run scripts/setup";
        upem = std::stoi(facts.find("upem")->second);
        for (auto it = facts.lower_bound("adv"); it != facts.upper_bound("adv"); ++it) {
            const std::vector<int> v = numbers(it->second);
            advance[v[0]] = v[1];
        }
    }
    std::string fixture(const char* name) { return truetype_fixtures() + "/" + name; }
    int width_of(uint32_t unicode) {
        return advance.count(unicode) ? advance[unicode] * 1000 / upem : -1;
    }

    const NoInstalledFonts noInstalledFonts;
    std::multimap<std::string, std::string> facts;
    std::map<uint32_t, int> advance;
    int upem = 0;
};

TEST_F(TrueType, MetricsAndWidthsMatchTheFontsTables) {
    Load l = load(fixture("base.ttf"), 0);
    ASSERT_EQ(l.ok, 1);
    const PwFont& font = l.font;
    EXPECT_EQ(font.kind, PwFontTrueType);
    EXPECT_EQ(font.encoding, 0);
    EXPECT_EQ(font.name, facts.find("fullname")->second);
    EXPECT_EQ(font.secondName, facts.find("psname")->second);
    EXPECT_EQ(font.encodingScheme, "AdobeStandardEncoding");
    const std::vector<int> box = numbers(facts.find("bbox")->second);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(font.bbox[i], scaled(box[i], upem)) << i;
    const std::vector<int> typo = numbers(facts.find("typo")->second);
    EXPECT_EQ(font.ascender, scaled(typo[0], upem));
    EXPECT_EQ(font.descender, scaled(typo[1], upem));
    const std::vector<int> underline = numbers(facts.find("underline")->second);
    EXPECT_EQ(font.underlinePosition, scaled(underline[0], upem));
    EXPECT_EQ(font.underlineThickness, scaled(underline[1], upem));
    EXPECT_EQ(facts.find("os2version")->second, "1");
    EXPECT_EQ(font.capHeight, 666);  // OS/2 version 1 has no cap height
    EXPECT_EQ(font.xHeight, 0);
    EXPECT_EQ(facts.find("weight")->second, "400");
    EXPECT_EQ(font.stemV, 87);
    EXPECT_EQ(font.flags, 0x20);
    EXPECT_EQ(font.fontData.size(), read_file(fixture("base.ttf")).size());
    const char* text = "Hello, World \xE9\x80";  // é and the euro sign in WinAnsi
    for (const unsigned char c : std::string(text)) {
        const uint32_t u = c == 0xE9 ? 0xE9 : c == 0x80 ? 0x20AC : c;
        EXPECT_EQ(font.widths[c], width_of(u)) << static_cast<int>(c);
    }
    // String measurement uses these widths.
    PageFixture f(false);
    f.doc->fonts.fonts.push_back(std::move(l.font));
    double expected = 0;
    for (const unsigned char c : std::string(text)) {
        expected += width_of(c == 0xE9 ? 0xE9 : c == 0x80 ? 0x20AC : c);
    }
    EXPECT_NEAR(pw_string_width(f.doc, text, 0, 10), expected * 10 / 1000, 1e-3);
}

TEST_F(TrueType, EncodingFollowsTheCmapAndRefusals) {
    struct Case {
        const char* file;
        int encoding;
        int embed;
        int ok;
        int result_encoding;
        int symbolic;
    } cases[] = {
        {"symbol.ttf", 0, 0, 1, -1, 1},  // winansi asked: builtin and Symbolic
        {"symbol.ttf", -1, 0, 1, -1, 1},
        {"symbol.ttf", 1, 0, 0, 0, 0},    // no Macintosh cmap
        {"maconly.ttf", 0, 0, 0, 0, 0},   // no Windows cmap
        {"maconly.ttf", -1, 0, 1, 1, 1},  // builtin: macroman, FontSpecific
        {"maconly.ttf", 1, 0, 1, 1, 1},
        {"base.ttf", -1, 0, 1, 0, 0},  // builtin with a Unicode cmap: winansi
        {"base.ttf", 1, 0, 1, 1, 0},
        {"restricted.ttf", 0, 0, 1, 0, 0},
        {"restricted.ttf", 0, 1, 0, 0, 0},  // may not be embedded
    };
    for (const Case& c : cases) {
        Load l = load(fixture(c.file), c.encoding, c.embed);
        ASSERT_EQ(l.ok, c.ok) << c.file << " " << c.encoding;
        if (!c.ok) continue;
        EXPECT_EQ(l.font.encoding, c.result_encoding) << c.file << " " << c.encoding;
        EXPECT_EQ((l.font.flags & 4) != 0, c.symbolic != 0) << c.file;
        if (c.encoding != c.result_encoding) {
            EXPECT_NE(std::find(l.errors.begin(), l.errors.end(), PwErrPageSize), l.errors.end());
        }
        // 'A' is measured through the cmap the encoding chose (0xF041 for the symbol font).
        EXPECT_EQ(l.font.widths[static_cast<unsigned char>('A')], width_of('A'))
            << c.file << " " << c.encoding;
    }
    Load v4 = load(fixture("os2v4.ttf"), 0);
    ASSERT_EQ(v4.ok, 1);
    EXPECT_EQ(v4.font.capHeight, scaled(1493, upem));
    EXPECT_EQ(v4.font.xHeight, scaled(1120, upem));
    Load bold = load(kDejaVu + "DejaVuSans-Bold.ttf", 0);
    ASSERT_EQ(bold.ok, 1);
    EXPECT_EQ(bold.font.stemV, 165);  // weight 700
    EXPECT_NE(bold.font.flags & 0x40000, 0);
    Load otf = load(kUrwOtf + "NimbusSans-Regular.otf", 0);
    ASSERT_EQ(otf.ok, 1);
    EXPECT_EQ(otf.font.kind, PwFontOpenTypeCff);
    EXPECT_GT(otf.font.cffLength, 0);
    EXPECT_EQ(otf.font.secondName, "NimbusSans-Regular");
}

// Every directory offset and every truncation of a font fails cleanly or loads (no reads
// outside the data: the sanitizers watch).
TEST_F(TrueType, HostileFontDataFailsCleanly) {
    const std::string original = read_file(fixture("base.ttf"));
    const std::string path = truetype_fixtures() + "/hostile.ttf";
    const size_t tables =
        (static_cast<unsigned char>(original[4]) << 8) | static_cast<unsigned char>(original[5]);
    auto set32 = [](std::string& s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
    };
    std::vector<std::string> variants;
    for (size_t i = 0; i < tables; ++i) {
        for (uint32_t value :
             {0xFFFFFFF0u, 0x7FFFFFFFu, static_cast<uint32_t>(original.size() - 2)}) {
            std::string offset = original, length = original;
            set32(offset, 12 + 16 * i + 8, value);
            set32(length, 12 + 16 * i + 12, value);
            variants.push_back(offset);
            variants.push_back(length);
        }
    }
    for (size_t cut : {size_t{0}, size_t{4}, size_t{11}, size_t{100}, original.size() / 2}) {
        variants.push_back(original.substr(0, cut));
    }
    std::string tables_count = original;
    tables_count[4] = tables_count[5] = '\xFF';
    variants.push_back(tables_count);
    for (const std::string& v : variants) {
        write_file(path, v);
        Load l = load(path, 0);
        if (!l.ok) {
            EXPECT_TRUE(l.font.fontData.empty());
        }
    }
}

// Header values no font has: a unitsPerEm outside 16..16384 (set with fontTools) and data
// that is neither TrueType, OpenType nor a collection. The same font with a plain unitsPerEm
// of 2048 loads.
TEST_F(TrueType, ImplausibleHeadersAreRefused) {
    const std::string dir = truetype_fixtures();
    const std::string script =
        "import sys\nfrom fontTools.ttLib import TTFont\n"
        "for upm in (8, 20000, 2048):\n"
        "    f = TTFont(sys.argv[1]); f['head'].unitsPerEm = upm\n"
        "    f.save(sys.argv[2] + '/upm%d.ttf' % upm)\n";
    const writer_test::RunResult made =
        writer_test::runPython(dir + "/upm.py", script, {fixture("base.ttf"), dir});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(load(dir + "/upm8.ttf", 0).ok, 0);
    EXPECT_EQ(load(dir + "/upm20000.ttf", 0).ok, 0);
    EXPECT_EQ(load(dir + "/upm2048.ttf", 0).ok, 1);
    std::string tagged = read_file(fixture("base.ttf"));
    tagged.replace(0, 4, "abcd");
    write_file(dir + "/tag.ttf", tagged);
    EXPECT_EQ(load(dir + "/tag.ttf", 0).ok, 0);
}

struct PageCase {
    const char* name;
    const char* file;
    int embed;
    bool encrypt;
    const char* fontFileKey;  // expected in the descriptor, null when not embedded
};

TEST_F(TrueType, FontsOnPagesRenderAndExtract) {
    const TempFolder dir;
    ResourceFile res(dir / "res", ".\nFontOutline\nSans=" + fixture("base.ttf") +
                                      "\nOtf=" + kUrwOtf + "NimbusSans-Regular.otf\n.\n");
    const PageCase cases[] = {
        {"Sans", "tt-whole.pdf", 1, false, "/FontFile2 "},
        {"Sans", "tt-whole-rc4.pdf", 1, true, "/FontFile2 "},
        {"Sans", "tt-plain.pdf", 0, false, nullptr},
        {"Otf", "otf-cff.pdf", 1, false, "/FontFile3 "},
    };
    for (const PageCase& c : cases) {
        const std::string pdf = dir / c.file;
        PageResult r = font_page(
            pdf,
            [&](PwDocument* doc) {
                if (c.encrypt) pw_set_encryption(doc, PwCryptRc4, 0xFFFFFFFC, 16, "owner", "");
                return pw_find_font(doc, c.name, "winansi", c.embed);
            },
            "Hello W\xE9rld \x80");
        ASSERT_EQ(r.font, 0) << c.file;
        expect_valid(pdf);
        EXPECT_EQ(page_text(pdf).substr(0, 16), "Hello W\xC3\xA9rld \xE2\x82\xAC") << c.file;
        const std::string bytes = read_file(pdf);
        if (c.fontFileKey != nullptr && !c.encrypt) {
            EXPECT_NE(bytes.find(c.fontFileKey), std::string::npos) << c.file;
        }
    }
    // The whole file is embedded: /Length1 is its size.
    const std::string bytes = read_file(dir / "tt-whole.pdf");
    const size_t length1 = bytes.find("/Length1 ");
    ASSERT_NE(length1, std::string::npos);
    const int ref = std::atoi(bytes.c_str() + length1 + 9);
    EXPECT_NE(show_object(dir / "tt-whole.pdf", ref)
                  .find(std::to_string(read_file(fixture("base.ttf")).size())),
              std::string::npos);
}

// The append path's writer: the second name as /BaseFont and the whole file embedded.
TEST_F(TrueType, AppendPathFontObject) {
    PageFixture f(false);
    Load l = load(fixture("base.ttf"), 0, 1);
    ASSERT_EQ(l.ok, 1);
    l.font.embed = 1;
    l.font.objectNumber = pw_new_object_id(f.doc);
    f.doc->fonts.fonts.push_back(std::move(l.font));
    const std::string out = f.run([&] { pw_write_fonts(f.doc); });
    EXPECT_NE(out.find("/Subtype /TrueType "), std::string::npos);
    EXPECT_NE(out.find("/BaseFont/DejaVuSans "), std::string::npos);
    EXPECT_NE(out.find("/FontFile2 "), std::string::npos);
    EXPECT_NE(out.find("/Length1 "), std::string::npos);
}

}  // namespace

// Characters above U+FFFF: the font's format 12 subtable (added with fontTools to a copy of
// DejaVu Sans) maps them, and the ToUnicode CMap writes them as surrogate pairs.
TEST(TrueTypeCmap12, SupplementaryCharacters) {
    const TempFolder folder;
    const std::string& dir = folder.path();
    std::filesystem::create_directories(dir);
    const std::string font = dir + "/cmap12.ttf";
    const std::string script =
        "from fontTools.ttLib import TTFont\n"
        "from fontTools.ttLib.tables._c_m_a_p import CmapSubtable\n"
        "f = TTFont('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf')\n"
        "m = dict(f.getBestCmap()); m[0x1F600] = m[0x41]\n"
        "t = CmapSubtable.newSubtable(12); t.platformID = 3; t.platEncID = 10; t.language = 0\n"
        "f['cmap'].tables = [x for x in f['cmap'].tables if x.format != 12] + [t]\n"
        "t.cmap = m\n"
        "f.save('" +
        font +
        "')\n"
        "print(f.getGlyphID(m[0x41]))\n";
    const writer_test::RunResult made = writer_test::runPython(dir + "/make.py", script);
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string data = read_file(font);
    PwTrueTypeReader r;
    r.data = reinterpret_cast<const uint8_t*>(data.data());
    r.size = data.size();
    ASSERT_TRUE(pw_read_truetype_tables(r));
    EXPECT_EQ(pw_tt_unicode_glyph(r, 0x1F600), uint32_t(std::stoul(made.out)));
    EXPECT_EQ(pw_tt_unicode_glyph(r, 0x41), uint32_t(std::stoul(made.out)));

    PageFixture f(false);
    const int32_t number = pw_new_object_id(f.doc);
    f.doc->compression = 0;
    pw_write_tounicode_cmap(f.doc, number, {0x41, 0x1F600});
    EXPECT_NE(f.output().find("<0002> <0002> <D83DDE00>"), std::string::npos);
    EXPECT_NE(f.output().find("<0001> <0001> <0041>"), std::string::npos);
}

// Embedded CFF outlines whose glyph names differ from the encoding's (a copy of Nimbus Sans
// with "germandbls", "mu" and "periodcentered" renamed by fontTools) get a /Differences array
// with the font's names, and render like the original; as "micro" and "ssharp" are outside
// the glyph list, a ToUnicode map of the shown codes keeps the text extractable.
namespace {

// In folder: orig.otf, Nimbus Sans with the characters of unicodes (fontTools subset), and
// renamed.otf, the same with the glyph names that the sed expressions change.
writer_test::RunResult make_renamed_nimbus(const std::string& folder, const std::string& unicodes,
                                           const std::string& renames) {
    return writer_test::run("cd '" + folder + "' && /usr/bin/python3 -m fontTools.subset " +
                            kUrwOtf + "NimbusSans-Regular.otf --unicodes=" + unicodes +
                            " --output-file=orig.otf && /usr/bin/python3 -m fontTools.ttx -q -o "
                            "r.ttx orig.otf && sed -i '" +
                            renames +
                            "' r.ttx && /usr/bin/python3 -m fontTools.ttx -q -o renamed.otf r.ttx");
}

}  // namespace

TEST(TrueTypeCff, GlyphNamesOtherThanTheEncodingsAreNamed) {
    const TempFolder dir;
    const std::string d = dir.path();
    const writer_test::RunResult made =
        make_renamed_nimbus(d, "U+0020-007E,U+00B5,U+00B7,U+00DF",
                            "s/\"germandbls\"/\"ssharp\"/g; s/\"periodcentered\"/\"middot\"/g; "
                            "s/\"mu\"/\"micro\"/g");
    ASSERT_EQ(made.status, 0) << made.err;
    ResourceFile res(d + "/res",
                     ".\nFontOutline\nOrig=" + d + "/orig.otf\nRenamed=" + d + "/renamed.otf\n.\n");
    std::string renders[2];
    int i = 0;
    for (const char* name : {"Orig", "Renamed"}) {
        const std::string pdf = d + "/" + name + ".pdf";
        const PageResult r = font_page(
            pdf, [&](PwDocument* doc) { return pw_find_font(doc, name, "winansi", 1); },
            "x\xDF\xB5\xB7x\xFF", false);
        ASSERT_EQ(r.font, 0) << name;
        expect_valid(pdf);
        const std::string ppm = pdf + ".ppm";
        writer_test::run("mutool draw -q -r 72 -o '" + ppm + "' '" + pdf + "'");
        renders[i++] = read_file(ppm);
    }
    EXPECT_NE(read_file(d + "/Renamed.pdf")
                  .find("/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [ 181 /micro "
                        "183 /middot 223 /ssharp ] >> "),
              std::string::npos);
    EXPECT_EQ(read_file(d + "/Orig.pdf").find("/Differences"), std::string::npos);
    EXPECT_FALSE(renders[0].empty());
    EXPECT_EQ(renders[0], renders[1]);
    EXPECT_EQ(read_file(d + "/Orig.pdf").find("/ToUnicode"), std::string::npos);
    const std::string renamed = read_file(d + "/Renamed.pdf");
    EXPECT_NE(renamed.find("/ToUnicode"), std::string::npos);
    EXPECT_NE(renamed.find("5 beginbfrange <78> <78> <0078> <B5> <B5> <00B5> <B7> <B7> <00B7> "
                           "<DF> <DF> <00DF> <FF> <FF> <00FF> endbfrange"),
              std::string::npos);
    EXPECT_EQ(page_text(d + "/Renamed.pdf"), page_text(d + "/Orig.pdf"));
    EXPECT_EQ(page_text(d + "/Renamed.pdf").substr(0, 10), "x\xC3\x9F\xC2\xB5\xC2\xB7x\xC3\xBF");
}

// Every FreeFont OpenType face, embedded, keeps the text of every WinAnsi character it shows:
// mutool extracts what iconv makes of the same bytes.
TEST(TrueTypeCff, FreeFontTextIsExtractable) {
    const TempFolder scratch;
    const std::string& dir = scratch.path();
    const std::string folder = "/usr/share/fonts/opentype/freefont/";
    const char* const faces[] = {
        "FreeMono",  "FreeMonoBold",  "FreeMonoBoldOblique", "FreeMonoOblique",
        "FreeSans",  "FreeSansBold",  "FreeSansBoldOblique", "FreeSansOblique",
        "FreeSerif", "FreeSerifBold", "FreeSerifBoldItalic", "FreeSerifItalic"};
    std::string resources = ".\nFontOutline\n";
    for (const char* face : faces) resources += std::string(face) + "=" + folder + face + ".otf\n";
    ResourceFile res(dir + "/res", resources + ".\n");
    std::string text = "\x80\x85\x8A\x91\x92\x93\x94\x96\x97\x99\x9C\x9F";
    for (int c = 0x21; c < 0x7F; ++c) text += static_cast<char>(c);
    for (int c = 0xA1; c <= 0xFF; ++c)
        if (c != 0xAD) text += static_cast<char>(c);
    std::string expected;
    ASSERT_TRUE(platform::convert_charset("CP1252", "UTF-8", text, expected, false));
    const std::string pdf = dir + "/freefont.pdf";
    {
        PageFixture f(false, pdf.c_str());
        f.doc->compression = 6;
        pw_begin_page(f.doc, 2400, 40 * 13);
        for (int i = 0; i < 12; ++i) {
            const int font = pw_find_font(f.doc, faces[i], "winansi", 1);
            ASSERT_EQ(font, i) << faces[i];
            pw_set_font(f.doc, font, 10);
            pw_show_text_at_n(f.doc, text.data(), static_cast<int>(text.size()), 10,
                              static_cast<float>(40 * (12 - i)));
        }
        pw_end_page(f.doc);
        pw_close_document(f.doc);
    }
    expect_valid(pdf);
    std::istringstream lines(page_text(pdf));
    std::string line;
    int matching = 0;
    while (std::getline(lines, line)) matching += line == expected ? 1 : 0;
    EXPECT_EQ(matching, 12) << page_text(pdf);
}

namespace {

void set_byte(std::string& s, size_t at, unsigned value) { s[at] = static_cast<char>(value); }

// Where a table's record (tag, checksum, offset, length) is in the file's directory.
size_t table_record(const std::string& font, const char* tag) {
    const size_t count =
        static_cast<unsigned char>(font[4]) << 8 | static_cast<unsigned char>(font[5]);
    for (size_t i = 0; i < count; ++i) {
        if (font.compare(12 + 16 * i, 4, tag) == 0) return 12 + 16 * i;
    }
    ADD_FAILURE() << tag;
    return 0;
}

// Offset and length of a table, read from the file's directory.
std::pair<size_t, size_t> table_range(const std::string& font, const char* tag) {
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(font[at + i]);
        return v;
    };
    const size_t record = table_record(font, tag);
    if (record == 0) return {0, 0};
    return {u32(record + 8), u32(record + 12)};
}

// Where the data of a CFF program's Top DICT begins: after the header and the Name INDEX, in
// the Top DICT INDEX of one entry.
size_t top_dict_start(const std::string& cff) {
    auto at = [&](size_t i) { return static_cast<unsigned char>(cff[i]); };
    auto offset = [&](size_t pos, size_t size) {
        size_t v = 0;
        for (size_t i = 0; i < size; ++i) v = v << 8 | at(pos + i);
        return v;
    };
    const size_t names = at(2), count = offset(names, 2), size = at(names + 2);
    const size_t top = names + 3 + (count + 1) * size - 1 + offset(names + 3 + count * size, size);
    return top + 3 + 2 * at(top + 2);
}

// Damaged copies of an OpenType (CFF) and a TrueType font: what the sfnt reader or the CFF
// parser cannot read, or whose Top DICT is malformed, is refused for embedding with a report
// naming the file (and loads without embedding where the tables a record needs are intact);
// what is accepted loads in mutool without a message. Damaged CID-keyed CFF fonts (fontTools
// still reads their ROS) are refused, never written as a simple Type1C font: one whose
// CharStrings offset is gone, and one whose Registry operand became 69 followed by the reserved
// byte 27, which leaves ROS second and with two operands (embedded, mutool drew every glyph
// as glyph 0).
TEST(TrueTypeDamaged, UnreadableProgramsAreRefused) {
    const TempFolder folder;
    const std::string& dir = folder.path();
    const std::string cid = dir + "/cid.otf";
    const std::string make =
        "/usr/bin/python3 -m fontTools.subset /usr/share/fonts/opentype/noto/"
        "NotoSansCJK-Regular.ttc --font-number=0 --unicodes=U+0020-007E,U+4E00-4E0F "
        "--output-file='" +
        cid + "'";
    ASSERT_EQ(writer_test::run(make).status, 0);
    const std::string damage =
        "import sys\nfrom fontTools.ttLib import TTFont\n"
        "f = TTFont(sys.argv[1])\n"
        "at = f.reader.tables['CFF '].offset + f['CFF "
        "'].cff.topDictIndex[0].rawDict['CharStrings']\n"
        "d = bytearray(open(sys.argv[1], 'rb').read())\n"
        "d[at:at + 2] = b'\\0\\0'\n"
        "open(sys.argv[2], 'wb').write(bytes(d))\n"
        "print(TTFont(sys.argv[2])['CFF '].cff.topDictIndex[0].ROS)\n"
        "d = bytearray(open(sys.argv[1], 'rb').read())\n"
        "ros = bytes.fromhex('f81bf81c8b0c1e')\n"  // Registry 391, Ordering 392, 0, ROS
        "at = d.find(ros)\n"
        "assert at > 0 and d.find(ros, at + 1) < 0\n"
        "d[at] = 0x69\n"
        "open(sys.argv[3], 'wb').write(bytes(d))\n"
        "top = TTFont(sys.argv[3])['CFF '].cff.topDictIndex[0]\n"
        "print(top.ROS[1:], 'FDArray' in top.rawDict)\n";
    const writer_test::RunResult damaged = writer_test::runPython(
        dir + "/damage.py", damage, {cid, dir + "/cid-damaged.otf", dir + "/cid-ros.otf"});
    ASSERT_EQ(damaged.status, 0) << damaged.err;
    EXPECT_EQ(damaged.out, "('Adobe', 'Identity', 0)\n('Identity', 0) True\n");

    const std::string otf = read_file(kUrwOtf + "NimbusSans-Regular.otf");
    const std::string ttf =
        read_file("/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf");
    ASSERT_FALSE(otf.empty() || ttf.empty()) << "font packages missing: run scripts/setup";
    const std::pair<size_t, size_t> cff_range = table_range(otf, "CFF ");
    const std::pair<size_t, size_t> glyf_range = table_range(ttf, "glyf");
    const size_t cff = cff_range.first, cff_length = cff_range.second;
    const size_t glyf = glyf_range.first, glyf_length = glyf_range.second;
    auto flip = [](std::string& d, size_t at, unsigned bits) {
        set_byte(d, at, static_cast<unsigned char>(d[at]) ^ bits);
    };
    struct Case {
        const char* name;
        std::string data;
        bool embedded;
        bool loads;                                          // without embedding
        std::function<void(std::string&)> damage = nullptr;  // applied to data
    };
    std::vector<Case> cases = {
        {"Otf", otf, true, true},
        {"OtfCut", otf.substr(0, otf.size() / 2), false, false},
        {"CffHeaderOffSize", otf, false, true, [&](std::string& d) { set_byte(d, cff + 3, 130); }},
        {"CffNameIndexOffSize", otf, false, true,
         [&](std::string& d) { set_byte(d, cff + 6, 65); }},
        {"CffTableMoved", otf, false, true,
         [&](std::string& d) { flip(d, table_record(d, "CFF ") + 10, 0x10); }},
        {"CffLastGlyphChanged", otf, true, true,
         [&](std::string& d) { flip(d, cff + cff_length - 30, 1); }},
        // The Top DICT's first byte (an operand) becomes the reserved operator byte 27.
        {"CffTopDictReservedOperator", otf, false, true,
         [&](std::string& d) {
             set_byte(d, cff + top_dict_start(otf.substr(cff, cff_length)), 27);
         }},
        {"Ttf", ttf, true, true},
        {"TtfLocaOutside", ttf, false, false,
         [&](std::string& d) { set_byte(d, table_record(d, "loca") + 9, 4); }},
        {"TtfGlyphChanged", ttf, true, true,
         [&](std::string& d) { flip(d, glyf + glyf_length - 40, 1); }},
        {"CidDamaged", read_file(dir + "/cid-damaged.otf"), false, true},
        {"CidRosDamaged", read_file(dir + "/cid-ros.otf"), false, true},
    };
    std::string outlines = ".\nFontOutline\n";
    for (Case& c : cases) {
        if (c.damage) c.damage(c.data);
        write_file(dir + "/" + c.name, c.data);
        outlines += std::string(c.name) + "=" + dir + "/" + c.name + "\n";
    }
    ResourceFile res(dir + "/res", outlines + ".\n");
    const NoInstalledFonts noInstalledFonts;
    for (const Case& c : cases) {
        const std::string file = dir + "/" + c.name;
        const PageResult r = font_page(dir + "/" + c.name + ".pdf", [&](PwDocument* doc) {
            return pw_find_font(doc, c.name, "winansi", 1);
        });
        EXPECT_EQ(r.font >= 0, c.embedded) << c.name;
        if (c.embedded) {
            expect_valid(r.pdf);
            EXPECT_EQ(page_text(r.pdf).substr(0, 5), "Hello") << c.name;
            continue;
        }
        PageFixture f(false);
        EXPECT_EQ(pw_find_font(f.doc, c.name, "winansi", 1), -1) << c.name;
        EXPECT_TRUE(f.reported(PwErrWrite, file)) << c.name;
        EXPECT_EQ(pw_find_font(f.doc, c.name, "winansi", 0) >= 0, c.loads) << c.name;
    }
}

// For each font file: the sum of its 32-bit words (zero-padded) in hexadecimal and its
// PostScript name, computed by python and fontTools, which check every table's checksum.
std::string face_checksums(const std::vector<std::string>& files) {
    std::string script =
        "import struct\nfrom fontTools.ttLib import TTFont\n"
        "for path in [";
    for (const std::string& f : files) script += "'" + f + "', ";
    script +=
        "]:\n"
        "    d = open(path, 'rb').read()\n"
        "    d += bytes(-len(d) % 4)\n"
        "    total = sum(struct.unpack('>%dI' % (len(d) // 4), d)) & 0xFFFFFFFF\n"
        "    f = TTFont(path, checkChecksums=2)\n"
        "    for tag in f.reader.keys():\n"
        "        f.reader[tag]\n"
        "    print('%08X %s' % (total, f['name'].getDebugName(6)))\n";
    const writer_test::RunResult run = writer_test::runPython(files[0] + ".py", script);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

// A collection of two TrueType faces (made with fontTools from Liberation Serif and DejaVu
// Sans) named as a font-outline resource: its first face alone is embedded, as a font file
// fontTools reads with valid checksums and whose tables are Liberation Serif's; the text
// renders and extracts.
TEST(TrueTypeCollection, TheFaceAloneIsEmbedded) {
    const TempFolder folder;
    const std::string& dir = folder.path();
    const std::string serif = "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";
    const std::string make =
        "from fontTools.ttLib import TTFont\n"
        "from fontTools.ttLib.ttCollection import TTCollection\n"
        "c = TTCollection()\n"
        "c.fonts = [TTFont('" +
        serif + "'), TTFont('" + kDejaVu +
        "DejaVuSans.ttf')]\n"
        "c.save('" +
        dir + "/two.ttc')\n";
    ASSERT_EQ(writer_test::runPython(dir + "/make.py", make).status, 0);
    ResourceFile res(dir + "/res", ".\nFontOutline\nTwo=" + dir + "/two.ttc\n.\n");
    const NoInstalledFonts noInstalledFonts;
    const PageResult r = font_page(
        dir + "/two.pdf", [](PwDocument* doc) { return pw_find_font(doc, "Two", "winansi", 1); },
        "Hello W\xE9rld");
    ASSERT_EQ(r.font, 0);
    expect_valid(r.pdf);
    EXPECT_EQ(page_text(r.pdf).substr(0, 12), "Hello W\xC3\xA9rld");
    const std::string pdf = read_file(r.pdf);
    const size_t key = pdf.find("/FontFile2 ");
    ASSERT_NE(key, std::string::npos);
    const std::string program =
        run_command("qpdf --show-object=" + std::to_string(std::atoi(pdf.c_str() + key + 11)) +
                        " --filtered-stream-data '" + r.pdf + "'",
                    nullptr, true);
    EXPECT_LT(program.size(), read_file(dir + "/two.ttc").size() / 2);
    EXPECT_EQ(program.compare(0, 4, std::string("\0\1\0\0", 4)), 0);
    write_file(dir + "/embedded.ttf", program);
    const std::string compare =
        "from fontTools.ttLib import TTFont\n"
        "f = TTFont('" +
        dir +
        "/embedded.ttf', checkChecksums=2)\n"
        "g = TTFont('" +
        serif +
        "')\n"
        "tags = sorted(t for t in g.reader.keys() if t != 'head')\n"
        "print(sorted(f.reader.keys()) == sorted(g.reader.keys()), "
        "all(f.reader[t] == g.reader[t] for t in tags), f['name'].getDebugName(4))\n";
    const writer_test::RunResult read = writer_test::runPython(dir + "/compare.py", compare);
    EXPECT_EQ(read.out, "True True Liberation Serif\n") << read.err;
    EXPECT_EQ(face_checksums({dir + "/embedded.ttf"}), "B1B0AFBA LiberationSerif\n");
}

// Faces of Noto Sans CJK's collection (CFF outlines) extracted as font files of their own: each
// reads in fontTools with valid table checksums, and head.checkSumAdjustment makes the whole
// file sum to 0xB1B0AFBA, as a font file's must.
TEST(TrueTypeCollection, ExtractedFacesHaveTheirOwnChecksumAdjustment) {
    const TempFolder folder;
    const std::string& dir = folder.path();
    const std::string ttc = read_file("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
    ASSERT_FALSE(ttc.empty()) << "fonts-noto-cjk missing: run scripts/setup";
    const std::vector<uint8_t> data(ttc.begin(), ttc.end());
    std::vector<std::string> faces;
    for (uint32_t index : {0u, 3u}) {
        std::vector<uint8_t> face;
        ASSERT_TRUE(pw_collection_face(data, index, face)) << index;
        faces.push_back(dir + "/face" + std::to_string(index) + ".otf");
        write_file(faces.back(), std::string(face.begin(), face.end()));
    }
    EXPECT_EQ(face_checksums(faces),
              "B1B0AFBA NotoSansCJKjp-Regular\nB1B0AFBA NotoSansCJKtc-Regular\n");
}

// Encoding files used with embedded CFF outlines: the /Differences name each code's glyph by
// the font's own name (FreeSerif's "ssharp" and "micro", the renamed glyphs of a copy of Nimbus
// Sans), so that no shown glyph is .notdef (mutool trace); the renamed copy renders and
// extracts like the original.
TEST(TrueTypeCff, EncodingFilesNameTheFontsGlyphs) {
    const TempFolder folder;
    const std::string& dir = folder.path();
    const writer_test::RunResult made = make_renamed_nimbus(
        dir, "U+0020-007E,U+00B5,U+00DF,U+00E9,U+03BC",
        "s/\"germandbls\"/\"ssharp\"/g; s/\"mu\"/\"micro\"/g; s/\"H\"/\"uni0048\"/g; "
        "s/\"e\"/\"uni0065\"/g");
    ASSERT_EQ(made.status, 0) << made.err;
    write_file(dir + "/names.enc",
               "H 72\ne 0x65\nl 108\no 111\nspace 32\ngermandbls 223\neacute 233\n");
    write_file(dir + "/unicode.enc",
               "0x0048 72\n0x0065 101\n0x006C 108\n0x006F 111\n0x0020 32\n"
               "0x00DF 223\n0x00B5 181\n0x00E9 233\n");
    ResourceFile res(dir + "/res",
                     ".\nFontOutline\nFreeSerif=/usr/share/fonts/opentype/freefont/"
                     "FreeSerif.otf\nOrig=" +
                         dir + "/orig.otf\nRenamed=" + dir + "/renamed.otf\n.\nEncoding\nnames=" +
                         dir + "/names.enc\nunicode=" + dir + "/unicode.enc\n.\n");
    const NoInstalledFonts noInstalledFonts;
    // The glyph list reads "mu" as U+03BC: the names file leaves it out.
    const std::pair<std::string, std::string> texts[] = {{"names", "Hello \xDF\xE9"},
                                                         {"unicode", "Hello \xDF\xB5\xE9"}};
    for (const auto& pair : texts) {
        const std::string& encoding = pair.first;
        const std::string& shown = pair.second;
        std::map<std::string, std::string> text, render;
        for (const std::string font : {"Orig", "Renamed", "FreeSerif"}) {
            const std::string pdf = dir + "/" + font + "-" + encoding + ".pdf";
            const PageResult r = font_page(
                pdf,
                [&](PwDocument* doc) {
                    return pw_find_font(doc, font.c_str(), encoding.c_str(), 1);
                },
                shown);
            ASSERT_EQ(r.font, 0) << font << " " << encoding;
            expect_valid(pdf);
            const std::string trace = run_command("mutool trace '" + pdf + "'", nullptr, true);
            EXPECT_EQ(count_of(trace, "glyph=\""), shown.size()) << font << " " << encoding;
            EXPECT_EQ(trace.find("glyph=\".notdef\""), std::string::npos)
                << font << " " << encoding << trace;
            text[font] = page_text(pdf);
            writer_test::run("mutool draw -q -r 72 -o '" + pdf + ".ppm' '" + pdf + "'");
            render[font] = read_file(pdf + ".ppm");
        }
        std::string expected;
        ASSERT_TRUE(platform::convert_charset("CP1252", "UTF-8", shown, expected, false));
        EXPECT_EQ(text["Orig"].substr(0, expected.size()), expected) << encoding;
        EXPECT_EQ(text["Renamed"], text["Orig"]) << encoding;
        EXPECT_EQ(text["FreeSerif"], text["Orig"]) << encoding;
        EXPECT_FALSE(render["Orig"].empty());
        EXPECT_TRUE(render["Renamed"] == render["Orig"]) << encoding;
    }
}

}  // namespace
