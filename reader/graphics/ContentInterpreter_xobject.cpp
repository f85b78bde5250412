// XObjects, images (inline ones included), Type 3 glyph metrics, compatibility sections,
// marked content and optional content, and the form player that forms, tiling cells and
// soft-mask groups share.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "reader/ByteString.h"
#include "reader/CharClass.h"
#include "reader/Lexer.h"
#include "reader/Memory.h"
#include "reader/MemoryStream.h"
#include "reader/ObjectParser.h"
#include "reader/OptionalContent.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/PdfDocEncoding.h"
#include "reader/PdfDocument.h"
#include "reader/Stream.h"
#include "reader/graphics/ColorSpace.h"
#include "reader/graphics/ContentInterpreter.h"
#include "reader/graphics/GraphicsDevice.h"
#include "reader/graphics/ImageDecodeMap.h"
#include "reader/graphics/ResourceSet.h"

namespace {

// Inline image data is held in memory while the interpreter looks for its end.
constexpr int64_t kMaxInlineImageBytes = int64_t{64} << 20;
// Images add their pixel count to the work, up to this much each.
constexpr int64_t kMaxImageWork = 1000;

// The entry under its long key, or under the short one when the long one is Null.
PdfObject* imageEntry(const PdfDict* dict, const char* longKey, const char* shortKey,
                      PdfObject* out) {
    // The short key is tried only when the long lookup leaves Null, so a non-Null long entry wins
    // even when both keys are present.
    dict->find(longKey, out);
    if (out->isNull()) dict->find(shortKey, out);
    return out;
}

// Only an Int of at least 1 is accepted; on any failure *out keeps its earlier value, which for
// the image structs is their default of 0.
bool positiveIntEntry(const PdfDict* dict, const char* longKey, const char* shortKey, int* out) {
    ScopedObject v;
    imageEntry(dict, longKey, shortKey, v.get());
    if (!v->isInt() || v->getInt() < 1) return false;
    *out = v->getInt();
    return true;
}

// A mask's Decode: an Array whose first element is the number 1 inverts; Null does not; any
// other kind is an error.
bool maskDecodeInverts(const PdfDict* dict, bool* invert) {
    // *invert is cleared before any return, so a false result also leaves it false. For example,
    // Decode [1 0] inverts and [0 1] does not.
    ScopedObject decode;
    imageEntry(dict, "Decode", "D", decode.get());
    *invert = false;
    // A missing Decode is valid and means no inversion.
    if (decode->isNull()) return true;
    if (!decode->isArray()) return false;
    // An empty array is accepted and does not invert.
    if (decode->getArray()->length() > 0) {
        ScopedObject first;
        decode->getArray()->get(0, first.get());
        *invert = first->isNum() && first->getNum() == 1;
    }
    return true;
}

// Reads and counts the bytes of rows × rowBytes, stopping at the end of the data.
void skipImageData(Stream* stream, int64_t rows, int64_t rowBytes) {
    // The stream is rewound first, so the count starts at the first data byte whatever was read
    // before.
    stream->restart();
    for (int64_t r = 0; r < rows; ++r) {
        for (int64_t b = 0; b < rowBytes; ++b) {
            // A negative byte marks the end of the data, which can come before rows × rowBytes
            // bytes have been read.
            if (stream->readByte() < 0) {
                stream->finish();
                return;
            }
        }
    }
    stream->finish();
}

// True when a Filter entry (a name or an array of names) names a filter that inline images
// may not use.
bool namesForbiddenInlineFilter(const PdfObject& filter) {
    auto forbidden = [](const PdfObject& f) {
        return f.isName("JPXDecode") || f.isName("JBIG2Decode");
    };
    // Anything that is not an array is tested as a single name, so a missing (Null) filter is
    // never forbidden.
    if (!filter.isArray()) return forbidden(filter);
    for (int32_t i = 0; i < filter.getArray()->length(); ++i) {
        if (forbidden(filter.getArray()->at(i))) return true;
    }
    return false;
}

// Numbers of an array of exactly count numbers (fetched); false otherwise.
bool readNumberArray(const PdfObject& array, int count, double* out) {
    // The length must match exactly. For example, a four-number request rejects a five-element
    // BBox.
    if (!array.isArray() || array.getArray()->length() != count) return false;
    for (int i = 0; i < count; ++i) {
        ScopedObject e;
        array.getArray()->get(i, e.get());
        // On this failure out may already be partly written; drawFormXObject resets its matrix to
        // the identity for this reason.
        if (!e->isNum()) return false;
        out[i] = e->getNum();
    }
    return true;
}

// Drops one reference and deletes the stream only when the count reaches zero; a null stream is
// ignored.
void releaseStream(Stream* stream) {
    if (stream && stream->decRef() == 0) delete stream;
}

}  // namespace

