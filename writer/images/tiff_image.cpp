// TIFF images. Strips compressed with CCITT fax, LZW, Deflate or PackBits are copied as
// they are, each strip becoming an XObject of its own; everything else is decoded by libtiff
// (to RGBA, or scanline by scanline for CMYK) and written as raw 8-bit samples. Strips are
// copied only once all of them are known to decode without error to their rows.
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "writer/images/FlateCheck.h"
#include "writer/images/LzwCheck.h"
#include "writer/images/data_source.h"
#include "writer/images/image_readers.h"
#include "writer/images/image_table.h"
#include "writer/images/image_xobject.h"

namespace {

// The library's messages are not shown; they are counted (user data: the counter).
int silent_handler(TIFF*, void* counter, const char*, const char*, va_list) {
    if (counter) ++*static_cast<int*>(counter);
    return 1;
}

struct TiffOptions {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    ~TiffOptions() { TIFFOpenOptionsFree(options); }
};

struct TiffJob {
    PwDocument* doc = nullptr;
    const char* fileName = "";
    TIFF* tif = nullptr;
    int64_t fileSize = 0;
    uint32_t width = 0, height = 0;
    uint16_t photometric = 255, bits = 1, samples = 1, compression = 1, planar = 1;
    uint16_t fillOrder = 1, predictor = 1, inkSet = 1, extraSamples = 0;
    uint16_t alphaKind = EXTRASAMPLE_UNSPECIFIED;  // the first extra sample's meaning
    bool tiled = false;
    uint32_t rowsPerStrip = 0;
    uint32_t strip = 0;  // the strip the data source delivers
    bool stripSent = false;
    bool failed = false;          // reading the data failed: the load fails
    int messages = 0;             // errors and warnings of the library
    std::vector<uint8_t> raster;  // decoded image, bottom row first, 4 bytes per pixel
    uint32_t row = 0;
    std::vector<uint8_t> rowBuffer;

    ~TiffJob() {
        if (tif) TIFFClose(tif);
    }
};

// mode "rm" reads without mapping the file; "r" maps it (see needs_mapping).
bool open_tiff(TiffJob& job, const char* mode) {
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    const int fd = pw_open_regular_fd(job.fileName);
    if (fd < 0) return false;
    TiffOptions o;
    TIFFOpenOptionsSetMaxSingleMemAlloc(o.options, kPwMaxImageBytes);
    TIFFOpenOptionsSetErrorHandlerExtR(o.options, silent_handler, &job.messages);
    TIFFOpenOptionsSetWarningHandlerExtR(o.options, silent_handler, &job.messages);
    job.tif = TIFFFdOpenExt(fd, job.fileName, mode, o.options);
    if (!job.tif) {
        ::close(fd);
        return false;
    }
    struct stat st;
    job.fileSize = ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
    return true;
}

void read_fields(TiffJob& job, PwImage& img) {
    TIFF* t = job.tif;
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &job.photometric)) job.photometric = 255;
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &job.bits);
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &job.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &job.height);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &job.samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &job.compression);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &job.planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_FILLORDER, &job.fillOrder);
    TIFFGetFieldDefaulted(t, TIFFTAG_PREDICTOR, &job.predictor);
    TIFFGetFieldDefaulted(t, TIFFTAG_INKSET, &job.inkSet);
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &job.rowsPerStrip);
    uint16_t* extra = nullptr;
    if (!TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &job.extraSamples, &extra)) job.extraSamples = 0;
    if (job.extraSamples > 0 && extra != nullptr) job.alphaKind = extra[0];
    job.tiled = TIFFIsTiled(t) != 0;
    float x = 0, y = 0;
    uint16_t unit = RESUNIT_INCH;
    if (TIFFGetField(t, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(t, TIFFTAG_YRESOLUTION, &y) &&
        x > 0 && y > 0) {
        TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
        const float factor = unit == RESUNIT_CENTIMETER ? 2.54f
                             : unit == RESUNIT_NONE     ? -1.0f
                                                        : 1.0f;
        img.resolutionX = x * factor;
        img.resolutionY = y * factor;
    }
}

