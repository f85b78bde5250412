// Path and text-file helpers of the reader engine. Paths are ByteStrings of UTF-8 bytes with
// "/" as the separator; there are no drive letters.
#pragma once

#include <cstdint>
#include <cstdio>

class ByteString;

// A new string (caller owns) with $HOME, or "." when it is unset.
ByteString* homeDirectory();
// path := absolute form of path + "/" + name; returns path.
ByteString* joinPath(ByteString* path, const char* name);
// A new string (caller owns): the part before the last "/" (a backslash is an ordinary
// character); empty when there is none.
ByteString* directoryOfPath(const ByteString* fileName);
// Replaces the path by its absolute, lexically normal form; returns path.
ByteString* makeAbsolutePath(ByteString* path);
// Opens a file whose name is UTF-8 bytes with fopen; null on failure.
FILE* openFileUtf8(const char* name, const char* mode);
// Reads one line of at most size - 1 bytes, keeping its line end (LF, CR or CR LF; when only
// the CR fits, the LF is left for the next call), NUL-terminated. Null when nothing was read
// or size < 2.
char* readFileLine(char* buffer, int32_t size, FILE* file);
