/*
 * Reads an append-mode file through the document's seek and read hooks, either as a sliding window
 * (PwChunk) scanned for tokens or as a single positioned read. pw_chunk_start must run before the
 * other chunk calls: it seeks, empties the cursor and sizes the buffer. Each refill moves the
 * unread tail to the front, seeks back to filePos and appends new bytes, because positioned reads
 * made in between may have moved the file. The token and number scanners sit on top of this: they
 * skip white space and % comments and refill so that a token is not cut at the window's edge.
 */
#include "writer/append_scan.h"

#include <charconv>
#include <cstring>

#include "writer/PwDocument.h"
#include "writer/syntax.h"

namespace {

// The longest token accepted. pw_scan_token asks for one byte more than this, so a longer run is
// seen and refused.
constexpr size_t kMaxToken = 64;

// True only for a non-empty run of ASCII digits, so an empty word is false.
bool all_digits(const std::string& w) {
    if (w.empty()) return false;
    for (char c : w)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

bool pw_chunk_start(PwDocument* doc, PwChunk& chunk, int64_t offset) {
    // The cursor is reset before any check, so a failed start still leaves an empty window at
    // offset.
    chunk.pos = chunk.valid = 0;
    chunk.end = false;
    chunk.filePos = offset;
    if (offset < 0 || !doc->seekCallback || doc->seekCallback(doc, offset, 0) != 1) return false;
    // A refill appends up to kPwChunkSize bytes after the unread tail, so twice that size leaves
    // room for a full chunk beside a tail. The buffer grows here but never shrinks.
    if (chunk.data.size() < 2 * kPwChunkSize) chunk.data.resize(2 * kPwChunkSize);
    return true;
}

bool pw_chunk_refill(PwDocument* doc, PwChunk& chunk) {
    if (chunk.end || !doc->readCallback) return false;
    const size_t tail = chunk.valid - chunk.pos;
    if (tail > 0 && chunk.pos > 0)
        std::memmove(chunk.data.data(), chunk.data.data() + chunk.pos, tail);
    chunk.pos = 0;
    chunk.valid = tail;
    // The room is smaller than a chunk when the tail is large, and zero when the buffer holds only
    // unread bytes. Zero room counts as the end of data.
    const size_t room = std::min(kPwChunkSize, chunk.data.size() - tail);
    // Our own reads may have moved the file position: read from where the window ends.
    if (room == 0 || doc->seekCallback(doc, chunk.filePos, 0) != 1) {
        chunk.end = true;
        return false;
    }
    const size_t got =
        doc->readCallback(doc, reinterpret_cast<uint8_t*>(chunk.data.data()) + tail, room);
    // A zero-byte read sets end, so every later refill returns false at once without calling the
    // hooks.
    if (got == 0) {
        chunk.end = true;
        return false;
    }
    chunk.valid += got;
    // filePos keeps naming the byte after data[valid]; for example, starting at offset 100 and
    // reading 0x50000 bytes leaves it at 327780.
    chunk.filePos += static_cast<int64_t>(got);
    return true;
}

bool pw_chunk_ensure(PwDocument* doc, PwChunk& chunk, size_t need) {
    // The loop ends because refill returns false once the data is exhausted.
    while (chunk.valid - chunk.pos < need)
        if (!pw_chunk_refill(doc, chunk)) return false;
    return true;
}

int64_t pw_chunk_offset(const PwChunk& chunk) {
    // For example, filePos 1000, valid 300 and pos 100 give 800, the file offset of the next
    // unread byte.
    return chunk.filePos - static_cast<int64_t>(chunk.valid - chunk.pos);
}

int pw_scan_next_nonwhite(PwDocument* doc, PwChunk& chunk) {
    bool comment = false;
    for (;;) {
        if (chunk.pos >= chunk.valid && !pw_chunk_ensure(doc, chunk, 1)) return -1;
        const auto c = static_cast<unsigned char>(chunk.data[chunk.pos]);
        if (comment) {
            // The CR or LF that ends a comment is consumed here without being tested as white
            // space.
            comment = c != '\r' && c != '\n';
        } else if (c == '%') {
            comment = true;
        } else if (!pw_syntax_is_white(c)) {
            // The byte found is returned but not consumed, so the caller's cursor still points at
            // it.
            return c;
        }
        ++chunk.pos;
    }
}

bool pw_scan_token(PwDocument* doc, PwChunk& chunk, std::string& word) {
    word.clear();
    if (pw_scan_next_nonwhite(doc, chunk) < 0) return false;
    // The result is ignored. Near the end of the data fewer bytes are available, and the loop
    // below stops at valid instead.
    pw_chunk_ensure(doc, chunk, kMaxToken + 1);  // fewer at the end of data
    while (chunk.pos < chunk.valid &&
           pw_syntax_is_regular(static_cast<unsigned char>(chunk.data[chunk.pos]))) {
        // A 65th regular byte fails the token and leaves the cursor inside it.
        if (word.size() == kMaxToken) return false;
        word += chunk.data[chunk.pos++];
    }
    // Empty when the next byte is a delimiter, which is left unread.
    return !word.empty();
}

bool pw_scan_number(PwDocument* doc, PwChunk& chunk, int64_t* value) {
    std::string word;
    if (!pw_scan_token(doc, chunk, word)) return false;
    return pw_syntax_integer(word, 0, value, nullptr);
}

bool pw_scan_count(PwDocument* doc, PwChunk& chunk, int64_t* value) {
    std::string word;
    if (!pw_scan_token(doc, chunk, word)) return false;
    // For example, the 12-digit token "120000012345" moves the cursor back 10 bytes and keeps
    // "12". Those 10 bytes are still in the window because no refill happens while a token is
    // read.
    if (all_digits(word) && word.size() > 10) {
        chunk.pos -= 10;  // the offset of the first entry follows without a blank
        word.resize(word.size() - 10);
    }
    return pw_syntax_integer(word, 0, value, nullptr);
}

bool pw_read_at(PwDocument* doc, int64_t offset, size_t count, std::string& out) {
    out.clear();
    // Both hooks are required here, unlike pw_chunk_start, which needs only the seek hook.
    if (offset < 0 || !doc->seekCallback || !doc->readCallback) return false;
    if (doc->seekCallback(doc, offset, 0) != 1) return false;
    out.resize(count);
    size_t got = doc->readCallback(doc, reinterpret_cast<uint8_t*>(out.data()), count);
    // out is cut to the bytes actually read, so a short read at the end of the file still succeeds
    // if at least one byte arrived.
    out.resize(got);
    return got > 0;
}
