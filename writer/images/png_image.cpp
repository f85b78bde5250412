// PNG images. A non-interlaced image of at most 8 bits and without alpha is passed through:
// its IDAT data is copied as FlateDecode with the PNG predictors, once it is known to inflate
// to its end. Any other image is decoded by libpng (16 bits reduced to 8, alpha stripped) and
// written as raw samples.
//
// A tRNS chunk that one colour key cannot express (a palette with several or partial alpha
// values, a 16-bit key that the 8-bit samples no longer tell apart) becomes a mask image of
// its own, computed from the decoded samples.
//
// libpng reports errors through pw_png_error, which jumps back to the recovery point of the
// function that made the failing call. Those functions hold plain data only, so the jump
// skips no destructor; everything they allocate is released by PngJob's destructor.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "writer/images/FlateCheck.h"
#include "writer/images/data_source.h"
#include "writer/images/image_readers.h"
#include "writer/images/image_table.h"
#include "writer/images/image_xobject.h"

namespace {

constexpr size_t kIdatChunk = 8192;

struct PngJob {
    PwDocument* doc = nullptr;
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::jmp_buf jump;
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    size_t rowBytes = 0;
    png_bytep pixels = nullptr;  // decoded image, rowBytes x height
    png_bytepp rows = nullptr;
    std::vector<uint8_t> palette;  // a member: the jump skips no destructor of it
    int paletteSize = 0;
    bool hasKey = false;
    uint8_t key[3] = {0, 0, 0};
    int maskKind = 0;                    // a mask image of the image's own (PwImage::ownMask)
    std::vector<uint8_t> alpha;          // palette: the alpha of each entry
    png_uint_16 wideKey[3] = {0, 0, 0};  // 16-bit samples: the transparent colour
    bool wide = false;                   // decoded rows keep 16 bits (reduced to 8 when written)
    std::vector<uint8_t> mask;           // the mask's rows
    std::vector<uint8_t> row;            // one row (read for the mask, or reduced to 8 bits)
    double ppmX = 0, ppmY = 0, aspect = 0;

    ~PngJob() {
        if (png) {
            if (rows) png_free(png, rows);
            if (pixels) png_free(png, pixels);
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        }
        if (file) std::fclose(file);
    }
};

[[noreturn]] void pw_png_error(png_structp png, png_const_charp) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    std::longjmp(job->jump, 1);
}

void pw_png_warning(png_structp, png_const_charp) {}

png_voidp pw_png_alloc(png_structp png, png_alloc_size_t size) {
    auto* job = static_cast<PngJob*>(png_get_mem_ptr(png));
    return job->doc->allocHook(job->doc, size, "png");
}

void pw_png_free(png_structp png, png_voidp block) {
    auto* job = static_cast<PngJob*>(png_get_mem_ptr(png));
    if (block) job->doc->freeHook(job->doc, block);
}

// A palette whose tRNS marks one entry fully transparent and leaves the rest opaque is a
// colour key; several transparent entries need an image mask, partial alpha a soft mask.
void read_palette_alpha(PngJob& job, png_bytep alpha, int count) {
    job.alpha.assign(alpha, alpha + std::min(count, 256));
    int transparent = 0, first = -1;
    for (size_t i = 0; i < job.alpha.size(); ++i) {
        if (job.alpha[i] == 255) continue;
        if (job.alpha[i] != 0) {
            job.maskKind = 2;
            return;
        }
        if (transparent++ == 0) first = int(i);
    }
    if (transparent > 1) {
        job.maskKind = 1;
    } else if (transparent == 1) {
        job.hasKey = true;
        job.key[0] = static_cast<uint8_t>(first);
    }
}

