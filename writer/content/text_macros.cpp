/*
 * Expands backslash macros in stamp text into a UTF-8 string, and turns PDF text strings into
 * UTF-8 for the document-information macros. expand_text_macros scans the text once and hands each
 * backslash and its following letter to expand_macro. That function appends the expansion and may
 * move a shared cursor past extra syntax: the \P offset or the \b and \B bracket. When
 * expand_macro declines, the backslash and letter are copied through unchanged.
 * pw_expand_text_macros fills MacroValues from the document context, decoding Title, Author and
 * Subject with pdf_text_to_utf8, and then runs the expansion.
 */
#include "writer/content/text_macros.h"

#include <charconv>
#include <cstdio>
#include <limits>

#include "platform/Platform.h"
#include "reader/PdfDocEncoding.h"
#include "reader/PdfDocument.h"
#include "writer/PwDocument.h"

namespace {

// Limit for every digit run read from macro text, so repeated multiplying by ten cannot overflow
// int64_t; a run such as "99999999999" stops growing at 2147483647.
constexpr int64_t kNumberCap = std::numeric_limits<int32_t>::max();

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Bracket numbers end at the first of these characters. Because of that, "\b[1 2]" is not a
// bracket form: the space ends the scan on a character other than "]".
bool is_white_or_delimiter(char c) {
    switch (c) {
        case ' ': case '\t': case '\r': case '\n': case '\f': case '\0':
        case '(': case ')': case '<': case '>': case '[': case ']':
        case '{': case '}': case '/': case '%':
            return true;
        default:
            return false;
    }
}

// Reads the digits at cursor (possibly none) as a number saturated at 2^31 - 1.
int64_t take_digits(std::string_view text, size_t& cursor) {
    int64_t value = 0;
    while (cursor < text.size() && is_digit(text[cursor])) {
        // Clamping on every step keeps value at or below 2^31 - 1 before the next multiply, so
        // value * 10 + 9 stays far inside int64_t. For "12" the value goes 1, then 12.
        value = std::min(kNumberCap, value * 10 + (text[cursor] - '0'));
        ++cursor;
    }
    return value;
}

// Appends value in decimal with at least width digits, zero-padded after any sign.
void append_padded(std::string& out, int64_t value, size_t width) {
    char digits[32];
    // An int64_t needs at most 20 characters with its sign, so the 32-byte buffer always fits and
    // the error code is not checked.
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;
    std::string_view text(digits, static_cast<size_t>(end - digits));
    bool negative = !text.empty() && text.front() == '-';
    if (negative) {
        out += '-';
        text.remove_prefix(1);
    }
    // The sign counts toward the width. With width 4, -5 gives "-005" and 5 gives "0005". Width 0
    // adds no padding.
    size_t pad_to = negative && width > 0 ? width - 1 : width;
    if (text.size() < pad_to) out.append(pad_to - text.size(), '0');
    out += text;
}

// The \P forms; cursor indexes the character after "P".
void expand_page_offset(std::string& out, std::string_view text, size_t& cursor, int64_t page) {
    // A single width digit 1 to 9 counts only when a sign follows it directly. On page 7, "\P3+2"
    // gives width 3 and offset +2, so it yields "009". "\P3" reads 3 as an unsigned offset and
    // yields "10". "\P-1" yields "6", and a bare "\P" yields the page number itself.
    size_t width = 0;
    if (cursor + 1 < text.size() && text[cursor] >= '1' && text[cursor] <= '9' &&
        (text[cursor + 1] == '+' || text[cursor + 1] == '-')) {
        width = static_cast<size_t>(text[cursor] - '0');
        ++cursor;
    }
    int64_t sign = 1;
    if (cursor < text.size() && (text[cursor] == '+' || text[cursor] == '-')) {
        sign = text[cursor] == '-' ? -1 : 1;
        ++cursor;
    }
    int64_t offset = take_digits(text, cursor);
    append_padded(out, page + sign * offset, width);
}

// Each value is zero-padded to two digits. A value of 100 or more prints all of its digits.
void append_two(std::string& out, int value, char separator) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d%c", value, separator);
    out += buffer;
}

