// Fuzzes the GIF reader (blocks and the LZW repacking) and the JPEG marker scan: inputs that
// start like a GIF go to the GIF reader, all others to the JPEG reader.
#include <cstring>

#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool gif = size >= 3 && std::memcmp(data, "GIF", 3) == 0;
    fuzz_load_image(data, size, gif ? "gif" : "jpeg");
    return 0;
}
