// Type 1 font programs (PFB and PFA) embedded as /FontFile streams, plain and encrypted.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "FontFileFixture.h"
#include "writer/content/PageFixture.h"
#include "writer/content/text.h"
#include "writer/encryption.h"
#include "writer/fonts/font_table.h"
#include "writer/fonts/installed_fonts.h"
#include "writer/fonts/type1_embed.h"

namespace {

// A Type 1 font of ghostscript's URW set (installed with the gs oracle), binary after eexec.
const char* const kFontFile = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

// The three parts of a Type 1 program: the clear text up to and including the line ending after
// "currentfile eexec", the encrypted part that follows, and the trailer starting at the run of 512
// zeros before "cleartomark".
struct Sections {
    std::string clear, binary, trailer;
};

// Splits kFontFile into Sections, so the tests can rebuild the same program as PFB or PFA and
// compare what the readers extract against the known encrypted part.
Sections split_font() {
    Sections s;
    const std::string file = read_file(kFontFile);
    EXPECT_FALSE(file.empty()) << kFontFile << " missing: install ghostscript (scripts/setup)";
    size_t eexec = file.find("currentfile eexec");
    // Without the eexec keyword, all three sections stay empty; the EXPECT above has already
    // flagged a missing file.
    if (eexec == std::string::npos) return s;
    // Moves past the first CR or LF after the keyword, so the encrypted part starts on the next
    // byte.
    eexec = file.find_first_of("\r\n", eexec) + 1;
    // Walks back from "cleartomark", counting only '0' characters and stepping over line breaks,
    // until 512 have been passed. For eight lines of 64 zeros, zero ends on the first zero of the
    // first line. It also stops if it reaches the start of the encrypted part.
    size_t zero = file.rfind("cleartomark");
    for (int zeros = 0; zeros < 512 && zero > eexec; --zero) {
        if (file[zero - 1] == '0') ++zeros;
    }
    s.clear = file.substr(0, eexec);
    s.binary = file.substr(eexec, zero - eexec);
    s.trailer = file.substr(zero);
    return s;
}

// Builds a PFB file: each segment is 0x80, a type byte (1 for text, 2 for binary) and a 4-byte
// little-endian length, then the data. For example, 300 bytes give the length bytes 2C 01 00 00.
std::string pfb(const Sections& s) {
    std::string out;
    auto segment = [&](int type, const std::string& data) {
        out += static_cast<char>(128);
        out += static_cast<char>(type);
        for (int i = 0; i < 4; ++i) out += static_cast<char>((data.size() >> (8 * i)) & 0xFF);
        out += data;
    };
    segment(1, s.clear);
    segment(2, s.binary);
    segment(1, s.trailer);
    // End-of-file segment (type 3), which carries no length.
    out += "\x80\x03";
    return out;
}

// Builds a PFA file: the clear text, the encrypted part as lowercase hex with a CRLF after every
// 32 bytes (64 digits), then the trailer. For example, byte 0xA7 becomes "a7".
std::string pfa(const Sections& s) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = s.clear;
    for (size_t i = 0; i < s.binary.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s.binary[i]);
        out += {kHex[c >> 4], kHex[c & 15]};
        if (i % 32 == 31) out += "\r\n";
    }
    return out + "\n" + s.trailer;
}

