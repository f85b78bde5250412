// Builds PdfObjects from a Lexer's tokens with two tokens of look-ahead: numbers and
// references, strings (decrypted when a file key is given), arrays, dictionaries (nested at
// most maxDepth levels), stream objects and the inline-image states of content streams.
#pragma once

#include <cstdint>

#include "reader/CipherKind.h"
#include "reader/PdfObject.h"

class Lexer;
class Stream;
class StoredStream;
class PdfDict;

class ObjectParser {
public:
    // Takes ownership of lexer; reads the first two tokens. xref (may be null) binds new
    // arrays and dictionaries and resolves stream lengths. With allowStreams a dictionary
    // followed by "stream" becomes a stream object.
    ObjectParser(XrefTable* xref, Lexer* lexer, bool allowStreams);
    ObjectParser(const ObjectParser&) = delete;
    ObjectParser& operator=(const ObjectParser&) = delete;
    ~ObjectParser();

    // The next object (owned by the caller; out is overwritten without release). With
    // simpleOnly, or at depth maxDepth and beyond, "[" and "<<" come back as Cmd objects.
    // With a fileKey, strings and streams are decrypted with the per-object key of
    // objNum/objGen. A stream whose Length is missing or bad gives an Error object.
    PdfObject* nextObject(PdfObject* out, bool simpleOnly, const uint8_t* fileKey,
                          CipherKind cipher, int keyLength, int objNum, int objGen, int depth);
    // An unencrypted object at the given depth.
    PdfObject* nextObject(PdfObject* out, int depth = 0);
    // Drops look-ahead 1 and reads one more token.
    void advance();

    // Look-ahead tokens (borrowed).
    const PdfObject& lookahead1() const { return buf1; }
    const PdfObject& lookahead2() const { return buf2; }
    Lexer* lexer() const { return lex; }
    // The lexer's current stream (borrowed), e.g. to read inline-image data; null at the end.
    Stream* stream() const;
    // Position of the lexer's current stream (-1 when none); past the look-ahead tokens.
    int64_t position() const;
    // True while the raw data after an inline-image "ID" is being skipped.
    bool inInlineImage() const { return inlineImage != 0; }

    static constexpr int maxDepth = 500;

private:
    void parseArray(PdfObject* out, const uint8_t* fileKey, CipherKind cipher, int keyLength,
                    int objNum, int objGen, int depth);
    void parseDict(PdfObject* out, const uint8_t* fileKey, CipherKind cipher, int keyLength,
                   int objNum, int objGen, int depth);
    void parseSimple(PdfObject* out, const uint8_t* fileKey, CipherKind cipher, int keyLength,
                     int objNum, int objGen);
    Stream* makeStreamObject(PdfObject* dict, const uint8_t* fileKey, CipherKind cipher,
                             int keyLength, int objNum, int objGen, int depth);
    static int64_t endstreamAt(StoredStream* root, int64_t pos);
    bool findEndstream(StoredStream* root, int64_t from, int64_t* at) const;
    static int64_t dataLengthBefore(StoredStream* root, int64_t start, int64_t end);

    XrefTable* xref;
    Lexer* lex;
    bool allowStreams;
    PdfObject buf1;
    PdfObject buf2;
    int inlineImage;
};
