// Type 1 font programs (PFB and PFA) embedded as /FontFile streams, plain and encrypted.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "writer/content/PageFixture.h"
#include "writer/content/text.h"
#include "writer/encryption.h"
#include "writer/fonts/font_table.h"
#include "writer/fonts/type1_embed.h"

namespace {

// A Type 1 font of ghostscript's URW set (installed with the gs oracle), binary after eexec.
const char* const kFontFile = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

struct Sections {
    std::string clear, binary, trailer;
};

Sections split_font() {
    Sections s;
    const std::string file = read_file(kFontFile);
    EXPECT_FALSE(file.empty()) << kFontFile << " missing: install ghostscript (scripts/setup)";
    size_t eexec = file.find("currentfile eexec");
    if (eexec == std::string::npos) return s;
    eexec = file.find_first_of("\r\n", eexec) + 1;
    size_t zero = file.rfind("cleartomark");
    for (int zeros = 0; zeros < 512 && zero > eexec; --zero) {
        if (file[zero - 1] == '0') ++zeros;
    }
    s.clear = file.substr(0, eexec);
    s.binary = file.substr(eexec, zero - eexec);
    s.trailer = file.substr(zero);
    return s;
}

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
    out += "\x80\x03";
    return out;
}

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
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

// Writes a page in a font record of name embedding font_file; returns the errors reported.
std::vector<int> font_page(const std::string& pdf, const std::string& name,
                           const std::string& font_file, bool encrypt) {
    PageFixture f(false, pdf.c_str());
    f.doc->compression = 6;
    if (encrypt) {
        EXPECT_TRUE(pw_set_encryption(f.doc, PwCryptRc4, 0xFFFFFFFC, 16, "owner", ""));
    }
    PwFont font;
    pw_load_core_font(f.doc, font, "Helvetica", 0);  // metrics close enough for the test
    font.name = name;
    font.embed = 1;
    font.fontFile = font_file;
    font.objectNumber = pw_new_object_id(f.doc);
    f.doc->fonts.fonts.push_back(font);
    pw_begin_page(f.doc, 300, 100);
    pw_set_font(f.doc, 0, 20);
    pw_show_text_at(f.doc, "Hello", 20, 40);
    pw_end_page(f.doc);
    pw_close_document(f.doc);
    return f.errors;
}

TEST(Type1Embed, ReadersSplitTheSections) {
    const Sections s = split_font();
    const auto dir = temp_folder("type1_split");
    PageFixture f(false);
    auto read = [&](const std::string& bytes, PwType1Program& program) {
        const std::string path = (dir / "font").string();
        write_file(path, bytes);
        return pw_read_type1_program(f.doc, path, program);
    };
    for (const std::string& file : {pfb(s), pfa(s)}) {
        PwType1Program program;
        ASSERT_TRUE(read(file, program));
        EXPECT_EQ(program.lengths[1], static_cast<int32_t>(s.binary.size()));
        EXPECT_EQ(program.data.substr(program.lengths[0], program.lengths[1]), s.binary);
    }
    PwType1Program program;
    EXPECT_FALSE(read(pfb(s).substr(0, 100), program));  // short segment
    EXPECT_FALSE(read(s.clear + "zz\n", program));       // not hexadecimal
    EXPECT_TRUE(f.reported(PwErrWrite));
}

TEST(Type1Embed, EmbeddedFontsRenderPlainAndEncrypted) {
    const Sections s = split_font();
    const auto dir = temp_folder("type1");
    for (const char* kind : {"pfb", "pfa"}) {
        const std::string font_file = (dir / (std::string("font.") + kind)).string();
        write_file(font_file, kind[2] == 'b' ? pfb(s) : pfa(s));
        for (bool encrypt : {false, true}) {
            const std::string pdf = (dir / (encrypt ? "encrypted.pdf" : "plain.pdf")).string();
            EXPECT_TRUE(font_page(pdf, "NimbusSans-Regular", font_file, encrypt).empty());
            const std::string check = run_command("qpdf --check '" + pdf + "'");
            EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos)
                << kind << " " << encrypt << check;
            EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
            const std::string draw = run_command("mutool draw -q -o /dev/null '" + pdf + "'");
            EXPECT_TRUE(draw.empty()) << kind << " " << encrypt << ": " << draw;
            const std::string text =
                run_command("mutool draw -q -F txt -o - '" + pdf + "'", nullptr, true);
            EXPECT_EQ(text.substr(0, 5), "Hello") << kind << " " << encrypt;
            const std::string info = run_command("mutool info '" + pdf + "'");
            EXPECT_NE(info.find("NimbusSans-Regular"), std::string::npos);
            EXPECT_NE(info.find("Type1"), std::string::npos);
        }
    }
}

TEST(Type1Embed, UnreadableFileLeavesTheFontUnembedded) {
    const auto dir = temp_folder("type1missing");
    const std::string pdf = (dir / "missing.pdf").string();
    const std::vector<int> errors =
        font_page(pdf, "Missing-Font", (dir / "nothing.pfb").string(), false);
    EXPECT_NE(std::find(errors.begin(), errors.end(), PwErrWrite), errors.end());
    const std::string check = run_command("qpdf --check '" + pdf + "'");
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    EXPECT_EQ(read_file(pdf).find("/FontFile"), std::string::npos);
}

}  // namespace