// The raw bytes of one strip (at most the file's size); false when they cannot be read.
bool read_raw_strip(TiffJob& job, uint32_t strip, std::vector<uint8_t>& out, uint64_t wanted) {
    const uint64_t size = std::min<uint64_t>(TIFFGetStrileByteCount(job.tif, strip), wanted);
    if (size == 0 || size > uint64_t(job.fileSize) || size > uint64_t(kPwMaxImageBytes))
        return false;
    out.resize(size);
    const tmsize_t got = TIFFReadRawStrip(job.tif, strip, out.data(), tmsize_t(size));
    if (got <= 0) return false;
    out.resize(size_t(got));
    return true;
}

// A PackBits run header of -128 is a no-op in TIFF but the end of the data for PDF's
// RunLengthDecode.
bool packbits_has_noop(const std::vector<uint8_t>& data) {
    for (size_t i = 0; i < data.size();) {
        const uint8_t n = data[i++];
        if (n == 128) return true;
        i += n < 128 ? size_t(n) + 1 : 1;
    }
    return false;
}

// Strips that PDF's filter would read differently from TIFF's: PackBits with no-op headers,
// and LZW in the old bit order (its first code, a clear code, begins with the bytes 00 01).
// Such strips are decoded instead of passed through. Strips that cannot be read are left to
// the copy, which reports them.
bool strips_need_decoding(TiffJob& job, int filter) {
    if (filter != PwFilterRunLength && filter != PwFilterLzw) return false;
    std::vector<uint8_t> data;
    const uint32_t strips = TIFFNumberOfStrips(job.tif);
    for (uint32_t s = 0; s < strips; ++s) {
        if (!read_raw_strip(job, s, data, filter == PwFilterLzw ? 2 : UINT64_MAX)) continue;
        const bool oldLzw = data.size() >= 2 && data[0] == 0 && (data[1] & 1) != 0;
        if (filter == PwFilterLzw ? oldLzw : packbits_has_noop(data)) return true;
    }
    return false;
}

// Chooses between passing the data through and decoding it; false when the image cannot be
// written at all.
bool choose_filter(PwDocument* doc, TiffJob& job, PwImage& img) {
    int compression = job.compression;
    if (doc->images->decodeAll && compression != COMPRESSION_LZW) compression = 0;
    const bool separate = job.planar == PLANARCONFIG_SEPARATE && job.samples >= 2;
    const bool minIsWhite = job.photometric == PHOTOMETRIC_MINISWHITE;
    const char* blackIs1 = job.photometric == PHOTOMETRIC_MINISBLACK ? "/BlackIs1 true" : "";
    int filter = PwFilterNone;
    switch (compression) {
        case COMPRESSION_CCITTRLE:
        case COMPRESSION_CCITTRLEW:
            if (job.tiled || job.samples != 1) break;
            img.decodeParms = std::string("/EndOfBlock false/EncodedByteAlign true") + blackIs1;
            filter = PwFilterCcitt;
            break;
        case COMPRESSION_CCITTFAX3: {
            if (job.tiled || job.samples != 1) break;
            uint32_t options = 0;
            TIFFGetField(job.tif, TIFFTAG_GROUP3OPTIONS, &options);
            img.decodeParms =
                std::string((options & GROUP3OPT_2DENCODING) ? "/K 1" : "") + blackIs1;
            filter = PwFilterCcitt;
            break;
        }
        case COMPRESSION_CCITTFAX4:
            if (job.tiled || job.samples != 1) break;
            img.decodeParms = std::string("/K -1") + blackIs1;
            filter = PwFilterCcitt;
            break;
        case COMPRESSION_LZW:
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
            if (job.predictor != 1 && job.predictor != 2) return false;
            if (job.tiled || separate || job.extraSamples > 0) return false;
            filter = compression == COMPRESSION_LZW ? PwFilterLzw : PwFilterFlate;
            img.predictor = job.predictor;
            break;
        case COMPRESSION_JPEG:
            return false;
        case COMPRESSION_PACKBITS:
            if (job.tiled || job.planar == PLANARCONFIG_SEPARATE || job.extraSamples > 0) break;
            filter = PwFilterRunLength;
            break;
        default:
            break;
    }
    const bool cmyk = job.samples == 4 && job.photometric == PHOTOMETRIC_SEPARATED;
    if (job.samples == 4 && !cmyk) filter = PwFilterNone;  // not CMYK: decoded to RGB
    if (strips_need_decoding(job, filter)) filter = PwFilterNone;
    img.filter = filter;
    img.passThrough = filter != PwFilterNone;
    if (!img.passThrough) {
        img.decodeParms.clear();
        img.predictor = 1;
        img.bitsPerComponent = 8;
    } else if (filter == PwFilterCcitt) {
        img.bitsPerComponent = 1;
    } else if (minIsWhite) {
        // Passed-through samples keep 0 as white (libtiff's decoding already turns them).
        img.invert ^= 1;
    }
    return true;
}

