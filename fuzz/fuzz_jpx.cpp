// Fuzzes the JPEG 2000 decoder: the image parameters, then a whole decode read to its end,
// twice (restart must rebuild everything). Images are capped small to keep runs fast.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "reader/MemoryStream.h"
#include "reader/decoders/JpxDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int64_t oldCap = JpxDecoder::maxSamples();
    JpxDecoder::setMaxSamples(int64_t{1} << 20);
    std::vector<uint8_t> copy(data, data + size);  // the stream borrows the buffer
    PdfObject none;
    JpxDecoder jpx(new MemoryStream(copy.data(), 0, static_cast<int64_t>(copy.size()), none));
    int bpc = 0, mode = 0;
    jpx.imageParams(&bpc, &mode);
    static uint8_t buf[4096];
    for (int pass = 0; pass < 2; ++pass) {
        jpx.restart();
        int64_t total = 0;
        for (int32_t n; total < (4 << 20) && (n = jpx.readBlock(buf, sizeof buf)) > 0;) total += n;
        jpx.peekByte();
        jpx.readByte();
        jpx.finish();
    }
    JpxDecoder::setMaxSamples(oldCap);
    return 0;
}