// ---------------------------------------------------------------- operators

void ContentInterpreter::opXObject(PdfObject* args, int) { drawXObject(args[0].getName()); }

// A null stream means readInlineImage has already reported the problem. An inline image has no
// reference, so ref is nullptr, and the stream is released once painting is done.
void ContentInterpreter::opBeginImage(PdfObject*, int) {
    int64_t dataLength = 0;
    Stream* stream = readInlineImage(&dataLength);
    if (!stream) return;
    paintImage(nullptr, stream, true);
    releaseStream(stream);
}

// ID and EI are consumed by readInlineImage while BI is handled, so dispatching either as its own
// operator is reported.
void ContentInterpreter::opImageData(PdfObject*, int) {
    reportError(ErrorCategory::InternalError, streamPos(), "Got 'ID' operator");
}

// See opImageData: a free-standing EI is reported the same way.
void ContentInterpreter::opEndImage(PdfObject*, int) {
    reportError(ErrorCategory::InternalError, streamPos(), "Got 'EI' operator");
}

// The two operands of the width-only glyph operator are passed unchanged to the device.
void ContentInterpreter::opSetCharWidth(PdfObject* args, int) {
    device->setGlyphWidth(state.get(), args[0].getNum(), args[1].getNum());
}

// The six operands go to the device in order: the two width values, then four numbers for the
// glyph box.
void ContentInterpreter::opSetCacheDevice(PdfObject* args, int) {
    device->setGlyphWidthAndBox(state.get(), args[0].getNum(), args[1].getNum(), args[2].getNum(),
                                args[3].getNum(), args[4].getNum(), args[5].getNum());
}

void ContentInterpreter::opBeginIgnoreUndef(PdfObject*, int) {
    // This nesting counter for compatibility sections saturates instead of overflowing.
    if (ignoreUndefined < INT32_MAX) ++ignoreUndefined;
}

void ContentInterpreter::opEndIgnoreUndef(PdfObject*, int) {
    // An unmatched end operator leaves the counter at zero rather than driving it negative.
    if (ignoreUndefined > 0) --ignoreUndefined;
}

void ContentInterpreter::opBeginMarkedContent(PdfObject* args, int numArgs) {
    openMarkedContent(args, numArgs);
}

void ContentInterpreter::opEndMarkedContent(PdfObject*, int) { closeMarkedContent(); }

void ContentInterpreter::opMarkPoint(PdfObject* args, int numArgs) { markPoint(args, numArgs); }

// ---------------------------------------------------------------- XObjects

void ContentInterpreter::drawXObject(const char* name) {
    // Hidden content is still walked for devices that count characters, so text inside hidden
    // forms can reach them.
    if (!contentVisible && !device->countsCharacters()) return;
    ScopedObject obj;
    // A name that the resources do not resolve is dropped here without a further diagnostic.
    if (!resources->lookupXObject(name, obj.get())) return;
    if (!obj->isStream()) {
        syntaxError("XObject '{0:s}' is wrong type", name);
        return;
    }
    ScopedObject subtype;
    obj->streamDict()->find("Subtype", subtype.get());
    // Images leave early when hidden or when the device needs no non-text output; forms below are
    // still played while hidden.
    if (subtype->isName("Image")) {
        // Hidden images are not read at all.
        if (!contentVisible || !device->needsNonText()) return;
        ScopedObject raw;
        // The raw entry, often an indirect reference, is passed as ref so the device can tell
        // which image object is being drawn.
        resources->lookupXObjectRaw(name, raw.get());
        paintImage(raw.get(), obj->getStream(), false);
    } else if (subtype->isName("Form")) {
        ScopedObject raw;
        resources->lookupXObjectRaw(name, raw.get());
        // Drawing by reference needs an indirect entry; a direct form object is played inline with
        // the key {-1, 0}.
        if (device->drawsFormsByReference() && raw->isRef()) {
            device->drawFormByReference(raw->getRefNum(), raw->getRefGen());
        } else {
            drawFormXObject(*obj, raw->isRef() ? raw->getRef() : ObjectRef{-1, 0});
        }
    } else if (subtype->isName("PS")) {
        ScopedObject level1;
        obj->streamDict()->find("Level1", level1.get());
        // Level1 is passed only when it is a stream; any other value gives nullptr.
        device->drawPostScriptXObject(*obj, level1->isStream() ? level1.get() : nullptr);
    } else if (subtype->isName()) {
        syntaxError("Unknown XObject subtype '{0:s}'", subtype->getName());
    } else {
        syntaxError("XObject subtype is missing or wrong type");
    }
}

