// Fuzzes the TIFF reader: directories, strip pass-through and libtiff's decoding. The first
// byte picks an option (a page number or the decode-everything mode); the rest is the file.
#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int choice = data[0];
    const bool decodeAll = (choice & 0x40) != 0;
    if (choice & 0x80) {
        fuzz_load_image(data + 1, size - 1, "tiff", "page", (choice & 3) + 1, decodeAll);
    } else {
        fuzz_load_image(data + 1, size - 1, "tiff", "", 0, decodeAll);
    }
    return 0;
}
