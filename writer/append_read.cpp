// Reading an existing file for append mode: cross-reference sections (newest first, along
// /Prev), the trailer, the encryption dictionary and the Info object, all from text.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/Platform.h"
#include "reader/Rc4.h"
#include "reader/StandardSecurityHandler.h"
#include "reader/XrefTable.h"
#include "writer/PwDocument.h"
#include "writer/append.h"
#include "writer/append_scan.h"
#include "writer/edit_open.h"
#include "writer/encryption.h"
#include "writer/syntax.h"

namespace {

constexpr size_t npos = kPwSyntaxNpos;
constexpr int64_t kFreeEntry = -2;  // a free ("f") entry in oldXrefOffsets
constexpr size_t kMaxSections = 100000;
// The longest /ID string kept (identifiers are usually 16 bytes; some writers use more).
constexpr size_t kMaxIdLength = 1024;

struct TrailerScan {
    bool sizeSeen = false, rootSeen = false, infoSeen = false, encryptSeen = false, idSeen = false;
    int64_t size = 0;
    int32_t highest = 0;  // the highest used entry seen
    bool idRead = false;  // an /ID array with a first string was read
    std::string firstId;  // the bytes of the first /ID string (the key derivation uses them)
};

// An offset read from the file (counted from the header) must point into the file; this
// also keeps the addition of the header offset from overflowing.
bool offset_in_file(const PwDocument* doc, int64_t offset) {
    return offset >= 0 && offset < doc->edit.openedLength - doc->edit.headerOffset;
}

int64_t file_offset(const PwDocument* doc, int64_t offset) {
    return offset + doc->edit.headerOffset;
}

// Reads one section's entries at the chunk's cursor up to "trailer". 1, or -2 when broken.
int read_entries(PwDocument* doc, PwChunk& chunk, TrailerScan& scan) {
    std::string word;
    for (;;) {
        int64_t first = 0, count = 0;
        if (!pw_scan_token(doc, chunk, word)) return -2;
        if (word == "trailer") return 1;
        if (!pw_syntax_integer(word, 0, &first, nullptr) || !pw_scan_count(doc, chunk, &count))
            return -2;
        // Compared without forming first + count, which a number near 2^63 overflows.
        if (first < 0 || count < 0 || first > XrefTable::kMaxEntries ||
            count > XrefTable::kMaxEntries - first)
            return -2;
        for (int64_t i = 0; i < count; ++i) {
            int64_t offset = 0, generation = 0;
            if (!pw_scan_number(doc, chunk, &offset) || !pw_scan_number(doc, chunk, &generation) ||
                !pw_scan_token(doc, chunk, word) || (word != "n" && word != "f") || offset < 0 ||
                generation < 0 || generation > INT32_MAX)
                return -2;
            const auto number = static_cast<int32_t>(first + i);
            if (word == "f") {
                pw_set_xref_entry(doc, number, kFreeEntry, 0, 0);
                continue;
            }
            if (!offset_in_file(doc, offset)) return -2;
            pw_set_xref_entry(doc, number, file_offset(doc, offset), int32_t(generation), 0);
            scan.highest = std::max(scan.highest, number);
        }
    }
}

// The value of key in the dictionary text (npos-free span), empty when absent.
std::string value_of(const std::string& text, size_t dict, const char* key) {
    size_t v = 0, e = 0, close = 0;
    if (!pw_syntax_find_key(text, dict, key, v, e, close, PwSyntaxMatch::IgnoreCase)) return {};
    return text.substr(v, e - v);
}

bool reference_of(const std::string& value, int32_t* number, int32_t* generation) {
    return pw_syntax_reference(value, 0, number, generation) != npos && *number > 0;
}

// One string of an /ID array at pos: raw (as it stood) and its bytes. Returns the end.
size_t id_string(const std::string& t, size_t pos, std::string& raw, std::string& bytes,
                 bool* literal) {
    pos = pw_syntax_skip_space(t, pos);
    const size_t end = pw_syntax_object_end(t, pos);
    if (end == npos || end - pos < 2 || (t[pos] != '(' && t[pos] != '<')) return npos;
    raw = t.substr(pos + 1, end - pos - 2);
    *literal = t[pos] == '(';
    pw_read_info_value(t, pos, bytes);
    return end;
}

// The /ID array: 1, or -2 when a string is longer than kMaxIdLength.
int read_id(PwDocument* doc, const std::string& value, TrailerScan& scan) {
    PwEditState& e = doc->edit;
    size_t p = pw_syntax_skip_space(value, 0);
    if (p >= value.size() || value[p] != '[') return 1;
    std::string raw0, raw1, bytes0, bytes1;
    bool literal0 = false, literal1 = false;
    p = id_string(value, p + 1, raw0, bytes0, &literal0);
    if (p == npos) return 1;
    if (id_string(value, p, raw1, bytes1, &literal1) == npos) bytes1 = bytes0;
    if (bytes0.size() > kMaxIdLength || bytes1.size() > kMaxIdLength) return -2;
    scan.idRead = true;
    scan.firstId = bytes0;
    e.oldIdText = raw0;
    e.oldIdLiteral = literal0 ? 1 : 0;
    std::memcpy(e.oldId0, bytes0.data(), std::min<size_t>(bytes0.size(), sizeof e.oldId0));
    std::memcpy(e.oldId1, bytes1.data(), std::min<size_t>(bytes1.size(), sizeof e.oldId1));
    std::memcpy(doc->crypt.fileId, bytes0.data(), std::min<size_t>(bytes0.size(), 16));
    std::memcpy(doc->crypt.fileId2, bytes1.data(), std::min<size_t>(bytes1.size(), 16));
    doc->crypt.fileIdMade = true;
    return 1;
}

// The trailer dictionary at offset: its keys into the edit state (the first section read,
// the newest, wins). *prev receives /Prev (-1 without). 1, 0 or -2.
int read_trailer_dict(PwDocument* doc, int64_t offset, TrailerScan& scan, int64_t* prev) {
    std::string t;
    if (!pw_read_growing(doc, offset, t,
                         [](const std::string& s) { return pw_syntax_object_end(s, 0) != npos; }))
        return -2;
    const size_t dict = pw_syntax_skip_space(t, 0);
    if (t.compare(dict, 2, "<<") != 0) return -2;
    if (!value_of(t, dict, "/XRefStm").empty()) return -2;  // hybrid file: its streams count
    PwEditState& e = doc->edit;
    int64_t n = 0;
    std::string v = value_of(t, dict, "/Size");
    if (!scan.sizeSeen && !v.empty()) {
        if (!pw_syntax_integer(v, 0, &n, nullptr) || n < 1) return -2;
        scan.sizeSeen = true;
        scan.size = n;
    }
    int32_t number = 0, generation = 0;
    if (!scan.rootSeen && reference_of(value_of(t, dict, "/Root"), &number, &generation)) {
        scan.rootSeen = true;
        e.root = number;
        e.rootGeneration = generation;
    }
    if (!scan.infoSeen && reference_of(value_of(t, dict, "/Info"), &number, &generation)) {
        scan.infoSeen = true;
        e.infoNumber = number;
        e.infoGeneration = generation;
    }
    if (!scan.encryptSeen && reference_of(value_of(t, dict, "/Encrypt"), &number, &generation)) {
        scan.encryptSeen = true;
        e.encryptNumber = number;
        e.encryptGeneration = generation;
    }
    v = value_of(t, dict, "/ID");
    if (!scan.idSeen && !v.empty()) {
        scan.idSeen = true;
        if (read_id(doc, v, scan) != 1) return -2;
    }
    *prev = -1;
    v = value_of(t, dict, "/Prev");
    if (!v.empty() && (!pw_syntax_integer(v, 0, prev, nullptr) || !offset_in_file(doc, *prev)))
        return -2;
    return 1;
}

// One section at offset (counted from the header): "xref", entries, trailer. 1, 0 or -2.
int read_section(PwDocument* doc, PwChunk& chunk, int64_t offset, TrailerScan& scan,
                 int64_t* prev) {
    std::string word;
    if (!pw_chunk_start(doc, chunk, file_offset(doc, offset))) return 0;
    // A section that is not a table ("N 0 obj": a cross-reference stream) is refused.
    if (!pw_scan_token(doc, chunk, word) || word != "xref") return -2;
    int r = read_entries(doc, chunk, scan);
    if (r != 1) return r;
    return read_trailer_dict(doc, pw_chunk_offset(chunk), scan, prev);
}

// The startxref value from the last 1024 bytes; -1 without one.
int64_t find_startxref(PwDocument* doc) {
    const int64_t length = doc->edit.openedLength;
    const int64_t from = std::max<int64_t>(0, length - 1024);
    std::string tail;
    if (!pw_read_at(doc, from, size_t(length - from), tail)) return -1;
    for (size_t i = tail.size() >= 9 ? tail.size() - 9 + 1 : 0; i-- > 0;) {
        if (strncasecmp(tail.c_str() + i, "startxref", 9) != 0) continue;
        int64_t value = -1;
        if (!pw_syntax_integer(tail, i + 9, &value, nullptr) || value < 0) return -1;
        return value;
    }
    return -1;
}

int read_sections(PwDocument* doc, TrailerScan& scan) {
    int64_t offset = find_startxref(doc);
    if (offset < 0) return 0;
    if (!offset_in_file(doc, offset)) return -2;
    doc->edit.prev = offset;
    std::set<int64_t> visited;
    PwChunk chunk;
    while (offset >= 0) {
        if (!visited.insert(offset).second || visited.size() > kMaxSections) return -2;
        int64_t prev = -1;
        int r = read_section(doc, chunk, offset, scan, &prev);
        if (r != 1) return r;
        offset = prev;
    }
    if (!scan.sizeSeen || !scan.rootSeen) return -2;
    doc->edit.base = int32_t(
        std::min<int64_t>(std::max<int64_t>(scan.size - 1, scan.highest), XrefTable::kMaxEntries));
    return 1;
}

// The file key from the context's passwords (the owner password, else the user password,
// recovers the user password from /O), with the whole first /ID string whatever its length.
bool derive_file_key(PwDocument* doc, const std::string& fileId) {
    PwCryptState& c = doc->crypt;
    auto text = [](const uint8_t* bytes, size_t length) {
        return std::string(reinterpret_cast<const char*>(bytes), length);
    };
    std::string o = text(c.O, 32), u = text(c.U, 32);
    std::string user = text(c.userPassword, c.userPasswordLength);
    std::string owner =
        c.ownerPasswordLength > 0 ? text(c.ownerPassword, c.ownerPasswordLength) : user;
    // The writer's convention: a 16-byte key is revision 3, a 5-byte key revision 2.
    const int revision = c.keyLength == 16 ? 3 : 2;
    uint8_t key[32] = {};
    bool ownerOk = false;
    const bool ok = deriveFileKey(revision == 3 ? 2 : 1, revision, c.keyLength, o, u, {}, {},
                                  c.permissions, fileId, &owner, &user, key, true, &ownerOk);
    if (ok) std::memcpy(c.fileKey, key, sizeof c.fileKey);
    platform::secure_wipe(key, sizeof key);
    platform::secure_wipe(user.data(), user.size());
    platform::secure_wipe(owner.data(), owner.size());
    return ok;
}

int read_encryption(PwDocument* doc, const std::string& fileId) {
    PwEditState& e = doc->edit;
    if (e.encryptNumber <= 0) return 1;
    std::string value;
    if (!pw_append_object_value(doc, e.encryptNumber, value)) return 0;
    doc->crypt.mode = PwCryptRc4;
    if (!pw_read_encrypt_dict(doc, value)) return 0;
    return derive_file_key(doc, fileId) ? 1 : 0;
}

// Catalog and page tree root.
int read_catalog(PwDocument* doc) {
    PwEditState& e = doc->edit;
    if (!pw_append_object_text(doc, e.root, e.catalogText)) return 0;
    const size_t dict = pw_syntax_object_dict(e.catalogText);
    if (dict == npos) return 0;
    int32_t number = 0, generation = 0;
    if (!reference_of(value_of(e.catalogText, dict, "/Pages"), &number, &generation)) return 0;
    e.pagesNumber = number;
    if (!pw_append_object_text(doc, number, e.pagesText)) return 0;
    int64_t count = 0;
    const size_t pagesDict = pw_syntax_object_dict(e.pagesText);
    if (pagesDict != npos &&
        pw_syntax_integer(value_of(e.pagesText, pagesDict, "/Count"), 0, &count, nullptr))
        e.oldPageCount = int32_t(std::clamp<int64_t>(count, 0, INT32_MAX));
    return 1;
}

// An Info string's bytes decrypted for the Info object.
std::string decrypt_info(PwDocument* doc, std::string bytes) {
    if (doc->crypt.mode == PwCryptNone || bytes.empty()) return bytes;
    uint8_t key[16];
    size_t n = pw_object_key(doc, doc->edit.infoNumber, doc->edit.infoGeneration, false, key);
    Rc4State state;
    pw_rc4_setup(&state, n, key);
    auto* data = reinterpret_cast<uint8_t*>(bytes.data());
    pw_rc4_apply(&state, bytes.size(), data, data);
    return bytes;
}

// The Info strings the writer rewrites; every other entry (/Trapped included) is kept as it
// stands.
constexpr const char* kInfoKeys[] = {"Title",   "Author",   "Subject",      "Keywords",
                                     "Creator", "Producer", "CreationDate", "ModDate"};

bool is_info_key(const std::string& name) {
    for (const char* k : kInfoKeys)
        if (name == k) return true;
    return false;
}

}  // namespace

