#include "reader/Lexer.h"

#include <charconv>
#include <cmath>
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
    for (streamIndex = index; streamIndex < a->length(); ++streamIndex) {
        a->get(streamIndex, &curObj);
        if (curObj.isStream()) {
            cur = curObj.getStream();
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

int Lexer::readCharAfterEnd() {
    while (nextStream()) {
        int c = cur->readByteFast();
        if (c >= 0) return c;
    }
    return -1;
}

int64_t Lexer::position() const { return cur ? cur->position() : -1; }

void Lexer::setPosition(int64_t pos, int dir) {
    if (cur) cur->seek(pos, dir);
}

bool Lexer::isWhitespace(int c) { return isPdfWhitespace(c); }

void Lexer::skipLine() {
    for (;;) {
        int c = readChar();
        if (c < 0 || c == '\n') return;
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
    if (c == '-' || c == '.' || isDigit(c)) return readNumber(c, out);
    switch (c) {
        case '(':
            return readLiteralString(out);
        case '/':
            return readName(out);
        case '<':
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

// Integers wrap in 32 bits; reals are converted from their digits in the C locale.
PdfObject* Lexer::readNumber(int c, PdfObject* out) {
    bool neg = c == '-';
    uint32_t ival = 0;
    char text[64];
    int n = 0;
    int extraDigits = 0;  // integer digits that did not fit the text
    bool real = c == '.';
    if (isDigit(c)) {
        ival = static_cast<uint32_t>(c - '0');
        text[n++] = static_cast<char>(c);
    }
    if (!real) {
        while (isDigit(c = peekChar()) || c == '.') {
            readChar();
            if (c == '.') {
                real = true;
                break;
            }
            ival = ival * 10u + static_cast<uint32_t>(c - '0');
            if (n < 40) {
                text[n++] = static_cast<char>(c);
            } else {
                ++extraDigits;
            }
        }
    }
    if (!real) return out->makeInt(static_cast<int32_t>(neg ? 0u - ival : ival));
    if (n == 0) text[n++] = '0';
    text[n++] = '.';
    for (;;) {
        c = peekChar();
        if (c == '-') {
            reportError(ErrorCategory::SyntaxWarning, position(), "Badly formatted number");
            readChar();
            continue;
        }
        if (!isDigit(c)) break;
        readChar();
        if (n < static_cast<int>(sizeof text)) text[n++] = static_cast<char>(c);
    }
    double v = 0;
    std::from_chars(text, text + n, v);
    if (extraDigits > 0) v *= std::pow(10.0, extraDigits);
    return out->makeReal(neg ? -v : v);
}

PdfObject* Lexer::readLiteralString(PdfObject* out) {
    ByteString* s = new ByteString();
    int n = 0;
    int nesting = 1;
    auto put = [&](int ch) {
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
                case '\r':
                    if (peekChar() == '\n') readChar();
                    continue;
                case '\n':
                    continue;
                default:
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
    if (n == tokenBufferSize) {
        s->appendBytes(tokBuf, n);
        n = 0;
    }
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
        if (n == maxCommandLength) {
            reportError(ErrorCategory::SyntaxError, position(), "Command token too long");
            break;
        }
        tokBuf[n++] = static_cast<char>(c);
    }
    tokBuf[n] = '\0';
    if (std::strcmp(tokBuf, "true") == 0) return out->makeBool(true);
    if (std::strcmp(tokBuf, "false") == 0) return out->makeBool(false);
    if (std::strcmp(tokBuf, "null") == 0) return out->makeNull();
    return out->makeCmd(tokBuf);
}
