/*
 * Path and line-reading helpers for the reader. The path functions build strings by joining with
 * "/" and turn them into absolute paths through platform::absolute_path. Functions that return a
 * new ByteString leave it to the caller, while joinPath and makeAbsolutePath rewrite the string
 * they are given and return it. readFileLine reads byte by byte with fgetc and handles LF, CR and
 * CR LF line ends.
 */
#include "reader/FileUtil.h"

#include <cstdlib>
#include <cstring>

#include "platform/Platform.h"
#include "reader/ByteString.h"

ByteString* homeDirectory() {
    const char* home = std::getenv("HOME");
    return new ByteString(home ? home : ".");
}

ByteString* joinPath(ByteString* path, const char* name) {
    std::string joined(path->data(), static_cast<size_t>(path->length()));
    joined += '/';
    joined += name;
    // The joined string is made absolute before it replaces the contents of path.
    std::string abs = platform::absolute_path(joined);
    path->clear();
    path->appendBytes(abs.data(), static_cast<int32_t>(abs.size()));
    return path;
}

ByteString* directoryOfPath(const ByteString* fileName) {
    const char* s = fileName->data();
    for (int32_t i = fileName->length() - 1; i >= 0; --i) {
        // For "/a/b.pdf" this gives "/a". For "/x", the slash is at index 0, so the result is
        // empty, the same as for a name with no slash.
        if (s[i] == '/') return new ByteString(s, i);
    }
    return new ByteString();
}

ByteString* makeAbsolutePath(ByteString* path) {
    std::string abs =
        platform::absolute_path(std::string(path->data(), static_cast<size_t>(path->length())));
    path->clear();
    path->appendBytes(abs.data(), static_cast<int32_t>(abs.size()));
    return path;
}

FILE* openFileUtf8(const char* name, const char* mode) { return std::fopen(name, mode); }

char* readFileLine(char* buffer, int32_t size, FILE* file) {
    if (size < 2) return nullptr;
    int32_t n = 0;
    while (n < size - 1) {
        int c = std::fgetc(file);
        if (c == EOF) break;
        buffer[n++] = static_cast<char>(c);
        if (c == '\n') break;
        if (c == '\r') {
            // The LF of a CR LF pair is taken only while there is room for it. Otherwise it is
            // left to start the next call.
            if (n < size - 1) {
                int d = std::fgetc(file);
                if (d == '\n') {
                    buffer[n++] = '\n';
                } else if (d != EOF) {
                    // A byte that follows a lone CR belongs to the next line and is pushed back.
                    std::ungetc(d, file);
                }
            }
            break;
        }
    }
    // Zero bytes means end of file; a blank line still returns its line end.
    if (n == 0) return nullptr;
    buffer[n] = '\0';
    return buffer;
}