int pw_read_trailer(PwDocument* doc) {
    TrailerScan scan;
    int r = read_sections(doc, scan);
    if (r != 1) return r;
    // The key of an encrypted file comes from its first /ID string, which an update keeps as
    // it stands; without one the update would give the file an identifier and so another key.
    if (doc->edit.encryptNumber > 0 && !scan.idRead) return -2;
    if (!read_encryption(doc, scan.firstId)) return 0;
    std::string info;
    if (doc->edit.infoNumber > 0) {
        if (!pw_append_object_value(doc, doc->edit.infoNumber, info)) return 0;
        pw_read_info(doc, info);
    }
    if (!read_catalog(doc)) return 0;
    return pw_append_read_pages(doc);
}

bool pw_append_object_text(PwDocument* doc, int32_t number, std::string& text) {
    const PwEditState& e = doc->edit;
    if (number <= 0 || size_t(number) >= e.oldXrefOffsets.size()) return false;
    const int64_t offset = e.oldXrefOffsets[size_t(number)];
    if (offset < 0) return false;  // free or absent
    size_t valueAt = 0, valueEnd = 0;
    auto parse = [&](const std::string& t) {
        int64_t n = 0, g = 0;
        size_t p = 0;
        if (!pw_syntax_integer(t, 0, &n, &p) || n != number || !pw_syntax_integer(t, p, &g, &p))
            return false;
        valueAt = pw_syntax_skip_space(t, p);
        if (t.compare(valueAt, 3, "obj") != 0) return false;
        valueAt += 3;
        valueEnd = pw_syntax_object_end(t, valueAt);
        return valueEnd != npos;
    };
    std::string raw;
    if (!pw_read_growing(doc, offset, raw, parse)) return false;
    text = raw.substr(0, valueEnd) + " endobj ";
    return true;
}

