// Fuzzes the lexer, the object parser (stream objects included) and the filter chain: every
// object parsed from the input is read to its end, decoded through its filters.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "reader/Lexer.h"
#include "reader/MemoryStream.h"
#include "reader/ObjectParser.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/Stream.h"
#include "reader/decoders/Jbig2Decoder.h"

namespace {

// Reads a stream to its end, in blocks and bytewise, with a cap on the decoded size.
void drain(Stream* s) {
    static uint8_t buf[4096];
    s->restart();
    int64_t total = 0;
    for (int32_t n; total < (16 << 20) && (n = s->readBlock(buf, sizeof buf)) > 0;) total += n;
    s->restart();
    for (int i = 0; i < 512 && s->readByte() >= 0; ++i) s->peekByte();
    char line[64];
    s->readLine(line, sizeof line);
    s->finish();
}

void visit(const PdfObject& o, int depth) {
    if (depth > 600) return;
    if (o.isStream()) {
        drain(o.getStream());
    } else if (o.isArray()) {
        for (int32_t i = 0; i < o.getArray()->length(); ++i) visit(o.getArray()->at(i), depth + 1);
    } else if (o.isDict()) {
        for (int32_t i = 0; i < o.getDict()->length(); ++i) {
            PdfObject v;
            o.getDict()->rawValueAt(i, &v);
            visit(v, depth + 1);
            v.release();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The JBIG2 default budget bounds a decode to seconds in a release build, far longer under
    // the sanitizers; a smaller one keeps each run short here.
    Jbig2Decoder::setWorkLimit(int64_t{1} << 24);
    std::vector<uint8_t> copy(data, data + size);  // the stream borrows the buffer
    PdfObject none;
    Stream* s = new MemoryStream(copy.data(), 0, static_cast<int64_t>(copy.size()), none);
    ObjectParser parser(nullptr, new Lexer(nullptr, s), true);
    for (int i = 0; i < 10000; ++i) {
        PdfObject o;
        parser.nextObject(&o);
        bool end = o.isEof();
        visit(o, 0);
        o.release();
        if (end) break;
    }
    return 0;
}
