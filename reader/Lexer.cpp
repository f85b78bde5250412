/*
 * Splits PDF syntax into tokens, reading one stream or an array of streams as one continuous
 * input. openStream picks the next array element that resolves to a stream, and readCharSlow moves
 * on to it when the current stream ends, so a token can span two streams. A pushback stack returns
 * characters to the input before stream bytes, and peekChar looks ahead without consuming.
 * nextToken skips whitespace and comments, then dispatches on the first character to the number,
 * string, name, hex-string or command reader. Those readers share tokBuf as scratch space.
 */
#include "reader/Lexer.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cstring>
#include <string>

#include "reader/ByteString.h"
#include "reader/CharClass.h"
#include "reader/Diagnostics.h"
#include "reader/PdfArray.h"
#include "reader/Stream.h"

namespace {
bool isDigit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

Lexer::Lexer(XrefTable* x, Stream* stream) : xref(x), streamIndex(0), cur(nullptr) {
    streams.makeArray(x);
    PdfObject s;
    s.makeStream(stream);
    streams.getArray()->add(s);
    openStream(0);
}

// An array is used as it is and a single stream becomes a one-element array; anything else gives
// an empty array, so input is at its end at once.
Lexer::Lexer(XrefTable* x, const PdfObject* obj) : xref(x), streamIndex(0), cur(nullptr) {
    if (obj->isArray()) {
        obj->copyTo(&streams);
    } else {
        streams.makeArray(x);
        if (obj->isStream()) {
            PdfObject s;
            obj->copyTo(&s);
            streams.getArray()->add(s);
        }
    }
    openStream(0);
}

Lexer::~Lexer() {
    closeCurrent();
    streams.release();
}

// Opens the first element from index on that resolves to a stream.
void Lexer::openStream(int32_t index) {
    const PdfArray* a = streams.getArray();
    // Elements that are not streams are skipped; with none left, streamIndex ends at the length
    // and cur stays null.
    for (streamIndex = index; streamIndex < a->length(); ++streamIndex) {
        a->get(streamIndex, &curObj);
        if (curObj.isStream()) {
            cur = curObj.getStream();
            // Each stream is restarted so it is read from its beginning.
            cur->restart();
            return;
        }
        curObj.release();
    }
    cur = nullptr;
}

void Lexer::closeCurrent() {
    if (cur) cur->finish();
    cur = nullptr;
    curObj.release();
}

bool Lexer::nextStream() {
    closeCurrent();
    openStream(streamIndex + 1);
    return cur != nullptr;
}

int Lexer::readCharSlow() {
    // Pushed characters come back last-in first-out, ahead of stream input and without checking
    // readLimit.
    if (pushedCount > 0) return pushed[--pushedCount];
    if (consumed >= readLimit) return -1;
    while (cur) {
        int c = cur->readByteFast();
        if (c >= 0) {
            ++consumed;
            return c;
        }
        // At the end of a stream, reading moves to the next one; the loop ends once no stream
        // remains.
        nextStream();
    }
    return -1;
}

int Lexer::peekChar() {
    if (pushedCount > 0) return pushed[pushedCount - 1];
    // Peeks only into the current stream, never moving to the next one as readCharSlow does.
    return cur && consumed < readLimit ? cur->peekByteFast() : -1;
}

void Lexer::pushBack(int c) { pushed[pushedCount++] = c; }

// Subtracting the pushed count makes the position refer to the next character that will be read.
int64_t Lexer::position() const { return cur ? cur->position() - pushedCount : -1; }

void Lexer::setPosition(int64_t pos, int dir) {
    // A seek discards any pushed-back characters.
    pushedCount = 0;
    if (cur) cur->seek(pos, dir);
}

bool Lexer::isWhitespace(int c) { return isPdfWhitespace(c); }

void Lexer::skipLine() {
    for (;;) {
        int c = readChar();
        if (c < 0 || c == '\n') return;
        // CR LF counts as a single line end.
        if (c == '\r') {
            if (peekChar() == '\n') readChar();
            return;
        }
    }
}

// The first character of the next token, or -1 at the end of input.
int Lexer::skipSpaceAndComments() {
    for (;;) {
        int c = readChar();
        // A comment runs to the end of its line; the line-end character that follows is then
        // skipped as whitespace.
        if (c == '%') {
            do {
                c = readChar();
            } while (c >= 0 && c != '\r' && c != '\n');
        }
        if (c < 0 || !isPdfWhitespace(c)) return c;
    }
}

PdfObject* Lexer::nextToken(PdfObject* out) {
    int c = skipSpaceAndComments();
    if (c < 0) return out->makeEof();
    // A sign or a point starts a number; "+" does only before a digit or a point, and is
    // otherwise read as a command word.
    if (c == '-' || c == '.' || isDigit(c) ||
        (c == '+' && (isDigit(peekChar()) || peekChar() == '.')))
        return readNumber(c, out);
    switch (c) {
        case '(':
            return readLiteralString(out);
        case '/':
            return readName(out);
        case '<':
            // "<<" opens a dictionary; a single "<" starts a hex string.
            if (peekChar() == '<') {
                readChar();
                return out->makeCmd("<<");
            }
            return readHexString(out);
        case '>':
            if (peekChar() == '>') {
                readChar();
                return out->makeCmd(">>");
            }
            reportError(ErrorCategory::SyntaxError, position(), "Illegal character '>'");
            return out->makeError();
        case '[':
            return out->makeCmd("[");
        case ']':
            return out->makeCmd("]");
        case ')':
        case '{':
        case '}':
            reportError(ErrorCategory::SyntaxError, position(), "Illegal character '{0:c}'",
                        static_cast<char>(c));
            return out->makeError();
        default:
            return readCommand(c, out);
    }
}

// The number's significant digits (leading zeros dropped) and the power of ten that scales
// them: digits past the first kMaxDigits are dropped from the fraction and counted in the
// scale in the integer part.
struct Lexer::NumberDigits {
    static constexpr int kMaxDigits = 40;
    char text[kMaxDigits + 24];
    int count = 0;
    int64_t scale = 0;
    bool any = false;  // a digit was read

