// PNG images. A non-interlaced image of at most 8 bits and without alpha is passed through:
// its IDAT data is copied as FlateDecode with the PNG predictors. Any other image is decoded
// by libpng (16 bits stripped to 8, alpha stripped) and written as raw samples.
//
// libpng reports errors through pw_png_error, which jumps back to the recovery point of the
// function that made the failing call. Those functions hold plain data only, so the jump
// skips no destructor; everything they allocate is released by PngJob's destructor.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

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

// 8-bit key value of a tRNS sample (the high byte of a 16-bit value, as stripping keeps it).
uint8_t key_byte(const PngJob& job, png_uint_16 value) {
    return static_cast<uint8_t>(job.bitDepth == 16 ? value >> 8 : value & 0xFF);
}

void read_trns(PngJob& job) {
    png_bytep alpha = nullptr;
    int count = 0;
    png_color_16p color = nullptr;
    if (!png_get_valid(job.png, job.info, PNG_INFO_tRNS) ||
        !png_get_tRNS(job.png, job.info, &alpha, &count, &color) || count < 1)
        return;
    if (job.colorType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; alpha && i < count; ++i) {
            if (alpha[i] <= 127) {
                job.hasKey = true;
                job.key[0] = static_cast<uint8_t>(i);
                return;
            }
        }
    } else if (color && job.colorType == PNG_COLOR_TYPE_GRAY) {
        job.hasKey = true;
        job.key[0] = key_byte(job, color->gray);
    } else if (color && job.colorType == PNG_COLOR_TYPE_RGB) {
        job.hasKey = true;
        job.key[0] = key_byte(job, color->red);
        job.key[1] = key_byte(job, color->green);
        job.key[2] = key_byte(job, color->blue);
    }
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
    if (job->bitDepth == 16) png_set_strip_16(job->png);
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
    bool ended = false;
    bool failed = false;  // the data ended early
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

// Moves past the CRC to the next chunk; false when it is not IDAT (or the file ends).
bool next_idat(PwDocument* doc, IdatReader& r) {
    uint8_t chunk[12];
    if (std::fread(chunk, 1, 12, r.file) != 12) {
        pw_png_read_error(doc, r);
        return false;
    }
    if (std::memcmp(chunk + 8, "IDAT", 4) != 0) return false;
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

// --- Decoded rows ---------------------------------------------------------------------------

int png_row_fill(PwDocument*, PwDataSource* source) {
    auto& job = *static_cast<PngJob*>(source->context);
    if (source->bytesRead >= int64_t(job.height)) return 0;
    source->data = job.rows[source->bytesRead++];
    source->count = job.rowBytes;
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
    IdatReader idat;
    idat.fileName = fileName;
    idat.file = pw_open_regular_file(fileName);
    const bool passThrough = idat.file && pw_png_read_ihdr(idat);
    img->source = PwDataSource{};
    if (passThrough) {
        std::fclose(job.file);
        job.file = nullptr;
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
        const int decoded = png_decode(&job);
        if (decoded <= 0) {
            pw_image_warning(doc, "%s", fileName);
            return -1;
        }
        img->source.context = &job;
        img->source.init = png_row_init;
        img->source.fill = png_row_fill;
    }
    img->inUse = 1;
    img->reference = fileName;
    pw_write_image_xobject(doc, slot, 1);
    if (idat.file) std::fclose(idat.file);
    img->source.context = nullptr;
    return idat.failed ? -1 : slot;
}
