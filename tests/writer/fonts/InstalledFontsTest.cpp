// Installed fonts found by exact name through a private fontconfig configuration, their four
// output forms, and TrueType subsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "../WriterTestUtil.h"
#include "FontFileFixture.h"
#include "writer/encryption.h"
#include "writer/fonts/installed_fonts.h"
#include "writer/fonts/subset.h"
#include "writer/fonts/truetype.h"

using namespace font_files;

namespace {

class InstalledFonts : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        scratch_ = std::make_unique<TempFolder>();
        const std::string& dir = scratch_->path();
        std::filesystem::create_directories(dir + "/fonts");
        for (const char* name : {"base.ttf", "cjk.ttf"}) {
            std::filesystem::copy_file(truetype_fixtures() + "/" + name, dir + "/fonts/" + name);
        }
        std::filesystem::copy_file(kUrwOtf + "NimbusSans-Regular.otf",
                                   dir + "/fonts/NimbusSans-Regular.otf");
        // The same face as Type 1, listed first (files are listed by name): the lookup goes on
        // to the face the loader can read.
        std::filesystem::copy_file("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1",
                                   dir + "/fonts/A-NimbusSans-Regular.t1");
        // A CID-keyed OpenType font derived from Noto Sans CJK with fontTools.
        const std::string derive =
            "/usr/bin/python3 -m fontTools.subset /usr/share/fonts/opentype/noto/"
            "NotoSansCJK-Regular.ttc --font-number=0 --unicodes=U+4E00-4E0F --output-file='" +
            dir + "/fonts/cid.otf'";
        cidFont_ = std::system(derive.c_str()) == 0;
        config_ = dir + "/fonts.conf";
        write_file(config_,
                   "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                   "<fontconfig><dir>" +
                       dir + "/fonts</dir><cachedir>" + dir + "/cache</cachedir></fontconfig>\n");
        folder_ = dir;
    }
    static void TearDownTestSuite() { scratch_.reset(); }
    void SetUp() override {
        const std::string config = config_;
        pw_set_installed_font_source([config] { return platform::list_installed_fonts(config); });
    }
    void TearDown() override { pw_set_installed_font_source(nullptr); }

    static std::unique_ptr<TempFolder> scratch_;  // the suite's folder, removed after it
    static std::string config_, folder_;
    static bool cidFont_;
};
std::unique_ptr<TempFolder> InstalledFonts::scratch_;
std::string InstalledFonts::config_, InstalledFonts::folder_;
bool InstalledFonts::cidFont_ = false;

// A CID-keyed CFF program cannot be embedded as a simple font's program: the font is refused
// for embedding (never written as a program of .notdef glyphs) and loads without it.
TEST_F(InstalledFonts, CidKeyedOpenTypeIsRefusedForEmbedding) {
    ASSERT_TRUE(cidFont_);
    PageFixture f(false);
    EXPECT_EQ(pw_load_installed_font(f.doc, "NotoSansCJKjp-Regular", 1), -1);
    EXPECT_TRUE(f.reported(PwErrValue));
    EXPECT_GE(pw_load_installed_font(f.doc, "NotoSansCJKjp-Regular", 0), 0);
}

// The refusal holds on every path that loads the font program, with the same report: a
// font-outline resource naming the derived font or Noto's own collection, and the installed
// font reached through pw_find_font. Without embedding each loads and is written unembedded.
TEST_F(InstalledFonts, CidKeyedOpenTypeIsRefusedOnEveryPath) {
    ASSERT_TRUE(cidFont_);
    const std::string noto = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    ResourceFile res(folder_ + "/res", ".\nFontOutline\nDerived=" + folder_ +
                                           "/fonts/cid.otf\nNoto=" + noto + "\n.\n");
    for (const char* name : {"Derived", "Noto", "NotoSansCJKjp-Regular"}) {
        const std::string pdf = folder_ + "/" + name + ".pdf";
        {
            // Each lookup reports the refusal once, also when the resource file has been read
            // by an earlier lookup.
            PageFixture f(false, pdf.c_str());
            for (int lookup = 1; lookup <= 2; ++lookup) {
                EXPECT_EQ(pw_find_font(f.doc, name, "winansi", 1), -1) << name;
                EXPECT_EQ(std::count(f.errors.begin(), f.errors.end(), PwErrValue), lookup) << name;
            }
            EXPECT_TRUE(f.reported(PwErrValue, name)) << name;
            EXPECT_TRUE(f.doc->fonts.fonts.empty());
        }
        const PageResult r =
            font_page(pdf, [&](PwDocument* doc) { return pw_find_font(doc, name, "winansi", 0); });
        EXPECT_EQ(r.font, 0) << name;
        expect_valid(pdf);
        EXPECT_EQ(read_file(pdf).find("/FontFile"), std::string::npos) << name;
    }
}

