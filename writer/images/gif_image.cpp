// The first image of a GIF file becomes an indexed image. Its LZW data is not decoded: the
// codes are repacked, sub-block by sub-block, from GIF's least-significant-bit-first order
// into the most-significant-bit-first order of LZWDecode. GIF grows the code width when the
// table reaches a power of two, which is LZWDecode's behaviour with /EarlyChange 0.
//
// The data is read twice: once to learn that it decodes without error to every pixel of the
// image, then to copy it. Damaged data is refused before anything is written.
#include <cstring>

#include "writer/images/LzwCheck.h"
#include "writer/images/data_source.h"
#include "writer/images/image_readers.h"
#include "writer/images/image_table.h"
#include "writer/images/image_xobject.h"

namespace {

constexpr uint32_t kClearCode = 256;
constexpr uint32_t kEndCode = 257;
constexpr int kMaxCodeWidth = 12;
constexpr size_t kOutputSize = 264;  // one sub-block of codes and the pending bits

struct GifState {
    FILE* file = nullptr;
    const char* fileName = "";
    int width = 9;        // code width
    uint32_t next = 257;  // number of the next code (the decoder's table size)
    uint32_t inBits = 0;  // input bits, least significant first
    int inCount = 0;
    uint32_t outBits = 0;  // pending output bits, most significant first
    int outCount = 0;
    bool tableFull = false;
    bool ended = false;
    bool error = false;
    uint8_t block[255];
    uint8_t out[kOutputSize];
    size_t outLength = 0;
    LzwCheck* check = nullptr;  // the first reading: every code goes through the check
};

// Reads one sub-block into buffer; its length (0 for the terminator), or -1 at the end.
int pw_gif_sub_block(FILE* f, uint8_t* buffer) {
    const int length = std::fgetc(f);
    if (length == EOF) return -1;
    if (length > 0 && std::fread(buffer, 1, static_cast<size_t>(length), f) != size_t(length))
        return -1;
    return length;
}

bool skip_sub_blocks(FILE* f) {
    uint8_t buffer[255];
    for (;;) {
        const int length = pw_gif_sub_block(f, buffer);
        if (length <= 0) return length == 0;
    }
}

// entries RGB triples into the palette.
bool pw_gif_read_colour_table(FILE* f, PwImage& img, int entries) {
    img.palette.assign(768, 0);
    const size_t bytes = static_cast<size_t>(entries) * 3;
    return std::fread(img.palette.data(), 1, bytes, f) == bytes;
}

// An extension after its label: a graphic control extension gives the transparent index.
bool pw_gif_extension(FILE* f, int label, PwImage& img) {
    if (label == 0xF9) {
        uint8_t buffer[255];
        const int length = pw_gif_sub_block(f, buffer);
        if (length < 0) return false;
        if (length == 0) return true;
        if (length >= 4) {
            // Each extension states the transparency for itself; the last one holds.
            img.transparency = (buffer[0] & 1) != 0 && img.ignoreMask == 0 ? 1 : 0;
            img.transparentKey[0] = buffer[3];
        }
    }
    return skip_sub_blocks(f);
}

void put_code(GifState& s, uint32_t code) {
    s.outBits = (s.outBits << s.width) | code;
    s.outCount += s.width;
    while (s.outCount >= 8) {
        s.outCount -= 8;
        s.out[s.outLength++] = static_cast<uint8_t>(s.outBits >> s.outCount);
    }
    s.outBits &= (1u << s.outCount) - 1;
}

// The last code's remaining bits, padded with zeros, so nothing of it is lost.
void flush_bits(GifState& s) {
    if (s.outCount > 0) s.out[s.outLength++] = static_cast<uint8_t>(s.outBits << (8 - s.outCount));
    s.outBits = 0;
    s.outCount = 0;
}

// Reported by the first reading (once, by the loader) or the copy.
void data_error(PwDocument* doc, GifState& s) {
    if (!s.check) pw_report_error(doc, PwErrWrite, "%s", s.fileName);
    s.error = true;
    s.ended = true;
}

// Takes one code out of the input bits, writes it and follows the table; false at the end
// of the data (end code or an error).
bool repack_code(PwDocument* doc, GifState& s) {
    const uint32_t code = s.inBits & ((1u << s.width) - 1);
    s.inBits >>= s.width;
    s.inCount -= s.width;
    if ((s.tableFull && code != kClearCode && code != kEndCode) ||
        (s.check && !s.check->code(code) && s.check->failed())) {
        data_error(doc, s);
        return false;
    }
    put_code(s, code);
    ++s.next;
    if (code == kClearCode) {
        s.width = 9;
        s.next = 257;
        s.tableFull = false;
    } else if (code == kEndCode) {
        s.ended = true;
        return false;
    } else if (s.next == (1u << s.width)) {
        if (s.width < kMaxCodeWidth) {
            ++s.width;
        } else {
            s.tableFull = true;
        }
    }
    return true;
}

void pw_gif_source_init(PwDocument*, PwDataSource* source) {
    GifState& s = *static_cast<GifState*>(source->context);
    s.width = 9;
    s.next = 257;
    s.inBits = 0;
    s.inCount = 0;
    s.outBits = 0;
    s.outCount = 0;
    s.tableFull = s.ended = s.error = false;
}

int pw_gif_source_fill(PwDocument* doc, PwDataSource* source) {
    GifState& s = *static_cast<GifState*>(source->context);
    if (s.ended) return 0;
    s.outLength = 0;
    source->data = s.out;
    const int length = pw_gif_sub_block(s.file, s.block);
    if (length < 0) {
        data_error(doc, s);
    } else if (length == 0) {
        s.ended = true;  // the data ends without an end code
    }
    for (int used = 0; !s.ended;) {
        while (s.inCount < s.width && used < length) {
            s.inBits |= uint32_t(s.block[used++]) << s.inCount;
            s.inCount += 8;
        }
        if (s.inCount < s.width) break;  // the code continues in the next sub-block
        if (!repack_code(doc, s)) break;
    }
    if (s.ended) {
        flush_bits(s);
        // Whatever follows the end code up to the terminator carries no image data.
        if (!s.error && length > 0) skip_sub_blocks(s.file);
    }
    source->count = s.outLength;
    return s.outLength > 0 || !s.ended ? 1 : 0;
}

struct GifHeader {
    int flags = 0;
    int aspect = 0;
};

bool read_header(FILE* f, PwImage& img, GifHeader& h) {
    uint8_t head[13];
    if (std::fread(head, 1, 13, f) != 13) return false;
    if (std::memcmp(head, "GIF87a", 6) != 0 && std::memcmp(head, "GIF89a", 6) != 0) return false;
    h.flags = head[10];
    h.aspect = head[12];
    img.paletteSize = 2 << (h.flags & 7);
    img.palette.assign(768, 0);
    if ((h.flags & 0x80) && !pw_gif_read_colour_table(f, img, img.paletteSize)) return false;
    if (h.aspect != 0) {
        img.resolutionX = -static_cast<float>(h.aspect + 15) / 64;
        img.resolutionY = -1;
    }
    return true;
}

// The image descriptor (after its ","), its colour table and the LZW code size.
bool read_descriptor(FILE* f, PwImage& img) {
    uint8_t d[9];
    if (std::fread(d, 1, 9, f) != 9) return false;
    const int flags = d[8];
    img.width = static_cast<float>(d[4] | d[5] << 8);
    img.height = static_cast<float>(d[6] | d[7] << 8);
    img.colorKind = PwImageIndexed;
    img.components = 1;
    img.bitsPerComponent = 8;
    if ((flags & 0x40) || img.width <= 0 || img.height <= 0) return false;
    if (flags & 0x80) {
        img.paletteSize = 2 << (flags & 7);
        if (!pw_gif_read_colour_table(f, img, img.paletteSize)) return false;
    }
    return std::fgetc(f) == 8;
}

// Reads the blocks up to the first image; 1 found, 0 failed, -1 trailer before any image.
int find_image(FILE* f, PwImage& img) {
    for (;;) {
        const int c = std::fgetc(f);
        if (c == EOF) return 0;
        if (c == '!') {
            const int label = std::fgetc(f);
            if (label == EOF || !pw_gif_extension(f, label, img)) return 0;
        } else if (c == ',') {
            return read_descriptor(f, img) ? 1 : 0;
        } else if (c == ';') {
            return -1;
        }
    }
}

bool apply_options(PwDocument* doc, PwImage& img, const char* key, int value,
                   const char* fileName) {
    if (!*key) return true;
    if (pw_option_is(key, "masked")) return pw_apply_masked(doc, img, value, fileName);
    if (pw_option_is(key, "ignoremask")) {
        img.ignoreMask = 1;
        return true;
    }
    pw_report_error(doc, PwErrValue, "%s", key);  // "mask" included: reported and ignored
    return true;
}

// The first reading of the image data (the file at its first sub-block): true when it
// decodes without error to at least width x height pixels. The file is set back after it.
bool data_sound(PwDocument* doc, GifState& state, const PwImage& img) {
    const long start = std::ftell(state.file);
    LzwCheck check(0, uint64_t(img.width) * uint64_t(img.height));
    state.check = &check;
    PwDataSource source;
    source.context = &state;
    pw_gif_source_init(doc, &source);
    while (pw_gif_source_fill(doc, &source)) {
    }
    state.check = nullptr;
    const bool sound = !state.error && check.sound();
    return start >= 0 && std::fseek(state.file, start, SEEK_SET) == 0 && sound;
}

}  // namespace

