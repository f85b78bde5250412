// Fonts with embedded programs from Debian's font packages: the identified program overrides
// the declared type, and the program's name and encoding reach the font.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "reader/ConfigTestUtil.h"
#include "reader/graphics/FontTestUtil.h"
#include "reader/graphics/SimpleFont.h"

namespace {

using fonttest::FontDoc;
using fonttest::walk;
using gfxtest::streamText;
using testutil::DiagCapture;

// Paths of installed font files whose bytes the cases embed as programs; kMismatch is the exact
// diagnostic text that DiagCapture counts.
const char* kOtf = "/usr/share/fonts/opentype/urw-base35/C059-Roman.otf";
const char* kPfa = "/usr/share/fonts/type1/urw-base35/C059-Roman.t1";
const char* kTtc = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const char* kMismatch = "Mismatch between font type and embedded font file";

// Returns at most max leading bytes of the file. With the default SIZE_MAX the whole file comes
// back, and a max past the end is clamped to the size.
std::string readPrefix(const char* path, size_t max = SIZE_MAX) {
    std::string data = doctest::readFile(path);
    return data.substr(0, std::min(max, data.size()));
}

// The bare CFF table of the OpenType file, extracted with fontTools.
std::string bareCff() {
    // The Python snippet gets the OpenType path and the output path as its two arguments. It
    // writes the raw bytes of the 'CFF ' table, so the result is a CFF program with no OpenType
    // wrapper.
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
    // GTEST_SKIP inside SetUp skips the test body, so a missing package file yields a skipped test
    // rather than failures.
    void SetUp() override {
        for (const char* f : {kOtf, kPfa, kTtc})
            if (!std::filesystem::exists(f))
                GTEST_SKIP() << "font package file not found at " << f << " (scripts/setup)";
    }
};

TEST_F(EmbeddedFontTest, IdentifiedProgramOverridesDeclaredType) {
    // Each case gives the font's Subtype, the descriptor key naming the embedded stream, the
    // stream, the type detection must report and the one diagnostic expected, if any. A TrueType
    // font whose FontFile2 holds bare CFF becomes Type1C with a mismatch warning. Text that is no
    // font stays Type1 with an invalid-file warning. An unknown stream Subtype still yields Type1C
    // from the bytes.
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
    // A fresh DiagCapture per case keeps one case's diagnostics out of the next case's counts.
    for (const Case& c : cases) {
        DiagCapture diags;
        // FontDoc numbers its objects from 4, as the references show: font dictionary 4,
        // descriptor 5, stream 6.
        FontDoc doc({"<< /Type /Font " + c.font + " /BaseFont /X /FontDescriptor 5 0 R >>",
                     "<< /Type /FontDescriptor " + c.descriptor + " >>", c.stream});
        auto dict = doc.obj(4);
        ObjectRef emb;
        // detectProgramType reads the descriptor through the xref and stores the reference of the
        // embedded stream in emb.
        EXPECT_EQ(PdfFont::detectProgramType(doc.xref(), dict->get()->getDict(), &emb), c.type)
            << c.font << " " << c.descriptor;
        // The reference is reported even when the program is invalid or its Subtype is unknown.
        EXPECT_EQ(emb, (ObjectRef{6, 0}));
        // Cases without an expected warning check only that no type mismatch was reported; other
        // diagnostics are not counted there.
        if (c.warning)
            EXPECT_EQ(diags.count(c.warning), 1) << c.warning;
        else
            EXPECT_EQ(diags.count(kMismatch), 0);
    }
}

TEST_F(EmbeddedFontTest, Type0WithTrueTypeCollection) {
    // Only the first 65536 bytes of the collection are embedded, and the test expects the font to
    // load as CidType2 from them.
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

// A Type 0 font whose CIDFontType0 descendant embeds a Type 1 program (as PFA or PFB) stays
// CID-keyed: two-byte codes, advances from W, glyph positions as in mutool's trace.
TEST_F(EmbeddedFontTest, Type0WithType1ProgramAgreesWithMutool) {
    if (!doctest::haveTool("mutool") || !doctest::haveTool("t1ascii"))
        GTEST_SKIP() << "mutool or t1ascii not found (scripts/setup)";
    doctest::TempDir dir;
    // t1ascii writes the ASCII form of the installed program. The loop below therefore runs once
    // with that file and once with the installed bytes.
    ASSERT_EQ(doctest::run("t1ascii " + std::string(kPfa) + " " + dir.file("f.pfa")).status, 0);
    // Ten two-byte Identity-H codes: 1 through 9 take the widths 250 to 650 from W, and 0x24 (36)
    // takes 700.
    const std::string codes = "<0001000200030004000500060007000800090024>";
    for (const std::string& program : {doctest::readFile(dir.file("f.pfa")), readPrefix(kPfa)}) {
        std::vector<std::string> objects = {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Resources << /Font << /F1 5 "
            "0 R >> >> /Contents 4 0 R >>",
            streamText("", "BT /F1 20 Tf 10 100 Td " + codes + " Tj ET"),
            "<< /Type /Font /Subtype /Type0 /BaseFont /C059-Roman /Encoding /Identity-H "
            "/DescendantFonts [6 0 R] >>",
            "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /C059-Roman /CIDSystemInfo << "
            "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 /W [1 [250 300 "
            "350 400 450 500 550 600 650] 36 [700]] /FontDescriptor 7 0 R >>",
            "<< /Type /FontDescriptor /FontName /C059-Roman /Flags 4 /FontBBox [0 0 1000 1000] "
            "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile 8 0 R "
            ">>",
            streamText("", program)};
        std::string path = dir.file("t.pdf");
        doctest::writeFile(path, doctest::makePdf(objects));
        std::string trace = doctest::run("mutool trace " + path + " 2>/dev/null").out;
        // Captures the x attribute of each glyph element in the trace; ten are expected, one per
        // code.
        std::regex g("<g [^>]* x=\"([-0-9.]+)\"");
        std::vector<double> theirs;
        for (std::sregex_iterator it(trace.begin(), trace.end(), g), end; it != end; ++it)
            theirs.push_back(std::stod((*it)[1]));
        ASSERT_EQ(theirs.size(), 10u) << trace;

        auto doc = doctest::openDoc(path);
        auto dict = doctest::fetch(*doc, 5);
        auto f = PdfFont::create(doc->xref(), "F1", 5, 0, dict->get()->getDict());
        ASSERT_TRUE(f->ok());
        EXPECT_TRUE(f->isCid());
        EXPECT_EQ(f->programType(), FontProgramType::CidType0);
        std::string bytes;
        // Turns the hex string into bytes: i starts after '<' and stops before '>', so 40 digits
        // give 20 bytes, two per code.
        for (size_t i = 1; i + 1 < codes.size(); i += 2)
            bytes += char(std::stoi(codes.substr(i, 2), nullptr, 16));
        auto chars = walk(*f, bytes);
        ASSERT_EQ(chars.size(), 10u);
        // The pen starts at the Td x of 10. Each dx is in units of the font size, so it is scaled
        // by the Tf size of 20. For code 1, dx is 0.25, so the next glyph is expected at 10 + 0.25
        // * 20 = 15.
        double x = 10;
        for (size_t i = 0; i < chars.size(); ++i) {
            // Identity-H codes are two bytes, so each step consumes two.
            EXPECT_EQ(chars[i].used, 2);
            EXPECT_NEAR(x, theirs[i], 1e-3) << i;
            x += chars[i].dx * 20;
        }
    }
}

// The program's name replaces the descriptor's FontName; its encoding serves when the
// dictionary names none (and the dictionary's wins otherwise).
TEST_F(EmbeddedFontTest, ProgramNameAndEncoding) {
    // A Type 1 cleartext header that names the font Tiny. Its built-in Encoding maps only code 65
    // to B and leaves every other code .notdef.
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
        // The descriptor names the font Other, so a matching name can only come from the program.
        FontDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /X " + c.encoding +
                         " /FontDescriptor 5 0 R >>",
                     "<< /Type /FontDescriptor /FontName /Other /FontFile 6 0 R >>",
                     streamText("", c.program)});
        auto f = doc.font();
        ASSERT_NE(f->embeddedFontName(), nullptr);
        EXPECT_EQ(f->embeddedFontName()->compareCStr(c.name), 0) << c.name;
        EXPECT_STREQ(static_cast<const SimpleFont&>(*f).glyphName('A'), c.glyphA);
        // In each case the glyph's Unicode is the first letter of its glyph name, for example B
        // for Tiny without a dictionary Encoding.
        EXPECT_EQ(walk(*f, "A")[0].unicode, std::vector<uint32_t>{uint32_t(c.glyphA[0])});
    }
}

