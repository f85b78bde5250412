// File reading of append mode: a window of the file refilled in chunks through the context's
// read and seek hooks (tokens split across chunks are read whole), and positioned reads of
// single objects. Everything a read yields is parsed with the writer's syntax scanner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PwDocument;

// Bytes read per refill.
inline constexpr size_t kPwChunkSize = 0x50000;
// The most a single object, trailer or Info text may take.
inline constexpr size_t kPwMaxObjectText = 10485760;

// A window of the file: data[pos, valid) is unread; filePos is the file position of
// data[valid].
struct PwChunk {
    std::vector<char> data;
    size_t pos = 0;
    size_t valid = 0;
    int64_t filePos = 0;
    bool end = false;  // a refill read nothing: no more data
};

// Positions the file at offset and empties the chunk. False when the seek fails.
bool pw_chunk_start(PwDocument* doc, PwChunk& chunk, int64_t offset);
// Moves the unread tail to the front and reads up to kPwChunkSize bytes after it. False when
// nothing was read (end of data).
bool pw_chunk_refill(PwDocument* doc, PwChunk& chunk);
// Refills until at least need bytes are unread or the data ends; true when they are.
bool pw_chunk_ensure(PwDocument* doc, PwChunk& chunk, size_t need);
// The file position of the chunk's cursor.
int64_t pw_chunk_offset(const PwChunk& chunk);
// Skips white space and comments; returns the byte reached, or -1 at the end of data.
int pw_scan_next_nonwhite(PwDocument* doc, PwChunk& chunk);
// The next token (a run of regular characters, at most 64 bytes) into word; false at the end
// of data, at a delimiter or for a longer token.
bool pw_scan_token(PwDocument* doc, PwChunk& chunk, std::string& word);
// The next token as an integer (signed); false when it is none.
bool pw_scan_number(PwDocument* doc, PwChunk& chunk, int64_t* value);
// As pw_scan_number, but a run of more than 10 digits is a number directly followed by a
// 10-digit offset: the number is the leading digits and the offset is left unread.
bool pw_scan_count(PwDocument* doc, PwChunk& chunk, int64_t* value);

// Reads up to count bytes at offset into out (fewer at the end of the file). False when the
// seek fails or nothing could be read.
bool pw_read_at(PwDocument* doc, int64_t offset, size_t count, std::string& out);
// Reads the text at offset that holds one complete object value after skip bytes of prefix
// check (the reading grows up to kPwMaxObjectText). parse is called on every read and returns
// true once the text suffices.
template <class Parse>
bool pw_read_growing(PwDocument* doc, int64_t offset, std::string& out, Parse parse) {
    for (size_t size = 16384;; size *= 2) {
        if (size > kPwMaxObjectText) size = kPwMaxObjectText;
        if (!pw_read_at(doc, offset, size, out)) return false;
        if (parse(out)) return true;
        if (out.size() < size || size == kPwMaxObjectText) return false;
    }
}
