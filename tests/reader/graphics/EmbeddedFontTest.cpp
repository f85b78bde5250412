// Fonts with embedded programs from Debian's font packages: the identified program overrides
// the declared type, and the program's name and encoding reach the font.
#include <gtest/gtest.h>

#include <filesystem>

#include "reader/ConfigTestUtil.h"
#include "reader/graphics/FontTestUtil.h"
#include "reader/graphics/SimpleFont.h"

namespace {

using fonttest::FontDoc;
using fonttest::walk;
using gfxtest::streamText;
using testutil::DiagCapture;

const char* kOtf = "/usr/share/fonts/opentype/urw-base35/C059-Roman.otf";
const char* kPfa = "/usr/share/fonts/type1/urw-base35/C059-Roman.t1";
const char* kTtc = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const char* kMismatch = "Mismatch between font type and embedded font file";

std::string readPrefix(const char* path, size_t max = SIZE_MAX) {
    std::string data = doctest::readFile(path);
    return data.substr(0, std::min(max, data.size()));
}

// The bare CFF table of the OpenType file, extracted with fontTools.
std::string bareCff() {
    h7test::TempDir dir;
    h7test::runPython(
        "from fontTools.ttLib import TTFont\nimport sys\n"
        "t = TTFont(sys.argv[1], lazy=True)\n"
        "open(sys.argv[2], 'wb').write(t.reader['CFF '])\n",
        std::string(kOtf) + " " + dir.file("f.cff"));
    return doctest::readFile(dir.file("f.cff"));
}

class EmbeddedFontTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* f : {kOtf, kPfa, kTtc})
            if (!std::filesystem::exists(f))
                GTEST_SKIP() << "font package file not found at " << f << " (scripts/setup)";
    }
};

TEST_F(EmbeddedFontTest, IdentifiedProgramOverridesDeclaredType) {
    struct Case {
        std::string font, descriptor, stream;
        FontProgramType type;
        const char* warning;
    } cases[] = {
        {"/Subtype /Type1", "/FontFile3 6 0 R", streamText("/Subtype /OpenType", readPrefix(kOtf)),
         FontProgramType::Type1COpenType, nullptr},
        {"/Subtype /TrueType", "/FontFile2 6 0 R", streamText("", bareCff()),
         FontProgramType::Type1C, kMismatch},
        {"/Subtype /Type1", "/FontFile 6 0 R", streamText("", readPrefix(kPfa)),
         FontProgramType::Type1, nullptr},
        {"/Subtype /Type1", "/FontFile 6 0 R", streamText("", "not a font"), FontProgramType::Type1,
         "Embedded font file may be invalid"},
        {"/Subtype /Type1", "/FontFile3 6 0 R", streamText("/Subtype /Type1C", bareCff()),
         FontProgramType::Type1C, nullptr},
        {"/Subtype /Type1", "/FontFile3 6 0 R", streamText("/Subtype /Foo", bareCff()),
         FontProgramType::Type1C, "Unknown font type 'Foo'"},
    };
    for (const Case& c : cases) {
        DiagCapture diags;
        FontDoc doc({"<< /Type /Font " + c.font + " /BaseFont /X /FontDescriptor 5 0 R >>",
                     "<< /Type /FontDescriptor " + c.descriptor + " >>", c.stream});
        auto dict = doc.obj(4);
        ObjectRef emb;
        EXPECT_EQ(PdfFont::detectProgramType(doc.xref(), dict->get()->getDict(), &emb), c.type)
            << c.font << " " << c.descriptor;
        EXPECT_EQ(emb, (ObjectRef{6, 0}));
        if (c.warning)
            EXPECT_EQ(diags.count(c.warning), 1) << c.warning;
        else
            EXPECT_EQ(diags.count(kMismatch), 0);
    }
}

TEST_F(EmbeddedFontTest, Type0WithTrueTypeCollection) {
    FontDoc doc(
        {"<< /Type /Font /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [5 0 R] "
         ">>",
         "<< /Subtype /CIDFontType2 /CIDSystemInfo << /Registry (Adobe) /Ordering "
         "(Identity) >> /FontDescriptor 6 0 R >>",
         "<< /FontFile2 7 0 R >>", streamText("", readPrefix(kTtc, 65536))});
    auto f = doc.font();
    ASSERT_TRUE(f->ok());
    EXPECT_EQ(f->programType(), FontProgramType::CidType2);
}

// The program's name replaces the descriptor's FontName; its encoding serves when the
// dictionary names none (and the dictionary's wins otherwise).
TEST_F(EmbeddedFontTest, ProgramNameAndEncoding) {
    std::string header =
        "%!PS-AdobeFont-1.0: Tiny\n/FontName /Tiny def\n/Encoding 256 array\n"
        "0 1 255 {1 index exch /.notdef put} for\ndup 65 /B put\n"
        "readonly def\ncurrentfile eexec\n";
    struct Case {
        std::string encoding, program;
        const char* name;
        const char* glyphA;
    } cases[] = {
        {"", header, "Tiny", "B"},
        {"/Encoding /WinAnsiEncoding", header, "Tiny", "A"},
        {"", readPrefix(kPfa), "C059-Roman", "A"},
    };
    for (const Case& c : cases) {
        FontDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /X " + c.encoding +
                         " /FontDescriptor 5 0 R >>",
                     "<< /Type /FontDescriptor /FontName /Other /FontFile 6 0 R >>",
                     streamText("", c.program)});
        auto f = doc.font();
        ASSERT_NE(f->embeddedFontName(), nullptr);
        EXPECT_EQ(f->embeddedFontName()->compareCStr(c.name), 0) << c.name;
        EXPECT_STREQ(static_cast<const SimpleFont&>(*f).glyphName('A'), c.glyphA);
        EXPECT_EQ(walk(*f, "A")[0].unicode, std::vector<uint32_t>{uint32_t(c.glyphA[0])});
    }
}

TEST_F(EmbeddedFontTest, CffProgramName) {
    FontDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /X /FontDescriptor 5 0 R >>",
                 "<< /Type /FontDescriptor /FontFile3 6 0 R >>",
                 streamText("/Subtype /Type1C", bareCff())});
    auto f = doc.font();
    ASSERT_NE(f->embeddedFontName(), nullptr);
    EXPECT_EQ(f->embeddedFontName()->compareCStr("C059-Roman"), 0);
    EXPECT_STREQ(static_cast<const SimpleFont&>(*f).glyphName('A'), "A");
}

// A program beyond the cap is cut there (and reported); the header is still read.
TEST_F(EmbeddedFontTest, ProgramOverCapAndNonStream) {
    int64_t old = PdfFont::setStreamByteCap(4096);
    DiagCapture diags;
    FontDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /X /FontDescriptor 5 0 R >>",
                 "<< /Type /FontDescriptor /FontFile 6 0 R >>", streamText("", readPrefix(kPfa)),
                 "<< /Type /Font /Subtype /Type1 /BaseFont /X /FontDescriptor 8 0 R >>",
                 "<< /Type /FontDescriptor /FontFile 5 0 R >>"});
    auto f = doc.font();
    PdfFont::setStreamByteCap(old);
    EXPECT_EQ(diags.count("Embedded font file is too large"), 1);
    EXPECT_EQ(f->embeddedFontName()->compareCStr("C059-Roman"), 0);
    auto g = doc.font(7);
    EXPECT_EQ(diags.count("Embedded font file is not a stream"), 1);
    EXPECT_EQ(g->embeddedProgramRef().num, -1);
}

}  // namespace