TEST_F(EmbeddedFontTest, CffProgramName) {
    // The descriptor carries no FontName, so the name comes from the CFF data alone.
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
    // The cap is global: the old value is returned here and restored right after the first font is
    // built, so font 7 loads with the earlier cap.
    int64_t old = PdfFont::setStreamByteCap(4096);
    DiagCapture diags;
    // Objects 4 to 6 form a font whose program exceeds 4096 bytes. Font 7's descriptor 8 names
    // object 5, the first descriptor dictionary, as its FontFile, and that object is not a stream.
    FontDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /X /FontDescriptor 5 0 R >>",
                 "<< /Type /FontDescriptor /FontFile 6 0 R >>", streamText("", readPrefix(kPfa)),
                 "<< /Type /Font /Subtype /Type1 /BaseFont /X /FontDescriptor 8 0 R >>",
                 "<< /Type /FontDescriptor /FontFile 5 0 R >>"});
    auto f = doc.font();
    PdfFont::setStreamByteCap(old);
    EXPECT_EQ(diags.count("Embedded font file is too large"), 1);
    // The name still comes from the cut program because the header lies within the first 4096
    // bytes.
    EXPECT_EQ(f->embeddedFontName()->compareCStr("C059-Roman"), 0);
    auto g = doc.font(7);
    EXPECT_EQ(diags.count("Embedded font file is not a stream"), 1);
    // A num of -1 means the font has no embedded program reference.
    EXPECT_EQ(g->embeddedProgramRef().num, -1);
}

}  // namespace
