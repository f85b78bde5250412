/*
 * Splits a byte source into PostScript tokens, skipping whitespace and % comments. peekChar and
 * getChar share one pushed-back byte, so the delimiter that ends a token is left for the next
 * call.
 */
#include "reader/PostScriptTokenReader.h"

#include <cstring>

namespace {

bool isSpace(int c)
{
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool isDelimiter(int c)
{
    // For 0, strchr would match the string's own terminator, so NUL is excluded explicitly; the -1
    // returned at end of input is excluded too.
    return c >= 0 && std::strchr("%()/<>[]{}", c) != nullptr && c != 0;
}

}  // namespace

int PostScriptTokenReader::peekChar()
{
    if (pushedBack_ < 0)
        pushedBack_ = getc_(arg_);
    return pushedBack_;
}

int PostScriptTokenReader::getChar()
{
    int c = pushedBack_ >= 0 ? pushedBack_ : getc_(arg_);
    pushedBack_ = -1;
    return c;
}

bool PostScriptTokenReader::nextToken(char* buf, int size, int* length)
{
    int c;
    for (;;) {  // whitespace and comments
        c = getChar();
        if (c == '%') {
            while ((c = getChar()) >= 0 && c != '\n' && c != '\r') {
            }
        }
        if (c < 0 || !isSpace(c))
            break;
    }
    int n = 0;
    auto store = [&](int ch) {
        if (n < size - 1)
            buf[n++] = static_cast<char>(ch);
    };
    if (c < 0) {
        if (size > 0)
            buf[0] = 0;
        *length = 0;
        return false;
    }
    store(c);
    if (c == '(') {
        int prev = c;
        while ((c = getChar()) >= 0) {
            store(c);
            // Only a backslash just before ')' escapes it, and nesting is not counted: "(a(b)c)"
            // gives "(a(b)".
            if (c == ')' && prev != '\\')
                break;
            prev = c;
        }
    } else if (c == '<') {
        while ((c = getChar()) >= 0) {
            if (!isSpace(c))
                store(c);
            if (c == '>')
                break;
        }
    } else if (c != '[' && c != ']') {
        // The delimiter that stops the loop stays pushed back, so "/CIDInit/ProcSet" yields
        // "/CIDInit" and then "/ProcSet".
        while ((c = peekChar()) >= 0 && !isSpace(c) && !isDelimiter(c))
            store(getChar());
    }
    if (size > 0)
        buf[n] = 0;
    *length = n;
    return true;
}