// ---------------------------------------------------------------- images

namespace {

// The parameters of an explicit (stencil) mask or soft mask of an image XObject.
struct ImageMaskParams {
    // The stream belongs to the object held in ImageInfo::maskObj or softMaskObj, which keeps it
    // alive.
    Stream* stream = nullptr;  // borrowed from the image dictionary's entry
    int width = 0, height = 0;
    bool invert = false;
    // Set only when readSoftMaskParams builds the mask's own decode map.
    std::unique_ptr<ImageDecodeMap> map;  // soft masks only
};

// Everything an image's dictionary says about how to draw it.
struct ImageInfo {
    int width = 0, height = 0, bits = 0;
    bool stencil = false, invert = false;
    // Built by readSampledImage; stencil images leave it null.
    std::unique_ptr<ImageDecodeMap> map;  // sampled images
    bool softMasked = false, explicitMask = false;
    ImageMaskParams mask;
    // Pairs of min and max sample values, one pair per component. For example, an RGB key holds
    // six values.
    std::vector<int32_t> keyRanges;     // 2 × components, or empty for no colour key
    // The objects behind mask.stream; holding them keeps the borrowed stream valid until the
    // device call returns.
    ScopedObject maskObj, softMaskObj;  // keep the mask streams alive while drawing
};

// A colour-space entry of an image or soft mask: a Name is looked up in the resources first.
ColorSpacePtr imageColorSpace(ResourceSet* resources, const PdfDict* dict, int colorMode) {
    ScopedObject cs;
    imageEntry(dict, "ColorSpace", "CS", cs.get());
    // A named colour space is resolved through the resource set rather than parsed in place.
    if (cs->isName()) return resources->lookupParsedColorSpace(cs->getName());
    if (cs->isNull()) {
        // A missing colour space falls back to the mode from imageParams: 1, 2 and 3 give 1, 3 and
        // 4 components, and any other mode passes 0. For example, mode 2 gives
        // deviceColorSpace(3).
        return deviceColorSpace(colorMode == 1 ? 1 : colorMode == 2 ? 3 : colorMode == 3 ? 4 : 0);
    }
    ScopedObject stored, longEntry;
    // The unresolved entry is re-read under whichever key is actually present, so parseColorSpace
    // sees the stored form, such as an indirect reference.
    dict->findRaw(dict->find("ColorSpace", longEntry.get())->isNull() ? "CS" : "ColorSpace",
                  stored.get());
    return resources->parseColorSpace(*stored);
}

// The soft mask (SMask) of an image XObject; false when it is unusable.
bool readSoftMaskParams(ResourceSet* resources, const PdfObject& smask, ImageMaskParams* out) {
    const PdfDict* d = smask.streamDict();
    ScopedObject bpc;
    imageEntry(d, "BitsPerComponent", "BPC", bpc.get());
    // A soft mask needs a positive width and height and an Int BitsPerComponent; the bit count is
    // range-checked only by the decode map.
    if (!positiveIntEntry(d, "Width", "W", &out->width) ||
        !positiveIntEntry(d, "Height", "H", &out->height) || !bpc->isInt()) {
        return false;
    }
    // Mode 0 sends a missing colour space to deviceColorSpace(0); only a space whose kind is
    // DeviceGray is accepted.
    ColorSpacePtr space = imageColorSpace(resources, d, 0);
    if (!space || space->kind() != ColorSpaceKind::DeviceGray) return false;
    ScopedObject decode;
    imageEntry(d, "Decode", "D", decode.get());
    out->map = std::make_unique<ImageDecodeMap>(bpc->getInt(), *decode, std::move(space));
    // The stream is recorded before the map's check, but a false result makes the caller reject
    // the whole image.
    out->stream = smask.getStream();
    return out->map->isOk();
}

// The explicit stencil mask (Mask stream) of an image XObject.
bool readExplicitMaskParams(const PdfObject& maskObj, ImageMaskParams* out) {
    const PdfDict* d = maskObj.streamDict();
    if (!positiveIntEntry(d, "Width", "W", &out->width) ||
        !positiveIntEntry(d, "Height", "H", &out->height)) {
        return false;
    }
    ScopedObject im;
    imageEntry(d, "ImageMask", "IM", im.get());
    // The mask is usable only when ImageMask is the Bool true; missing or false rejects the image.
    if (!im->isBool() || !im->getBool()) return false;
    out->stream = maskObj.getStream();
    // The inversion comes from the mask's own Decode, not from the image's.
    return maskDecodeInverts(d, &out->invert);
}

// A colour-key mask: exactly two Ints per component, each pair 0 <= min <= max < 2^bits.
// Anything else gives no key (and no diagnostic).
bool readColorKey(const PdfObject& maskObj, int components, int bits,
                  std::vector<int32_t>* ranges) {
    const PdfArray* a = maskObj.getArray();
    // Exactly two entries per component are required. For example, a Gray image needs a
    // two-element array.
    if (components < 1 || a->length() != 2 * components) return false;
    // Samples must lie below 2^bits. For example, with 8 bits the limit is 256, so [0 255] passes
    // and [0 256] fails.
    const int64_t limit = int64_t{1} << bits;
    std::vector<int32_t> r(static_cast<size_t>(a->length()));
    for (int32_t i = 0; i < a->length(); ++i) {
        ScopedObject e;
        a->get(i, e.get());
        if (!e->isInt() || e->getInt() < 0 || e->getInt() >= limit) return false;
        r[static_cast<size_t>(i)] = e->getInt();
        // Each pair is checked as soon as its max arrives. For example, [10 5] is rejected because
        // min > max.
        if (i % 2 == 1 && r[static_cast<size_t>(i - 1)] > r[static_cast<size_t>(i)]) return false;
    }
    *ranges = std::move(r);
    return true;
}

// The colour space, decode map and masks of a sampled image.
bool readSampledImage(ResourceSet* resources, const PdfDict* dict, int colorMode, bool inlineImage,
                      ImageInfo* info) {
    ColorSpacePtr space = imageColorSpace(resources, dict, colorMode);
    if (!space) return false;
    ScopedObject decode;
    imageEntry(dict, "Decode", "D", decode.get());
    info->map = std::make_unique<ImageDecodeMap>(info->bits, *decode, std::move(space));
    // A decode map that rejects the bit count or Decode array makes the image parameters bad.
    if (!info->map->isOk()) return false;
    dict->find("Mask", info->maskObj.get());
    dict->find("SMask", info->softMaskObj.get());
    // SMask takes precedence over Mask. Inline images ignore both a soft-mask stream and an
    // explicit mask stream, but they keep colour keys.
    if (info->softMaskObj->isStream() && !inlineImage) {
        info->softMasked = true;
        return readSoftMaskParams(resources, *info->softMaskObj, &info->mask);
    }
    // A malformed colour-key array is not an error: the image is simply drawn without a key.
    if (info->maskObj->isArray()) {
        if (!readColorKey(*info->maskObj, info->map->componentCount(), info->bits,
                          &info->keyRanges)) {
            info->keyRanges.clear();
        }
    } else if (info->maskObj->isStream() && !inlineImage) {
        info->explicitMask = true;
        return readExplicitMaskParams(*info->maskObj, &info->mask);
    }
    return true;
}

// Reads an image dictionary; false for "Bad image parameters".
bool readImageInfo(ResourceSet* resources, Stream* stream, bool inlineImage, ImageInfo* info) {
    const PdfDict* dict = stream->streamDict();
    int colorMode = 0;
    // imageParams may supply the bit count and colour mode; a bit count of 0 means the dictionary
    // must supply it.
    stream->imageParams(&info->bits, &colorMode);
    if (!dict || !positiveIntEntry(dict, "Width", "W", &info->width) ||
        !positiveIntEntry(dict, "Height", "H", &info->height)) {
        return false;
    }
    ScopedObject im;
    imageEntry(dict, "ImageMask", "IM", im.get());
    // ImageMask must be a Bool or absent; any other type makes the parameters bad.
    if (im->isBool())
        info->stencil = im->getBool();
    else if (!im->isNull())
        return false;
    if (info->bits == 0) {
        ScopedObject bpc;
        imageEntry(dict, "BitsPerComponent", "BPC", bpc.get());
        if (bpc->isInt())
            info->bits = bpc->getInt();
        else if (info->stencil)
            info->bits = 1;
        else
            return false;
    }
    // Stencil masks must have exactly one bit per sample.
    if (info->stencil) return info->bits == 1 && maskDecodeInverts(dict, &info->invert);
    return readSampledImage(resources, dict, colorMode, inlineImage, info);
}

}  // namespace