void read_trns(PngJob& job) {
    png_bytep alpha = nullptr;
    int count = 0;
    png_color_16p color = nullptr;
    if (!png_get_valid(job.png, job.info, PNG_INFO_tRNS) ||
        !png_get_tRNS(job.png, job.info, &alpha, &count, &color) || count < 1)
        return;
    if (job.colorType == PNG_COLOR_TYPE_PALETTE) {
        if (alpha) read_palette_alpha(job, alpha, count);
        return;
    }
    if (!color || (job.colorType != PNG_COLOR_TYPE_GRAY && job.colorType != PNG_COLOR_TYPE_RGB))
        return;
    const bool gray = job.colorType == PNG_COLOR_TYPE_GRAY;
    if (job.bitDepth == 16) {
        // The key names one 16-bit colour: the mask is made from the samples before they are
        // reduced to 8 bits.
        job.maskKind = 1;
        job.wide = true;
        job.wideKey[0] = gray ? color->gray : color->red;
        job.wideKey[1] = color->green;
        job.wideKey[2] = color->blue;
        return;
    }
    job.hasKey = true;
    job.key[0] = static_cast<uint8_t>((gray ? color->gray : color->red) & 0xFF);
    job.key[1] = static_cast<uint8_t>(color->green & 0xFF);
    job.key[2] = static_cast<uint8_t>(color->blue & 0xFF);
}

// Creates the read structures and reads everything up to the image data. 1 done, 0 when
// the structures cannot be made, -1 after a libpng error.
int png_read_header(PngJob* job) {
    job->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, job, pw_png_error, pw_png_warning,
                                        job, pw_png_alloc, pw_png_free);
    if (!job->png) return 0;
    job->info = png_create_info_struct(job->png);
    if (!job->info) return 0;
    if (setjmp(job->jump)) return -1;
    png_set_user_limits(job->png, png_uint_32(kPwMaxImageDimension),
                        png_uint_32(kPwMaxImageDimension));
    png_set_chunk_malloc_max(job->png, 8 << 20);
    png_init_io(job->png, job->file);
    png_set_sig_bytes(job->png, 8);
    png_read_info(job->png, job->info);
    png_get_IHDR(job->png, job->info, &job->width, &job->height, &job->bitDepth, &job->colorType,
                 &job->interlace, nullptr, nullptr);
    if (job->colorType & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(job->png);
    png_colorp colors = nullptr;
    if (job->colorType == PNG_COLOR_TYPE_PALETTE &&
        png_get_PLTE(job->png, job->info, &colors, &job->paletteSize)) {
        job->palette.assign(768, 0);
        for (int i = 0; i < job->paletteSize && i < 256; ++i) {
            job->palette[size_t(i) * 3] = colors[i].red;
            job->palette[size_t(i) * 3 + 1] = colors[i].green;
            job->palette[size_t(i) * 3 + 2] = colors[i].blue;
        }
    }
    png_set_interlace_handling(job->png);
    job->ppmX = png_get_x_pixels_per_meter(job->png, job->info);
    job->ppmY = png_get_y_pixels_per_meter(job->png, job->info);
    job->aspect = png_get_pixel_aspect_ratio(job->png, job->info);
    read_trns(*job);
    if (job->bitDepth == 16 && !job->wide) png_set_strip_16(job->png);
    png_read_update_info(job->png, job->info);
    job->rowBytes = png_get_rowbytes(job->png, job->info);
    return 1;
}

// Decodes the whole image into job->pixels. 1 done, 0 too large, -1 after a libpng error.
int png_decode(PngJob* job) {
    const uint64_t bytes = uint64_t(job->rowBytes) * job->height;
    if (job->rowBytes == 0 || bytes > uint64_t(kPwMaxImageBytes)) return 0;
    if (setjmp(job->jump)) return -1;
    job->pixels = static_cast<png_bytep>(png_malloc(job->png, bytes));
    job->rows = static_cast<png_bytepp>(png_malloc(job->png, sizeof(png_bytep) * job->height));
    for (png_uint_32 r = 0; r < job->height; ++r) job->rows[r] = job->pixels + r * job->rowBytes;
    png_read_image(job->png, job->rows);
    return 1;
}

// --- Pass-through of the IDAT data ----------------------------------------------------------

struct IdatReader {
    FILE* file = nullptr;
    const char* fileName = "";
    uint32_t remaining = 0;  // bytes left in the current IDAT chunk
    uint32_t crc = 0;        // of the current chunk's type and the data read so far
    bool ended = false;
    bool failed = false;  // the data ended early or a chunk's CRC is wrong
    uint8_t buffer[kIdatChunk];
};

