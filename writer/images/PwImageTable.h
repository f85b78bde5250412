// The writer's image records, the XObject list and the pull interface through which image
// data is copied into the output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct PwDocument;

// Limits applied to every image read from a file (the files are hostile input).
inline constexpr int64_t kPwMaxImageDimension = 1 << 20;         // pixels per side
inline constexpr int64_t kPwMaxImageBytes = int64_t(256) << 20;  // decoded samples or one strip

enum PwImageFilter : int32_t {
    PwFilterNone = 0,
    PwFilterLzw = 1,
    PwFilterRunLength = 2,
    PwFilterCcitt = 3,
    PwFilterDct = 4,
    PwFilterFlate = 5,
};

// Colour kinds of an image (those of the page content, and some more); 10 and above name
// entry kind - 10 of the colour-space list.
enum PwImageColor : int32_t {
    PwImageGray = 0,
    PwImageRgb = 1,
    PwImageCmyk = 2,
    PwImageCalGray = 3,
    PwImageCalRgb = 4,
    PwImageLab = 5,
    PwImageIndexed = 6,
    PwImagePattern = 7,
    PwImageSeparation = 8,
    PwImageMaskKind = 9,
    PwImageColorSpaceBase = 10,
};

enum PwXObjectKind : int32_t {
    PwXObjectImage = 1,
    PwXObjectTemplate = 2,
    PwXObjectRefused = 4,
};

// XObject entry flags.
inline constexpr int32_t kPwXObjectInUse = 1;
inline constexpr int32_t kPwXObjectUsedOnPage = 2;

struct PwDataSource;
using PwSourceCallback = void (*)(PwDocument* doc, PwDataSource* source);
using PwSourceFill = int (*)(PwDocument* doc, PwDataSource* source);

// A pull interface: the consumer calls init once, then fill until it returns 0, then
// terminate. fill points data at count bytes of the next chunk.
struct PwDataSource {
    const uint8_t* data = nullptr;
    size_t count = 0;
    PwSourceCallback init = nullptr;
    PwSourceFill fill = nullptr;
    PwSourceCallback terminate = nullptr;
    std::vector<uint8_t> buffer;
    std::string fileName;     // the file a file source opens at init
    FILE* file = nullptr;     // the open file (owned by whoever opened it)
    void* context = nullptr;  // the state of the reader that fills the source
    int64_t start = 0;        // file offset of the first byte
    int64_t limit = 0;        // bytes to deliver (0: up to the end of the file)
    int64_t bytesRead = 0;
    bool failed = false;  // a read failed or ended early
};

struct PwImage {
    FILE* file = nullptr;
    std::string reference;     // file name or URL
    int32_t externalKind = 0;  // 0 embedded, 1 external file, 2 URL
    float width = 0;
    float height = 0;
    int32_t bitsPerComponent = 8;
    int32_t components = 1;
    int32_t filter = PwFilterNone;
    int32_t colorKind = PwImageGray;
    int32_t invert = 0;
    int32_t transparency = 0;
    uint8_t transparentKey[4] = {0, 0, 0, 0};
    int32_t ignoreMask = 0;  // "ignoremask": a transparency key in the file is not applied
    int32_t maskImage = -1;
    // A mask made by the reader, written as an image of its own after this one: 1 an image
    // mask (/Mask, 1 bit, samples of 1 mask out), 2 a soft mask (/SMask, 8-bit alpha).
    int32_t ownMask = 0;
    std::vector<uint8_t> ownMaskRows;  // its rows, top first
    int32_t ownMaskObject = -1;
    int32_t predictor = 1;
    int32_t paletteSize = 0;
    std::vector<uint8_t> palette;  // RGB triples
    float resolutionX = 0;
    float resolutionY = 0;
    int32_t inUse = 0;
    std::string decodeParms;  // up to 128 bytes inside /DecodeParms
    int32_t stripCount = 1;
    int32_t rowsPerStrip = 1;
    int32_t paletteObject = -1;
    int32_t passThrough = 0;
    int32_t xobject = -1;  // entry of the (first strip's) XObject
    PwDataSource source;
};

struct PwXObjectEntry {
    int32_t objectNumber = 0;
    int32_t flags = 0;
    int32_t kind = PwXObjectImage;
};

// The image module's state of one document (PwDocument::images).
struct PwImageTable {
    std::vector<PwImage> images;  // a record is free while its inUse is 0
    std::vector<PwXObjectEntry> xobjects;
    int32_t xobjectCount = 0;
    uint8_t masked = 0;             // the next load passes the option "masked"
    uint8_t imageWarning = 0;       // reader failures are reported (class 11) only when set
    uint8_t decodeAll = 0;          // TIFF: decode every compression except LZW
    int32_t inheritGState = 1;      // templates keep the caller's graphics state
    int32_t definingTemplate = -1;  // XObject entry of a template being defined
};
