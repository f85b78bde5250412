/*
 * Collects a document's output in one growable byte buffer and passes it to the document's write
 * callback when flushed; the written count plus the buffer position gives absolute offsets.
 * pw_out_create and then pw_out_reset must run before any writing, because reserving fails while
 * no buffer exists. Bytes written between pw_out_begin_deflate and pw_out_end_deflate form stream
 * data: it may be zlib-compressed straight into the buffer, and it is RC4-encrypted as produced or
 * AES-encrypted in place at the end, with flushing held back meanwhile. A failure latches a flag
 * that drops later output, while writes still report full counts. Formatting helpers for integers,
 * reals and a small printf, plus hex, escaped-literal and text-copy helpers, feed the same buffer.
 */
#include "writer/output_stream.h"

#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "writer/encryption.h"

namespace {

// Gives null for an invalid document, so every public function can return early through one check.
inline PwOutStream* stream(PwDocument* doc) { return pw_is_valid(doc) ? doc->out : nullptr; }

// Routes zlib's allocations through the document's allocation hook; the product is taken in 64
// bits so a size that cannot fit size_t is refused rather than wrapped.
void* zlibAlloc(void* opaque, unsigned items, unsigned size) {
    auto* doc = static_cast<PwDocument*>(opaque);
    uint64_t bytes = uint64_t(items) * size;
    if (bytes > SIZE_MAX) return nullptr;
    return doc->allocHook(doc, size_t(bytes), "zlib");
}

void zlibFree(void* opaque, void* block) {
    auto* doc = static_cast<PwDocument*>(opaque);
    doc->freeHook(doc, block);
}

// Setting zstream to null makes repeated calls no-ops; reset, free and begin_deflate all rely on
// that.
void endZlib(PwDocument* doc, PwOutStream* s) {
    if (!s->zstream) return;
    deflateEnd(s->zstream);
    s->zstream->~z_stream_s();
    doc->freeHook(doc, s->zstream);
    s->zstream = nullptr;
}

// RC4-encrypts bytes the deflater just produced, when the document encrypts with RC4.
void encryptProduced(PwDocument* doc, size_t from, size_t count) {
    // AES is applied once over the whole stream in pw_out_end_deflate, so only RC4 modes encrypt
    // here, in place.
    if (count == 0 || doc->crypt.mode == PwCryptNone || doc->crypt.mode == PwCryptAes128) return;
    uint8_t* p = doc->out->buffer + from;
    pw_rc4_crypt(doc, p, count, p);
}

// Runs deflate with flush over the pending input, appending its output to the buffer.
int deflateInto(PwDocument* doc, int flush, size_t reserveHint) {
    PwOutStream* s = doc->out;
    // avail_out is a 32-bit uInt, so the free space handed to deflate is capped at UINT32_MAX.
    if (!pw_out_reserve(doc, reserveHint)) return Z_MEM_ERROR;
    size_t free = s->capacity - s->position;
    if (free > UINT32_MAX) free = UINT32_MAX;
    s->zstream->next_out = s->buffer + s->position;
    s->zstream->avail_out = uInt(free);
    int result = deflate(s->zstream, flush);
    // The output size is the drop in avail_out, and the new bytes are encrypted before position
    // moves past them, so `from` marks their first byte.
    size_t produced = free - s->zstream->avail_out;
    encryptProduced(doc, s->position, produced);
    s->position += produced;
    // Z_BUF_ERROR with no output under Z_FINISH means no progress, and it becomes Z_STREAM_ERROR
    // so the finishing loop, which tolerates Z_BUF_ERROR, stops instead of spinning.
    if (result == Z_BUF_ERROR && produced == 0 && flush == Z_FINISH) return Z_STREAM_ERROR;
    return result;
}

// Digits are gathered least significant first, then emitted in reverse after left padding; e.g.
// 255, base 16, width 4, fill '0' gives "00FF". The 24-byte array holds the 20 decimal digits of
// any uint64.
void putUnsigned(std::string& out, uint64_t value, int width, char fill, int base) {
    static const char kDigits[] = "0123456789ABCDEF";
    char text[24];
    int n = 0;
    do {
        text[n++] = kDigits[value % unsigned(base)];
        value /= unsigned(base);
    } while (value);
    for (int i = n; i < width; ++i) out += fill;
    while (n) out += text[--n];
}

}  // namespace

// --- Buffer -------------------------------------------------------------------------------