// The second handle's signature and IHDR: true when the data can be passed through; the
// file is then positioned at the data of the first IDAT chunk, its length in remaining.
bool pw_png_read_ihdr(IdatReader& r) {
    uint8_t head[33];
    if (std::fread(head, 1, 33, r.file) != 33 || png_sig_cmp(head, 0, 8) != 0 ||
        pw_read_be32(head + 8) != 13 || std::memcmp(head + 12, "IHDR", 4) != 0)
        return false;
    const int depth = head[24], colorType = head[25];
    if (depth > 8 || colorType > 3 || head[26] != 0 || head[27] != 0 || head[28] != 0) return false;
    uint8_t chunk[12];  // CRC of the previous chunk, length and type of the next
    std::memcpy(chunk, head + 29, 4);
    for (;;) {
        if (std::fread(chunk + 4, 1, 8, r.file) != 8) return false;
        const uint32_t length = pw_read_be32(chunk + 4);
        if (length > 0x7FFFFFFFu) return false;
        if (std::memcmp(chunk + 8, "IDAT", 4) == 0) {
            r.remaining = length;
            r.crc = uint32_t(crc32(0, chunk + 8, 4));
            return true;
        }
        if (std::fseek(r.file, long(length), SEEK_CUR) != 0 || std::fread(chunk, 1, 4, r.file) != 4)
            return false;
    }
}

void pw_png_read_error(PwDocument* doc, IdatReader& r) {
    pw_report_error(doc, PwErrWrite, "%s", r.fileName);
    r.ended = true;
    r.failed = true;
}

// Checks the CRC of the chunk just read and moves to the next chunk; false when it is not
// IDAT (or the file ends, or the CRC is wrong).
bool next_idat(PwDocument* doc, IdatReader& r) {
    uint8_t chunk[12];
    if (std::fread(chunk, 1, 12, r.file) != 12 || pw_read_be32(chunk) != r.crc) {
        pw_png_read_error(doc, r);
        return false;
    }
    if (std::memcmp(chunk + 8, "IDAT", 4) != 0) return false;
    r.crc = uint32_t(crc32(0, chunk + 8, 4));
    r.remaining = pw_read_be32(chunk + 4);
    if (r.remaining > 0x7FFFFFFFu) r.remaining = 0;
    return true;
}

void pw_png_source_init(PwDocument*, PwDataSource*) {}

int pw_png_source_fill(PwDocument* doc, PwDataSource* source) {
    IdatReader& r = *static_cast<IdatReader*>(source->context);
    size_t n = 0;
    while (!r.ended && n < kIdatChunk) {
        if (r.remaining == 0) {
            if (!next_idat(doc, r)) r.ended = true;
            continue;
        }
        const size_t want = std::min<size_t>(kIdatChunk - n, r.remaining);
        const size_t got = std::fread(r.buffer + n, 1, want, r.file);
        r.crc = uint32_t(crc32(r.crc, r.buffer + n, uInt(got)));
        n += got;
        r.remaining -= static_cast<uint32_t>(got);
        if (got < want) pw_png_read_error(doc, r);
    }
    source->data = r.buffer;
    source->count = n;
    return n > 0 ? 1 : 0;
}

void pw_png_source_term(PwDocument*, PwDataSource* source) {
    auto& r = *static_cast<IdatReader*>(source->context);
    if (r.file) std::fclose(r.file);
    r.file = nullptr;
}

// Reads the IDAT data once before it is copied: true when its chunks are whole with right
// CRCs and it inflates to its end, giving every row after a valid filter type.
bool idat_sound(PwDocument* doc, const char* fileName, const PngJob& job) {
    IdatReader r;
    r.fileName = fileName;
    r.file = pw_open_regular_file(fileName);
    bool sound = r.file && pw_png_read_ihdr(r);
    if (sound) {
        FlateCheck check((uint64_t(job.rowBytes) + 1) * job.height, job.rowBytes);
        PwDataSource source;
        source.context = &r;
        while (pw_png_source_fill(doc, &source) && check.feed(source.data, source.count)) {
        }
        sound = !r.failed && check.sound();
    }
    if (r.file) std::fclose(r.file);
    if (!sound && !r.failed) pw_report_error(doc, PwErrWrite, "%s", fileName);
    return sound;
}

