/*
 * Turns a lexer's token stream into PDF objects, always holding the next two tokens in buf1 and
 * buf2. The public nextObject picks an array, a dictionary or a simple value from buf1. Arrays and
 * dictionaries recurse through nextObject, one level deeper each time. advance shifts buf2 into
 * buf1 and lexes a new buf2. When a dictionary is followed by "stream", makeStreamObject measures
 * the raw data, moves the lexer past "endstream" and wraps the data in decryption and filters. The
 * inlineImage counter stops lexing over the binary data that follows an inline-image "ID".
 */
#include "reader/ObjectParser.h"

#include <algorithm>
#include <cstring>

#include "reader/ByteString.h"
#include "reader/DecryptingStream.h"
#include "reader/Diagnostics.h"
#include "reader/FileBackedStream.h"
#include "reader/Lexer.h"
#include "reader/Memory.h"
#include "reader/MemoryStream.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/StoredStream.h"
#include "reader/XrefTable.h"

ObjectParser::ObjectParser(XrefTable* x, Lexer* l, bool allow)
    : xref(x), lex(l), allowStreams(allow), inlineImage(0) {
    // Fills both look-ahead slots, so the first nextObject can already tell "12 0 R" from a plain
    // integer.
    lex->nextToken(&buf1);
    lex->nextToken(&buf2);
}

ObjectParser::~ObjectParser() {
    // The look-ahead tokens and the lexer are owned here; the lexer was handed over at
    // construction.
    buf1.release();
    buf2.release();
    delete lex;
}

Stream* ObjectParser::stream() const { return lex->stream(); }

int64_t ObjectParser::position() const { return lex->position(); }

PdfObject* ObjectParser::nextObject(PdfObject* out, int depth) {
    // A null file key turns off decryption in parseSimple and makeStreamObject, so the cipher and
    // object numbers passed here are never read.
    return nextObject(out, false, nullptr, CipherKind::Rc4, 0, 0, 0, depth);
}

PdfObject* ObjectParser::nextObject(PdfObject* out, bool simpleOnly, const uint8_t* fileKey,
                                    CipherKind cipher, int keyLength, int objNum, int objGen,
                                    int depth) {
    // State 2 means that the ID operator and the Null placeholder after it have both been shifted
    // out. Both slots are refilled from wherever the lexer now stands, normally just after the
    // inline-image data that the caller consumed through stream().
    if (inlineImage == 2) {
        buf1.release();
        buf2.release();
        lex->nextToken(&buf1);
        lex->nextToken(&buf2);
        inlineImage = 0;
    }
    // At maxDepth and beyond, "[" and "<<" go to parseSimple and come back as plain Cmd tokens, so
    // nesting depth is bounded.
    bool nested = !simpleOnly && depth < maxDepth;
    if (nested && buf1.isCmd("[")) {
        parseArray(out, fileKey, cipher, keyLength, objNum, objGen, depth);
    } else if (nested && buf1.isCmd("<<")) {
        parseDict(out, fileKey, cipher, keyLength, objNum, objGen, depth);
    } else {
        parseSimple(out, fileKey, cipher, keyLength, objNum, objGen);
    }
    return out;
}

void ObjectParser::parseArray(PdfObject* out, const uint8_t* fileKey, CipherKind cipher,
                              int keyLength, int objNum, int objGen, int depth) {
    // Consumes "["; the loop then stops on "]" or on end of file, so an unclosed array still ends.
    advance();
    out->makeArray(xref);
    while (!buf1.isCmd("]") && !buf1.isEof()) {
        PdfObject elem;
        // Each element is parsed one level deeper and decrypted with the same object key as its
        // container.
        nextObject(&elem, false, fileKey, cipher, keyLength, objNum, objGen, depth + 1);
        out->getArray()->add(elem);
    }
    if (buf1.isEof()) {
        reportError(ErrorCategory::SyntaxError, position(), "End of file inside array");
    }
    // Consumes the closing "]", or the EOF token when the array was never closed.
    advance();
}