void pw_out_create(PwDocument* doc) {
    // A second call keeps the existing stream; if allocation fails, doc->out stays null and every
    // other function does nothing.
    if (!pw_is_valid(doc) || doc->out) return;
    void* memory = doc->allocHook(doc, sizeof(PwOutStream), "PwOutStream");
    if (memory) doc->out = new (memory) PwOutStream();
}

// Drops any deflater and buffered bytes and clears the failed flag; if the new buffer cannot be
// allocated, capacity is 0 and the stream is marked failed.
void pw_out_reset(PwDocument* doc) {
    PwOutStream* s = stream(doc);
    if (!s) return;
    endZlib(doc, s);
    if (s->buffer) doc->freeHook(doc, s->buffer);
    s->buffer = static_cast<uint8_t*>(doc->allocHook(doc, kPwOutInitialSize, "output buffer"));
    s->capacity = s->buffer ? kPwOutInitialSize : 0;
    s->position = 0;
    s->written = 0;
    s->deflating = 0;
    s->dataStart = 0;
    s->failed = false;
    if (!s->buffer) pw_out_fail(doc);
}

// Guarantees n free bytes past position. Flushing comes first when enabled, but flush may succeed
// without emptying anything (deflating, AES hold, no callback), so the loop falls through to
// growth. Growth doubles capacity, or jumps straight to position + n if that is larger; e.g.
// capacity 4096, position 4000, n 5000 gives 9000.
bool pw_out_reserve(PwDocument* doc, size_t n) {
    PwOutStream* s = stream(doc);
    if (!s || s->failed || !s->buffer) return false;
    while (s->capacity - s->position < n) {
        if (doc->flushMode & PwFlushWhenFull) {
            if (!pw_out_flush(doc)) return false;
            if (s->capacity - s->position >= n) break;
        }
        // With PwFlushHuge, a buffer already beyond 0x500000 bytes is flushed before it is grown
        // again.
        if ((doc->flushMode & PwFlushHuge) && s->capacity > 0x500000) {
            if (!pw_out_flush(doc)) return false;
            if (s->capacity - s->position >= n) break;
        }
        size_t wanted = s->capacity * 2;
        if (wanted < s->position + n) wanted = s->position + n;
        // Catches a wrapped doubling or a wrapped position + n; either way the stream fails
        // instead of allocating a too-small buffer.
        if (wanted < s->capacity || s->position + n < s->position) {  // overflow
            pw_out_fail(doc);
            return false;
        }
        void* grown = doc->reallocHook(doc, s->buffer, wanted, "output buffer");
        if (!grown) {
            pw_report_error(doc, PwErrMemory);
            pw_out_fail(doc);
            return false;
        }
        s->buffer = static_cast<uint8_t*>(grown);
        s->capacity = wanted;
    }
    return true;
}

bool pw_out_flush(PwDocument* doc) {
    PwOutStream* s = stream(doc);
    if (!s) return false;
    if (s->failed) return false;
    // Reports success without writing when there is no callback, while deflate or the AES hold is
    // active, or when nothing is buffered; the bytes stay for later.
    if (!doc->writeCallback || s->deflating || s->holdForAes || s->position == 0) return true;
    size_t count = doc->writeCallback(doc, s->buffer, s->position);
    // A short write from the callback latches failure; on success written grows by the count, so
    // pw_out_tell stays continuous across flushes.
    if (count != s->position) {
        pw_out_fail(doc);
        return false;
    }
    s->written += int64_t(count);
    s->position = 0;
    return true;
}

int pw_out_pending(PwDocument* doc) {
    PwOutStream* s = stream(doc);
    // 1 means there is no callback and the caller must fetch the bytes through pw_out_buffer.
    return s && !doc->writeCallback && s->position > 0 ? 1 : 0;
}

void pw_out_free(PwDocument* doc) {
    PwOutStream* s = stream(doc);
    if (!s) return;
    endZlib(doc, s);
    if (s->buffer) doc->freeHook(doc, s->buffer);
    s->~PwOutStream();
    doc->freeHook(doc, s);
    doc->out = nullptr;
}

int64_t pw_out_tell(PwDocument* doc) {
    PwOutStream* s = stream(doc);
    return s ? s->written + int64_t(s->position) : 0;
}

bool pw_out_failed(const PwDocument* doc) {
    return !pw_is_valid(doc) || !doc->out || doc->out->failed;
}