bool apply_options(PwDocument* doc, TiffJob& job, PwImage& img, const char* key, int value) {
    if (!*key || pw_option_is(key, "page")) return true;
    if (pw_option_is(key, "colorize")) return pw_apply_colorize(doc, img, value);
    if (pw_option_is(key, "masked")) return pw_apply_masked(doc, img, value, job.fileName);
    if (pw_option_is(key, "invert")) {
        img.invert ^= 1;
        return true;
    }
    if (pw_option_is(key, "mask") && img.components == 1 && img.bitsPerComponent == 1) {
        img.colorKind = PwImageMaskKind;
        return true;
    }
    pw_report_error(doc, PwErrValue, " ");
    return false;
}

bool set_color_kind(TiffJob& job, PwImage& img) {
    switch (img.components) {
        case 1:
            if (img.colorKind != PwImageMaskKind && img.colorKind < PwImageColorSpaceBase)
                img.colorKind = PwImageGray;
            return true;
        case 3:
            img.colorKind = PwImageRgb;
            return true;
        case 4:
            if (job.photometric != PHOTOMETRIC_SEPARATED) {
                img.colorKind = PwImageRgb;
                img.components = 3;
                return !img.passThrough;
            }
            img.colorKind = PwImageCmyk;
            return job.inkSet == INKSET_CMYK;
        default:
            return false;
    }
}

// 16-bit colour-map values are scaled to bytes unless every value already fits a byte.
bool pw_tiff_colormap_bits(const uint16_t* r, const uint16_t* g, const uint16_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (r[i] > 255 || g[i] > 255 || b[i] > 255) return true;
    return false;
}

