// Raw copy of stream data from the input file: located by the parser's window, read in chunks,
// never decoded; decrypted when the reader decrypts the stream, encrypted again when the
// output encrypts.
#include <algorithm>
#include <vector>

#include "reader/PdfObject.h"
#include "reader/PdfDocument.h"
#include "reader/StoredStream.h"
#include "reader/XrefTable.h"
#include "writer/encryption.h"
#include "writer/output_stream.h"
#include "writer/pdi_import.h"

namespace {

// Data is read and written in chunks that fit the output stream's initial buffer, which is
// handed to the file before it would have to grow.
constexpr size_t kChunk = size_t{1} << 16;

void write_chunk(PwDocument* doc, const uint8_t* p, size_t n)
{
    if (doc->out->capacity - doc->out->position < n)
        pw_out_flush(doc);
    pw_out_write(doc, p, n);
}

// A stream that reads the object's raw window decrypted (owned by the caller; release with
// drop_stream).
Stream* open_decrypted(PdfDocument* input, const PdiStreamData& data, int32_t num, int32_t gen)
{
    XrefTable* xref = input->xref();
    PdfObject none;
    none.makeNull();
    StoredStream* window = xref->baseStream()->subStream(data.start, true, data.length, none);
    if (!window)
        return nullptr;
    Stream* s = xref->makeDecryptingStream(window, num, gen);
    s->restart();
    return s;
}

void drop_stream(Stream* s)
{
    if (!s)
        return;
    s->finish();
    if (s->decRef() == 0)
        delete s;
}

int64_t count_decrypted(PdfDocument* input, const PdiStreamData& data, int32_t num, int32_t gen)
{
    Stream* s = open_decrypted(input, data, num, gen);
    if (!s)
        return 0;
    std::vector<uint8_t> buf(kChunk);
    int64_t total = 0;
    for (int32_t n; (n = s->readBlock(buf.data(), static_cast<int32_t>(buf.size()))) > 0;)
        total += n;
    drop_stream(s);
    return total;
}

// Reads the plain (decrypted where needed) data in chunks and hands each to sink; returns the
// number of bytes delivered. Data that needs no decrypting is handed over straight from the
// input file's block cache, without a copy.
template <class Sink>
int64_t read_plain(PdfDocument* input, const PdiStreamData& data, int32_t num, int32_t gen,
                   Sink&& sink)
{
    int64_t done = 0;
    if (data.decrypt) {
        Stream* s = open_decrypted(input, data, num, gen);
        if (!s)
            return 0;
        std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(kChunk, data.length + 1)));
        while (done < data.plainLength) {
            int32_t want = static_cast<int32_t>(
                std::min<int64_t>(static_cast<int64_t>(buf.size()), data.plainLength - done));
            int32_t n = s->readBlock(buf.data(), want);
            if (n <= 0)
                break;
            sink(buf.data(), static_cast<size_t>(n));
            done += n;
        }
        drop_stream(s);
        return done;
    }
    const DocumentFile* file = input->file();
    while (done < data.length) {
        size_t n = static_cast<size_t>(std::min<int64_t>(kChunk, data.length - done));
        const uint8_t* p = file->view(data.start + done, &n);  // kept by the sink's writes
        if (n == 0)
            break;
        sink(p, n);
        done += static_cast<int64_t>(n);
    }
    return done;
}

}  // namespace

PdiStreamData pdi_locate_stream_data(PdfDocument* input, PwDocument* doc, const PdfObject& obj,
                                     int32_t num, int32_t gen)
{
    (void)gen;
    PdiStreamData data;
    int64_t start = 0, length = 0;
    if (XrefTable::streamWindow(obj, &start, &length) && length > 0) {
        data.start = start;
        data.length = length;
    }
    XrefTable* xref = input->xref();
    data.decrypt = data.length > 0 && xref->isEncrypted() && xref->isObjectDecrypted(num) &&
                   !xref->isStreamLeftUnencrypted(obj.streamDict());
    data.plainLength = data.length;
    // AES data loses its vector and padding: its exact length is known only after decrypting.
    if (data.decrypt && xref->cipherKind() != CipherKind::Rc4)
        data.plainLength = count_decrypted(input, data, num, gen);
    data.outLength =
        pdi_output_encrypts(doc) ? pdi_encrypted_length(doc, data.plainLength) : data.plainLength;
    return data;
}

int pdi_copy_stream_data(PdfDocument* input, PwDocument* doc, const PdfObject& obj,
                         int32_t num, int32_t gen, const PdiStreamData& data)
{
    (void)obj;
    int64_t delivered = 0;
    if (!pdi_output_encrypts(doc)) {
        delivered = read_plain(input, data, num, gen,
                               [&](const uint8_t* p, size_t n) { write_chunk(doc, p, n); });
        if (delivered < data.outLength) {  // the file ended early: keep /Length true
            std::vector<uint8_t> zeros(static_cast<size_t>(data.outLength - delivered), 0);
            pw_out_write(doc, zeros.data(), zeros.size());
        }
        return delivered == data.plainLength ? 1 : 0;
    }
    // An encrypted output needs the whole plain data (rare: no job encrypts).
    std::vector<uint8_t> plain;
    delivered = read_plain(input, data, num, gen,
                           [&](const uint8_t* p, size_t n) { plain.insert(plain.end(), p, p + n); });
    plain.resize(static_cast<size_t>(data.plainLength), 0);
    std::vector<uint8_t> sealed = pw_encrypt_bytes(doc, doc->out->objectNumber,
                                                   doc->out->generation, plain.data(), plain.size());
    sealed.resize(static_cast<size_t>(data.outLength), 0);
    pw_out_write(doc, sealed.data(), sealed.size());
    return delivered == data.plainLength ? 1 : 0;
}
