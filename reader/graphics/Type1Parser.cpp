/*
 * Reads the clear-text head of a Type 1 font line by line, on the first call of any accessor, for
 * its /FontName, /Encoding and /FontMatrix. create first joins PFB segments into owned data when
 * they can be joined. An encoding array's names are stored in ownedNames, with ownedSlots pointing
 * into them, so the returned pointers last as long as the parser; StandardEncoding instead points
 * at a shared table. Caps on line counts and field lengths bound the work done on malformed input.
 */
#include "reader/graphics/Type1Parser.h"

#include <charconv>
#include <new>
#include <string_view>

#include "reader/Type1FontFile.h"
#include "reader/graphics/CffTables.h"

namespace {

// Lines read inside an encoding array advance the same position but don't count toward the 100
// header lines.
constexpr int kMaxHeaderLines = 100;
constexpr int kMaxEncodingLines = 300;
constexpr size_t kMaxFieldLength = 255;
// Lines are cut to 1024 bytes when copied, and fields to 255 characters before they are parsed.
constexpr size_t kMaxLineCopy = 1024;

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The token of s at *pos (after skipping delimiters), up to the next delimiter.
std::string_view token(std::string_view s, size_t* pos, std::string_view delimiters) {
    // Example: in "dup 65 /A put" with delimiters " \t", a call at 0 gives "dup" and leaves *pos
    // at 3; the next call gives "65".
    const size_t begin = s.find_first_not_of(delimiters, *pos);
    if (begin == std::string_view::npos) {
        *pos = s.size();
        return {};
    }
    // find_first_of gives npos for a token at the end, so the min caps end at the size.
    const size_t end = std::min(s.find_first_of(delimiters, begin), s.size());
    *pos = end;
    return s.substr(begin, end - begin);
}

// A decimal code, or an octal one written 8#nnn; -1 unless it is in 0..255.
int parseCode(std::string_view t) {
    int base = 10;
    // Example: "8#101" and "65" both give 65; "256", "-1", "65x", "8#" and an empty token all give
    // -1.
    if (startsWith(t, "8#")) {
        base = 8;
        t.remove_prefix(2);
    }
    unsigned value = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), value, base);
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size() || value > 255) {
        return -1;
    }
    return static_cast<int>(value);
}

}  // namespace

Type1Parser::Type1Parser(const uint8_t* data, int64_t length) : FontFileReader(data, length) {}

std::unique_ptr<Type1Parser> Type1Parser::create(const uint8_t* data, int64_t length) {
    std::unique_ptr<Type1Parser> p(new Type1Parser(data, length));
    p->joinPfbSegments();
    return p;
}

void Type1Parser::joinPfbSegments() {
    std::string joined;
    if (Type1FontFile::joinSegments(bytes(), static_cast<uint64_t>(length()), &joined))
        adoptData(std::move(joined));
}

const char* Type1Parser::name() {
    parseHeader();
    return fontName ? fontName->c_str() : nullptr;
}

const char* const* Type1Parser::encoding() {
    parseHeader();
    return encodingSlots;
}

const double* Type1Parser::fontMatrix() {
    parseHeader();
    return matrix;
}

bool Type1Parser::nextLine(int64_t* pos, std::string* line) {
    const int64_t len = length();
    // CR, LF and CRLF each end one line. Bytes beyond 1024 in a long line are skipped, not
    // returned as another line.
    if (*pos >= len) return false;
    const uint8_t* d = bytes();
    int64_t end = *pos;
    while (end < len && d[end] != '\r' && d[end] != '\n') ++end;
    const int64_t copy = std::min<int64_t>(end - *pos, kMaxLineCopy);
    line->assign(reinterpret_cast<const char*>(d + *pos), static_cast<size_t>(copy));
    *pos = end;
    if (*pos < len && d[*pos] == '\r') ++*pos;
    if (*pos < len && d[*pos] == '\n') ++*pos;
    return true;
}