void ContentInterpreter::paintImage(const PdfObject* ref, Stream* stream, bool inlineImage) {
    ImageInfo info;
    // Every parameter failure, whether in the mask, colour space or decode map, produces this
    // single diagnostic.
    if (!readImageInfo(resources, stream, inlineImage, &info)) {
        syntaxError("Bad image parameters");
        return;
    }
    GraphicsState* st = state.get();
    const int w = info.width, h = info.height;
    // A hidden image that reaches this point still has its data consumed, but it is not drawn.
    if (!contentVisible) {
        // Only inline images get here hidden: their data is skipped to reach the next operator.
        int64_t rowBits = int64_t{w} * info.bits * (info.stencil ? 1 : info.map->componentCount());
        skipImageData(stream, h, (rowBits + 7) / 8);
    } else if (info.stencil) {
        // A stencil mask filled while the fill colour space is a pattern is painted through the
        // pattern instead of a flat colour.
        if (st->fillColorSpace && st->fillColorSpace->kind() == ColorSpaceKind::Pattern) {
            fillImageMaskWithPattern(ref, stream, w, h, info.invert, inlineImage);
        } else {
            device->drawImageMask(st, ref, stream, w, h, info.invert, inlineImage);
        }
    } else if (info.softMasked) {
        device->drawSoftMaskedImage(st, ref, stream, w, h, *info.map, info.mask.stream,
                                    info.mask.width, info.mask.height, *info.mask.map);
    } else if (info.explicitMask) {
        device->drawMaskedImage(st, ref, stream, w, h, *info.map, info.mask.stream, info.mask.width,
                                info.mask.height, info.mask.invert);
    } else {
        // The key is passed only when readColorKey succeeded, together with the component count,
        // so the device reads 2 × count values.
        bool keyed = !info.keyRanges.empty();
        device->drawImage(st, ref, stream, w, h, *info.map, keyed ? info.keyRanges.data() : nullptr,
                          keyed ? info.map->componentCount() : 0, inlineImage);
    }
    // The work charged is capped per image and includes hidden ones. For example, 20×30 charges
    // 600, while 2000×10 charges 1000.
    chargeWork(std::min(int64_t{w} * h, kMaxImageWork));
}