bool read_palette(TiffJob& job, PwImage& img) {
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (!TIFFGetField(job.tif, TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b) return false;
    const size_t n = size_t(1) << img.bitsPerComponent;
    const bool wide = pw_tiff_colormap_bits(r, g, b, n);
    img.colorKind = PwImageIndexed;
    img.paletteSize = static_cast<int32_t>(n);
    img.palette.assign(768, 0);
    const uint16_t* maps[3] = {r, g, b};
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            img.palette[i * 3 + size_t(c)] =
                static_cast<uint8_t>(wide ? uint32_t(maps[c][i]) * 255 / 65535 : maps[c][i] & 0xFF);
    return true;
}

// --- Passed-through strips ------------------------------------------------------------------

// PackBits data as RunLengthDecode reads it: no run may cross the end of the data.
bool packbits_sound(const std::vector<uint8_t>& data, uint64_t needed) {
    uint64_t produced = 0;
    size_t i = 0;
    while (i < data.size() && data[i] != 128) {
        const uint8_t n = data[i++];
        const size_t taken = n < 128 ? size_t(n) + 1 : 1;
        if (taken > data.size() - i) return false;
        i += taken;
        produced += n < 128 ? n + 1u : 257u - n;
    }
    return produced >= needed;
}

// TIFF's LZW codes, most significant bit first, with the early change of LZWDecode's default.
bool lzw_sound(const std::vector<uint8_t>& data, uint64_t needed) {
    LzwCheck check(1, needed);
    uint32_t bits = 0;
    int count = 0;
    for (uint8_t byte : data) {
        bits = (bits << 8 | byte) & 0xFFFFFF;
        count += 8;
        if (count < check.width()) continue;
        count -= check.width();
        if (!check.code((bits >> count) & ((1u << check.width()) - 1))) break;
    }
    return check.sound();
}

// CCITT data is decoded by the library, row by row: no row may fail or raise a message.
bool ccitt_sound(TiffJob& job) {
    std::vector<uint8_t> line(size_t(std::max<tmsize_t>(TIFFScanlineSize(job.tif), 1)));
    job.messages = 0;
    for (uint32_t r = 0; r < job.height; ++r)
        if (TIFFReadScanline(job.tif, line.data(), r, 0) < 0) return false;
    return job.messages == 0;
}

// Every strip, as it will be copied, decodes without error to at least its rows.
bool strips_sound(TiffJob& job, const PwImage& img, uint32_t strips, uint32_t rows) {
    if (img.filter == PwFilterCcitt) return ccitt_sound(job);
    const uint64_t rowBytes = (uint64_t(job.width) * job.samples * job.bits + 7) / 8;
    std::vector<uint8_t> data;
    for (uint32_t s = 0; s < strips; ++s) {
        const uint64_t needed = rowBytes * std::min(rows, job.height - s * rows);
        if (!read_raw_strip(job, s, data, UINT64_MAX)) return false;
        if (job.fillOrder == FILLORDER_LSB2MSB) TIFFReverseBits(data.data(), tmsize_t(data.size()));
        bool sound = false;
        if (img.filter == PwFilterFlate) {
            FlateCheck check(needed);
            sound = check.feed(data.data(), data.size()) && check.sound();
        } else if (img.filter == PwFilterLzw) {
            sound = lzw_sound(data, needed);
        } else if (img.filter == PwFilterRunLength) {
            sound = packbits_sound(data, needed);
        }
        if (!sound) return false;
    }
    return true;
}

void pw_tiff_source_init(PwDocument*, PwDataSource* source) {
    static_cast<TiffJob*>(source->context)->stripSent = false;
}

int pw_tiff_read_strip(PwDocument* doc, PwDataSource* source) {
    TiffJob& job = *static_cast<TiffJob*>(source->context);
    if (job.stripSent || job.failed) return 0;
    job.stripSent = true;
    if (!read_raw_strip(job, job.strip, source->buffer, UINT64_MAX))
        job.failed = true;
    else if (job.fillOrder == FILLORDER_LSB2MSB)
        TIFFReverseBits(source->buffer.data(), tmsize_t(source->buffer.size()));
    if (job.failed) {
        pw_report_error(doc, PwErrWrite, "%s", job.fileName);
        return 0;
    }
    source->data = source->buffer.data();
    source->count = source->buffer.size();
    return 1;
}

bool write_strips(PwDocument* doc, TiffJob& job, PwImage& img, int slot) {
    if (img.colorKind == PwImageGray && job.photometric == PHOTOMETRIC_PALETTE &&
        !read_palette(job, img))
        return false;
    const uint32_t height = job.height;
    uint32_t rows = job.rowsPerStrip;
    if (rows == 0xFFFFFFFFu || rows > height) rows = height;
    if (rows == 0) return false;
    const uint32_t needed = (height + rows - 1) / rows;
    if (TIFFNumberOfStrips(job.tif) < needed) return false;
    if (!strips_sound(job, img, needed, rows)) {
        pw_report_error(doc, PwErrWrite, "%s", job.fileName);
        return false;
    }
    img.stripCount = static_cast<int32_t>(needed);
    img.rowsPerStrip = static_cast<int32_t>(rows);
    img.source = PwDataSource{};
    img.source.context = &job;
    img.source.init = pw_tiff_source_init;
    img.source.fill = pw_tiff_read_strip;
    img.source.terminate = pw_source_free_buffer;
    int firstEntry = -1;
    for (uint32_t s = 0; s < needed; ++s) {
        job.strip = s;
        img.height = static_cast<float>(std::min(rows, height - s * rows));
        pw_write_image_xobject(doc, slot, s == 0 ? 1 : 0);
        if (s == 0) firstEntry = img.xobject;
    }
    img.height = static_cast<float>(height);
    img.xobject = firstEntry;
    return !job.failed;
}

// --- Decoded images -------------------------------------------------------------------------

// Reads 8-bit contiguous samples scanline by scanline into the raster (its 4-byte pixels
// take the first four samples, or fewer).
bool decode_scanlines(TiffJob& job) {
    const uint64_t rowBytes = uint64_t(job.width) * job.samples;
    if (job.bits != 8 || job.planar != PLANARCONFIG_CONTIG || job.tiled ||
        uint64_t(TIFFScanlineSize64(job.tif)) != rowBytes)
        return false;
    const size_t taken = std::min<size_t>(job.samples, 4);
    std::vector<uint8_t> line(rowBytes);
    job.raster.assign(uint64_t(job.width) * job.height * 4, 0);
    for (uint32_t r = 0; r < job.height; ++r) {
        if (TIFFReadScanline(job.tif, line.data(), r, 0) < 0) return false;
        uint8_t* out = job.raster.data() + size_t(job.height - 1 - r) * job.width * 4;
        for (uint32_t x = 0; x < job.width; ++x)
            std::memcpy(out + size_t(x) * 4, line.data() + size_t(x) * job.samples, taken);
    }
    return true;
}

// The same for a tiled image, tile by tile.
bool decode_tiles(TiffJob& job) {
    uint32_t tw = 0, tl = 0;
    if (job.bits != 8 || job.planar != PLANARCONFIG_CONTIG || !job.tiled ||
        !TIFFGetField(job.tif, TIFFTAG_TILEWIDTH, &tw) ||
        !TIFFGetField(job.tif, TIFFTAG_TILELENGTH, &tl) || tw == 0 || tl == 0)
        return false;
    const uint64_t tileBytes = uint64_t(tw) * tl * job.samples;
    if (tileBytes > uint64_t(kPwMaxImageBytes) || uint64_t(TIFFTileSize64(job.tif)) != tileBytes)
        return false;
    const size_t taken = std::min<size_t>(job.samples, 4);
    std::vector<uint8_t> tile(tileBytes);
    job.raster.assign(uint64_t(job.width) * job.height * 4, 0);
    for (uint32_t y0 = 0; y0 < job.height; y0 += tl) {
        for (uint32_t x0 = 0; x0 < job.width; x0 += tw) {
            if (TIFFReadTile(job.tif, tile.data(), x0, y0, 0, 0) < 0) return false;
            for (uint32_t y = y0; y < std::min(job.height, y0 + tl); ++y) {
                uint8_t* out = job.raster.data() + size_t(job.height - 1 - y) * job.width * 4;
                const uint8_t* in = tile.data() + size_t(y - y0) * tw * job.samples;
                for (uint32_t x = x0; x < std::min(job.width, x0 + tw); ++x)
                    std::memcpy(out + size_t(x) * 4, in + size_t(x - x0) * job.samples, taken);
            }
        }
    }
    return true;
}

// Divides colour multiplied by alpha by the alpha, rounded; colour with alpha 0 is 0.
void unpremultiply(std::vector<uint8_t>& raster) {
    for (size_t i = 0; i + 3 < raster.size(); i += 4) {
        const uint32_t a = raster[i + 3];
        if (a == 255) continue;
        for (size_t c = 0; c < 3; ++c)
            raster[i + c] =
                a == 0 ? 0 : uint8_t(std::min<uint32_t>(255, (raster[i + c] * 255u + a / 2) / a));
    }
}

// Colour with alpha is shown as it is without the alpha. Associated alpha is stored multiplied
// into the colour, and the RGBA interface multiplies unassociated alpha in: both are divided
// out again, unless the samples could be read as the file holds them.
bool decode_rgba(TiffJob& job) {
    const bool associated = job.alphaKind == EXTRASAMPLE_ASSOCALPHA;
    const bool alpha = associated || job.alphaKind == EXTRASAMPLE_UNASSALPHA;
    const bool stored = alpha && job.photometric == PHOTOMETRIC_RGB &&
                        (job.tiled ? decode_tiles(job) : decode_scanlines(job));
    if (!stored) {
        job.raster.resize(uint64_t(job.width) * job.height * 4);
        if (TIFFReadRGBAImage(job.tif, job.width, job.height,
                              reinterpret_cast<uint32_t*>(job.raster.data()), 1) == 0)
            return false;
    }
    if (associated || (alpha && !stored)) unpremultiply(job.raster);
    return true;
}

int tiff_row_fill(PwDocument*, PwDataSource* source) {
    TiffJob& job = *static_cast<TiffJob*>(source->context);
    if (job.row >= job.height) return 0;
    const size_t components = job.rowBuffer.size() / job.width;
    const uint8_t* in = job.raster.data() + size_t(job.height - 1 - job.row++) * job.width * 4;
    uint8_t* out = job.rowBuffer.data();
    for (uint32_t x = 0; x < job.width; ++x, in += 4)
        for (size_t c = 0; c < components; ++c) *out++ = in[c];
    source->data = job.rowBuffer.data();
    source->count = job.rowBuffer.size();
    return 1;
}

bool write_decoded(PwDocument* doc, TiffJob& job, PwImage& img, int slot) {
    const bool cmyk = img.colorKind == PwImageCmyk;
    if (!(cmyk ? job.samples == 4 && decode_scanlines(job) : decode_rgba(job))) return false;
    job.rowBuffer.assign(size_t(job.width) * size_t(img.components), 0);
    job.row = 0;
    img.source = PwDataSource{};
    img.source.context = &job;
    img.source.fill = tiff_row_fill;
    pw_write_image_xobject(doc, slot, 1);
    return true;
}

// The Photometric value of the current directory as the file holds it (the library turns a
// palette image without a readable colour map into a gray or RGB one); -1 when it is absent
// or cannot be read.
int32_t stored_photometric(TiffJob& job) {
    const int fd = TIFFFileno(job.tif);
    const bool big = TIFFIsBigTIFF(job.tif) != 0, be = TIFFIsBigEndian(job.tif) != 0;
    const uint64_t at = TIFFCurrentDirOffset(job.tif);
    auto value = [be](const uint8_t* p, int n) {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) v |= uint64_t(p[be ? n - 1 - i : i]) << (8 * i);
        return v;
    };
    uint8_t head[8];
    const int countSize = big ? 8 : 2, entrySize = big ? 20 : 12, valueAt = big ? 12 : 8;
    if (at >= uint64_t(job.fileSize) ||
        ::pread(fd, head, size_t(countSize), off_t(at)) != countSize)
        return -1;
    const uint64_t count = std::min<uint64_t>(value(head, countSize), 65535);
    std::vector<uint8_t> entries(
        size_t(std::min<uint64_t>(count * uint64_t(entrySize), uint64_t(job.fileSize))));
    const ssize_t got =
        ::pread(fd, entries.data(), entries.size(), off_t(at + uint64_t(countSize)));
    for (size_t e = 0; got > 0 && (e + 1) * size_t(entrySize) <= size_t(got); ++e) {
        const uint8_t* p = entries.data() + e * size_t(entrySize);
        if (value(p, 2) != TIFFTAG_PHOTOMETRIC) continue;
        const uint64_t type = value(p + 2, 2);
        const int width = type == TIFF_BYTE    ? 1
                          : type == TIFF_SHORT ? 2
                          : type == TIFF_LONG  ? 4
                                               : 0;
        return width ? int32_t(std::min<uint64_t>(value(p + valueAt, width), INT32_MAX)) : -1;
    }
    return -1;
}