// Latches once, so the write error is reported a single time; resetting position drops whatever
// was buffered.
void pw_out_fail(PwDocument* doc) {
    PwOutStream* s = stream(doc);
    if (!s || s->failed) return;
    s->failed = true;
    s->position = 0;  // further output is discarded; the buffer stays allocated
    pw_report_error(doc, PwErrWrite);
}

const uint8_t* pw_out_buffer(PwDocument* doc, size_t* size) {
    PwOutStream* s = stream(doc);
    if (size) *size = s ? s->position : 0;
    return s ? s->buffer : nullptr;
}

// --- Writing ------------------------------------------------------------------------------

size_t pw_out_write(PwDocument* doc, const void* bytes, size_t count) {
    // Returns count even on failure, so callers check pw_out_failed instead of each result.
    // streamInput counts bytes before compression. Stored stream data is copied and then encrypted
    // in place; compressed data goes through deflate, whose output deflateInto encrypts.
    PwOutStream* s = stream(doc);
    if (!s || count == 0) return 0;
    if (s->failed) return count;
    if (s->streamOpen) s->streamInput += int64_t(count);
    if (!s->deflating) {
        if (!pw_out_reserve(doc, count)) return count;
        std::memcpy(s->buffer + s->position, bytes, count);
        if (s->streamOpen) encryptProduced(doc, s->position, count);  // stream data, stored
        s->position += count;
        return count;
    }
    const uint8_t* input = static_cast<const uint8_t*>(bytes);
    size_t remaining = count;
    while (remaining > 0 && !s->failed) {
        // avail_in is 32 bits, so very large inputs are fed in chunks of at most UINT32_MAX.
        uInt chunk = remaining > UINT32_MAX ? UINT32_MAX : uInt(remaining);
        s->zstream->next_in = const_cast<Bytef*>(input);
        s->zstream->avail_in = chunk;
        while (s->zstream->avail_in > 0 && !s->failed) {
            // The hint reserves about a quarter of the pending input plus 16 bytes, so deflate
            // normally has room to make progress.
            int result = deflateInto(doc, Z_NO_FLUSH, s->zstream->avail_in / 4 + 16);
            if (result != Z_OK) {  // no progress is possible: stop, never spin
                if (!s->failed) pw_report_error(doc, PwErrInternal);
                return count;
            }
        }
        input += chunk;
        remaining -= chunk;
    }
    return count;
}

void pw_out_puts(PwDocument* doc, const char* text) {
    if (text) pw_out_write(doc, text, std::strlen(text));
}

void pw_out_putc(PwDocument* doc, int byte) {
    uint8_t b = uint8_t(byte);
    pw_out_write(doc, &b, 1);
}

// --- Formatting ---------------------------------------------------------------------------

void pw_format_integer(std::string& out, int64_t value, int width, char fill, int base) {
    // Any base other than 16 becomes 10. Zero prints as width zeros (at least one) whatever the
    // fill.
    if (base != 16) base = 10;
    if (value == 0) {
        out.append(size_t(width > 1 ? width : 1), '0');
        return;
    }
    if (value < 0) {
        // Negation in unsigned arithmetic gives the magnitude even for INT64_MIN. With '0' fill
        // the sign comes first: -5, width 4 gives "-005"; with ' ' fill it gives "  -5".
        uint64_t magnitude = uint64_t(0) - uint64_t(value);  // INT64_MIN safe
        if (fill == '0') {
            out += '-';
            putUnsigned(out, magnitude, width - 1, fill, base);
        } else {
            std::string digits = "-";
            putUnsigned(digits, magnitude, 0, fill, base);
            for (int i = int(digits.size()); i < width; ++i) out += fill;
            out += digits;
        }
        return;
    }
    putUnsigned(out, uint64_t(value), width, fill, base);
}

