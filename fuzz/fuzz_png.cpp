// Fuzzes the PNG reader: signature, chunks, libpng's decoding and the IDAT pass-through.
#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_load_image(data, size, "png");
    return 0;
}