TEST_F(InstalledFonts, FoundByExactNameOnly) {
    struct Case {
        const char* face;
        int found;
    } cases[] = {
        {"DejaVu Sans", 1},
        {"DejaVuSans", 1},
        {"dejavu sans", 1},
        {"DejaVu", 0},
        {"DejaVu Sans Mono", 0},
        {"Helvetica", 0},
        {"Quire Cjk Test", 1},
        {"NimbusSans-Regular", 1},
        {"Nimbus Sans", 1},
        {"A name of thirty-two characters", 0},  // 31 characters: looked up, absent
        {"A name of thirty-two characters!", 0},
    };
    for (const Case& c : cases) {
        PageFixture f(false);
        const int index = pw_load_installed_font(f.doc, c.face, 0);
        EXPECT_EQ(index >= 0, c.found == 1) << c.face;
        if (index < 0) continue;
        const PwFont& font = f.doc->fonts.fonts[static_cast<size_t>(index)];
        EXPECT_EQ(font.name, c.face);
        EXPECT_NE(font.installed, nullptr);
        EXPECT_EQ(pw_load_installed_font(f.doc, c.face, 0), index);  // looked up once
    }
    PageFixture f(false);
    EXPECT_EQ(pw_load_installed_font(f.doc, "NimbusSans-Regular", 0), 0);
    EXPECT_EQ(f.doc->fonts.fonts[0].kind, PwFontOpenTypeCff);
    EXPECT_EQ(f.doc->fonts.fonts[0].secondName, "NimbusSans-Regular");
    // The installed font is also a source of pw_find_font.
    EXPECT_EQ(pw_find_font(f.doc, "DejaVuSans", "winansi", 0), 1);
    EXPECT_EQ(pw_find_font(f.doc, "DejaVu", "winansi", 0), -1);
}

TEST_F(InstalledFonts, CharacterSetsFromCodePages) {
    EXPECT_EQ(pw_font_charset(1, false), 0);
    EXPECT_EQ(pw_font_charset(0, false), 0);
    EXPECT_EQ(pw_font_charset(1 | 1u << 18, false), 0);  // Latin 1 comes first
    EXPECT_EQ(pw_font_charset(1u << 17, false), 128);
    EXPECT_EQ(pw_font_charset(1u << 18, false), 134);
    EXPECT_EQ(pw_font_charset(1u << 19, false), 129);
    EXPECT_EQ(pw_font_charset(1u << 20, false), 136);
    EXPECT_EQ(pw_font_charset(1u << 31, false), 2);
    EXPECT_EQ(pw_font_charset(1, true), 2);
}

struct FormCase {
    const char* face;
    int embed;
    const char* pdf;
    std::vector<const char*> pieces;  // expected in the file (uncompressed)
};

TEST_F(InstalledFonts, FourOutputFormsAreValid) {
    const FormCase cases[] = {
        {"DejaVu Sans",
         0,
         "simple.pdf",
         {"/Subtype /TrueType ", "/Name /F0 ", "/BaseFont /DejaVu#20Sans  ", "/Widths [ ",
          "/Encoding /WinAnsiEncoding "}},
        {"DejaVu Sans", 1, "whole.pdf", {"/Subtype /TrueType ", "/FontFile2 ", "/Length1 "}},
        {"Quire Cjk Test",
         0,
         "cjk.pdf",
         {"/Subtype /Type0 ", "/Encoding /GBK-EUC-H ", "/Subtype /CIDFontType2 ",
          "/Ordering (GB1) "}},
        {"NimbusSans-Regular", 1, "cff.pdf", {"/Subtype /Type1 ", "/FontFile3 ", "/Type1C"}},
    };
    for (const FormCase& c : cases) {
        const std::string pdf = folder_ + "/" + c.pdf;
        const PageResult r = font_page(
            pdf, [&](PwDocument* doc) { return pw_load_installed_font(doc, c.face, c.embed); },
            "Hello", false);
        ASSERT_EQ(r.font, 0) << c.pdf;
        const std::string bytes = read_file(pdf);
        for (const char* piece : c.pieces)
            EXPECT_NE(bytes.find(piece), std::string::npos) << c.pdf << " " << piece;
        expect_valid(pdf);
        if (std::string(c.pdf) == "cjk.pdf") continue;  // the text's bytes are GBK codes
        EXPECT_EQ(page_text(pdf).substr(0, 5), "Hello") << c.pdf;
    }
}