// The callers pick the field order: \d passes month then day, and \D passes day then month. Month
// 3 and day 7 give "03-07-" for \d, followed by the year. The year is padded with spaces, not
// zeros, to four characters.
void append_date(std::string& out, int first, int second, int year) {
    append_two(out, first, '-');
    append_two(out, second, '-');
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%4d", year);
    out += buffer;
}

// All three fields come from one local_time() reading, so they cannot straddle a change of minute
// or hour.
void append_time(std::string& out) {
    platform::LocalTime now = platform::local_time();
    append_two(out, now.hour, ':');
    append_two(out, now.minute, ':');
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", now.second);
    out += buffer;
}

// Expands the macro named by letter; cursor indexes the character after the letter.
// Returns false for a backslash sequence that stays as it is.
bool expand_macro(const MacroValues& v, char letter, std::string_view text, size_t& cursor,
                  std::string& out) {
    // An absent value returns false, and the caller then writes "\T", "\A" or "\S" back as typed.
    // A present but empty value expands to nothing.
    auto info = [&](const std::optional<std::string>& value) {
        if (!value) return false;
        out += *value;
        return true;
    };
    // The last "/" splits file_path. For "a/b/c.pdf", \F gives "a/b" and \f gives "c.pdf". With no
    // "/", \F gives nothing and \f gives the whole path.
    size_t slash = v.file_path.rfind('/');
    switch (letter) {
        // \p and \c print without padding, and a negative value keeps its sign.
        case 'p': append_padded(out, v.page_number, 0); return true;
        case 'c': append_padded(out, v.page_count, 0); return true;
        case 'P': expand_page_offset(out, text, cursor, v.page_number); return true;
        case 'd': {
            platform::LocalTime now = platform::local_time();
            append_date(out, now.month, now.day, now.year);
            return true;
        }
        case 'D': {
            platform::LocalTime now = platform::local_time();
            append_date(out, now.day, now.month, now.year);
            return true;
        }
        case 't': append_time(out); return true;
        case 'T': return info(v.title);
        case 'A': return info(v.author);
        case 'S': return info(v.subject);
        case 'F':
            if (slash != std::string::npos) out.append(v.file_path, 0, slash);
            return true;
        case 'f':
            out.append(slash == std::string::npos ? v.file_path : v.file_path.substr(slash + 1));
            return true;
        case 'b':
        case 'B':
            // A bracket that does not close leaves the letter's macro out and the text from
            // the bracket on as it stands.
            if (cursor >= text.size() || text[cursor] != '[') return false;
            // \b counts from the page number and \B from the page count. The return value is not
            // checked here, because an unclosed bracket leaves cursor on "[" and scanning resumes
            // there.
            pw_expand_bracket_number(text, out, cursor, letter == 'b' ? v.page_number
                                                                       : v.page_count);
            return true;
        // \n inserts a real line-feed byte, and "\\" a single backslash. Any letter not listed
        // falls to default and stays in the text as typed.
        case 'n': out += '\n'; return true;
        case '\\': out += '\\'; return true;
        case 'H': out += "XXX"; return true;
        case 'h': out += '1'; return true;
        default: return false;
    }
}

// UTF-8 bytes are chosen by range: one byte below 0x80, two below 0x800, three below 0x10000, and
// four above that. U+00E9, for example, becomes C3 A9.
void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

