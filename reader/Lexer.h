// Turns the bytes of one stream, or of a list of streams read one after the other, into PDF
// tokens. No token runs across a stream boundary.
#pragma once

#include <cstdint>

#include "reader/PdfObject.h"
#include "reader/Stream.h"


class Lexer {
public:
    // Reads one stream: takes over the caller's reference to stream and restarts it.
    Lexer(XrefTable* xref, Stream* stream);
    // obj is a Stream (the lexer adds its own reference) or an Array of streams (the lexer
    // keeps its own reference to the array, so the caller may release its copy). Elements that
    // do not resolve to a stream are passed over.
    Lexer(XrefTable* xref, const PdfObject* obj);
    Lexer(const Lexer&) = delete;
    Lexer& operator=(const Lexer&) = delete;
    ~Lexer();  // finishes and releases the current stream, drops the array

    // The next byte, moving on to the next stream at the end of one; -1 after the last.
    int readChar() {  // inline: the lexer's every byte comes through here
        if (pushedCount == 0 && cur && consumed < readLimit) {
            int c = cur->readByteFast();
            if (c >= 0) {
                ++consumed;
                return c;
            }
        }
        return readCharSlow();
    }
    // The next byte of the current stream without consuming it; -1 at its end.
    int peekChar();
    // The next byte of the current stream only, counted and limited like readChar (raw data
    // such as an inline image's must not run into the next stream); -1 at its end.
    int readStreamByte() {
        if (pushedCount > 0) return pushed[--pushedCount];
        if (!cur || consumed >= readLimit) return -1;
        int c = cur->readByteFast();
        if (c >= 0) ++consumed;
        return c;
    }
    // The next token (owned by the caller): a number (Int, Int64 beyond 32 bits, or Real),
    // string, name, Cmd, Bool, Null, Error or Eof. out is overwritten without release.
    PdfObject* nextToken(PdfObject* out);
    // Consumes bytes up to and including the next LF, CR or CR LF.
    void skipLine();

    // The current stream (borrowed), or null after the last one.
    Stream* stream() const { return cur; }
    // The current stream's position, or -1.
    int64_t position() const;
    // Positions the current stream (see Stream::seek).
    void setPosition(int64_t pos, int dir = 0);
    // Bytes read from the streams so far (white space and comments included).
    int64_t bytesRead() const { return consumed; }
    // Ends the input once that many bytes have been read (no limit by default).
    void setReadLimit(int64_t bytes) { readLimit = bytes; }

    static bool isWhitespace(int c);

    static constexpr int tokenBufferSize = 128;
    static constexpr int maxCommandLength = tokenBufferSize - 1;

private:
    struct NumberDigits;
    // Exponents are cut to this size: far past the range of a double.
    static constexpr int64_t kExponentLimit = 100000;

    void openStream(int32_t index);
    void closeCurrent();
    bool nextStream();
    int readCharSlow();  // readChar with bytes pushed back, at a limit or a stream end
    int skipSpaceAndComments();
    PdfObject* readNumber(int c, PdfObject* out);
    void readFraction(NumberDigits* digits);
    bool readExponent(int64_t* exponent);
    static double digitsValue(NumberDigits* digits, int64_t exponent);
    // Returns a byte of the current stream to the input (at most two are held).
    void pushBack(int c);
    PdfObject* readLiteralString(PdfObject* out);
    PdfObject* readName(PdfObject* out);
    PdfObject* readHexString(PdfObject* out);
    PdfObject* readCommand(int c, PdfObject* out);

    XrefTable* xref;
    PdfObject streams;  // Array: the lexer's own reference
    int32_t streamIndex;
    PdfObject curObj;  // Stream or None
    Stream* cur;       // curObj's stream, or null
    char tokBuf[tokenBufferSize];
    int pushed[2] = {};
    int pushedCount = 0;
    int64_t consumed = 0;
    int64_t readLimit = INT64_MAX;
};
