/*
 * Reads a Type 1 font program from a PFB or PFA file as three sections and writes it as a PDF
 * stream with /Length1 to /Length3. Reading resets the program; on any failure it leaves the
 * program empty and reports the path. Writing optionally hex-encodes the data, then encrypts it,
 * reserving four length objects before the stream and writing them afterwards.
 */
#include "writer/fonts/type1_embed.h"

#include <vector>

#include "reader/Type1FontFile.h"
#include "writer/content/content_util.h"
#include "writer/encryption.h"
#include "writer/fonts/program_check.h"
#include "writer/fonts/resource_file.h"

namespace {

constexpr long long kMaxFontFile = 64LL << 20;

}  // namespace

bool pw_read_type1_program(PwDocument* doc, const std::string& path, PwType1Program& program) {
    program = PwType1Program();
    std::vector<uint8_t> file;
    Type1Sections sections;
    bool ok = pw_read_font_input(path, kMaxFontFile, file) && !file.empty();
    if (ok) {
        // A first byte of 128 marks a PFB segment header; anything else is read as PFA text.
        ok = file[0] == 128 ? Type1FontFile::splitPfb(file.data(), file.size(), &sections)
                            : Type1FontFile::splitPfa(file.data(), file.size(), &sections);
    }
    if (ok) {
        program.data = std::move(sections.data);
        for (int i = 0; i < 3; ++i) program.lengths[i] = static_cast<int32_t>(sections.lengths[i]);
        ok = pw_type1_program_readable(program);
    }
    if (!ok) {
        program = PwType1Program();
        pw_report_error(doc, PwErrWrite, "%s", path.c_str());
    }
    return ok;
}

void pw_write_type1_program(PwDocument* doc, int32_t number, const PwType1Program& program) {
    const int32_t base = pw_number_base(doc);
    std::string data = program.data;
    if (doc->fonts.hexOutput) {
        static const char kHex[] = "0123456789ABCDEF";
        std::string hex;
        // Each byte becomes two uppercase hex digits, and ">" ends the data for ASCIIHexDecode;
        // encryption is applied after this encoding.
        for (unsigned char c : data) hex += {kHex[c >> 4], kHex[c & 15]};
        data = hex + ">";
    }
    const std::vector<uint8_t> bytes = pw_encrypt_bytes(
        doc, number + base, 0, reinterpret_cast<const uint8_t*>(data.data()), data.size());
    int32_t lengths[4];
    for (int32_t& n : lengths) n = pw_new_object_id(doc);
    pw_begin_object(doc, number);
    pw_out_puts(doc, " <<");
    if (doc->fonts.hexOutput) pw_out_puts(doc, "/Filter /ASCIIHexDecode ");
    pw_out_printf(doc, "/Length %d 0 R /Length1 %d 0 R /Length2 %d 0 R /Length3 %d 0 R ",
                  lengths[0] + base, lengths[1] + base, lengths[2] + base, lengths[3] + base);
    pw_out_puts(doc, ">>  stream\r\n");
    pw_out_write(doc, bytes.data(), bytes.size());
    pw_out_puts(doc, "\rendstream endobj ");
    // /Length is the number of bytes written after hex encoding and encryption; /Length1 to
    // /Length3 remain the section sizes of the unencoded program.
    const int64_t values[4] = {static_cast<int64_t>(bytes.size()), program.lengths[0],
                               program.lengths[1], program.lengths[2]};
    for (int i = 0; i < 4; ++i) {
        pw_begin_object(doc, lengths[i]);
        pw_out_printf(doc, "%ld endobj ", values[i]);
    }
}
