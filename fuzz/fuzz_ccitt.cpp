// Fuzzes the CCITT fax decoder: the first four bytes choose the parameters, the rest is the
// coded data, read to its end in blocks and then bytewise.
#include <cstddef>
#include <cstdint>

#include "reader/MemoryStream.h"
#include "reader/PdfObject.h"
#include "reader/decoders/CcittFaxDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    int32_t k = static_cast<int8_t>(data[0]) % 4;
    uint8_t flags = data[1];
    int32_t columns = (data[2] | ((data[3] & 0x0F) << 8)) - 16;  // -16 .. 4079
    PdfObject none;
    Stream* src = new MemoryStream(data + 4, 0, static_cast<int64_t>(size - 4), none);
    CcittFaxDecoder fax(src, k, flags & 1, flags & 2, columns, flags >> 4, flags & 4, flags & 8);
    static uint8_t buf[4096];
    fax.restart();
    int64_t total = 0;
    for (int32_t n; total < (256 << 10) && (n = fax.readBlock(buf, sizeof buf)) > 0;) total += n;
    fax.restart();
    for (int i = 0; i < 300 && fax.peekByte() >= 0; ++i) fax.readByte();
    fax.finish();
    return 0;
}