    void add(int c, bool fraction) {
        any = true;
        // Leading zeros are dropped, but in the fraction each still lowers the scale: ".005" gives
        // text "5" with scale -3.
        if (count == 0 && c == '0') {
            if (fraction) --scale;
        } else if (count < kMaxDigits) {
            text[count++] = static_cast<char>(c);
            if (fraction) --scale;
        } else if (!fraction) {
            ++scale;
        }
    }
};

// Integers that fit 32 bits give an Int, wider ones up to 64 bits an Int64, longer ones a
// Real of their value. A "." or an exponent ("e" or "E", an optional sign and at least one
// digit, after a mantissa that has a digit) gives a Real. Text is read in the C locale.
PdfObject* Lexer::readNumber(int c, PdfObject* out) {
    const bool neg = c == '-';
    NumberDigits digits;
    bool real = c == '.';
    if (isDigit(c)) digits.add(c, false);
    if (!real) {
        // A "." switches to the fraction; a second "." is not read and ends the number.
        while (isDigit(c = peekChar()) || c == '.') {
            readChar();
            if (c == '.') {
                real = true;
                break;
            }
            digits.add(c, false);
        }
    }
    if (real) readFraction(&digits);
    int64_t exponent = 0;
    // An exponent is read only after a digit, so a lone "." gives Real 0.
    if (digits.any && readExponent(&exponent)) real = true;
    // 19 digits always fit a uint64. "-9223372036854775808" becomes INT64_MIN, while
    // "9223372036854775808" falls through to a Real. For "0" the text is empty, and v stays 0.
    if (!real && digits.scale == 0 && digits.count <= 19) {
        uint64_t v = 0;
        std::from_chars(digits.text, digits.text + digits.count, v);
        if (v <= uint64_t{INT64_MAX})
            return out->makeInteger(neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v));
        if (neg && v == uint64_t{INT64_MAX} + 1) return out->makeInteger(INT64_MIN);
    }
    const double v = digitsValue(&digits, exponent);
    return out->makeReal(neg ? -v : v);
}