void write_file(const std::string& path, const std::string& data) {
    // Binary mode keeps the PFB headers and the encrypted bytes unchanged.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

// Writes a page in a font record of name embedding font_file; returns the errors reported.
std::vector<int> font_page(const std::string& pdf, const std::string& name,
                           const std::string& font_file, bool encrypt) {
    // The fixture writes to pdf and collects the error classes reported while the document is
    // built and closed.
    PageFixture f(false, pdf.c_str());
    f.doc->compression = 6;
    if (encrypt) {
        // RC4 encryption with an owner password and an empty user password, so readers can open
        // the file without a password.
        EXPECT_TRUE(pw_set_encryption(f.doc, PwCryptRc4, 0xFFFFFFFC, 16, "owner", ""));
    }
    PwFont font;
    // Helvetica only supplies metrics; the name, embed flag and program file below turn the record
    // into an embedded font.
    pw_load_core_font(f.doc, font, "Helvetica", 0);  // metrics close enough for the test
    font.name = name;
    font.embed = 1;
    font.fontFile = font_file;
    font.objectNumber = pw_new_object_id(f.doc);
    f.doc->fonts.fonts.push_back(font);
    pw_begin_page(f.doc, 300, 100);
    // Font 0 is the record pushed above only when the document held no fonts before the push.
    pw_set_font(f.doc, 0, 20);
    pw_show_text_at(f.doc, "Hello", 20, 40);
    pw_end_page(f.doc);
    pw_close_document(f.doc);
    // Read after pw_close_document, so errors raised while the program is written at close are
    // included.
    return f.errors;
}

// Both readers must yield the encrypted part byte for byte. For PFA this means the hex is decoded
// back to the bytes pfb stores raw.
TEST(Type1Embed, ReadersSplitTheSections) {
    const Sections s = split_font();
    const TempFolder dir;
    PageFixture f(false);
    auto read = [&](const std::string& bytes, PwType1Program& program) {
        const std::string path = dir / "font";
        write_file(path, bytes);
        return pw_read_type1_program(f.doc, path, program);
    };
    for (const std::string& file : {pfb(s), pfa(s)}) {
        PwType1Program program;
        ASSERT_TRUE(read(file, program));
        EXPECT_EQ(program.lengths[1], static_cast<int32_t>(s.binary.size()));
        // program.data holds the clear text first, so the encrypted part starts at offset
        // lengths[0].
        EXPECT_EQ(program.data.substr(program.lengths[0], program.lengths[1]), s.binary);
    }
    PwType1Program program;
    // 100 bytes cut the first segment short of the length its header declares.
    EXPECT_FALSE(read(pfb(s).substr(0, 100), program));  // short segment
    EXPECT_FALSE(read(s.clear + "zz\n", program));       // not hexadecimal
    // Each rejected file must raise a PwErrWrite report.
    EXPECT_TRUE(f.reported(PwErrWrite));
}

TEST(Type1Embed, EmbeddedFontsRenderPlainAndEncrypted) {
    const Sections s = split_font();
    const TempFolder dir;
    for (const char* kind : {"pfb", "pfa"}) {
        const std::string font_file = dir / (std::string("font.") + kind);
        // kind[2] is 'b' only for "pfb".
        write_file(font_file, kind[2] == 'b' ? pfb(s) : pfa(s));
        for (bool encrypt : {false, true}) {
            // The same two PDF names are reused for both kinds; each pass overwrites the previous
            // file.
            const std::string pdf = dir / (encrypt ? "encrypted.pdf" : "plain.pdf");
            EXPECT_TRUE(font_page(pdf, "NimbusSans-Regular", font_file, encrypt).empty());
            const std::string check = run_command("qpdf --check '" + pdf + "'");
            EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos)
                << kind << " " << encrypt << check;
            EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
            // mutool prints nothing on a clean draw, so any output is a rendering complaint.
            const std::string draw = run_command("mutool draw -q -o /dev/null '" + pdf + "'");
            EXPECT_TRUE(draw.empty()) << kind << " " << encrypt << ": " << draw;
            const std::string text =
                run_command("mutool draw -q -F txt -o - '" + pdf + "'", nullptr, true);
            EXPECT_EQ(text.substr(0, 5), "Hello") << kind << " " << encrypt;
            const std::string info = run_command("mutool info '" + pdf + "'");
            EXPECT_NE(info.find("NimbusSans-Regular"), std::string::npos);
            // The font must be listed under its own name and as Type1, which shows the program was
            // embedded rather than substituted.
            EXPECT_NE(info.find("Type1"), std::string::npos);
        }
    }
}

