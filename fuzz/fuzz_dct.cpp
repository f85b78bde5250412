// Fuzzes the DCT decoder: the input is the JPEG data, read to its end in blocks and then
// bytewise. Frames of more than one megapixel are skipped to keep each run short.
#include <cstddef>
#include <cstdint>

#include "reader/MemoryStream.h"
#include "reader/PdfObject.h"
#include "reader/decoders/DctDecoder.h"

namespace {

bool hasHugeFrame(const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 8 < size; ++i) {
        if (data[i] == 0xFF && data[i + 1] >= 0xC0 && data[i + 1] <= 0xC2) {
            int64_t h = data[i + 5] << 8 | data[i + 6], w = data[i + 7] << 8 | data[i + 8];
            if (w * h > (int64_t{1} << 20)) return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || hasHugeFrame(data, size)) return 0;
    PdfObject none;
    Stream* src = new MemoryStream(data + 1, 0, static_cast<int64_t>(size - 1), none);
    DctDecoder dct(src, static_cast<int8_t>(data[0]) % 3);  // -1 decide, 0 off, 1 on
    static uint8_t buf[4096];
    dct.restart();
    int64_t total = 0;
    for (int32_t n; total < (16 << 20) && (n = dct.readBlock(buf, sizeof buf)) > 0;) total += n;
    dct.restart();
    for (int i = 0; i < 300 && dct.peekByte() >= 0; ++i) dct.readByte();
    dct.finish();
    return 0;
}