// NaN becomes 0 and out-of-range values are clamped to ±2147483647, each reporting a value error.
// Magnitudes below 0.000015 print "0", and those of 32768 or more print rounded integers. Others
// get 3 to 6 fraction digits (4 by default) with trailing zeros trimmed: 1.23456 gives n =
// floor(2345.6 + 0.5) = 2346, so "1.2346".
void pw_format_real(PwDocument* doc, std::string& out, double x) {
    constexpr double kMax = 2147483647.0;
    if (std::isnan(x)) {
        pw_report_error(doc, PwErrValue);
        x = 0;
    } else if (x > kMax || x < -kMax) {
        pw_report_error(doc, PwErrValue);
        x = x > 0 ? kMax : -kMax;
    }
    if (std::fabs(x) < 0.000015) {
        out += '0';
        return;
    }
    size_t signAt = out.size();
    if (x < 0) {
        out += '-';
        x = -x;
    }
    if (x >= 32768) {
        double rounded = std::floor(x + 0.5);
        if (rounded > kMax) rounded = kMax;
        pw_format_integer(out, int64_t(rounded), 0, ' ', 10);
        return;
    }
    int digits = pw_is_valid(doc) ? doc->floatDigits : 4;
    if (digits < 3 || digits > 6) digits = 4;
    int64_t scale = 1;
    for (int i = 0; i < digits; ++i) scale *= 10;
    double whole = std::floor(x);
    int64_t i = int64_t(whole);
    int64_t n = int64_t(std::floor((x - whole) * double(scale) + 0.5));
    // Rounding can carry into the whole part: 0.99996 with 4 digits gives n = 10000, so i becomes
    // 1 and n 0, printing "1".
    if (n >= scale) {
        ++i;
        n = 0;
    }
    if (i == 0 && n == 0) {
        // E.g. -0.00002 passes the small-value test, yet both parts round to 0 with 4 digits, so
        // the "-" is removed to print "0".
        out.resize(signAt);  // take back a "-" already written
        out += '0';
        return;
    }
    pw_format_integer(out, i, 0, ' ', 10);
    if (n != 0) {
        std::string fraction;
        // Zero padding to `digits` keeps leading fraction zeros: 1.005 gives n = 50, "0050",
        // trimmed to "005", so "1.005".
        pw_format_integer(fraction, n, digits, '0', 10);
        while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
        out += '.';
        out += fraction;
    }
}

