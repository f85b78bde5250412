/*
 * Scans PDF object syntax held in text without building objects, returning byte offsets or
 * kPwSyntaxNpos. object_end and container_end recurse through dictionaries and arrays to find
 * where one object ends, bounded by kPwSyntaxMaxDepth and stopping at a stream keyword. The
 * lookups build on them: pw_syntax_object_dict finds an object's dictionary, pw_syntax_find_key
 * and pw_syntax_find_entry step over its key/value pairs, and pw_syntax_find_name scans for a name
 * at a given nesting.
 */
#include "writer/syntax.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

constexpr size_t npos = kPwSyntaxNpos;

bool is_keyword(std::string_view t, size_t b, size_t e, std::string_view word) {
    return e - b == word.size() && t.compare(b, word.size(), word) == 0;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_integer_token(std::string_view t, size_t b, size_t e) {
    if (b >= e) return false;
    for (size_t i = b; i < e; ++i)
        if (!is_digit(t[i])) return false;
    return true;
}

// The contents are not checked. The result is one past the first ">" at or after p, or npos when
// there is none.
size_t hex_string_end(std::string_view t, size_t p) {
    const size_t e = t.find('>', p);
    return e == npos ? npos : e + 1;
}

size_t object_end(std::string_view t, size_t p, int depth);

// Objects up to the closing text (">>" or "]") that starts at or after p.
size_t container_end(std::string_view t, size_t p, std::string_view close, int depth) {
    // Each pass either stops one past the close text or steps over one nested object one level
    // deeper. Reaching the end of the text, or an object that does not parse, fails the whole
    // container.
    for (;;) {
        p = pw_syntax_skip_space(t, p);
        if (p >= t.size()) return npos;
        if (t.compare(p, close.size(), close) == 0) return p + close.size();
        p = object_end(t, p, depth + 1);
        if (p == npos) return npos;
    }
}

size_t object_end(std::string_view t, size_t p, int depth) {
    if (depth > kPwSyntaxMaxDepth) return npos;
    p = pw_syntax_skip_space(t, p);
    if (p >= t.size()) return npos;
    const unsigned char c = static_cast<unsigned char>(t[p]);
    if (t.compare(p, 2, "<<") == 0) return container_end(t, p + 2, ">>", depth);
    if (c == '<') return hex_string_end(t, p);
    if (c == '(') return pw_syntax_literal_end(t, p);
    if (c == '[') return container_end(t, p + 1, "]", depth);
    if (c == '/') return pw_syntax_token_end(t, p + 1);
    // A delimiter that cannot start an object, such as ")", "]" or "}", fails.
    if (!pw_syntax_is_regular(c)) return npos;
    const size_t e = pw_syntax_token_end(t, p);
    if (is_keyword(t, p, e, "stream")) return npos;
    // A token that is not all digits (a keyword, a real or a signed number) ends after its last
    // byte. An all-digit token may begin a reference: "12 0 R" ends one past the R, but "12 /X"
    // ends one past "12".
    if (!is_integer_token(t, p, e)) return e;
    int32_t n = 0, g = 0;
    const size_t r = pw_syntax_reference(t, p, &n, &g);
    return r == npos ? e : r;
}

bool names_equal(std::string_view t, size_t b, size_t e, const char* name, PwSyntaxMatch match) {
    // Exact matching decodes #xx escapes first, so "A#42" matches "AB". The other mode compares
    // raw bytes case-insensitively, without decoding.
    if (match == PwSyntaxMatch::Exact) return pw_syntax_decode_name(t, b, e) == name;
    const size_t n = std::strlen(name);
    if (e - b != n) return false;
    for (size_t k = 0; k < n; ++k) {
        const auto a = static_cast<unsigned char>(t[b + k]);
        const auto z = static_cast<unsigned char>(name[k]);
        if (std::tolower(a) != std::tolower(z)) return false;
    }
    return true;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool pw_syntax_is_white(unsigned char c) {
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool pw_syntax_is_delim(unsigned char c) {
    // The c != 0 test is needed because strchr also finds the terminating NUL.
    return c != 0 && std::strchr("()<>[]{}/%", c) != nullptr;
}

bool pw_syntax_is_regular(unsigned char c) {
    return !pw_syntax_is_white(c) && !pw_syntax_is_delim(c);
}

size_t pw_syntax_skip_space(std::string_view t, size_t p) {
    while (p < t.size()) {
        const auto c = static_cast<unsigned char>(t[p]);
        // A comment runs up to the next CR or LF. That byte is then skipped as white space on the
        // next pass.
        if (c == '%') {
            while (p < t.size() && t[p] != '\r' && t[p] != '\n') ++p;
        } else if (pw_syntax_is_white(c)) {
            ++p;
        } else {
            break;
        }
    }
    return p;
}

size_t pw_syntax_token_end(std::string_view t, size_t p) {
    while (p < t.size() && pw_syntax_is_regular(static_cast<unsigned char>(t[p]))) ++p;
    return p;
}

// p must be at the opening "(". A backslash skips the byte after it. For "(a\)(b)c)" the depth
// goes 1, 2, 1, 0, and the result is one past the last ")". An unclosed string gives npos.
size_t pw_syntax_literal_end(std::string_view t, size_t p) {
    int64_t depth = 0;
    for (; p < t.size(); ++p) {
        if (t[p] == '\\') {
            ++p;
        } else if (t[p] == '(') {
            ++depth;
        } else if (t[p] == ')' && --depth == 0) {
            return p + 1;
        }
    }
    return npos;
}

size_t pw_syntax_object_end(std::string_view text, size_t pos) { return object_end(text, pos, 0); }

std::string pw_syntax_decode_name(std::string_view t, size_t b, size_t e) {
    std::string out;
    for (size_t i = b; i < e && i < t.size(); ++i) {
        // Only a "#" followed by two hex digits inside the range is decoded: "A#20B" gives "A B",
        // while "A#2" is kept as written.
        if (t[i] == '#' && i + 2 < e && hex_value(t[i + 1]) >= 0 && hex_value(t[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(t[i + 1]) * 16 + hex_value(t[i + 2]));
            i += 2;
        } else {
            out += t[i];
        }
    }
    return out;
}

// p is just past "<<", and key may have its leading slash or not. A missing key gives false with
// closePos at the ">>". A key or value that does not parse, or text that ends, gives false with
// closePos npos.
bool pw_syntax_find_entry(std::string_view t, size_t p, const char* key, size_t& valuePos,
                          size_t& valueEnd, size_t& closePos, PwSyntaxMatch match) {
    closePos = npos;
    const char* bare = key[0] == '/' ? key + 1 : key;
    for (;;) {
        p = pw_syntax_skip_space(t, p);
        if (p >= t.size()) return false;
        if (t.compare(p, 2, ">>") == 0) {
            closePos = p;
            return false;
        }
        if (t[p] != '/') return false;
        const size_t keyEnd = pw_syntax_token_end(t, p + 1);
        const size_t v = pw_syntax_skip_space(t, keyEnd);
        const size_t vEnd = object_end(t, v, 1);
        if (vEnd == npos) return false;
        if (names_equal(t, p + 1, keyEnd, bare, match)) {
            valuePos = v;
            valueEnd = vEnd;
            return true;
        }
        p = vEnd;
    }
}

bool pw_syntax_find_key(std::string_view t, size_t dictPos, const char* key, size_t& valuePos,
                        size_t& valueEnd, size_t& closePos, PwSyntaxMatch match) {
    closePos = npos;
    const size_t p = pw_syntax_skip_space(t, dictPos);
    if (t.compare(p, 2, "<<") != 0) return false;
    return pw_syntax_find_entry(t, p + 2, key, valuePos, valueEnd, closePos, match);
}

size_t pw_syntax_object_dict(std::string_view t) {
    size_t p = pw_syntax_skip_space(t, 0);
    int64_t n = 0, g = 0;
    size_t e = 0;
    // "N G obj" before the dictionary, when present.
    if (pw_syntax_integer(t, p, &n, &e) && pw_syntax_integer(t, e, &g, &e)) {
        const size_t k = pw_syntax_skip_space(t, e);
        const size_t kEnd = pw_syntax_token_end(t, k);
        // Two leading integers commit to the header form. Without "obj" after them the result is
        // npos; for "12 0 obj <<" it is the offset of "<<".
        if (!is_keyword(t, k, kEnd, "obj")) return npos;
        p = pw_syntax_skip_space(t, kEnd);
    }
    return t.compare(p, 2, "<<") == 0 ? p : npos;
}

size_t pw_syntax_find_name(std::string_view t, const char* name, int wantDepth,
                           PwSyntaxMatch match) {
    // Strings are skipped so their bytes are never matched. dictDepth is 1 inside the outermost
    // dictionary. A name in value position can match as well as a key.
    int64_t dictDepth = 0, arrayDepth = 0;
    size_t i = 0;
    while (i < t.size()) {
        const char c = t[i];
        if (c == '(') {
            i = pw_syntax_literal_end(t, i);
            if (i == npos) return npos;
        } else if (t.compare(i, 2, "<<") == 0) {
            ++dictDepth;
            i += 2;
        } else if (t.compare(i, 2, ">>") == 0) {
            --dictDepth;
            i += 2;
        } else if (c == '<') {
            i = hex_string_end(t, i);
            if (i == npos) return npos;
        } else if (c == '[' || c == ']') {
            arrayDepth += c == '[' ? 1 : -1;
            ++i;
        } else if (c == '%') {
            i = pw_syntax_skip_space(t, i);
        } else if (c == '/') {
            const size_t end = pw_syntax_token_end(t, i + 1);
            // A wantDepth of 0 or less matches at any depth. Otherwise the name must sit directly
            // in a dictionary at that depth, not in an array. In "<< /A << /A 1 >> >>", depth 2
            // finds the second /A.
            const bool depthOk = wantDepth <= 0 || (dictDepth == wantDepth && arrayDepth == 0);
            if (depthOk && names_equal(t, i + 1, end, name, match)) return end;
            i = end;
        } else if (pw_syntax_is_regular(static_cast<unsigned char>(c))) {
            const size_t end = pw_syntax_token_end(t, i);
            if (is_keyword(t, i, end, "stream")) return npos;
            i = end;
        } else {
            ++i;
        }
    }
    return npos;
}

bool pw_syntax_number(std::string_view t, size_t pos, double* value, size_t* end) {
    const size_t p = pw_syntax_skip_space(t, pos);
    const size_t e = pw_syntax_token_end(t, p);
    size_t i = p;
    if (i < e && (t[i] == '-' || t[i] == '+')) ++i;
    size_t digits = 0, dots = 0, k = i;
    for (; k < e && (t[k] == '.' || is_digit(t[k])); ++k) {
        if (t[k] == '.')
            ++dots;
        else
            ++digits;
    }
    // At least one digit and at most one point are required: "." and "1.2" followed by ".3" fail,
    // while ".5" passes.
    if (digits == 0 || dots > 1) return false;
    if (k < e && (t[k] == 'e' || t[k] == 'E')) {  // an exponent: a sign and at least a digit
        if (++k < e && (t[k] == '+' || t[k] == '-')) ++k;
        if (k == e) return false;
        while (k < e && is_digit(t[k])) ++k;
    }
    // Any leftover byte in the token rejects it. An out-of-range or non-finite value such as
    // "1e999" is rejected too.
    if (k != e) return false;
    double v = 0;
    // from_chars takes no leading '+'.
    const size_t from = t[p] == '+' ? p + 1 : p;
    if (std::from_chars(t.data() + from, t.data() + e, v).ec != std::errc() || !std::isfinite(v))
        return false;
    *value = v;
    if (end) *end = e;
    return true;
}

bool pw_syntax_integer(std::string_view t, size_t pos, int64_t* value, size_t* end) {
    const size_t p = pw_syntax_skip_space(t, pos);
    const size_t e = pw_syntax_token_end(t, p);
    // Only a whole token of an optional sign and digits is accepted: "+7" gives 7, while "7.0" and
    // values beyond int64 fail.
    const size_t from = p < e && t[p] == '+' ? p + 1 : p;
    int64_t v = 0;
    auto r = std::from_chars(t.data() + from, t.data() + e, v);
    if (from >= e || r.ec != std::errc() || r.ptr != t.data() + e) return false;
    *value = v;
    if (end) *end = e;
    return true;
}

size_t pw_syntax_reference(std::string_view t, size_t pos, int32_t* number, int32_t* generation) {
    const size_t p = pw_syntax_skip_space(t, pos);
    const size_t e = pw_syntax_token_end(t, p);
    const size_t g = pw_syntax_skip_space(t, e);
    const size_t ge = pw_syntax_token_end(t, g);
    // Both numbers must be unsigned digit tokens, and R must be a token of its own, so "5 0 RG" is
    // not a reference.
    if (!is_integer_token(t, p, e) || !is_integer_token(t, g, ge)) return npos;
    const size_t r = pw_syntax_skip_space(t, ge);
    if (r >= t.size() || t[r] != 'R' || pw_syntax_token_end(t, r) != r + 1) return npos;
    int64_t n = 0, gen = 0;
    // The number is capped at INT32_MAX and the generation at 65535. For "5 0 R" the result is one
    // past the R.
    if (std::from_chars(t.data() + p, t.data() + e, n).ec != std::errc() || n > INT32_MAX)
        return npos;
    if (std::from_chars(t.data() + g, t.data() + ge, gen).ec != std::errc() || gen > 65535)
        return npos;
    *number = static_cast<int32_t>(n);
    *generation = static_cast<int32_t>(gen);
    return r + 1;
}
