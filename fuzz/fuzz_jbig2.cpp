// libFuzzer target: the JBIG2 decoder over an embedded segment stream. The first byte says
// how many of the following bytes form a globals stream (byte * 16, at most the input).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "reader/Memory.h"
#include "reader/MemoryStream.h"
#include "reader/PdfObject.h"
#include "reader/decoders/Jbig2Decoder.h"

namespace {

Stream* streamOver(const uint8_t* data, size_t size) {
    auto* copy = static_cast<uint8_t*>(mem_alloc(static_cast<int32_t>(size + 1)));
    if (size) std::memcpy(copy, data, size);
    PdfObject none;
    auto* s = new MemoryStream(copy, 0, static_cast<int64_t>(size), none);
    s->setOwnsBuffer(true);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    // Keep each run short: a smaller budget than the default bounds time and memory alike.
    Jbig2Decoder::setWorkLimit(int64_t{1} << 24);
    size_t globalsSize = static_cast<size_t>(data[0]) * 16;
    if (globalsSize > size - 1) globalsSize = size - 1;
    PdfObject globals;
    if (globalsSize) globals.makeStream(streamOver(data + 1, globalsSize));
    Stream* s = new Jbig2Decoder(streamOver(data + 1 + globalsSize, size - 1 - globalsSize), globals);
    globals.release();
    uint8_t buf[4096];
    s->restart();
    while (s->readBlock(buf, sizeof buf) > 0) {
    }
    s->restart();
    s->readByte();
    s->finish();
    delete s;
    return 0;
}