// ---------------------------------------------------------------- inline images

namespace {

// Reads the inline image's dictionary up to ID; false (after the diagnostic) at the end of the
// content.
bool readInlineImageDict(ObjectParser* parser, const ContentInterpreter& interp, PdfDict* dict) {
    // Key/value pairs are read until the ID operator; a value is never stored without a name key
    // before it.
    for (;;) {
        ScopedObject key;
        parser->nextObject(key.get(), 0);
        if (key->isCmd("ID")) return true;
        if (key->isEof()) {
            reportError(ErrorCategory::SyntaxError, interp.streamPos(),
                        "End of file in inline image");
            return false;
        }
        // A non-name key is reported and dropped; the next object is then read as a key again.
        if (!key->isName()) {
            reportError(ErrorCategory::SyntaxError, interp.streamPos(),
                        "Inline image dictionary key must be a name object");
            continue;
        }
        PdfObject value;
        parser->nextObject(&value, 0);
        if (value.isEof()) {
            reportError(ErrorCategory::SyntaxError, interp.streamPos(),
                        "End of file in inline image");
            return false;
        }
        // An error value ends the dictionary as though ID had been read, and that value is
        // released rather than stored.
        if (value.isError()) {
            value.release();
            return true;
        }
        // Repeated keys are added with addCopy as they arrive.
        dict->addCopy(key->getName(), value);
    }
}

// Reads the raw data after ID up to and including the EI that ends it: "EI" at the start of
// the data or after white space, followed by white space, a delimiter or the end of the
// stream. The bytes before the "E" are the image data (kept up to kMaxInlineImageBytes). The
// lexer counts the bytes and ends them at its read limit. Returns the number of data bytes.
int64_t scanInlineImageData(Lexer* lexer, std::vector<uint8_t>* data) {
    int64_t count = 0;
    // -1 lets the first byte count as a valid start for EI; the count == 0 test also covers it.
    int last = -1;  // the previous byte; -1 at the start
    auto keep = [&](int c) {
        // Bytes beyond the cap are counted but not stored, so the caller can detect overflow from
        // the returned count.
        if (count < kMaxInlineImageBytes) data->push_back(static_cast<uint8_t>(c));
        ++count;
        last = c;
    };
    for (int c; (c = lexer->readStreamByte()) >= 0;) {
        // For example, "\nEI Q" ends the data, with the newline kept as data, while "AEI " does
        // not because no white space comes before E.
        if (c == 'E' && (count == 0 || isPdfWhitespace(last)) && lexer->peekChar() == 'I') {
            // Consumes the I; the byte after it is only peeked, so the delimiter or operator that
            // follows stays for the parser.
            lexer->readStreamByte();
            int after = lexer->peekChar();
            if (after < 0 || isPdfWhitespace(after) || isPdfDelimiter(after)) break;
            // A false EI, such as "\nEIx", is kept as data and the scan continues after the I.
            keep('E');
            keep('I');
            continue;
        }
        keep(c);
    }
    return count;
}

}  // namespace