bool pw_append_object_value(PwDocument* doc, int32_t number, std::string& value) {
    std::string text;
    if (!pw_append_object_text(doc, number, text)) return false;
    size_t p = 0;
    int64_t n = 0;
    pw_syntax_integer(text, 0, &n, &p);
    pw_syntax_integer(text, p, &n, &p);
    p = pw_syntax_skip_space(text, p) + 3;
    value = text.substr(p, text.size() - p - 8);  // without " endobj "
    return true;
}

int pw_read_encrypt_dict(PwDocument* doc, const std::string& text) {
    const size_t dict = pw_syntax_skip_space(text, 0);
    if (text.compare(dict, 2, "<<") != 0 || !value_of(text, dict, "/CF").empty()) return 0;
    PwCryptState& c = doc->crypt;
    int64_t p = 0, length = 0;
    if (!pw_syntax_integer(value_of(text, dict, "/P"), 0, &p, nullptr)) return 0;
    c.permissions = int32_t(uint32_t(p));  // the 32-bit word, negative values included
    pw_syntax_integer(value_of(text, dict, "/Length"), 0, &length, nullptr);
    c.keyLength = length == 128 ? 16 : 5;
    std::string u, o;
    if (!pw_read_info_value(value_of(text, dict, "/O"), 0, o)) return 0;
    pw_read_info_value(value_of(text, dict, "/U"), 0, u);
    std::memset(c.O, 0, 32);
    std::memset(c.U, 0, 32);
    std::memcpy(c.O, o.data(), std::min<size_t>(o.size(), 32));
    std::memcpy(c.U, u.data(), std::min<size_t>(u.size(), 32));
    return 1;
}

