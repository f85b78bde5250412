// The output stream of a writer context: a growable buffer handed to the context's write
// callback at flush points, deflate compression while a stream's data is written,
// per-object encryption of that data, and the writer's own number and string formatting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "reader/Rc4.h"
#include "writer/PwDocument.h"
#include "writer/PwFormatArg.h"

struct z_stream_s;

struct PwOutStream {
    int32_t objectNumber = 0;  // object whose data or string is being encrypted (base added)
    int32_t generation = 0;
    Rc4State rc4{};
    uint8_t* buffer = nullptr;  // bytes not yet handed to the write callback
    size_t position = 0;        // write position (index into buffer)
    size_t capacity = 0;
    int64_t written = 0;  // bytes already handed to the write callback
    int32_t deflating = 0;
    int64_t dataStart = 0;  // output offset where the current stream's data began
    z_stream_s* zstream = nullptr;  // kept between streams and reset (cheaper than re-init)
    int32_t zstreamLevel = -1;
    bool streamOpen = false;   // between pw_out_begin_deflate and pw_out_end_deflate
    int64_t streamInput = 0;   // bytes given to the open stream's data (before compression)
    bool failed = false;  // sticky: a write, seek, flush or close failed
    // AES streams are encrypted whole once complete, so the buffer keeps them until then:
    // flushes wait while this is set.
    bool holdForAes = false;
};

inline constexpr size_t kPwOutInitialSize = 0x10000;

void pw_out_create(PwDocument* doc);
void pw_out_reset(PwDocument* doc);  // a fresh 64 KB buffer, written 0, deflate off
// Makes room for n more bytes; false when no room could be made (the stream has failed).
bool pw_out_reserve(PwDocument* doc, size_t n);
// Hands the buffered bytes to the write callback (not while deflating). False on failure.
bool pw_out_flush(PwDocument* doc);
int pw_out_pending(PwDocument* doc);  // 1: no write callback and bytes are buffered
void pw_out_free(PwDocument* doc);
int64_t pw_out_tell(PwDocument* doc);
// True once a write, seek, flush or close failed; the document cannot be completed.
bool pw_out_failed(const PwDocument* doc);
// Marks the stream failed and reports class 2 (once).
void pw_out_fail(PwDocument* doc);
// The buffered bytes not yet handed to a write callback (all output of a context without one).
const uint8_t* pw_out_buffer(PwDocument* doc, size_t* size);

size_t pw_out_write(PwDocument* doc, const void* bytes, size_t count);
void pw_out_puts(PwDocument* doc, const char* text);
void pw_out_putc(PwDocument* doc, int byte);

// The writer's formatter: "%%", "%d"/"%ld" integer, "%X"/"%lX" upper-case hexadecimal of the
// unsigned 32-bit value, "%c" byte, "%f" real (pw_format_real), "%s" text; an optional "0"
// and width for the integer conversions. Unknown conversions are class 10 and skipped.
// Appends to out; returns the number of bytes appended.
size_t pw_vformat(PwDocument* doc, std::string& out, const char* format,
                  std::initializer_list<PwFormatArg> args);
template <class... Args>
inline void pw_out_printf(PwDocument* doc, const char* format, const Args&... args) {
    void pw_out_printf_list(PwDocument*, const char*, std::initializer_list<PwFormatArg>);
    pw_out_printf_list(doc, format, {PwFormatArg(args)...});
}
void pw_out_printf_list(PwDocument* doc, const char* format,
                        std::initializer_list<PwFormatArg> args);
template <class... Args>
inline std::string pw_format(PwDocument* doc, const char* format, const Args&... args) {
    std::string out;
    pw_vformat(doc, out, format, {PwFormatArg(args)...});
    return out;
}

// Appends value in base 10 or 16 (upper case), right-aligned in width with fill; 0 is
// written as "0" repeated to the width. Negative values get "-" (64-bit safe).
void pw_format_integer(std::string& out, int64_t value, int width, char fill, int base);
// Appends a real without exponent with the context's float digits. NaN, infinities and
// values beyond the 32-bit range are reported (class 9) and clamped.
void pw_format_real(PwDocument* doc, std::string& out, double value);

// Deflate (and encryption) of a stream's data between these two calls.
void pw_out_begin_deflate(PwDocument* doc, int32_t number, int32_t generation);
void pw_out_end_deflate(PwDocument* doc);
// The number of bytes given to the open stream's data so far (before compression).
int64_t pw_out_stream_input(PwDocument* doc);
// Ends an open stream without output and drops every buffered byte from the absolute output
// offset on; false (nothing changed) when those bytes were already handed to the callback.
bool pw_out_discard_from(PwDocument* doc, int64_t offset);
// Makes (number + base, generation) the object whose strings and stream data are encrypted
// (number without the base); keys the RC4 state for it.
void pw_out_set_current_object(PwDocument* doc, int32_t number, int32_t generation);

// Encrypts the text (length by its terminator) for the object and writes it as upper-case
// hexadecimal without delimiters.
void pw_out_crypt_hex(PwDocument* doc, int32_t number, int32_t generation, const char* text);
// The same for counted bytes.
void pw_out_crypt_hex_bytes(PwDocument* doc, int32_t number, int32_t generation,
                            const uint8_t* bytes, size_t length);
// Writes bytes as hexadecimal digits (upper or lower case) without delimiters.
void pw_out_hex(PwDocument* doc, const uint8_t* bytes, size_t length, bool upper);

// Texts: a byte string ending in a zero byte, or UTF-16BE after FE FF ending in two zero
// bytes. pw_utf16_length scans 2-byte units after the mark; pw_text_size includes the
// terminator.
size_t pw_text_size(const char* text);
size_t pw_utf16_length(const char* text);
char* pw_strdup(PwDocument* doc, const char* text);  // owned; free with the free hook
const char* pw_getenv(const char* name);

// "(" bytes with \n \r \( \) \\ escapes ")".
void pw_out_literal(PwDocument* doc, const void* bytes, size_t count);
void pw_out_text_string(PwDocument* doc, const char* text);
void pw_out_text_string_n(PwDocument* doc, const char* text, size_t count);
