// Pages drawn with the writer's fonts, checked with qpdf and mutool.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "writer/content/PageFixture.h"
#include "writer/content/text.h"
#include "writer/encryption.h"
#include "writer/fonts/EncodingData.h"
#include "writer/fonts/font_output.h"
#include "writer/fonts/font_table.h"

namespace {

// Encodes a code point below 0x10000 as UTF-8 in one to three bytes, the form mutool prints text
// in; for example 0x3B1 gives 0xCE (0xC0 | 0x3B1 >> 6) then 0xB1 (0x80 | 0x31), the bytes expected
// on the Symbol page.
std::string utf8(uint32_t u) {
    std::string out;
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
    return out;
}

// Fails unless qpdf reports no syntax or stream errors and no warnings, and mutool renders every
// page without printing "error" or "warning"; both searches are case-sensitive.
void expect_clean(const std::string& file) {
    const std::string check = run_command("qpdf --check '" + file + "'");
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
    const std::string draw = run_command("mutool draw -o /dev/null '" + file + "'");
    EXPECT_EQ(draw.find("error"), std::string::npos) << draw;
    EXPECT_EQ(draw.find("warning"), std::string::npos) << draw;
}

// One line of text extracted from each page.
std::vector<std::string> page_texts(const std::string& file, int pages) {
    std::vector<std::string> out;
    for (int p = 1; p <= pages; ++p) {
        std::string text = run_command(
            "mutool draw -q -F txt -o - '" + file + "' " + std::to_string(p), nullptr, true);
        while (!text.empty() && std::strchr("\n\f ", text.back()) != nullptr) text.pop_back();
        out.push_back(text);
    }
    return out;
}

TEST(FontOutput, EveryStandardFontShowsItsText) {
    const char* fonts[] = {
        "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
        "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
        "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic"};
    // Mixes ASCII with bytes above 0x7F so the check covers the WinAnsi mapping and not only plain
    // ASCII.
    const std::string sample = "Hello World \x80\x93\x94\xE9";
    std::string expected;
    // mutool reports Unicode, so the expected text is each sample byte looked up in the WinAnsi
    // table and re-encoded as UTF-8.
    for (unsigned char c : sample) expected += utf8(kPwWinAnsiUnicode[c]);
    const TempFolder dir;
    const std::string file = dir / "fonts.pdf";
    {
        PageFixture f(false, file.c_str());
        for (const char* name : fonts) {
            pw_begin_page(f.doc, 400, 100);
            // "host" resolves to the WinAnsi record, so all twelve pages expect the same text.
            pw_set_font(f.doc, pw_find_font(f.doc, name, "host", 0), 12);
            pw_set_text_pos(f.doc, 20, 50);
            pw_show_text(f.doc, sample.c_str());
            pw_end_page(f.doc);
        }
        pw_begin_page(f.doc, 400, 100);
        // Symbol and ZapfDingbats are found only with "builtin" encoding; they are drawn on pages
        // 13 and 14.
        pw_set_font(f.doc, pw_find_font(f.doc, "Symbol", "builtin", 0), 12);
        pw_show_text_at(f.doc, "abg", 20, 50);
        pw_end_page(f.doc);
        pw_begin_page(f.doc, 400, 100);
        pw_set_font(f.doc, pw_find_font(f.doc, "ZapfDingbats", "builtin", 0), 12);
        pw_show_text_at(f.doc, "3", 20, 50);
        pw_end_page(f.doc);
        pw_close_document(f.doc);
        EXPECT_TRUE(f.errors.empty());
    }
    expect_clean(file);
    const std::vector<std::string> texts = page_texts(file, 14);
    // Entries 0 to 11 follow the order of fonts, so a mismatch names the font that produced it.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(texts[i], expected) << fonts[i];
    EXPECT_EQ(texts[12], "\xCE\xB1\xCE\xB2\xCE\xB3");  // alpha beta gamma
    EXPECT_EQ(texts[13].size(), 1u);  // mutool has no Unicode for the dingbats: one glyph
    const std::string bytes = read_file(file);
    // A standard font is written as a bare Type1 dictionary: the object closes right after
    // /BaseFont, with no widths or descriptor.
    EXPECT_NE(bytes.find("/Type /Font /Subtype /Type1 /Encoding /WinAnsiEncoding "
                         "/BaseFont /Times-Roman >> endobj"),
              std::string::npos);
    // Symbol keeps its built-in encoding, so no /Encoding key precedes /BaseFont.
    EXPECT_NE(bytes.find("/Subtype /Type1 /BaseFont /Symbol >> endobj"), std::string::npos);
}

TEST(FontOutput, CjkAndFullType1Objects) {
    const TempFolder dir;
    const std::string file = dir / "cjk.pdf";
    {
        // Version 13 is used because a GB-EUC-H lookup made with 12 returns -1, as CjkLookups
        // shows.
        PageFixture f(false, file.c_str(), 13);
        // song takes index 0 and gb index 1, so the two records pushed below land at 2 and 3, the
        // indexes passed to pw_set_font.
        const int song = pw_find_font(f.doc, "STSong-Light", "UniGB-UCS2-H", 0);
        const int gb = pw_find_font(f.doc, "#CB#CE#CC#E5", "GB-EUC-H", 0);
        // Records as a metric-file loader would make them: one per encoding kind.
        for (int enc : {1, 2}) {
            PwFont custom;
            // Each record copies Helvetica's metrics, so descriptor values such as StemV 88 and
            // XHeight 523 come from the core data; encoding 1 is written as MacRoman and 2 as a
            // Differences array, as the byte checks below show.
            pw_load_core_font(f.doc, custom, "Helvetica", 0);
            // The space in "My Sans" checks that the name is #-escaped in both /BaseFont and
            // /FontName.
            custom.name = enc == 1 ? "My Sans" : "MySans-Ebcdic";
            custom.encoding = enc;
            // Records pushed by hand bypass pw_find_font, so each needs its own object id.
            custom.objectNumber = pw_new_object_id(f.doc);
            f.doc->fonts.fonts.push_back(custom);
        }
        pw_begin_page(f.doc, 300, 300);
        pw_set_font(f.doc, song, 12);
        pw_show_text_at(f.doc, "\x4E\x2D", 20, 200);
        pw_set_font(f.doc, gb, 12);
        pw_show_text_at(f.doc, "\xB0\xA1", 20, 150);
        pw_set_font(f.doc, 2, 12);
        pw_show_text_at(f.doc, "Mac", 20, 100);
        pw_set_font(f.doc, 3, 12);
        pw_show_text_at(f.doc, "\xC1", 20, 50);
        pw_end_page(f.doc);
        pw_close_document(f.doc);
    }
    const std::string check = run_command("qpdf --check '" + file + "'");
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
    const std::string bytes = read_file(file);
    // A CID font is named as font-CMap, with the CMap repeated as /Encoding.
    EXPECT_NE(bytes.find("/BaseFont /STSong-Light-UniGB-UCS2-H /Encoding /UniGB-UCS2-H "),
              std::string::npos);
    EXPECT_NE(bytes.find("/CIDSystemInfo<</Registry(Adobe)/Ordering(GB1)/Supplement 0>> "),
              std::string::npos);
    EXPECT_NE(bytes.find("/BaseFont /#CB#CE#CC#E5-GB-EUC-H "), std::string::npos);
    EXPECT_NE(bytes.find("/BaseFont /My#20Sans /FontDescriptor"), std::string::npos);
    EXPECT_NE(bytes.find("/Encoding /MacRomanEncoding "), std::string::npos);
    EXPECT_NE(bytes.find("/Type /Encoding /Differences[0 /.notdef "), std::string::npos);
    EXPECT_NE(bytes.find("/FontName /My#20Sans /ItalicAngle 0 /StemV 88 /StemH 76 /XHeight 523 "),
              std::string::npos);
    // Only the two Type1 runs are looked for in the extracted text.
    const std::string text = page_texts(file, 1)[0];
    EXPECT_NE(text.find("Mac"), std::string::npos) << text;
    EXPECT_NE(text.find("A"), std::string::npos) << text;  // EBCDIC 0xC1
}

TEST(FontOutput, CjkSystemInfoOfAnEncryptedDocument) {
    const TempFolder dir;
    const std::string file = dir / "crypt.pdf";
    {
        PageFixture f(false, file.c_str(), 13);
        // Compression and AES-128 encryption leave the CIDSystemInfo strings unreadable in the
        // written bytes.
        f.doc->compression = 6;
        ASSERT_TRUE(pw_set_encryption(f.doc, PwCryptAes128, 0xFFFFFFFC, 16, "owner", ""));
        const int font = pw_find_font(f.doc, "HeiseiMin-W3", "UniJIS-UCS2-H", 0);
        pw_begin_page(f.doc, 300, 300);
        pw_set_font(f.doc, font, 12);
        pw_show_text_at(f.doc, "\x30\x42", 20, 200);
        pw_end_page(f.doc);
        pw_close_document(f.doc);
        EXPECT_TRUE(f.errors.empty());
    }
    const std::string check = run_command("qpdf --check '" + file + "'");
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    const std::string plain = dir / "plain.pdf";
    // qpdf writes a decrypted QDF copy with uncompressed streams and normalized spacing, which is
    // why these searches put a space before the parenthesis, unlike the checks on an unencrypted
    // file.
    run_command("qpdf --decrypt --qdf '" + file + "' '" + plain + "'");
    const std::string bytes = read_file(plain);
    EXPECT_NE(bytes.find("/Ordering (Japan1)"), std::string::npos);
    EXPECT_NE(bytes.find("/Registry (Adobe)"), std::string::npos);
}

TEST(FontOutput, UnknownKindFallsBackToHelvetica) {
    const TempFolder dir;
    const std::string file = dir / "kind.pdf";
    {
        PageFixture f(false, file.c_str());
        PwFont odd;
        odd.name = "OddFont";
        // The writer cannot output this kind, so it reports PwErrInternal and writes Helvetica in
        // its place; the page still renders and yields "odd".
        odd.kind = PwFontTrueType;
        odd.encoding = 0;
        odd.objectNumber = pw_new_object_id(f.doc);
        f.doc->fonts.fonts.push_back(odd);
        // The odd record already holds index 0, so this lookup appends Helvetica at index 1.
        const int helvetica = pw_find_font(f.doc, "Helvetica", "winansi", 0);
        pw_begin_page(f.doc, 200, 200);
        pw_set_font(f.doc, 0, 12);
        pw_show_text_at(f.doc, "odd", 10, 100);
        pw_set_font(f.doc, helvetica, 12);
        pw_show_text_at(f.doc, "next", 10, 50);
        pw_end_page(f.doc);
        pw_close_document(f.doc);
        EXPECT_TRUE(f.reported(PwErrInternal));
    }
    expect_clean(file);
    const std::string text = page_texts(file, 1)[0];
    EXPECT_NE(text.find("odd"), std::string::npos);
    EXPECT_NE(text.find("next"), std::string::npos);
}

TEST(FontOutput, PageWithoutFontsHasNoFontKey) {
    PageFixture f;
    // The font enters the table but is never set on the page, so the page's resources carry no
    // /Font dictionary.
    pw_find_font(f.doc, "Helvetica", "winansi", 0);
    const std::string out = f.run([&] { pw_end_page(f.doc); });
    EXPECT_EQ(out.find("/Font"), std::string::npos) << out;
}

TEST(FontOutput, NamesAreEscaped) {
    PageFixture f(false);
    // Space, #, parentheses, slash and bytes above 0x7E become # plus two hex digits; letters pass
    // through unchanged.
    EXPECT_EQ(f.run([&] { pw_out_name(f.doc, "A B#(c)/\xE9"); }), "A#20B#23#28c#29#2F#E9");
}

}  // namespace
