// A fixture of the update tests: a one-page RC4 file whose key was derived from an empty file
// identifier, made by hand, as no writer at hand derives a key that way.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "e2e/JobTestSupport.h"
#include "reader/Md5.h"
#include "reader/Rc4.h"

namespace writer_test {

inline std::string md5_of(const std::string& bytes) {
    Md5Context md5;
    md5_init(&md5);
    md5_update(&md5, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    uint8_t digest[16];
    md5_final(digest, &md5);
    return std::string(reinterpret_cast<char*>(digest), 16);
}

inline std::string rc4_of(const std::string& key, std::string bytes) {
    Rc4State state;
    pw_rc4_setup(&state, key.size(), reinterpret_cast<const uint8_t*>(key.data()));
    auto* data = reinterpret_cast<uint8_t*>(bytes.data());
    pw_rc4_apply(&state, bytes.size(), data, data);
    return bytes;
}

inline std::string hex_of(const std::string& bytes) {
    std::string out = "<";
    char digits[3];
    for (unsigned char c : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", c);
        out += digits;
    }
    return out + ">";
}

// One page (300 x 300, showing "Old" in /F1) encrypted with 40-bit RC4 (revision 2, empty user
// password, owner password "owner"), its key derived from an empty first /ID string. The
// trailer ends with the text given: nothing (no /ID), or an /ID whose first string is empty.
inline std::string rc4_empty_id_pdf(const std::string& trailer) {
    static const unsigned char kPad[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41,
                                           0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
                                           0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80,
                                           0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
    const std::string pad(reinterpret_cast<const char*>(kPad), 32);
    const std::string owner = "owner" + pad.substr(0, 27);
    const std::string o = rc4_of(md5_of(owner).substr(0, 5), pad);
    const std::string p("\xFC\xFF\xFF\xFF", 4);  // /P -4
    const std::string key = md5_of(pad + o + p).substr(0, 5);
    const std::string u = rc4_of(key, pad);
    const std::string content = "BT /F1 24 Tf 20 200 Td (Old) Tj ET";
    const std::string data =
        rc4_of(md5_of(key + std::string("\x04\0\0\0\0", 5)).substr(0, 10), content);
    return jobtest::build_pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R"
         " /Resources << /Font << /F1 5 0 R >> >> >>",
         "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         "<< /Filter /Standard /V 1 /R 2 /O " + hex_of(o) + " /U " + hex_of(u) + " /P -4 >>"},
        {}, " /Root 1 0 R /Encrypt 6 0 R" + trailer);
}

}  // namespace writer_test