// Identity-H with a subset: CID i + 1 shows the i-th used character.
TEST_F(InstalledFonts, EmbeddedCjkFontIsSubset) {
    for (bool encrypt : {false, true}) {
        for (bool empty : {false, true}) {
            const std::string pdf =
                folder_ + "/subset" + (encrypt ? "-rc4" : "") + (empty ? "-empty" : "") + ".pdf";
            const PageResult r = font_page(
                pdf,
                [&](PwDocument* doc) {
                    if (encrypt) pw_set_encryption(doc, PwCryptRc4, 0xFFFFFFFC, 16, "owner", "");
                    return pw_load_installed_font(doc, "Quire Cjk Test", 1);
                },
                // GBK text (the font's character set): the shown characters become CIDs and
                // are recorded for the subset and the ToUnicode CMap.
                empty ? std::string() : std::string("H\xA8\xA6llo"), true);
            ASSERT_EQ(r.font, 0) << pdf;
            expect_valid(pdf);
            if (!empty) {
                EXPECT_EQ(page_text(pdf).substr(0, 4), "H\xC3\xA9l") << pdf;
                // The embedded program, read by fontTools: .notdef, the four characters and the
                // components of é.
                const std::string out = pdf + ".fonts";
                const writer_test::RunResult glyphs = writer_test::run(
                    "mkdir -p '" + out + "' && cd '" + out + "' && mutool extract '" + pdf +
                    "' >/dev/null && /usr/bin/python3 -c \"import glob; from fontTools.ttLib "
                    "import TTFont; "
                    "print(len(TTFont(glob.glob('font-*.ttf')[0]).getGlyphOrder()))\"");
                EXPECT_EQ(glyphs.out, "7\n") << glyphs.err;  // é brings its two components
            }
        }
    }
}

// A byte sequence the font's character set cannot read shows as one "?" (not as a "?" byte
// inside the wide text, which would shift every character after it).
TEST_F(InstalledFonts, CjkTextKeepsWhatFollowsABadByte) {
    const std::string pdf = folder_ + "/bad-byte.pdf";
    const PageResult r = font_page(
        pdf, [](PwDocument* doc) { return pw_load_installed_font(doc, "Quire Cjk Test", 1); },
        "AB\x81 CDE", true);
    ASSERT_EQ(r.font, 0);
    expect_valid(pdf);
    EXPECT_EQ(page_text(pdf).substr(0, 7), "AB? CDE");
}

// The subset is a well-formed TrueType font by fontTools' reading: composites keep their
// components, renumbered.
TEST_F(InstalledFonts, SubsetKeepsCompositeComponents) {
    const std::string data = read_file(truetype_fixtures() + "/base.ttf");
    const std::vector<uint8_t> bytes(data.begin(), data.end());
    std::string subset;
    ASSERT_TRUE(pw_build_truetype_subset(bytes, {0xE9, 0x41, 0xC5, 0x20}, subset));
    const std::string path = folder_ + "/subset.ttf";
    write_file(path, subset);
    const writer_test::RunResult check = writer_test::runPython(
        folder_ + "/check.py",
        "from fontTools.ttLib import TTFont\n"
        "f = TTFont('" +
            path +
            "')\n"
            "glyf = f['glyf']\n"
            "n = f['maxp'].numGlyphs\n"
            "assert n == len(f.getGlyphOrder()) and n >= 5, n\n"
            "for name in f.getGlyphOrder():\n"
            "    g = glyf[name]\n"
            "    if g.isComposite():\n"
            "        for c in g.components:\n"
            "            assert f.getGlyphID(c.glyphName) < n\n"
            "composites = sum(1 for name in f.getGlyphOrder() if glyf[name].isComposite())\n"
            "assert composites > 0\n"
            "assert f['hmtx'].metrics\n"
            "print(n, composites)\n");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    // Data that is no TrueType font gives no subset.
    std::string none;
    EXPECT_FALSE(pw_build_truetype_subset(std::vector<uint8_t>(100, 0), {0x41}, none));
}

}  // namespace