void Lexer::readFraction(NumberDigits* digits) {
    for (;;) {
        int c = peekChar();
        // A "-" inside the fraction is skipped with a warning: "1.-5" reads as 1.5.
        if (c == '-') {
            reportError(ErrorCategory::SyntaxWarning, position(), "Badly formatted number");
            readChar();
            continue;
        }
        if (!isDigit(c)) return;
        readChar();
        digits->add(c, true);
    }
}

// Reads an exponent when one follows; otherwise leaves the input as it was.
bool Lexer::readExponent(int64_t* exponent) {
    int e = peekChar();
    if (e != 'e' && e != 'E') return false;
    readChar();
    int sign = peekChar();
    if (sign == '+' || sign == '-') readChar();
    if (!isDigit(peekChar())) {
        // Pushed in reverse so that "e" is read first again. In "2e+x" the number stays 2 and
        // "e+x" is left in the input.
        if (sign == '+' || sign == '-') pushBack(sign);
        pushBack(e);
        return false;
    }
    int64_t v = 0;
    for (int c; isDigit(c = peekChar());) {
        readChar();
        // Accumulation stops near kExponentLimit so huge exponents cannot overflow; their
        // remaining digits are still consumed.
        if (v < kExponentLimit) v = v * 10 + (c - '0');
    }
    *exponent = sign == '-' ? -v : v;
    return true;
}

// The value of the digits times ten to the power of their scale plus exponent; beyond the
// range of a double it saturates to the largest finite value, below it gives 0.
double Lexer::digitsValue(NumberDigits* digits, int64_t exponent) {
    // With no significant digits the value is 0, whatever the exponent.
    if (digits->count == 0) return 0;
    // Clamping both terms keeps their sum from overflowing int64.
    int64_t power = std::clamp<int64_t>(digits->scale, -kExponentLimit, kExponentLimit) +
                    std::clamp<int64_t>(exponent, -kExponentLimit, kExponentLimit);
    char* end = digits->text + digits->count;
    *end++ = 'e';
    end = std::to_chars(end, digits->text + sizeof digits->text, power).ptr;
    double v = 0;
    if (std::from_chars(digits->text, end, v).ec == std::errc::result_out_of_range)
        v = power + digits->count > 0 ? DBL_MAX : 0;
    return v;
}

PdfObject* Lexer::readLiteralString(PdfObject* out) {
    ByteString* s = new ByteString();
    int n = 0;
    // Unescaped parentheses nest, so "(a(b)c)" yields "a(b)c".
    int nesting = 1;
    auto put = [&](int ch) {
        // tokBuf is flushed into s whenever it fills, so strings of any length fit.
        if (n == tokenBufferSize) {
            s->appendBytes(tokBuf, n);
            n = 0;
        }
        tokBuf[n++] = static_cast<char>(ch);
    };
    for (;;) {
        int c = readChar();
        if (c < 0) {
            reportError(ErrorCategory::SyntaxError, position(), "Unterminated string");
            break;
        }
        if (c == '(') {
            ++nesting;
        } else if (c == ')') {
            if (--nesting == 0) break;
        } else if (c == '\\') {
            c = readChar();
            switch (c) {
                case -1:
                    reportError(ErrorCategory::SyntaxError, position(), "Unterminated string");
                    s->appendBytes(tokBuf, n);
                    return out->makeString(s);
                case 'n': c = '\n'; break;
                case 'r': c = '\r'; break;
                case 't': c = '\t'; break;
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                // A backslash before CR, LF or CR LF continues the line and adds nothing.
                case '\r':
                    if (peekChar() == '\n') readChar();
                    continue;
                case '\n':
                    continue;
                default:
                    // Takes up to three octal digits and keeps the low byte: "\777" gives 0xFF.
                    // Any other escaped character, such as "\(", stands for itself.
                    if (c >= '0' && c <= '7') {
                        int v = c - '0';
                        for (int i = 0; i < 2 && peekChar() >= '0' && peekChar() <= '7'; ++i)
                            v = v * 8 + (readChar() - '0');
                        c = v & 0xFF;
                    }
                    break;
            }
        }
        put(c);
    }
    s->appendBytes(tokBuf, n);
    return out->makeString(s);
}