void Type1Parser::parseHeader() {
    if (parsed) return;
    // Set before reading, so a later call never repeats even a partial parse.
    parsed = true;
    int64_t pos = 0;
    std::string line;
    // Each item comes from its first matching line only. The scan stops once both name and
    // encoding are found, so a /FontMatrix line after them is not reached and the default matrix
    // stays.
    for (int n = 0; n < kMaxHeaderLines && !(fontName && encodingSlots) && nextLine(&pos, &line);
         ++n) {
        if (!fontName && startsWith(line, "/FontName")) {
            readName(line);
        } else if (!encodingSlots && startsWith(line, "/Encoding StandardEncoding def")) {
            encodingSlots = kCffStandardEncodings[0];
        } else if (!encodingSlots && startsWith(line, "/Encoding 256 array")) {
            // readEncodingArray moves pos past the array's lines, so the header scan resumes after
            // them.
            readEncodingArray(&pos);
        } else if (!hasMatrix && startsWith(line, "/FontMatrix")) {
            readFontMatrix(line);
        }
    }
}

void Type1Parser::readName(const std::string& line) {
    const std::string_view text = std::string_view(line).substr(0, kMaxFieldLength);
    // The slash search starts at 9, the length of "/FontName". Example: "/FontName /Abc-Bold def"
    // gives "Abc-Bold"; a trailing slash gives an empty name, not null.
    const size_t slash = text.find('/', std::min<size_t>(9, text.size()));
    if (slash == std::string_view::npos) return;
    size_t at = slash + 1;
    const size_t end = std::min(text.find_first_of(" \t\n\r", at), text.size());
    fontName = std::make_unique<std::string>(text.substr(at, end - at));
}

void Type1Parser::readEncodingArray(int64_t* pos) {
    // Set before any entry is read, so an array with no valid entries still gives 256 null names.
    encodingSlots = ownedSlots.data();
    std::string line;
    for (int n = 0; n < kMaxEncodingLines && nextLine(pos, &line); ++n) {
        std::string_view text(line);
        text = text.substr(std::min(text.find_first_not_of(" \t"), text.size()));
        text = text.substr(0, kMaxFieldLength);
        if (startsWith(text, "dup")) {
            readEncodingEntries(text);
            continue;
        }
        size_t at = 0;
        // A non-dup line ends the array when its second token is "def", as in "readonly def"; any
        // other line is skipped.
        token(text, &at, " \t");
        if (token(text, &at, " \t\n\r") == "def") return;
    }
}

void Type1Parser::readEncodingEntries(std::string_view text) {
    size_t at = 0;
    for (;;) {
        // Several entries may share a line. A code outside 0..255, a name that is just "/" or
        // lacks the slash, or a missing "put" ends the line, and entries already read are kept. A
        // later entry for a code replaces the earlier one.
        if (token(text, &at, " \t") != "dup") return;
        const int code = parseCode(token(text, &at, " \t"));
        const std::string_view name = token(text, &at, " \t");
        if (code < 0 || name.size() < 2 || name[0] != '/') return;
        if (token(text, &at, " \t") != "put") return;
        ownedNames[static_cast<size_t>(code)] = std::string(name.substr(1));
        // The slot is set again after each assignment, because replacing the string can move its
        // characters.
        ownedSlots[static_cast<size_t>(code)] = ownedNames[static_cast<size_t>(code)].c_str();
    }
}

void Type1Parser::readFontMatrix(const std::string& line) {
    // The search starts at 11, the length of "/FontMatrix". A missing ']' takes the rest of the
    // line.
    const size_t open = line.find('[', 11);
    if (open == std::string::npos) return;
    const size_t close = std::min(line.find(']', open), line.size());
    const std::string_view inner = std::string_view(line).substr(open + 1, close - open - 1);
    size_t at = 0;
    // Up to six numbers are read, and fewer leave the remaining defaults. An unreadable token
    // becomes 0, and a leading '+' is stepped over because from_chars rejects it. hasMatrix is set
    // even when nothing was read, so any later /FontMatrix line is ignored.
    for (int i = 0; i < 6; ++i) {
        const std::string_view t = token(inner, &at, " \t\n\r");
        if (t.empty()) break;
        double v = 0;
        const char* start = t[0] == '+' ? t.data() + 1 : t.data();
        if (std::from_chars(start, t.data() + t.size(), v).ec != std::errc()) v = 0;
        matrix[i] = v;
    }
    hasMatrix = true;
}
