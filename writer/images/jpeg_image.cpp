// JPEG files are copied whole, from the start-of-image marker on, as DCTDecode data; only
// their markers are read, for size, components and resolution.
#include <cstring>

#include "writer/images/data_source.h"
#include "writer/images/image_readers.h"
#include "writer/images/image_table.h"
#include "writer/images/image_xobject.h"

namespace {

constexpr int64_t kMaxJpegStart = 768;  // junk allowed before the start-of-image marker

// Values gathered from the markers; a zero size or zero components means no usable frame header
// was found.
struct JpegScan {
    int precision = 0;
    int width = 0;
    int height = 0;
    int components = 0;
    bool adobe = false;
    float resX = 0;
    float resY = 0;
};

// The code of the next marker (fill bytes skipped), or -1 at the end of the file.
int pw_jpeg_next_marker(FILE* f) {
    // Skips any bytes up to a 0xFF, then any run of 0xFF fill bytes, and returns the byte after
    // them as the marker code.
    int c;
    do {
        if ((c = std::fgetc(f)) == EOF) return -1;
    } while (c != 0xFF);
    do {
        if ((c = std::fgetc(f)) == EOF) return -1;
    } while (c == 0xFF);
    return c;
}

// Finds the start-of-image marker within the first bytes; its offset, or -1.
int64_t find_soi(FILE* f) {
    for (;;) {
        int c;
        do {
            if ((c = std::fgetc(f)) == EOF) return -1;
        } while (c != 0xFF);
        // The offset is that of the last 0xFF before the code. Example: junk of 100 bytes and then
        // 0xFF 0xD8 gives offset 100; an offset over 768 fails.
        int64_t at = std::ftell(f) - 1;
        while ((c = std::fgetc(f)) == 0xFF) at = std::ftell(f) - 1;
        if (c == EOF || at > kMaxJpegStart) return -1;
        if (c == 0xD8) return at;
    }
}

// A segment's data (after its length); false at the end of the file or a bad length.
bool read_segment(FILE* f, std::vector<uint8_t>& data) {
    uint8_t len[2];
    if (std::fread(len, 1, 2, f) != 2) return false;
    const uint32_t length = pw_read_be16(len);
    // The length counts its own two bytes, so anything below 2 is invalid and a length of 2 gives
    // empty data.
    if (length < 2) return false;
    data.resize(length - 2);
    return std::fread(data.data(), 1, data.size(), f) == data.size();
}

void read_jfif(const std::vector<uint8_t>& d, JpegScan& scan) {
    // The segment, with its length bytes, must be at least 14 bytes long; this makes the reads at
    // d[7] through d[11] safe.
    if (d.size() + 2 < 14 || std::memcmp(d.data(), "JFIF", 4) != 0) return;
    const int units = d[7];
    float x = static_cast<float>(pw_read_be16(&d[8]));
    float y = static_cast<float>(pw_read_be16(&d[10]));
    if (x <= 0 || y <= 0) {
        scan.resX = scan.resY = 0;
        return;
    }
    // Units 0 store the values negated. Units 2 are per centimetre and become per inch: 72 becomes
    // 182.88.
    if (units == 0) {
        x = -x;
        y = -y;
    } else if (units == 2) {
        x *= 2.54f;
        y *= 2.54f;
    }
    scan.resX = x;
    scan.resY = y;
}

// The resolution block (id 0x03ED) among the "8BIM" resource blocks of an APP13 segment.
void read_photoshop(const std::vector<uint8_t>& d, JpegScan& scan) {
    if (d.size() < 14 || std::memcmp(d.data(), "Photoshop", 9) != 0) return;
    // Resource blocks start at offset 14, after the signature checked here.
    size_t p = 14;
    while (p + 7 <= d.size() && std::memcmp(&d[p], "8BIM", 4) == 0) {
        const uint32_t id = pw_read_be16(&d[p + 4]);
        size_t q = p + 6;
        const size_t nameLength = d[q];
        // Example: a name length of 0 skips 2 bytes, and a length of 3 skips 4 bytes.
        q += (nameLength + 2) & ~size_t(1);  // length byte and name, padded to even
        if (q + 4 > d.size()) return;
        const size_t size = pw_read_be32(&d[q]);
        q += 4;
        if (size > d.size() - q) return;
        if (id == 0x03ED && size > 15) {
            // The values are 16.16 fixed point. Example: 72 × 65536 reads as 72.0.
            scan.resX = static_cast<float>(pw_read_be32(&d[q]) / 65536.0);
            scan.resY = static_cast<float>(pw_read_be32(&d[q + 8]) / 65536.0);
        }
        p = q + ((size + 1) & ~size_t(1));
    }
}

// Frame markers listed here make the whole file rejected.
bool is_unsupported_frame(int marker) {
    switch (marker) {
        case 0xC3:
        case 0xC5:
        case 0xC6:
        case 0xC7:
        case 0xC9:
        case 0xCB:
        case 0xCD:
        case 0xCE:
        case 0xCF:
            return true;
        default:
            return false;
    }
}

// Reads the markers up to the first frame header with a size, or to the end of image.
bool scan_markers(PwDocument* doc, FILE* f, JpegScan& scan) {
    std::vector<uint8_t> d;
    for (;;) {
        const int m = pw_jpeg_next_marker(f);
        if (m < 0 || is_unsupported_frame(m)) return false;
        // These markers have no length field, so no segment is read for them.
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD8)) continue;
        // Reaching the end of the image without a frame header returns true, but the size check
        // after the scan still fails.
        if (m == 0xD9) return true;
        if (!read_segment(f, d)) return false;
        if (m == 0xC0 || m == 0xC1 || m == 0xC2 || m == 0xCA) {
            if ((m == 0xC2 || m == 0xCA) && doc->compatibility == 12) return false;
            if (d.size() < 6) return false;
            scan.precision = d[0];
            scan.height = static_cast<int>(pw_read_be16(&d[1]));
            scan.width = static_cast<int>(pw_read_be16(&d[3]));
            scan.components = d[5];
            // A frame header with a zero size or zero components does not end the scan, and a
            // later one may still supply the values.
            if (scan.width > 0 && scan.height > 0 && scan.components > 0) return true;
        } else if (m == 0xE0) {
            read_jfif(d, scan);
        } else if (m == 0xED) {
            read_photoshop(d, scan);
        } else if (m == 0xEE && d.size() + 2 > 11 && std::memcmp(d.data(), "Adobe", 5) == 0) {
            scan.adobe = true;
        }
    }
}