// fontTools' Type 1 reader on every .t1 file of URW's package: "name clear-length" lines,
// and the encrypted part it finds (ending right after "closefile") in name.bin.
const char* const kFontToolsSplit = R"PY(
import glob, os, sys
from fontTools import t1Lib
out = os.path.dirname(os.path.abspath(__file__))
with open(out + '/split.txt', 'w') as listing:
    for path in sorted(glob.glob('/usr/share/fonts/type1/urw-base35/*.t1')):
        name = os.path.basename(path)[:-3]
        chunks = t1Lib.findEncryptedChunks(open(path, 'rb').read())
        open(out + '/' + name + '.bin', 'wb').write(chunks[1][1])
        listing.write('%s %d\n' % (name, len(chunks[0][1])))
)PY";

// URW's .t1 files (clear text, then a binary encrypted part) named as font-outline resources
// are embedded: each program is split where fontTools splits it, and one page showing text in
// all of them checks clean and draws every face with its own program.
TEST(Type1Embed, UrwT1FilesAreEmbeddedWhole) {
    // The system's copies of these faces are not looked at.
    const font_files::NoInstalledFonts noInstalledFonts;
    const TempFolder folder;
    const std::string& dir = folder.path();
    // The script writes split.txt and one .bin file per face into dir; the loop below reads them.
    font_files::run_python(dir, kFontToolsSplit);
    std::istringstream listing(read_file(dir + "/split.txt"));
    std::vector<std::string> names;
    // Two resource sections map each face name to its AFM and its .t1 file. Each section is closed
    // by "." when the file is written.
    std::string resources = ".\nFontAFM\n", outlines = "FontOutline\n", name;
    // Reads "name length" pairs until the listing runs out.
    for (uint64_t clear = 0; listing >> name >> clear;) {
        names.push_back(name);
        resources += name + "=" + font_files::kUrw + name + ".afm\n";
        outlines += name + "=" + font_files::kUrw + name + ".t1\n";
        PageFixture f(false);
        PwType1Program program;
        ASSERT_TRUE(pw_read_type1_program(f.doc, font_files::kUrw + name + ".t1", program));
        const std::string cipher = read_file(dir + "/" + name + ".bin");
        // The clear part must end exactly where fontTools ends it.
        EXPECT_EQ(uint64_t(program.lengths[0]), clear) << name;
        // fontTools' chunk stops right after "closefile", so the reader's encrypted part may be
        // longer but must start with the same bytes.
        EXPECT_GE(size_t(program.lengths[1]), cipher.size()) << name;
        EXPECT_EQ(program.data.substr(size_t(program.lengths[0]), cipher.size()), cipher) << name;
    }
    // The number of .t1 files in the URW package, one per face.
    ASSERT_EQ(names.size(), 35u);
    font_files::ResourceFile res(dir + "/res", resources + ".\n" + outlines + ".\n");
    const std::string pdf = dir + "/urw.pdf";
    {
        PageFixture f(false, pdf.c_str());
        f.doc->compression = 6;
        // 720 points high. Line i sits at y = 20*(35-i), from 700 for the first face down to 20
        // for the 35th.
        pw_begin_page(f.doc, 300, 20 * 36);
        for (size_t i = 0; i < names.size(); ++i) {
            const int font = pw_find_font(f.doc, names[i].c_str(), "builtin", 1);
            // Each lookup must add exactly one new font record, in the order the faces are
            // requested.
            ASSERT_EQ(font, static_cast<int>(i)) << names[i];
            pw_set_font(f.doc, font, 14);
            pw_show_text_at(f.doc, "Hello", 20, static_cast<float>(20 * (35 - i)));
        }
        pw_end_page(f.doc);
        pw_close_document(f.doc);
        EXPECT_TRUE(f.errors.empty());
    }
    font_files::expect_valid(pdf);
    const std::string info = run_command("mutool info '" + pdf + "'");
    for (const std::string& n : names) EXPECT_NE(info.find(n), std::string::npos) << n;
    const std::string text = font_files::page_text(pdf);
    size_t hello = 0;
    for (size_t at = text.find("Hello"); at != std::string::npos; at = text.find("Hello", at + 1))
        ++hello;
    EXPECT_EQ(hello, 33u) << text;  // all but the symbol and dingbat faces
    const std::string file = read_file(pdf);
    size_t programs = 0;
    // The trailing space keeps /FontFile2 and /FontFile3 out of the count, so 35 means one Type 1
    // program per face.
    for (size_t at = file.find("/FontFile "); at != std::string::npos;
         at = file.find("/FontFile ", at + 1))
        ++programs;
    EXPECT_EQ(programs, 35u);
}