Stream* ContentInterpreter::readInlineImage(int64_t* dataLength) {
    *dataLength = 0;
    // holder owns the dictionary until it is handed to the MemoryStream, so every early return
    // frees it.
    PdfObject dictObj;
    dictObj.makeDict(xref);
    ScopedObject holder(dictObj);
    // Without a parser no diagnostic is issued; the dictionary reader reports its own failures.
    if (!parser || !readInlineImageDict(parser, *this, holder->getDict())) return nullptr;
    Lexer* lexer = parser->lexer();
    if (!lexer->stream()) {
        syntaxError("Invalid inline image data");
        return nullptr;
    }
    std::vector<uint8_t> data;
    const int64_t count = scanInlineImageData(lexer, &data);
    // The data is charged as content bytes: the lexer's read limit ends it where the budget
    // is spent.
    if (!chargeBytesRead()) return nullptr;
    // Too much data is rejected only after the budget charge, so the bytes are charged either way.
    if (count > kMaxInlineImageBytes) {
        syntaxError("Invalid inline image data");
        return nullptr;
    }
    ScopedObject filter;
    imageEntry(holder->getDict(), "Filter", "F", filter.get());
    // The filter check comes after the data has been scanned, so a rejected image has still
    // consumed its data up to EI.
    if (namesForbiddenInlineFilter(*filter)) {
        syntaxError("Bad image parameters");
        return nullptr;
    }
    *dataLength = count;
    // count + 1 keeps the allocation non-empty when there is no data; the cap keeps count within
    // int32_t.
    auto* buffer = static_cast<uint8_t*>(mem_alloc(static_cast<int32_t>(count + 1)));
    if (count > 0) std::memcpy(buffer, data.data(), static_cast<size_t>(count));
    // The stream takes over the dictionary through holder.take() and, after setOwnsBuffer, the
    // buffer too.
    auto* window = new MemoryStream(buffer, 0, count, holder.take());
    window->setOwnsBuffer(true);
    // The decoding chain is built from the inline dictionary, so its Filter entry applies to the
    // raw bytes.
    return Stream::buildFilterChain(window, &window->dictObject());
}

// ---------------------------------------------------------------- forms