// Accepts %%, an optional 0 flag, a decimal width, an 'l' modifier (used only by d and X) and the
// conversions d, X, c, f and s. Running out of arguments or an unknown conversion reports an
// internal error and emits nothing for that directive. Returns the number of characters appended.
size_t pw_vformat(PwDocument* doc, std::string& out, const char* format,
                  std::initializer_list<PwFormatArg> args) {
    size_t before = out.size();
    const PwFormatArg* arg = args.begin();
    auto next = [&]() -> const PwFormatArg* {
        if (arg == args.end()) {
            pw_report_error(doc, PwErrInternal);
            return nullptr;
        }
        return arg++;
    };
    for (const char* p = format; p && *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        ++p;
        if (*p == '%') {
            out += '%';
            continue;
        }
        char fill = ' ';
        if (*p == '0') {
            fill = '0';
            ++p;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
        bool isLong = false;
        if (*p == 'l') {
            isLong = true;
            ++p;
        }
        char conversion = *p;
        // A format ending right after '%' or its modifiers stops the scan there.
        if (!conversion) break;
        const PwFormatArg* a = nullptr;
        if (conversion == 'd' || conversion == 'X') {
            if (!(a = next())) continue;
            int64_t v = a->kind == PwFormatArg::Int ? a->i : int64_t(a->d);
            // Negative values in the 32-bit range print as their 32-bit two's complement: -1 gives
            // "FFFFFFFF".
            if (conversion == 'X' && v < 0 && v >= INT32_MIN) v = int64_t(uint32_t(int32_t(v)));
            pw_format_integer(out, v, width, fill, conversion == 'X' ? 16 : 10);
        } else if (isLong) {
            pw_report_error(doc, PwErrInternal);
        } else if (conversion == 'c') {
            if ((a = next())) out += char(a->kind == PwFormatArg::Int ? a->i : 0);
        } else if (conversion == 'f') {
            if ((a = next())) pw_format_real(doc, out, a->kind == PwFormatArg::Real ? a->d : double(a->i));
        } else if (conversion == 's') {
            // A non-text argument is still consumed but prints nothing.
            if ((a = next()) && a->kind == PwFormatArg::Text) out += a->s;
        } else {
            pw_report_error(doc, PwErrInternal);
        }
    }
    return out.size() - before;
}

void pw_out_printf_list(PwDocument* doc, const char* format,
                        std::initializer_list<PwFormatArg> args) {
    if (!pw_is_valid(doc)) return;
    std::string text;
    pw_vformat(doc, text, format, args);
    pw_out_write(doc, text.data(), text.size());
}

// --- Deflate ------------------------------------------------------------------------------

void pw_out_begin_deflate(PwDocument* doc, int32_t number, int32_t generation) {
    PwOutStream* s = stream(doc);
    if (!s) return;
    // The start offset is kept so AES can find the stream in the buffer and so the stream can be
    // discarded later. holdForAes stops flushes from sending the data out before it is encrypted.
    s->dataStart = pw_out_tell(doc);
    s->streamOpen = true;
    s->streamInput = 0;
    s->holdForAes = doc->crypt.mode == PwCryptAes128;
    if (doc->crypt.mode != PwCryptNone) {
        // Object numbers are offset by edit.base for encryption; RC4 derives its per-object key
        // now, since it encrypts while bytes are produced.
        s->objectNumber = number + doc->edit.base;
        s->generation = generation;
        if (doc->crypt.mode != PwCryptAes128) pw_rc4_object_key(doc);
    }
    if (doc->compression == 0) {
        s->deflating = 0;
        return;
    }
    // An existing deflater at the same level is reused after a reset; otherwise it is torn down
    // and a fresh one built.
    if (s->zstream && s->zstreamLevel == doc->compression && deflateReset(s->zstream) == Z_OK) {
        s->deflating = 1;
        return;
    }
    endZlib(doc, s);
    void* memory = doc->allocHook(doc, sizeof(z_stream), "zlib stream");
    // If the deflater cannot be set up, an internal error is reported and the stream data is
    // written without compression.
    if (!memory) {
        pw_report_error(doc, PwErrInternal);
        return;
    }
    s->zstream = new (memory) z_stream();
    s->zstream->zalloc = zlibAlloc;
    s->zstream->zfree = zlibFree;
    s->zstream->opaque = doc;
    if (deflateInit(s->zstream, doc->compression) != Z_OK) {
        pw_report_error(doc, PwErrInternal);
        doc->freeHook(doc, s->zstream);
        s->zstream = nullptr;
        return;
    }
    s->zstreamLevel = doc->compression;
    s->deflating = 1;
}

void pw_out_end_deflate(PwDocument* doc) {
    PwOutStream* s = stream(doc);
    if (!s) return;
    // Calling this with no open stream and no deflate is a no-op, so an extra end call changes
    // nothing.
    const bool wasOpen = s->streamOpen;
    s->streamOpen = false;
    s->holdForAes = false;
    if (!wasOpen && !s->deflating) return;
    while (s->deflating) {
        s->zstream->next_in = nullptr;
        s->zstream->avail_in = 0;
        // Z_FINISH is repeated, each call reserving 128 more bytes, until deflate reports the
        // stream end.
        int result = deflateInto(doc, Z_FINISH, 128);
        if (result == Z_STREAM_END) break;
        if ((result != Z_OK && result != Z_BUF_ERROR) || s->failed) {
            pw_report_error(doc, PwErrInternal);
            break;
        }
    }
    if (doc->crypt.mode == PwCryptAes128 && !s->failed) {
        // The stream start relative to the buffer; it is negative or beyond position only if part
        // of it was already flushed.
        int64_t start = s->dataStart - s->written;  // the data is still in the buffer
        if (start < 0 || size_t(start) > s->position) {
            pw_report_error(doc, PwErrInternal);
            pw_out_fail(doc);  // the data has left the buffer unencrypted
        } else if (pw_out_reserve(doc, 32)) {
            size_t n = s->position - size_t(start);
            std::vector<uint8_t> work(n + 32);
            int growth = 0;
            pw_aes_encrypt_object(doc, int(n), work.data(), s->buffer + start, s->objectNumber,
                                  s->generation, &growth);
            s->position += size_t(growth);
        }
    }
    s->deflating = 0;
}

int64_t pw_out_stream_input(PwDocument* doc) {
    PwOutStream* s = stream(doc);
    return s && s->streamOpen ? s->streamInput : 0;
}

bool pw_out_discard_from(PwDocument* doc, int64_t offset) {
    PwOutStream* s = stream(doc);
    // Only offsets still inside the buffer can be taken back; anything below written has already
    // been handed to the callback.
    if (!s || offset < s->written || offset > pw_out_tell(doc)) return false;
    // The deflater is left allocated; pw_out_begin_deflate resets or replaces it next time.
    s->deflating = 0;
    s->streamOpen = false;
    s->holdForAes = false;  // a discarded stream holds nothing back any longer
    s->position = size_t(offset - s->written);
    return true;
}

void pw_out_set_current_object(PwDocument* doc, int32_t number, int32_t generation) {
    PwOutStream* s = stream(doc);
    if (!s) return;
    s->objectNumber = number + doc->edit.base;
    s->generation = generation;
    // Only RC4 needs a per-object key set up front; AES works per stream at its end.
    if (doc->crypt.mode != PwCryptNone && doc->crypt.mode != PwCryptAes128) pw_rc4_object_key(doc);
}

// --- Encrypted strings --------------------------------------------------------------------

void pw_out_hex(PwDocument* doc, const uint8_t* bytes, size_t length, bool upper) {
    // Each byte becomes two hex digits, high nibble first.
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    pw_out_write(doc, text.data(), text.size());
}

void pw_out_crypt_hex_bytes(PwDocument* doc, int32_t number, int32_t generation,
                            const uint8_t* bytes, size_t length) {
    if (!pw_is_valid(doc)) return;
    // The bytes are encrypted for the offset object number, and the result, whose size may differ
    // from the input, is written as uppercase hex.
    std::vector<uint8_t> sealed =
        pw_encrypt_bytes(doc, number + doc->edit.base, generation, bytes, length);
    pw_out_hex(doc, sealed.data(), sealed.size(), true);
}

void pw_out_crypt_hex(PwDocument* doc, int32_t number, int32_t generation, const char* text) {
    if (!text) return;
    pw_out_crypt_hex_bytes(doc, number, generation, reinterpret_cast<const uint8_t*>(text),
                           std::strlen(text));
}

// --- Texts --------------------------------------------------------------------------------

size_t pw_utf16_length(const char* text) {
    if (!text) return 0;
    // Starts at 2 to skip the FE FF mark and scans two-byte units up to a 00 00 pair, which must
    // exist. The length includes the mark but not the terminator.
    size_t i = 2;
    while (text[i] != 0 || text[i + 1] != 0) i += 2;
    return i;
}

static bool isUtf16(const char* text) {
    return text && uint8_t(text[0]) == 0xFE && uint8_t(text[1]) == 0xFF;
}

size_t pw_text_size(const char* text) {
    if (!text) return 0;
    // Sizes include the terminator: two bytes for UTF-16, one for 8-bit text.
    return isUtf16(text) ? pw_utf16_length(text) + 2 : std::strlen(text) + 1;
}

char* pw_strdup(PwDocument* doc, const char* text) {
    if (!pw_is_valid(doc) || !text) return nullptr;
    size_t size = pw_text_size(text);
    // One byte beyond the text size is allocated and zeroed.
    char* copy = static_cast<char*>(doc->allocHook(doc, size + 1, "text"));
    if (!copy) return nullptr;
    std::memcpy(copy, text, size);
    copy[size] = 0;
    return copy;
}

const char* pw_getenv(const char* name) { return name ? std::getenv(name) : nullptr; }

// Wraps bytes in parentheses; newline and carriage return become \n and \r, and parentheses and
// backslash get a backslash. All other bytes, NUL included, pass unchanged.
void pw_out_literal(PwDocument* doc, const void* bytes, size_t count) {
    if (!pw_is_valid(doc)) return;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    std::string text = "(";
    text.reserve(count + 2);
    for (size_t i = 0; i < count; ++i) {
        switch (p[i]) {
        case '\n': text += "\\n"; break;
        case '\r': text += "\\r"; break;
        case '(': case ')': case '\\':
            text += '\\';
            text += char(p[i]);
            break;
        default: text += char(p[i]);
        }
    }
    text += ')';
    pw_out_write(doc, text.data(), text.size());
}

void pw_out_text_string(PwDocument* doc, const char* text) {
    if (!text) return;
    // A UTF-16 length includes the FE FF mark, so the mark is written too.
    size_t length = isUtf16(text) ? pw_utf16_length(text) : std::strlen(text);
    pw_out_literal(doc, text, length);
}

void pw_out_text_string_n(PwDocument* doc, const char* text, size_t count) {
    if (!pw_is_valid(doc) || !text) return;
    // Plain text uses the length found by scanning and ignores count; encrypted bytes may contain
    // NULs, so only count is reliable.
    if (doc->crypt.mode == PwCryptNone) pw_out_text_string(doc, text);
    else pw_out_literal(doc, text, count);  // encrypted bytes: the count is exact
}