// Embedding asked for a font whose program cannot be read, or that has none, is refused when
// the font is looked up, with a report naming the file or the font.
TEST(Type1Embed, LookupRefusesAFontWithoutAReadableProgram) {
    const font_files::NoInstalledFonts noInstalledFonts;
    const TempFolder folder;
    const std::string& dir = folder.path();
    const std::string afm = font_files::kUrw + "NimbusSans-Regular.afm";
    const std::string cut = dir + "/cut.t1";
    // The first 600 bytes stop inside the clear text, well before any encrypted part.
    write_file(cut, read_file(font_files::kUrw + "NimbusSans-Regular.t1").substr(0, 600));
    const std::string metrics =
        "FontAFM\nAfmAsProgram=" + afm + "\nCut=" + afm + "\nNoProgram=" + afm + "\n.\n";
    const std::string programs = "FontOutline\nAfmAsProgram=" + afm + "\nCut=" + cut + "\n.\n";
    font_files::ResourceFile res(dir + "/res", ".\n" + metrics + programs);
    // Each case gives the error class the lookup must report, the text the report must contain,
    // and whether the font still loads when embedding is not asked for.
    const struct {
        const char* name;
        int cls;
        std::string message;
        bool loadsUnembedded;
    } cases[] = {
        {"AfmAsProgram", PwErrWrite, afm, true},
        {"Cut", PwErrWrite, cut, true},
        {"NoProgram", PwErrOrder, "NoProgram", true},
        {"NimbusSansMM_400_", PwErrOrder, "NimbusSansMM_400_", false},  // no such font at all
    };
    // A fresh fixture per case keeps a font loaded by one case from hiding a failure in the next.
    for (const auto& c : cases) {
        PageFixture f(false);
        EXPECT_EQ(pw_find_font(f.doc, c.name, "winansi", 1), -1) << c.name;
        EXPECT_TRUE(f.reported(c.cls, c.message)) << c.name;
        // A refused lookup leaves no partial font record behind.
        EXPECT_TRUE(f.doc->fonts.fonts.empty()) << c.name;
        EXPECT_EQ(pw_find_font(f.doc, c.name, "winansi", 0) >= 0, c.loadsUnembedded) << c.name;
    }
}

TEST(Type1Embed, UnreadableFileLeavesTheFontUnembedded) {
    const TempFolder dir;
    const std::string pdf = dir / "missing.pdf";
    // The program path points into an empty folder, so opening it fails.
    const std::vector<int> errors = font_page(pdf, "Missing-Font", dir / "nothing.pfb", false);
    EXPECT_NE(std::find(errors.begin(), errors.end(), PwErrWrite), errors.end());
    const std::string check = run_command("qpdf --check '" + pdf + "'");
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    // The page is still written and valid, but without a program stream.
    EXPECT_EQ(read_file(pdf).find("/FontFile"), std::string::npos);
}

}  // namespace