void ObjectParser::parseDict(PdfObject* out, const uint8_t* fileKey, CipherKind cipher,
                             int keyLength, int objNum, int objGen, int depth) {
    advance();
    out->makeDict(xref);
    while (!buf1.isCmd(">>") && !buf1.isEof()) {
        // A token that is not a name is reported and skipped, so a stray value cannot become a
        // key.
        if (!buf1.isName()) {
            reportError(ErrorCategory::SyntaxError, position(),
                        "Dictionary key must be a name object");
            advance();
            continue;
        }
        char* key = buf1.takeName();  // the token's text becomes the key
        advance();
        // The key is freed here because the dictionary has not taken it yet; the partial
        // dictionary is kept.
        if (buf1.isEof() || buf1.isError()) {
            mem_free(key);
            break;
        }
        PdfObject value;
        nextObject(&value, false, fileKey, cipher, keyLength, objNum, objGen, depth + 1);
        out->getDict()->add(key, value);
    }
    if (buf1.isEof()) {
        reportError(ErrorCategory::SyntaxError, position(), "End of file inside dictionary");
    }
    // This test runs before ">>" is consumed, so buf2 is still the token after ">>".
    // makeStreamObject repositions the lexer itself, which is why advance is not called on this
    // path.
    if (allowStreams && buf2.isCmd("stream")) {
        Stream* s = makeStreamObject(out, fileKey, cipher, keyLength, objNum, objGen, depth + 1);
        out->release();
        if (s) {
            out->makeStream(s);
        } else {
            out->makeError();
        }
    } else {
        advance();
    }
}

void ObjectParser::parseSimple(PdfObject* out, const uint8_t* fileKey, CipherKind cipher,
                               int keyLength, int objNum, int objGen) {
    if (buf1.isInt()) {
        int32_t num = buf1.getInt();
        advance();
        // With two tokens of look-ahead, "12 0 R" becomes a reference to 12 0. "12 0 obj" becomes
        // the integer 12, and 0 is left in buf1.
        if (buf1.isInt() && buf2.isCmd("R")) {
            out->makeRef(num, buf1.getInt());
            advance();
            advance();
        } else {
            out->makeInt(num);
        }
        return;
    }
    // Strings are decrypted by running their bytes through a DecryptingStream in 4096-byte blocks,
    // unless the table says strings are stored in the clear.
    if (buf1.isString() && fileKey && !(xref && xref->areStringsLeftUnencrypted())) {
        const ByteString* enc = buf1.getString();
        PdfObject none;
        Stream* s = new DecryptingStream(new MemoryStream(enc->data(), 0, enc->length(), none),
                                         fileKey, cipher, keyLength, objNum, objGen);
        s->restart();
        ByteString* dec = new ByteString();
        char block[4096];
        int32_t n;
        while ((n = s->readBlock(reinterpret_cast<uint8_t*>(block), sizeof block)) > 0)
            dec->appendBytes(block, n);
        s->finish();
        delete s;
        out->makeString(dec);
    } else {
        *out = buf1;  // the token moves to the caller
        // buf1 is set to None because its value now belongs to out, and the release inside advance
        // must not free it.
        buf1.makeNone();
    }
    advance();
}

// Cuts the data after "stream" out of the storage under the lexer and wraps it in its
// decryption and decoders. dict (the stream's dictionary) passes into the new stream and is
// left None; on failure it is left as it was and null is returned.
Stream* ObjectParser::makeStreamObject(PdfObject* dict, const uint8_t* fileKey, CipherKind cipher,
                                       int keyLength, int objNum, int objGen, int depth) {
    // Skips the line end after "stream", so the stream's position is the first data byte.
    lex->skipLine();
    Stream* cur = lex->stream();
    if (!cur) return nullptr;
    StoredStream* root = cur->rootStream();
    int64_t start = cur->position();

    ScopedObject lengthObj;
    // The depth is passed on so that an indirect Length is resolved within the same depth limit.
    dict->getDict()->find("Length", lengthObj.get(), depth);
    bool declared = lengthObj->isInt();
    if (!declared)
        reportError(ErrorCategory::SyntaxError, position(), "Bad 'Length' attribute in stream");
    int64_t length = declared ? lengthObj->getInt() : 0;
    // The declared length is corrected through the table and then clamped to between 0 and the
    // bytes left in the data. For example, Length 900 with only 500 bytes left becomes 500.
    if (declared && xref) length = xref->repairedStreamLength(start, length);
    int64_t avail = root->dataEnd() - start;
    if (avail < 0) avail = 0;
    if (length < 0) length = 0;
    if (length > avail) length = avail;

    // The declared length is trusted only when "endstream" really follows it; otherwise endPos is
    // -1 and a search follows.
    int64_t endPos = declared ? endstreamAt(root, start + length) : -1;
    if (endPos < 0) {
        // The data runs up to the next "endstream" (without the line end before it).
        int64_t at = 0;
        // The found keyword must lie wholly inside the data, since its 9 bytes are skipped below.
        if (findEndstream(root, start, &at) && at + 9 <= root->dataEnd()) {
            length = dataLengthBefore(root, start, at);
            endPos = at;
        } else if (!declared) {
            // With no usable Length and no "endstream", the data has no end, so no stream is made.
            return nullptr;
        }
    }
    // The old look-ahead tokens are dropped because the lexer jumps elsewhere and both slots are
    // lexed again.
    buf1.release();
    buf2.release();
    if (endPos >= 0) {
        // Lexing resumes just past the 9 bytes of "endstream", typically at "endobj".
        lex->setPosition(endPos + 9, 0);
        lex->nextToken(&buf1);
        lex->nextToken(&buf2);
    } else {
        lex->setPosition(start + length, 0);
        lex->nextToken(&buf1);
        lex->nextToken(&buf2);
        reportError(ErrorCategory::SyntaxError, position(), "Missing 'endstream'");
        // The length is extended by up to 5000 bytes, capped at what is available. For example,
        // Length 100 with 10000 bytes available gives 5100; with 3000 available it gives 3000.
        length = length + 5000 > avail ? avail : length + 5000;
    }

    // Streams the table marks as unencrypted are read without decryption even when a file key is
    // given.
    bool decrypt = fileKey && !(xref && xref->isStreamLeftUnencrypted(dict->getDict()));
    StoredStream* window = root->subStream(start, true, length, *dict);
    // The dictionary has passed into the sub-stream; out is set to None so it is not freed twice.
    dict->makeNone();
    if (!window) return nullptr;
    Stream* s = window;
    if (decrypt) s = new DecryptingStream(s, fileKey, cipher, keyLength, objNum, objGen);
    // Filters are read from the window's own copy of the dictionary and are applied after
    // decryption.
    return Stream::buildFilterChain(s, &window->dictObject());
}