int pw_load_gif_image(PwDocument* doc, int slot, const char* fileName, const char* optionKey,
                      int optionValue) {
    PwImage* img = pw_image_at(doc, slot, false);
    if (!img || !apply_options(doc, *img, optionKey, optionValue, fileName)) return -1;
    FILE* f = pw_open_regular_file(fileName);
    if (!f) {
        pw_image_warning(doc, "%s", fileName);
        return -1;
    }
    GifHeader header;
    const int found = read_header(f, *img, header) ? find_image(f, *img) : 0;
    if (found != 1) {
        std::fclose(f);
        if (found < 0) {
            if (doc->images->imageWarning)
                pw_report_error(doc, kPwErrImageFile, "%d %s", 0, fileName);
        } else {
            pw_image_warning(doc, "%s", fileName);
        }
        return -1;
    }
    GifState state;
    state.file = f;
    state.fileName = fileName;
    if (!data_sound(doc, state, *img)) {
        std::fclose(f);
        pw_report_error(doc, PwErrWrite, "%s", fileName);
        return -1;
    }
    img->filter = PwFilterLzw;
    img->passThrough = 1;
    img->decodeParms = "/EarlyChange 0";
    img->source = PwDataSource{};
    img->source.context = &state;
    img->source.init = pw_gif_source_init;
    img->source.fill = pw_gif_source_fill;
    img->source.terminate = pw_source_free_buffer;
    img->inUse = 1;
    img->reference = fileName;
    pw_write_image_xobject(doc, slot, 1);
    std::fclose(f);
    img->source.context = nullptr;
    img->palette.clear();
    // After a data error the objects are complete but the image is not: the load fails.
    return state.error ? -1 : slot;
}