namespace {

// Replaces the first occurrence of from. If it is absent, the EXPECT fails and s is returned
// unchanged, which would turn a damage case into an intact copy.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

// Flips bit 4 of one encrypted byte at the fraction where of the encrypted part. With 30000 bytes,
// 0.5 hits byte 15000 and 0.9999 hits byte 29997. where must stay below 1 to index inside the
// string.
Sections flipped(Sections s, double where) {
    const size_t at = static_cast<size_t>(static_cast<double>(s.binary.size()) * where);
    s.binary[at] = static_cast<char>(s.binary[at] ^ 0x10);
    return s;
}

// Damaged copies of a Type 1 program (the first 20,000 bytes of a .t1 file, its PFB form cut or
// with bytes changed in the encrypted part or the clear text) are refused when the font is
// looked up with embedding, with a report naming the file; the font still loads without
// embedding. Copies with harmless changes are embedded and load in mutool without a message.
TEST(Type1Embed, DamagedProgramsAreRefused) {
    // Keeps the system's installed faces out, so each case name resolves only through the resource
    // file below.
    const font_files::NoInstalledFonts noInstalledFonts;
    const Sections s = split_font();
    const std::string t1 = read_file(kFontFile);
    const struct {
        const char* name;
        std::string program;
        bool embedded;
    } cases[] = {
        {"Intact", pfb(s), true},
        {"CutT1", t1.substr(0, 20000), false},
        {"CutPfa", pfa(s).substr(0, pfa(s).size() / 2), false},
        {"CutBeforeCleartomark", t1.substr(0, t1.rfind("cleartomark")), false},
        {"CutPfb", pfb(s).substr(0, pfb(s).size() - 700), false},
        {"PrivateDictFlipped", pfb(flipped(s, 0.001)), false},
        {"CharStringFlipped", pfb(flipped(s, 0.5)), false},
        {"ClosefileFlipped", pfb(flipped(s, 0.9999)), false},
        {"HeaderChanged", replaced(pfb(s), "%!PS-AdobeFont", "%!PS-adobeFont"), false},
        {"StringOpened", replaced(pfb(s), "/Notice (", "/Notice (("), false},
        {"BoxNotNumbers", replaced(pfb(s), "/FontBBox {-", "/FontBBox {,"), false},
        {"NoFontName", replaced(pfb(s), "/FontName", "/FontNAme"), false},
        {"NoEexec", replaced(pfb(s), "currentfile eexec", "currentfile eexeX"), false},
        {"NoticeChanged", replaced(pfb(s), "(URW)++", "(URV)++"), true},
        {"CommentChanged",
         replaced(pfa(s), "%!PS-AdobeFont-1.0: NimbusSans", "%!PS-AdobeFont-1.0: NimbusSanz"),
         true},
    };
    // Every case gets its own program file named after it, while all share the one AFM. Only the
    // program differs between cases.
    const TempFolder folder;
    const std::string& dir = folder.path();
    const std::string afm = font_files::kUrw + "NimbusSans-Regular.afm";
    std::string metrics = "FontAFM\n", outlines = "FontOutline\n";
    for (const auto& c : cases) {
        write_file(dir + "/" + c.name, c.program);
        metrics += std::string(c.name) + "=" + afm + "\n";
        outlines += std::string(c.name) + "=" + dir + "/" + c.name + "\n";
    }
    font_files::ResourceFile res(dir + "/res", ".\n" + metrics + ".\n" + outlines + ".\n");
    for (const auto& c : cases) {
        // The font_files helper writes a page with whatever font the lookup returns and reports
        // that index.
        const font_files::PageResult r = font_files::font_page(
            dir + "/" + c.name + ".pdf",
            [&](PwDocument* doc) { return pw_find_font(doc, c.name, "winansi", 1); });
        EXPECT_EQ(r.font >= 0, c.embedded) << c.name;
        if (c.embedded) {
            font_files::expect_valid(r.pdf);
            EXPECT_EQ(font_files::page_text(r.pdf).substr(0, 5), "Hello") << c.name;
            EXPECT_NE(read_file(r.pdf).find("/FontFile "), std::string::npos) << c.name;
            continue;
        }
        // A new document without the page repeats the lookup to check the report names the damaged
        // file.
        PageFixture f(false);
        EXPECT_EQ(pw_find_font(f.doc, c.name, "winansi", 1), -1) << c.name;
        EXPECT_TRUE(f.reported(PwErrWrite, dir + "/" + c.name)) << c.name;
        // After the refused lookup adds nothing, the unembedded font becomes the document's first
        // font, index 0.
        EXPECT_EQ(pw_find_font(f.doc, c.name, "winansi", 0), 0) << c.name;
    }
}

}  // namespace