// The position of the "endstream" that stands at pos after optional white space; -1 when
// something else stands there.
int64_t ObjectParser::endstreamAt(StoredStream* root, int64_t pos) {
    // Only 64 bytes are read, so at most 55 bytes of white space may come before the keyword. For
    // example, "\r\nendstream" at pos gives pos + 2.
    constexpr int32_t kWindow = 64;
    PdfObject none;
    none.makeNull();
    StoredStream* w = root->subStream(pos, true, kWindow, none);
    uint8_t b[kWindow];
    int32_t n = 0;
    if (w) {
        w->restart();
        n = w->readBlock(b, kWindow);
        w->finish();
        delete w;
    }
    int32_t p = 0;
    while (p < n && Lexer::isWhitespace(b[p])) ++p;
    if (n - p < 9 || std::memcmp(b + p, "endstream", 9) != 0) return -1;
    return pos + p;
}

bool ObjectParser::findEndstream(StoredStream* root, int64_t from, int64_t* at) const {
    auto* file = dynamic_cast<FileBackedStream*>(root);
    auto* base = xref ? dynamic_cast<FileBackedStream*>(xref->baseStream()) : nullptr;
    // When the root reads the same file as the table's base stream, the table's search is used;
    // any other root is scanned directly.
    if (file && base && file->file() == base->file()) return xref->findEndstream(from, at);
    return XrefTable::scanForEndstream(root, from, at);
}

// The data length from start to the "endstream" at end, less the line end before it.
int64_t ObjectParser::dataLengthBefore(StoredStream* root, int64_t start, int64_t end) {
    int64_t length = end - start;
    PdfObject none;
    none.makeNull();
    // At most the two bytes just before end are read, and never any bytes before start.
    int64_t from = std::max(start, end - 2);
    StoredStream* tail = root->subStream(from, true, end - from, none);
    uint8_t b[2] = {};
    int32_t n = 0;
    if (tail) {
        tail->restart();
        n = tail->readBlock(b, static_cast<int32_t>(end - from));
        tail->finish();
        delete tail;
    }
    // For example, with start 100, end 150 and "\r\n" before the keyword, the length is 48; a lone
    // "\n" or "\r" gives 49.
    if (n == 2 && b[0] == '\r' && b[1] == '\n') return length - 2;
    if (n >= 1 && (b[n - 1] == '\n' || b[n - 1] == '\r')) return length - 1;
    return length;
}

void ObjectParser::advance() {
    // State 1 becomes 2 on the advance after ID, and state 2 becomes 0 on the next advance.
    if (inlineImage > 0) {
        inlineImage = inlineImage == 1 ? 2 : 0;
    } else if (buf2.isCmd("ID")) {
        // The single white-space byte after the ID operator is consumed so that the next byte read
        // is image data.
        lex->readChar();  // the white space after the operator
        inlineImage = 1;
    }
    buf1.release();
    buf1 = buf2;
    buf2.makeNone();
    // While an inline image is pending, a Null placeholder goes into buf2 instead of lexing the
    // binary image data.
    if (inlineImage > 0) {
        buf2.makeNull();
    } else {
        lex->nextToken(&buf2);
    }
}
