/*
 * Reads image data through pull sources and copies it into the output stream. Each copy function
 * runs a source through drain, which calls init, then fill until it returns 0, hands each
 * non-empty chunk to a sink, and calls terminate at the end. File sources keep their progress in
 * bytesRead and failed, and terminate checks both against limit. Memory sources use bytesRead as a
 * once-only flag that pw_source_noop clears. Encrypted copies go through EncryptedSink, which sets
 * the object before the first byte and, for AES, asks the output to hold the data until finish
 * encrypts it in the buffer.
 */
#include "writer/images/data_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "writer/encryption.h"
#include "writer/output_stream.h"

namespace {

// Stream data written as it is but encrypted for one object: RC4 chunk by chunk, AES over
// the whole data once it is complete (it must still be in the output buffer then).
class EncryptedSink {
  public:
    // Construct it before the first byte of the stream: start_ is the output offset that finish
    // later turns back into a buffer position.
    EncryptedSink(PwDocument* doc, int32_t number, int32_t generation)
        : doc_(doc), start_(pw_out_tell(doc)) {
        if (doc->crypt.mode != PwCryptNone) pw_out_set_current_object(doc, number, generation);
        if (doc->crypt.mode == PwCryptAes128 && doc->out) doc->out->holdForAes = true;
    }

    void write(const uint8_t* bytes, size_t count) {
        if (count == 0) return;
        const int mode = doc_->crypt.mode;
        // AES needs the whole data, so its chunks go out unencrypted here and finish encrypts them
        // once the stream is complete.
        if (mode == PwCryptNone || mode == PwCryptAes128) {
            pw_out_write(doc_, bytes, count);
            return;
        }
        scratch_.resize(count + 1);
        pw_rc4_crypt(doc_, bytes, count, scratch_.data());
        pw_out_write(doc_, scratch_.data(), count);
    }

    // The AES form replaces the data written since construction; the start offset is the
    // one noted before the first byte, so no search through the data is needed.
    void finish() {
        if (doc_->crypt.mode != PwCryptAes128 || pw_out_failed(doc_)) return;
        PwOutStream* s = doc_->out;
        s->holdForAes = false;
        // written counts the bytes already flushed out of the buffer, so start_ minus written is
        // the data's index in the buffer. A negative index means part of the data was flushed
        // before it could be encrypted.
        const int64_t start = start_ - s->written;
        // The 32 reserved bytes are room for what the encryption adds, which comes back as growth
        // and is added to position.
        if (start < 0 || !pw_out_reserve(doc_, 32)) {
            pw_report_error(doc_, PwErrInternal);
            pw_out_fail(doc_);  // the data has left the buffer unencrypted
            return;
        }
        const size_t n = s->position - static_cast<size_t>(start);
        // n is passed as an int together with 32 bytes of room, so larger data is refused.
        if (n > static_cast<size_t>(INT32_MAX - 32)) {
            pw_out_fail(doc_);
            return;
        }
        std::vector<uint8_t> work(n + 32);
        int growth = 0;
        pw_aes_encrypt_object(doc_, static_cast<int>(n), work.data(), s->buffer + start,
                              s->objectNumber, s->generation, &growth);
        s->position += static_cast<size_t>(growth);
    }

  private:
    PwDocument* doc_;
    int64_t start_;
    std::vector<uint8_t> scratch_;
};

// Runs the source from init to terminate, handing every chunk to sink.
template <class Sink>
void drain(PwDocument* doc, PwDataSource* source, Sink&& sink) {
    // terminate runs even when init failed, so a file source still closes and reports the failure.
    if (source->init) source->init(doc, source);
    // Every fill consumes input or ends, so this loop is bounded by the input's size.
    while (source->fill && source->fill(doc, source))
        if (source->count > 0) sink(source->data, source->count);
    if (source->terminate) source->terminate(doc, source);
}

}  // namespace