void ContentInterpreter::drawFormXObject(const PdfObject& form, ObjectRef key) {
    // Forms nested beyond the depth limit are skipped silently.
    if (formDepth >= kMaxFormDepth) return;
    const PdfDict* dict = form.streamDict();
    ScopedObject formType;
    dict->find("FormType", formType.get());
    // A FormType other than 1 is reported, but the form is still drawn.
    if (!formType->isNull() && !(formType->isInt() && formType->getInt() == 1)) {
        syntaxError("Unknown form type");
    }
    const bool oldVisible = contentVisible;
    ScopedObject oc;
    dict->findRaw("OC", oc.get());
    bool ocVisible = true;
    // The form is hidden only when isVisible succeeds and says false. It is then skipped, unless
    // the device counts characters, in which case it is played hidden.
    if (document && document->optionalContent() && !oc->isNull() &&
        document->optionalContent()->isVisible(*oc, &ocVisible) && !ocVisible) {
        if (!device->countsCharacters()) return;
        contentVisible = false;
    }
    double box[4], matrix[6] = {1, 0, 0, 1, 0, 0};
    ScopedObject bboxObj, matrixObj, res, group;
    dict->find("BBox", bboxObj.get());
    if (!readNumberArray(*bboxObj, 4, box)) {
        syntaxError("Bad form bounding box");
        // Visibility may have been cleared above, so it is restored before this early return.
        contentVisible = oldVisible;
        return;
    }
    dict->find("Matrix", matrixObj.get());
    if (!readNumberArray(*matrixObj, 6, matrix)) {
        // A bad or missing Matrix gives the identity; this reset also discards a partly written
        // array.
        for (int i = 0; i < 6; ++i) matrix[i] = i == 0 || i == 3 ? 1 : 0;
    }
    dict->find("Resources", res.get());
    dict->find("Group", group.get());
    bool transparencyGroup = false, isolated = false, knockout = false;
    ColorSpacePtr blendingSpace;
    if (group->isDict()) {
        ScopedObject s;
        group->getDict()->find("S", s.get());
        if (s->isName("Transparency")) {
            transparencyGroup = true;
            ScopedObject cs, i, k;
            group->getDict()->findRaw("CS", cs.get());
            // CS is read raw and parsed in place, so the group's blending space does not go
            // through a resource name lookup.
            blendingSpace = resources->parseColorSpace(*cs);
            group->getDict()->find("I", i.get());
            group->getDict()->find("K", k.get());
            isolated = i->isBool() && i->getBool();
            knockout = k->isBool() && k->getBool();
        }
    }
    // The depth is raised only around playForm, so every return above leaves it unchanged.
    ++formDepth;
    playForm(form, key, res->isDict() ? res.get() : nullptr, matrix, box, transparencyGroup, false,
             blendingSpace, isolated, knockout, false, nullptr, nullptr);
    --formDepth;
    contentVisible = oldVisible;
}

void ContentInterpreter::playForm(const PdfObject& stream, ObjectRef key,
                                  const PdfObject* formResources, const double* m,
                                  const double* box, bool transparencyGroup, bool softMask,
                                  const ColorSpacePtr& blendingSpace, bool isolated, bool knockout,
                                  bool alpha, const FunctionPtr& transfer, const Color* backdrop) {
    // Refusing here changes nothing; every step after beginPlaying is undone after run, in reverse
    // order.
    if (stopRequested || !chargeWork(kNestedRunWork)) return;
    if (!beginPlaying(key)) return;
    enterResources(formResources);
    // The whole state stack is saved, so unbalanced q/Q in the form cannot leak into the caller.
    std::unique_ptr<GraphicsState> saved = saveStateStack();
    state->clearPath();
    ObjectParser* outerParser = parser;
    const bool outerRunVisible = runVisible;
    // Sets the ceiling that closeMarkedContent applies, so an EMC in a hidden form cannot make its
    // content visible.
    runVisible = contentVisible;

    // The matrix is applied before the box path, so the bounding box is given in form space.
    state->concatMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
    device->ctmChanged(state.get(), m[0], m[1], m[2], m[3], m[4], m[5]);
    state->path->moveTo(box[0], box[1]);
    state->path->lineTo(box[2], box[1]);
    state->path->lineTo(box[2], box[3]);
    state->path->lineTo(box[0], box[3]);
    state->path->close();
    // The form content is clipped to its bounding box.
    state->clip();
    device->clip(state.get());
    state->clearPath();

    // Blend mode and opacities are reset for the group's content; the group itself is composited
    // later under the restored outer state.
    if (softMask || transparencyGroup) {
        if (state->blendMode != BlendMode::Normal) {
            state->blendMode = BlendMode::Normal;
            device->blendModeChanged(state.get());
        }
        if (state->fillOpacity != 1) {
            state->fillOpacity = 1;
            device->fillOpacityChanged(state.get());
        }
        if (state->strokeOpacity != 1) {
            state->strokeOpacity = 1;
            device->strokeOpacityChanged(state.get());
        }
        device->clearSoftMask(state.get());
        device->beginTransparencyGroup(state.get(), box, blendingSpace, isolated, knockout,
                                       softMask);
    }
    double outerBase[6];
    // baseMatrix becomes the CTM after the form matrix for the duration of run, and the caller's
    // value is put back afterwards.
    std::copy(baseMatrix, baseMatrix + 6, outerBase);
    std::copy(state->ctm, state->ctm + 6, baseMatrix);

    run(stream, false);

    // The group is ended before the state is restored, so endTransparencyGroup sees the state
    // inside the form.
    if (softMask || transparencyGroup) device->endTransparencyGroup(state.get());
    std::copy(outerBase, outerBase + 6, baseMatrix);
    parser = outerParser;
    runVisible = outerRunVisible;
    restoreStateStack(std::move(saved));
    leaveResources();
    endPlaying(key);

    // The soft mask is set, or the group painted, only after restoring, so it acts in the caller's
    // graphics state.
    if (softMask) {
        // A missing backdrop is passed as a zero-initialized Color.
        Color none = {};
        device->setSoftMask(state.get(), box, alpha, transfer, backdrop ? *backdrop : none);
    } else if (transparencyGroup) {
        device->paintTransparencyGroup(state.get(), box);
    }
}

