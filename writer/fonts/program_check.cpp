/*
 * Decides whether an embedded Type 1 program can be read, and what kind of program a CFF is. The
 * Type 1 check has three steps. First, the parser must find a font name in the clear part. Next,
 * the clear text is tokenised by Tokens; it must end with "currentfile eexec" and have well-formed
 * /FontBBox and /FontMatrix arrays. Last, the eexec-decrypted part is tokenised again, with binary
 * entries skipped, up to a closefile. Tokens keeps a stack of open "{", "[" and "<<" and fails on
 * any mismatch.
 */
#include "writer/fonts/program_check.h"

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "reader/graphics/CffParser.h"
#include "reader/graphics/Type1Parser.h"
#include "writer/fonts/type1_embed.h"

namespace {

// NUL counts as white space, as in PostScript.
bool is_space(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

// strchr also finds the terminating NUL, so c == 0 would match without the explicit check.
bool is_delimiter(unsigned char c) { return std::strchr("()<>[]{}/%", c) != nullptr && c != 0; }

bool is_hex(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A PostScript number: an integer or real ("-1", "0.001", ".5", "1e-3") or a radix number
// ("16#FF").
bool is_number(std::string_view t) {
    // In a radix number only the base before '#' must be digits, and something must follow '#':
    // "16#FF" passes, while "16#" and "#FF" fail.
    const size_t hash = t.find('#');
    if (hash != std::string_view::npos) return is_digits(t.substr(0, hash)) && hash + 1 < t.size();
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
    const size_t e = t.find_first_of("eE");
    std::string_view mantissa = t.substr(0, e);
    if (e != std::string_view::npos) {
        std::string_view exponent = t.substr(e + 1);
        if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-'))
            exponent.remove_prefix(1);
        if (!is_digits(exponent)) return false;
    }
    const size_t dot = mantissa.find('.');
    // For example, "-.5e+3" loses its sign, leaves mantissa ".5" and exponent "3", and passes; "."
    // and "1e" fail.
    if (dot == std::string_view::npos) return is_digits(mantissa);
    const std::string_view whole = mantissa.substr(0, dot), fraction = mantissa.substr(dot + 1);
    return (whole.empty() || is_digits(whole)) && (fraction.empty() || is_digits(fraction)) &&
           !(whole.empty() && fraction.empty());
}

// The tokens of a Type 1 program's text. Strings and hexadecimal strings are read whole (a
// token "(" or "<" stands for them); "{", "[" and "<<" must be closed by their own closer.
// Any other malformation (an unterminated string, a stray closer) fails the reading.
class Tokens {
  public:
    explicit Tokens(std::string_view text) : s_(text) {}

    // The next token, or false at the end of the text or when the text is malformed (failed()).
    bool next(std::string_view& token) {
        // A comment runs to the end of its line and is skipped like white space.
        while (pos_ < s_.size()) {
            const unsigned char c = static_cast<unsigned char>(s_[pos_]);
            if (is_space(c)) {
                ++pos_;
            } else if (c == '%') {
                while (pos_ < s_.size() && s_[pos_] != '\r' && s_[pos_] != '\n') ++pos_;
            } else {
                return read(token);
            }
        }
        return false;
    }
    // Moves over n bytes of binary data; false when they run past the text.
    bool skip(uint64_t n) {
        // Comparing with the remaining length keeps pos_ + n from overflowing.
        if (n > s_.size() - pos_) return fail();
        pos_ += static_cast<size_t>(n);
        return true;
    }
    bool failed() const { return failed_; }
    bool balanced() const { return open_.empty(); }
    size_t depth() const { return open_.size(); }

  private:
    bool fail() {
        failed_ = true;
        // Moving to the end makes every later next() return false.
        pos_ = s_.size();
        return false;
    }
    bool close(char opener) {
        if (open_.empty() || open_.back() != opener) return fail();
        open_.pop_back();
        return true;
    }
    bool read(std::string_view& token) {
        const size_t start = pos_;
        const char c = s_[pos_++];
        token = s_.substr(start, 1);
        switch (c) {
            case '(':
                return read_string();
            case '<':
                // "<<" pushes '<' so that ">>" can close it; a lone "<" opens a hex string.
                if (pos_ < s_.size() && s_[pos_] == '<') {
                    ++pos_;
                    token = s_.substr(start, 2);
                    open_.push_back('<');
                    return true;
                }
                return read_hex_string();
            case '>':
                // A single '>' outside a hex string is malformed.
                if (pos_ >= s_.size() || s_[pos_] != '>') return fail();
                ++pos_;
                token = s_.substr(start, 2);
                return close('<');
            case '{':
            case '[':
                open_.push_back(c);
                return true;
            case '}':
                return close('{');
            case ']':
                return close('[');
            case ')':
                return fail();
            default:
                break;
        }
        // An immediately evaluated name "//x" keeps both slashes. Any other token runs to the next
        // white space or delimiter, so "/FontBBox[" yields "/FontBBox" and then "[".
        if (c == '/' && pos_ < s_.size() && s_[pos_] == '/') ++pos_;
        while (pos_ < s_.size() && !is_space(static_cast<unsigned char>(s_[pos_])) &&
               !is_delimiter(static_cast<unsigned char>(s_[pos_])))
            ++pos_;
        token = s_.substr(start, pos_ - start);
        return true;
    }
    bool read_string() {
        for (int depth = 1; pos_ < s_.size(); ++pos_) {
            const char c = s_[pos_];
            // A backslash skips the character after it, so "\)" neither ends the string nor nests.
            if (c == '\\') {
                ++pos_;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                ++pos_;
                return true;
            }
        }
        return fail();
    }
    bool read_hex_string() {
        for (; pos_ < s_.size(); ++pos_) {
            const unsigned char c = static_cast<unsigned char>(s_[pos_]);
            if (c == '>') {
                ++pos_;
                return true;
            }
            // Only hex digits and white space may come before the closing '>'.
            if (!is_hex(c) && !is_space(c)) return fail();
        }
        return fail();
    }

    std::string_view s_;
    size_t pos_ = 0;
    std::vector<char> open_;
    bool failed_ = false;
};

// count numbers between an opening "{" or "[" and its closer.
bool numbers_follow(Tokens& tokens, size_t count) {
    std::string_view t;
    // For example, "/FontBBox {0 -250 1000 900}" passes with count 4; a fifth number or a missing
    // closer fails.
    if (!tokens.next(t) || (t != "{" && t != "[")) return false;
    for (size_t i = 0; i < count; ++i)
        if (!tokens.next(t) || !is_number(t)) return false;
    return tokens.next(t) && (t == "}" || t == "]");
}

bool clear_text_readable(std::string_view text) {
    // One of the two headers is required before any token is read.
    if (text.substr(0, 14) != "%!PS-AdobeFont" && text.substr(0, 10) != "%!FontType") return false;
    Tokens tokens(text);
    std::string_view t, before, last;
    while (tokens.next(t)) {
        if ((t == "/FontBBox" && !numbers_follow(tokens, 4)) ||
            (t == "/FontMatrix" && !numbers_follow(tokens, 6)))
            return false;
        before = last;
        last = t;
    }
    // The last two tokens must be currentfile and eexec, and every "{", "[" and "<<" must be
    // closed.
    return !tokens.failed() && tokens.balanced() && before == "currentfile" && last == "eexec";
}

// The encrypted part decrypted (eexec key 55665), without its four leading random bytes.
std::string decrypt(std::string_view cipher) {
    std::string plain;
    if (cipher.size() < 4) return plain;
    plain.reserve(cipher.size() - 4);
    uint16_t r = 55665;
    for (size_t i = 0; i < cipher.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(cipher[i]);
        if (i >= 4) plain += static_cast<char>(c ^ (r >> 8));
        r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
    }
    return plain;
}

// Walks the private part: binary entries skipped ("n RD " and n bytes, RD being any name
// defined as a procedure that calls readstring, or the usual "RD" and "-|"), up to the
// "closefile" that ends it.
bool private_part_readable(std::string_view plain) {
    Tokens tokens(plain);
    std::set<std::string, std::less<>> reads = {"RD", "-|"};
    std::string_view t, last;
    std::string literal, defining;  // the name just seen; the procedure being defined
    size_t defining_depth = 0;
    bool seen_private = false, seen_charstrings = false;
    int charstrings = 0;
    while (tokens.next(t)) {
        // A "{" right after a literal name starts that name's definition. Its depth is recorded
        // after the push, so the definition ends at the "}" that takes the depth below it. For
        // example, "/RD {string currentfile exch readstring pop} def" adds RD to reads.
        if (t == "{" && !literal.empty() && defining.empty()) {
            defining = literal;
            defining_depth = tokens.depth();
        } else if (t == "}" && !defining.empty() && tokens.depth() < defining_depth) {
            defining.clear();
        } else if (t == "readstring" && !defining.empty()) {
            reads.insert(defining);
        } else if (reads.count(t) != 0) {
            // The token before a reading name gives the byte count, at most nine digits. One
            // separating space and that many bytes are then skipped: "5 RD " is followed by five
            // binary bytes.
            if (!is_digits(last) || last.size() > 9 ||
                !tokens.skip(1 + std::stoull(std::string(last))))
                return false;
            // Only binary entries after /CharStrings are counted; those before it are not.
            if (seen_charstrings) ++charstrings;
        } else if (t == "/Private") {
            seen_private = true;
        } else if (t == "/CharStrings") {
            seen_charstrings = true;
        } else if (t == "closefile") {
            // The part is readable only with a /Private entry, at least one charstring and nothing
            // left open.
            return seen_private && charstrings > 0 && tokens.balanced();
        }
        // literal holds a literal name without its slash; every other token clears it.
        literal = t.size() > 1 && t[0] == '/' ? std::string(t.substr(1)) : std::string();
        last = t;
    }
    return false;
}

}  // namespace

bool pw_type1_program_readable(const PwType1Program& program) {
    const size_t clear = static_cast<size_t>(program.lengths[0]);
    const size_t binary = static_cast<size_t>(program.lengths[1]);
    // lengths[0] is the clear part and lengths[1] the encrypted part; both must be positive and
    // lie within data.
    if (program.lengths[0] <= 0 || program.lengths[1] <= 0 || clear + binary > program.data.size())
        return false;
    const std::string_view data(program.data);
    std::unique_ptr<Type1Parser> parser =
        Type1Parser::create(reinterpret_cast<const uint8_t*>(data.data()), int64_t(clear));
    return parser->name() != nullptr && clear_text_readable(data.substr(0, clear)) &&
           private_part_readable(decrypt(data.substr(clear, binary)));
}

PwCffKind pw_cff_kind(const uint8_t* data, uint64_t size) {
    // Header: major version 1, header size, offset size 1 to 4.
    if (data == nullptr || size < 4 || size > uint64_t{INT32_MAX} || data[0] != 1 || data[2] < 4 ||
        data[3] < 1 || data[3] > 4)
        return PwCffKind::Unreadable;
    const std::unique_ptr<CffParser> cff = CffParser::create(data, static_cast<int64_t>(size));
    if (!cff || !cff->topDictWellFormed()) return PwCffKind::Unreadable;
    // A well-formed top dictionary is classified by whether it is CID-keyed.
    return cff->isCidKeyed() ? PwCffKind::CidKeyed : PwCffKind::NameKeyed;
}