int pw_open_regular_fd(const char* name) {
    if (!name || !*name) return -1;
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Blocking reads are restored once the file is known to be regular.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

FILE* pw_open_regular_file(const char* name) {
    const int fd = pw_open_regular_fd(name);
    if (fd < 0) return nullptr;
    FILE* file = ::fdopen(fd, "rb");
    if (!file) ::close(fd);
    return file;
}

int64_t pw_file_size(FILE* file) {
    struct stat st;
    // Returns 0 both for an empty file and when the size cannot be learnt.
    if (!file || ::fstat(::fileno(file), &st) != 0) return 0;
    return static_cast<int64_t>(st.st_size);
}

// --- Sources --------------------------------------------------------------------------------

void pw_file_source_init(PwDocument* doc, PwDataSource* source) {
    source->buffer.assign(kPwFileChunk, 0);
    source->bytesRead = 0;
    source->failed = false;
    if (!source->file) {
        source->file = pw_open_regular_file(source->fileName.c_str());
        if (!source->file) {
            pw_report_error(doc, PwErrWrite, "%s", source->fileName.c_str());
            source->failed = true;
            return;
        }
    }
    // A file handed over open may stand anywhere: always go to the start offset.
    if (std::fseek(source->file, long(source->start), SEEK_SET) != 0) source->failed = true;
}

int pw_file_source_fill(PwDocument*, PwDataSource* source) {
    if (!source->file || source->failed) return 0;
    size_t want = kPwFileChunk;
    // With limit 2500, the reads ask for 1024, 1024 and 452 bytes. The next call finds nothing
    // left and returns 0.
    if (source->limit > 0) {
        const int64_t left = source->limit - source->bytesRead;
        if (left <= 0) return 0;
        want = static_cast<size_t>(std::min<int64_t>(left, int64_t(kPwFileChunk)));
    }
    // The buffer may have been freed by pw_source_free_buffer, so it is grown back to a full
    // chunk.
    if (source->buffer.size() < want) source->buffer.resize(kPwFileChunk);
    const size_t got = std::fread(source->buffer.data(), 1, want, source->file);
    source->bytesRead += static_cast<int64_t>(got);
    source->data = source->buffer.data();
    source->count = got;
    // A short or failed read ends the source without setting failed. terminate detects it by
    // comparing bytesRead with limit.
    return got > 0 ? 1 : 0;
}

void pw_file_source_term(PwDocument* doc, PwDataSource* source) {
    pw_source_free_buffer(doc, source);
    if (source->file) std::fclose(source->file);
    source->file = nullptr;
    // Example: limit 2500 with only 2000 bytes in the file leaves bytesRead at 2000 and is
    // reported. Without a limit, only the failures flagged by init are reported.
    if ((source->limit > 0 && source->bytesRead != source->limit) || source->failed) {
        pw_report_error(doc, PwErrWrite, "%s", source->fileName.c_str());
        source->failed = true;
    }
}

int pw_memory_source_fill(PwDocument*, PwDataSource* source) {
    // bytesRead is a once flag here, and pw_source_noop resets it, so noop serves as a memory
    // source's init. An empty buffer gives one empty chunk, which drain skips.
    if (source->bytesRead != 0) return 0;
    source->data = source->buffer.data();
    source->count = source->buffer.size();
    source->bytesRead = 1;
    return 1;
}

void pw_source_noop(PwDocument*, PwDataSource* source) { source->bytesRead = 0; }

void pw_source_free_buffer(PwDocument*, PwDataSource* source) {
    source->buffer.clear();
    // shrink_to_fit gives the memory back instead of only emptying the vector.
    source->buffer.shrink_to_fit();
    source->data = nullptr;
    source->count = 0;
}

// --- Copies ---------------------------------------------------------------------------------

void pw_copy_source_plain(PwDocument* doc, PwDataSource* source) {
    drain(doc, source,
          [doc](const uint8_t* bytes, size_t count) { pw_out_write(doc, bytes, count); });
}

void pw_copy_source_hex(PwDocument* doc, PwDataSource* source, int32_t number, int32_t generation) {
    static const char kDigits[] = "0123456789ABCDEF";
    EncryptedSink sink(doc, number, generation);
    // digits carries across chunks, so a CR follows every 32 input bytes wherever the chunk
    // boundaries fall.
    int digits = 0;
    std::vector<uint8_t> text;
    drain(doc, source, [&](const uint8_t* bytes, size_t count) {
        text.clear();
        for (size_t i = 0; i < count; ++i) {
            text.push_back(static_cast<uint8_t>(kDigits[bytes[i] >> 4]));
            text.push_back(static_cast<uint8_t>(kDigits[bytes[i] & 15]));
            if ((digits += 2) == 64) {
                text.push_back('\r');
                digits = 0;
            }
        }
        sink.write(text.data(), text.size());
    });
    // The ">" closes the hexadecimal data. It goes through the sink, so it is encrypted with the
    // rest.
    sink.write(reinterpret_cast<const uint8_t*>("> "), 2);
    sink.finish();
}

void pw_copy_source_encrypted(PwDocument* doc, PwDataSource* source, int32_t number,
                              int32_t generation) {
    EncryptedSink sink(doc, number, generation);
    drain(doc, source, [&](const uint8_t* bytes, size_t count) { sink.write(bytes, count); });
    sink.finish();
}

void pw_copy_source_deflated(PwDocument* doc, PwDataSource* source, int32_t number,
                             int32_t generation) {
    // The plain copy's writes fall between the begin and end of the deflate, so the output layer
    // does the compression.
    pw_out_begin_deflate(doc, number, generation);
    pw_copy_source_plain(doc, source);
    pw_out_end_deflate(doc);
}