// A palette image whose colour map is missing or cut off cannot be shown: its colours are lost.
bool palette_without_colormap(TiffJob& job) {
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    return stored_photometric(job) == PHOTOMETRIC_PALETTE &&
           !(TIFFGetField(job.tif, TIFFTAG_COLORMAP, &r, &g, &b) && r && g && b);
}

bool within_limits(const TiffJob& job) {
    if (job.width == 0 || job.height == 0 || job.width > kPwMaxImageDimension ||
        job.height > kPwMaxImageDimension)
        return false;
    return uint64_t(job.width) * job.height * 4 <= uint64_t(kPwMaxImageBytes);
}

// The library reads uncompressed tiles only from a mapped file (read into a buffer, each tile
// is refused for a byte count that differs from the buffer's size).
bool needs_mapping(TiffJob& job, const char* key, int value) {
    if (pw_option_is(key, "page") && (value < 1 || !TIFFSetDirectory(job.tif, tdir_t(value - 1))))
        return false;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(job.tif, TIFFTAG_COMPRESSION, &compression);
    return TIFFIsTiled(job.tif) != 0 && compression == COMPRESSION_NONE;
}

bool load(PwDocument* doc, TiffJob& job, PwImage& img, int slot, const char* key, int value) {
    if (pw_option_is(key, "page") && (value < 1 || !TIFFSetDirectory(job.tif, tdir_t(value - 1))))
        return false;
    read_fields(job, img);
    if (palette_without_colormap(job)) {
        pw_report_error(doc, PwErrWrite, "%s", job.fileName);
        return false;
    }
    const int p = job.photometric;
    if (p == PHOTOMETRIC_MASK || p == PHOTOMETRIC_YCBCR || p == PHOTOMETRIC_CIELAB) return false;
    if (job.bits != 1 && job.bits != 2 && job.bits != 4 && job.bits != 8) return false;
    if (!within_limits(job)) return false;
    img.width = static_cast<float>(job.width);
    img.height = static_cast<float>(job.height);
    img.components = job.samples;
    img.bitsPerComponent = job.bits;
    if (!choose_filter(doc, job, img)) return false;
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (img.components == 1 && !img.passThrough &&
        TIFFGetField(job.tif, TIFFTAG_COLORMAP, &r, &g, &b))
        img.components = 3;
    if (!apply_options(doc, job, img, key, value) || !set_color_kind(job, img)) return false;
    img.inUse = 1;
    img.reference = job.fileName;
    return img.passThrough ? write_strips(doc, job, img, slot) : write_decoded(doc, job, img, slot);
}

}  // namespace

int pw_load_tiff_image(PwDocument* doc, int slot, const char* fileName, const char* optionKey,
                       int optionValue) {
    PwImage* img = pw_image_at(doc, slot, false);
    if (!img) return -1;
    TiffJob job;
    job.doc = doc;
    job.fileName = fileName;
    bool opened = open_tiff(job, "rm");
    if (opened && needs_mapping(job, optionKey, optionValue)) {
        TIFFClose(job.tif);
        job.tif = nullptr;
        opened = open_tiff(job, "r");
    }
    if (!opened) {
        pw_image_warning(doc, "%s", fileName);
        return -1;
    }
    const bool ok = load(doc, job, *img, slot, optionKey, optionValue);
    img->source.context = nullptr;
    if (!ok) {
        pw_image_warning(doc, "%s", fileName);
        return -1;
    }
    return slot;
}
