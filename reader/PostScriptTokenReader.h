// A tokenizer of PostScript syntax (as CMap files use it) over a character source.
#pragma once

#include <cstddef>

class PostScriptTokenReader {
public:
    // Returns the next byte (0..255) of the source, or -1 at its end.
    using CharFunc = int (*)(void* arg);

    PostScriptTokenReader(CharFunc getc, void* arg) : getc_(getc), arg_(arg) {}

    // Reads one token into buf (at most size - 1 bytes stored, NUL-terminated; the rest of a
    // longer token is consumed). Returns false at the end of input (empty buffer, length 0).
    bool nextToken(char* buf, int size, int* length);
    int peekChar();
    int getChar();

private:
    CharFunc getc_;
    void* arg_;
    int pushedBack_ = -1;
};