// With base 5: "[3]" gives 5 + 3 - 1 = 7, printed as "7". "[001]" reads d = 1, giving 5 padded to
// "005". "[x]" and "[]" read d = 0, giving the base with width 1 or 0. Only leading digits set d,
// but every character inside the bracket counts toward the width: "[2a]" gives "06".
bool pw_expand_bracket_number(std::string_view text, std::string& out, size_t& cursor,
                              int64_t base) {
    if (cursor >= text.size() || text[cursor] != '[') return false;
    size_t end = cursor + 1;
    while (end < text.size() && !is_white_or_delimiter(text[end])) ++end;
    if (end >= text.size() || text[end] != ']') return false;
    std::string_view inside = text.substr(cursor + 1, end - cursor - 1);
    size_t at = 0;
    int64_t d = take_digits(inside, at);
    append_padded(out, d <= 0 ? base : base + d - 1, inside.size());
    cursor = end + 1;
    return true;
}

std::string expand_text_macros(const MacroValues& values, std::string_view text) {
    std::string out;
    // Most text copies through unchanged, so the input size is a good starting capacity;
    // expansions may still grow the string.
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i++];
        // A backslash at the very end of the text has no letter after it, so it is copied as an
        // ordinary character.
        if (c != '\\' || i >= text.size()) {
            out += c;
            continue;
        }
        char letter = text[i++];
        size_t cursor = i;
        if (expand_macro(values, letter, text, cursor, out)) {
            // On success the scan resumes wherever expand_macro left cursor, past any offset or
            // bracket it consumed. On failure the scan resumes right after the letter.
            i = cursor;
        } else {
            out += '\\';
            out += letter;
        }
    }
    return out;
}

std::string pdf_text_to_utf8(std::string_view raw) {
    std::string out;
    if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFE &&
        static_cast<unsigned char>(raw[1]) == 0xFF) {
        // Bytes are read in big-endian pairs after the FE FF mark. A trailing odd byte is dropped,
        // because the loop needs both bytes of a unit.
        for (size_t i = 2; i + 1 < raw.size(); i += 2) {
            uint32_t unit = (static_cast<unsigned char>(raw[i]) << 8) |
                            static_cast<unsigned char>(raw[i + 1]);
            // A high surrogate followed by a low one combines into one code point. D83D DE00 gives
            // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra i += 2 skips the low unit.
            if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < raw.size()) {
                uint32_t low = (static_cast<unsigned char>(raw[i + 2]) << 8) |
                               static_cast<unsigned char>(raw[i + 3]);
                if (low >= 0xDC00 && low < 0xE000) {
                    append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                    i += 2;
                    continue;
                }
            }
            // A lone surrogate of either kind becomes U+FFFD, and a zero unit is left out.
            if (unit >= 0xD800 && unit < 0xE000) unit = 0xFFFD;  // unpaired surrogate
            if (unit != 0) append_utf8(out, unit);
        }
        return out;
    }
    // Without the FE FF mark, each byte is mapped through the kPdfDocEncoding table, and table
    // entries of zero produce nothing.
    for (unsigned char byte : raw) {
        uint32_t cp = kPdfDocEncoding[byte];
        if (cp != 0) append_utf8(out, cp);
    }
    return out;
}

namespace {

// An absent entry becomes nullopt, which keeps its macro literal in the expanded text.
std::optional<std::string> info_text(const PwInfoValue& value) {
    if (!value.present) return std::nullopt;
    return pdf_text_to_utf8(value.bytes);
}

}  // namespace

void pw_expand_text_macros(PwDocument* doc, std::string_view text, const std::string& file_path,
                           std::string& out) {
    // out is cleared first, so an invalid context leaves the caller with an empty string.
    out.clear();
    if (!pw_is_valid(doc)) return;
    MacroValues values;
    // In edit mode the page number is the page being edited and the count comes from the reader.
    // Otherwise both take doc->pageCount.
    values.page_number = doc->edit.document != nullptr ? doc->edit.pageIndex : doc->pageCount;
    // The reader's count of the pages it found, not a /Count that the file may misstate.
    values.page_count = doc->edit.document != nullptr ? doc->edit.document->numPages()
                                                       : doc->pageCount;
    values.title = info_text(doc->title);
    values.author = info_text(doc->author);
    values.subject = info_text(doc->subject);
    values.file_path = file_path;
    out = expand_text_macros(values, text);
}