// --- The image's own mask -------------------------------------------------------------------

uint32_t packed_sample(const uint8_t* row, uint32_t x, int depth) {
    if (depth == 8) return row[x];
    const uint32_t bit = x * uint32_t(depth);
    return (row[bit / 8] >> (8 - depth - int(bit % 8))) & ((1u << depth) - 1);
}

// Whether pixel x of a decoded row is transparent, or (soft mask) its alpha.
uint8_t pixel_alpha(const PngJob& job, const uint8_t* row, uint32_t x) {
    if (job.colorType == PNG_COLOR_TYPE_PALETTE) {
        const uint32_t index = packed_sample(row, x, job.bitDepth);
        return index < job.alpha.size() ? job.alpha[index] : 255;
    }
    const uint32_t channels = job.colorType == PNG_COLOR_TYPE_GRAY ? 1 : 3;
    for (uint32_t c = 0; c < channels; ++c)
        if (pw_read_be16(row + (x * channels + c) * 2) != job.wideKey[c]) return 255;
    return 0;
}

// One row of the mask: 1-bit samples of 1 where the pixel is transparent (alpha below
// one half), or the alpha of every pixel.
void mask_row(const PngJob& job, const uint8_t* row, uint8_t* out) {
    for (uint32_t x = 0; x < job.width; ++x) {
        const uint8_t alpha = pixel_alpha(job, row, x);
        if (job.maskKind == 2) {
            out[x] = alpha;
        } else if (alpha < 128) {
            out[x / 8] = uint8_t(out[x / 8] | (0x80 >> (x % 8)));
        }
    }
}

size_t mask_row_bytes(const PngJob& job) {
    return job.maskKind == 1 ? (size_t(job.width) + 7) / 8 : size_t(job.width);
}

// Makes the mask from the decoded rows, or (rows not decoded) by reading the rows now.
// 1 done, 0 too large, -1 after a libpng error.
int make_mask(PngJob* job) {
    const size_t rowBytes = mask_row_bytes(*job);
    if (uint64_t(rowBytes) * job->height > uint64_t(kPwMaxImageBytes)) return 0;
    job->mask.assign(rowBytes * job->height, 0);
    if (!job->rows) job->row.assign(job->rowBytes, 0);
    if (setjmp(job->jump)) return -1;
    for (png_uint_32 y = 0; y < job->height; ++y) {
        const uint8_t* row = job->rows ? job->rows[y] : job->row.data();
        if (!job->rows) png_read_row(job->png, job->row.data(), nullptr);
        mask_row(*job, row, job->mask.data() + size_t(y) * rowBytes);
    }
    return 1;
}

// --- Decoded rows ---------------------------------------------------------------------------

// Hands out one row per call; rows kept at 16 bits give their high bytes.
int png_row_fill(PwDocument*, PwDataSource* source) {
    auto& job = *static_cast<PngJob*>(source->context);
    if (source->bytesRead >= int64_t(job.height)) return 0;
    const uint8_t* row = job.rows[source->bytesRead++];
    if (job.wide) {
        job.row.resize(job.rowBytes / 2);
        for (size_t i = 0; i < job.row.size(); ++i) job.row[i] = row[i * 2];
        row = job.row.data();
    }
    source->data = row;
    source->count = job.wide ? job.rowBytes / 2 : job.rowBytes;
    return 1;
}

void png_row_init(PwDocument*, PwDataSource* source) { source->bytesRead = 0; }

// --- Loader ---------------------------------------------------------------------------------

void set_image(PwImage& img, const PngJob& job) {
    img.width = static_cast<float>(job.width);
    img.height = static_cast<float>(job.height);
    img.bitsPerComponent = job.bitDepth == 16 ? 8 : job.bitDepth;
    const bool rgb =
        job.colorType & PNG_COLOR_MASK_COLOR && job.colorType != PNG_COLOR_TYPE_PALETTE;
    img.components = rgb ? 3 : 1;
    img.colorKind = job.colorType == PNG_COLOR_TYPE_PALETTE ? PwImageIndexed
                    : rgb                                   ? PwImageRgb
                                                            : PwImageGray;
    if (img.colorKind == PwImageIndexed) {
        img.palette = job.palette;
        img.paletteSize = job.paletteSize;
    }
    if (job.ppmX != 0 && job.ppmY != 0) {
        img.resolutionX = static_cast<float>(job.ppmX * 0.0254);
        img.resolutionY = static_cast<float>(job.ppmY * 0.0254);
    } else {
        img.resolutionY = static_cast<float>(-job.aspect);
        img.resolutionX = job.aspect != 0 ? -1.0f : 0.0f;
    }
}