int pw_read_info(PwDocument* doc, const std::string& text) {
    size_t p = pw_syntax_skip_space(text, 0);
    if (text.compare(p, 2, "<<") != 0) return 0;
    p += 2;
    for (;;) {
        p = pw_syntax_skip_space(text, p);
        if (p >= text.size() || text[p] != '/') break;
        const size_t keyEnd = pw_syntax_token_end(text, p + 1);
        const size_t valueEnd = pw_syntax_object_end(text, keyEnd);
        if (valueEnd == npos) break;
        const std::string key = pw_syntax_decode_name(text, p + 1, keyEnd);
        std::string bytes;
        if (!is_info_key(key)) {
            doc->edit.infoExtra += text.substr(p, valueEnd - p) + " ";
        } else if (PwInfoValue* slot = pw_info_slot(doc, key.c_str());
                   slot && pw_read_info_value(text, keyEnd, bytes)) {
            slot->bytes = decrypt_info(doc, bytes);
            slot->present = true;
            slot->counted = slot->bytes.find('\0') != std::string::npos;
        }
        p = valueEnd;
    }
    return 1;
}

bool pw_read_info_value(const std::string& text, size_t pos, std::string& bytes) {
    bytes.clear();
    const size_t p = pw_syntax_skip_space(text, pos);
    const size_t end = pw_syntax_object_end(text, p);
    if (end == npos || end - p < 2) return false;
    if (text[p] == '(') {
        bytes = text.substr(p + 1, end - p - 2);
        pw_unescape_literal(bytes);
        return true;
    }
    if (text[p] != '<' || text[p + 1] == '<') return false;
    std::string digits;
    for (size_t i = p + 1; i + 1 < end; ++i)
        if (!pw_syntax_is_white(static_cast<unsigned char>(text[i]))) digits += text[i];
    if (digits.size() % 2) digits += '0';
    for (size_t i = 0; i < digits.size(); i += 2)
        bytes += char(pw_hex_digit_value(static_cast<unsigned char>(digits[i])) * 16 +
                      pw_hex_digit_value(static_cast<unsigned char>(digits[i + 1])));
    return true;
}

void pw_unescape_literal(std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        if (c == '\r' || c == '\n') {  // line continuation
            if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else if (c >= '0' && c <= '7') {
            size_t n = 1;
            while (n < 3 && i + n < s.size() && s[i + n] >= '0' && s[i + n] <= '7') ++n;
            out += char(pw_octal_value(s.data() + i, n));
            i += n - 1;
        } else {
            static const char kFrom[] = "bfnrt", kTo[] = "\b\f\n\r\t";
            const char* at = std::strchr(kFrom, c);
            out += at && c ? kTo[at - kFrom] : c;
        }
    }
    s = std::move(out);
}

int pw_hex_digit_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

int pw_octal_value(const char* digits, size_t count) {
    int value = 0;
    for (size_t i = 0; i < count; ++i) value = value * 8 + (digits[i] - '0');
    return value & 0xFF;
}