// ---------------------------------------------------------------- marked content

void ContentInterpreter::openMarkedContent(PdfObject* args, int numArgs) {
    if (printCommands) {
        std::printf("  marked content: %s ", args[0].getName());
        if (numArgs == 2) args[1].print(stdout);
        std::printf("\n");
        std::fflush(stdout);
    }
    // Both saved visibility flags start from the current visibility.
    MarkedContentEntry entry{MarkedContentKind::Other, contentVisible, contentVisible};
    ScopedObject props;
    // Optional content applies only to the form OC /name, where the name resolves in the
    // Properties resources.
    if (numArgs == 2 && args[0].isName("OC") && args[1].isName() &&
        resources->lookupProperties(args[1].getName(), props.get())) {
        bool inner = true;
        if (document && document->optionalContent() &&
            document->optionalContent()->isVisible(*props, &inner)) {
            // Visibility is ANDed, so a visible group nested in a hidden one stays hidden.
            contentVisible = contentVisible && inner;
        }
        // The kind is set even when isVisible fails, so the matching EMC still restores
        // visibility.
        entry.kind = MarkedContentKind::OptionalContent;
    } else if (numArgs == 2 && args[0].isName("Span") && args[1].isDict()) {
        ScopedObject text;
        args[1].getDict()->find("ActualText", text.get());
        // A non-string ActualText leaves the entry as Other, and no beginActualText is sent.
        if (text->isString()) {
            const ByteString* s = text->getString();
            std::vector<uint32_t> values =
                decodeTextString(s->data(), static_cast<size_t>(s->length()));
            device->beginActualText(state.get(), values.data(), values.size());
            entry.kind = MarkedContentKind::ActualText;
        }
    }
    // Every begin operator pushes exactly one entry, so each EMC pops the one opened by its match.
    entry.visible = contentVisible;
    markedContent.push_back(entry);
}

void ContentInterpreter::closeMarkedContent() {
    // An EMC with nothing open is only a warning, and visibility is left unchanged.
    if (markedContent.empty()) {
        reportError(ErrorCategory::SyntaxWarning, streamPos(), "Mismatched EMC operator");
        return;
    }
    MarkedContentEntry entry = markedContent.back();
    markedContent.pop_back();
    if (entry.kind == MarkedContentKind::OptionalContent) {
        // An EMC inside a hidden form may close a BDC of the page: the form stays hidden.
        contentVisible = entry.outerVisible && runVisible;
    } else if (entry.kind == MarkedContentKind::ActualText) {
        // Closes the beginActualText sent for this entry's Span.
        device->endActualText(state.get());
    }
}

void ContentInterpreter::markPoint(PdfObject* args, int numArgs) {
    // Mark points affect nothing else; they are only printed when commands are being printed.
    if (!printCommands) return;
    std::printf("  mark point: %s ", args[0].getName());
    if (numArgs == 2) args[1].print(stdout);
    std::printf("\n");
    std::fflush(stdout);
}