bool apply_options(PwDocument* doc, PwImage& img, const char* key, int value,
                   const char* fileName) {
    if (!*key) return true;
    if (pw_option_is(key, "colorize")) return pw_apply_colorize(doc, img, value);
    if (pw_option_is(key, "masked")) return pw_apply_masked(doc, img, value, fileName);
    if (pw_option_is(key, "ignoremask")) {
        img.ignoreMask = 1;
        return true;
    }
    if (pw_option_is(key, "mask") && img.components == 1 && img.bitsPerComponent == 1) {
        img.colorKind = PwImageMaskKind;
        return true;
    }
    pw_report_error(doc, PwErrValue, "%s", key);
    return false;
}

}  // namespace

int pw_load_png_image(PwDocument* doc, int slot, const char* fileName, const char* optionKey,
                      int optionValue) {
    PwImage* img = pw_image_at(doc, slot, false);
    if (!img) return -1;
    PngJob job;
    job.doc = doc;
    job.file = pw_open_regular_file(fileName);
    if (!job.file) {
        pw_image_warning(doc, "%s", fileName);
        return -1;
    }
    uint8_t signature[8];
    if (std::fread(signature, 1, 8, job.file) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        pw_image_warning(doc, "%s ", fileName);
        return -1;
    }
    const int header = png_read_header(&job);
    if (header <= 0) {
        if (header == 0) pw_report_error(doc, PwErrMemory, " ");
        if (header < 0) pw_image_warning(doc, "%s", fileName);
        return -1;
    }
    set_image(*img, job);
    if (job.width == 0 || job.height == 0 ||
        !apply_options(doc, *img, optionKey, optionValue, fileName))
        return -1;
    if (job.hasKey && img->ignoreMask == 0) {
        img->transparency = 1;
        std::memcpy(img->transparentKey, job.key, 3);
    }
    if (img->ignoreMask || img->colorKind == PwImageMaskKind) job.maskKind = 0;
    if (job.maskKind == 2 && doc->compatibility < 14) job.maskKind = 1;  // no soft masks
    IdatReader idat;
    idat.fileName = fileName;
    idat.file = pw_open_regular_file(fileName);
    const bool passThrough = idat.file && pw_png_read_ihdr(idat);
    img->source = PwDataSource{};
    if (passThrough) {
        if (!idat_sound(doc, fileName, job)) {
            std::fclose(idat.file);
            return -1;
        }
        img->filter = PwFilterFlate;
        img->predictor = 15;
        img->passThrough = 1;
        img->source.context = &idat;
        img->source.init = pw_png_source_init;
        img->source.fill = pw_png_source_fill;
        img->source.terminate = pw_png_source_term;
    } else {
        if (idat.file) std::fclose(idat.file);
        idat.file = nullptr;
        if (png_decode(&job) <= 0) {
            pw_image_warning(doc, "%s", fileName);
            return -1;
        }
        img->source.context = &job;
        img->source.init = png_row_init;
        img->source.fill = png_row_fill;
    }
    if (job.maskKind != 0 && make_mask(&job) <= 0) {
        if (idat.file) std::fclose(idat.file);
        pw_image_warning(doc, "%s", fileName);
        return -1;
    }
    img->ownMask = job.maskKind;
    img->ownMaskRows = std::move(job.mask);
    img->inUse = 1;
    img->reference = fileName;
    pw_write_image_xobject(doc, slot, 1);
    if (idat.file) std::fclose(idat.file);
    img->source.context = nullptr;
    img->ownMaskRows = std::vector<uint8_t>();
    return idat.failed ? -1 : slot;
}