PdfObject* Lexer::readName(PdfObject* out) {
    std::string long_;  // only names longer than the token buffer allocate
    int n = 0;
    auto put = [&](int ch) {
        // Flushing one byte early leaves room for the NUL written before makeName.
        if (n == tokenBufferSize - 1) {
            long_.append(tokBuf, static_cast<size_t>(n));
            n = 0;
        }
        tokBuf[n++] = static_cast<char>(ch);
    };
    for (;;) {
        int c = peekChar();
        if (c < 0 || !isPdfRegular(c)) break;
        readChar();
        if (c == '#') {
            // "#" escapes a byte only when two hex digits follow; otherwise (a name written
            // before escapes existed, such as /Im#1) it is an ordinary character.
            int d1 = hexDigitValue(peekChar());
            if (d1 >= 0) {
                int digit = readChar();
                int d2 = hexDigitValue(peekChar());
                if (d2 >= 0) {
                    readChar();
                    put(d1 * 16 + d2);
                    continue;
                }
                // "#" and the first digit stay as ordinary characters: "/A#4G" gives the name
                // "A#4G".
                reportError(ErrorCategory::SyntaxError, position(),
                            "Illegal digit in hex char in name");
                put(c);
                put(digit);
                continue;
            }
        }
        put(c);
    }
    if (long_.empty()) {
        tokBuf[n] = '\0';
        return out->makeName(tokBuf);
    }
    long_.append(tokBuf, static_cast<size_t>(n));
    return out->makeName(long_.c_str());
}

PdfObject* Lexer::readHexString(PdfObject* out) {
    ByteString* s = new ByteString();
    int n = 0;
    int hi = -1;
    for (;;) {
        int c = readChar();
        if (c == '>') break;
        if (c < 0) {
            reportError(ErrorCategory::SyntaxError, position(), "Unterminated hex string");
            break;
        }
        if (isPdfWhitespace(c)) continue;
        int v = hexDigitValue(c);
        if (v < 0) {
            reportError(ErrorCategory::SyntaxError, position(),
                        "Illegal character <{0:02x}> in hex string", c);
            // An illegal character counts as the digit 0.
            v = 0;
        }
        if (hi < 0) {
            hi = v;
            continue;
        }
        if (n == tokenBufferSize) {
            s->appendBytes(tokBuf, n);
            n = 0;
        }
        tokBuf[n++] = static_cast<char>(hi * 16 + v);
        hi = -1;
    }
    // Flushing here leaves room for the byte that an odd final digit adds.
    if (n == tokenBufferSize) {
        s->appendBytes(tokBuf, n);
        n = 0;
    }
    // An odd digit count pads the last digit with 0: "<ABC>" gives 0xAB 0xC0.
    if (hi >= 0) tokBuf[n++] = static_cast<char>(hi * 16);
    s->appendBytes(tokBuf, n);
    return out->makeString(s);
}

PdfObject* Lexer::readCommand(int c, PdfObject* out) {
    int n = 0;
    tokBuf[n++] = static_cast<char>(c);
    for (;;) {
        c = peekChar();
        if (c < 0 || !isPdfRegular(c)) break;
        readChar();
        // The character read at the limit is not stored; the rest of the word is left for the next
        // token.
        if (n == maxCommandLength) {
            reportError(ErrorCategory::SyntaxError, position(), "Command token too long");
            break;
        }
        tokBuf[n++] = static_cast<char>(c);
    }
    tokBuf[n] = '\0';
    // Only these three words become values; every other word, including operators, becomes a
    // command.
    if (std::strcmp(tokBuf, "true") == 0) return out->makeBool(true);
    if (std::strcmp(tokBuf, "false") == 0) return out->makeBool(false);
    if (std::strcmp(tokBuf, "null") == 0) return out->makeNull();
    return out->makeCmd(tokBuf);
}
