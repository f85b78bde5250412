#include "writer/fonts/type1_embed.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <vector>

#include "writer/content/content_util.h"
#include "writer/encryption.h"

namespace {

constexpr int64_t kMaxFontFile = 64 << 20;

bool read_regular_file(const std::string& path, std::string& out) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFontFile) {
        return false;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    out.resize(static_cast<size_t>(st.st_size));
    const size_t n = std::fread(out.data(), 1, out.size(), f);
    std::fclose(f);
    out.resize(n);
    return true;
}

uint32_t read_le32(const std::string& s, size_t p) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[p])) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[p + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[p + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[p + 3])) << 24;
}

// The next line of text from pos (its line end, CR LF, CR or LF, becomes LF).
std::string next_line(const std::string& s, size_t& pos) {
    const size_t end = s.find_first_of("\r\n", pos);
    std::string line = s.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? s.size() : end + 1;
    if (end != std::string::npos) {
        if (s[end] == '\r' && pos < s.size() && s[pos] == '\n') ++pos;
        line += '\n';
    }
    return line;
}

bool only_zeros(const std::string& line) {
    size_t zeros = 0;
    for (char c : line) {
        if (c == '0') {
            ++zeros;
        } else if (c != '\n') {
            return false;
        }
    }
    return zeros > 0;
}

int hex_digit(char c) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes one line of the binary section; false on a character that is not hexadecimal.
bool decode_hex_line(const std::string& line, std::string& out) {
    int high = -1;
    for (char c : line) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        const int v = hex_digit(c);
        if (v < 0) return false;
        if (high < 0) {
            high = v;
        } else {
            out += static_cast<char>(high * 16 + v);
            high = -1;
        }
    }
    return true;
}

}  // namespace

bool pw_parse_pfb(const std::string& file, PwType1Program& program) {
    const int expected[3] = {1, 2, 1};
    size_t pos = 0;
    for (int section = 0; section < 3; ++section) {
        if (pos + 6 > file.size() || static_cast<unsigned char>(file[pos]) != 128 ||
            file[pos + 1] != expected[section]) {
            return false;
        }
        const uint32_t length = read_le32(file, pos + 2);
        pos += 6;
        if (length > file.size() - pos) return false;
        program.data.append(file, pos, length);
        program.lengths[section] = static_cast<int32_t>(length);
        pos += length;
    }
    return pos + 2 <= file.size() && static_cast<unsigned char>(file[pos]) == 128 &&
           file[pos + 1] == 3;
}

bool pw_parse_pfa(const std::string& file, PwType1Program& program) {
    int section = 0;
    size_t pos = 0;
    while (pos < file.size()) {
        const std::string line = next_line(file, pos);
        if (section == 1 && only_zeros(line)) section = 2;
        const size_t before = program.data.size();
        if (section == 1) {
            if (!decode_hex_line(line, program.data)) return false;
        } else {
            program.data += line;
        }
        program.lengths[section] += static_cast<int32_t>(program.data.size() - before);
        if (section == 0 && line.rfind("currentfile eexec", 0) == 0) section = 1;
    }
    return true;
}

bool pw_read_type1_program(PwDocument* doc, const std::string& path, PwType1Program& program) {
    std::string file;
    program = PwType1Program();
    bool ok = read_regular_file(path, file) && !file.empty();
    if (ok) {
        ok = static_cast<unsigned char>(file[0]) == 128 ? pw_parse_pfb(file, program)
                                                        : pw_parse_pfa(file, program);
    }
    if (!ok) pw_report_error(doc, PwErrWrite, "%s", path.c_str());
    return ok;
}

void pw_write_type1_program(PwDocument* doc, int32_t number, const PwType1Program& program) {
    const int32_t base = pw_number_base(doc);
    std::string data = program.data;
    if (doc->fonts.hexOutput) {
        static const char kHex[] = "0123456789ABCDEF";
        std::string hex;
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
    const int64_t values[4] = {static_cast<int64_t>(bytes.size()), program.lengths[0],
                               program.lengths[1], program.lengths[2]};
    for (int i = 0; i < 4; ++i) {
        pw_begin_object(doc, lengths[i]);
        pw_out_printf(doc, "%ld endobj ", values[i]);
    }
}