bool apply_options(PwDocument* doc, PwImage& img, const char* key, int value,
                   const char* fileName) {
    // An empty key means no option.
    if (!*key) return true;
    if (pw_option_is(key, "colorize")) return pw_apply_colorize(doc, img, value);
    if (pw_option_is(key, "masked")) return pw_apply_masked(doc, img, value, fileName);
    pw_report_error(doc, PwErrValue, "%s", key);  // "mask" included: no JPEG is a mask
    return false;
}

bool set_color_kind(PwImage& img, bool adobe) {
    switch (img.components) {
        case 1:
            // A colour kind already set by "colorize" is kept; otherwise one component means gray.
            if (img.colorKind < PwImageColorSpaceBase) img.colorKind = PwImageGray;
            return true;
        case 3:
            img.colorKind = PwImageRgb;
            return true;
        case 4:
            img.colorKind = PwImageCmyk;
            // Four-component files that carry the Adobe segment are written with an inverted
            // /Decode array.
            if (adobe) img.invert = 1;
            return true;
        default:
            return false;
    }
}

}  // namespace

int pw_load_jpeg_image(PwDocument* doc, int slot, const char* fileName, const char* optionKey,
                       int optionValue) {
    // The slot is not yet in use, so it is looked up without the inUse check.
    PwImage* img = pw_image_at(doc, slot, false);
    if (!img) return -1;
    FILE* f = pw_open_regular_file(fileName);
    if (!f) {
        pw_image_warning(doc, "%s", fileName);
        return -1;
    }
    JpegScan scan;
    const int64_t start = find_soi(f);
    // Scanning starts at the start-of-image marker, so junk before it is skipped and the copy uses
    // the same start offset.
    bool ok = start >= 0 && std::fseek(f, start, SEEK_SET) == 0 && scan_markers(doc, f, scan);
    // Only a precision of 8 is accepted, matching the fixed 8 bits per component written below.
    ok = ok && scan.width > 0 && scan.height > 0 && scan.components > 0 && scan.precision == 8;
    if (ok) {
        img->width = static_cast<float>(scan.width);
        img->height = static_cast<float>(scan.height);
        img->components = scan.components;
        img->resolutionX = scan.resX;
        img->resolutionY = scan.resY;
        // Options run after components is set because "colorize" requires exactly one component;
        // set_color_kind then respects the colour kind it chose.
        ok = apply_options(doc, *img, optionKey, optionValue, fileName) &&
             set_color_kind(*img, scan.adobe);
    }
    if (!ok) {
        std::fclose(f);
        pw_image_warning(doc, "%s", fileName);
        return -1;
    }
    img->bitsPerComponent = 8;
    img->filter = PwFilterDct;
    img->passThrough = 1;
    img->source = PwDataSource{};
    img->source.init = pw_file_source_init;
    img->source.fill = pw_file_source_fill;
    img->source.terminate = pw_file_source_term;
    img->source.fileName = fileName;
    img->source.file = f;  // closed by the source's terminate
    img->source.start = start;
    img->inUse = 1;
    img->reference = fileName;
    // The record is marked in use before writing, so a failed write is undone by the caller's
    // pw_close_image.
    pw_write_image_xobject(doc, slot, 1);
    if (img->source.file) std::fclose(img->source.file);
    img->source.file = nullptr;
    // A failure while copying the data makes the load fail, and the caller then resets the slot.
    return img->source.failed ? -1 : slot;
}
