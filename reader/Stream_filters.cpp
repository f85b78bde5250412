// The filter chain and the filter factory: one table maps filter names to decoder makers.
#include <cstring>

#include "reader/Ascii85Decoder.h"
#include "reader/AsciiHexDecoder.h"
#include "reader/Diagnostics.h"
#include "reader/EmptyStream.h"
#include "reader/FlateDecoder.h"
#include "reader/LzwDecoder.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/RunLengthDecoder.h"
#include "reader/Stream.h"
#include "reader/decoders/JpxDecoder.h"
#include "reader/decoders/CcittFaxDecoder.h"
#include "reader/decoders/DctDecoder.h"
#include "reader/decoders/Jbig2Decoder.h"

namespace {

// An Int parameter, or the default when the dictionary is missing or the entry is no Int.
int intParam(const PdfDict* params, const char* key, int dflt) {
    // A null dictionary gives every default, so makers accept streams without parameters.
    if (!params) return dflt;
    PdfObject v;
    params->find(key, &v);
    int r = v.isInt() ? v.getInt() : dflt;
    // find filled v, which is released once its int has been copied out.
    v.release();
    return r;
}

Stream* makeAsciiHex(Stream* src, const PdfDict*) { return new AsciiHexDecoder(src); }
Stream* makeAscii85(Stream* src, const PdfDict*) { return new Ascii85Decoder(src); }
Stream* makeRunLength(Stream* src, const PdfDict*) { return new RunLengthDecoder(src); }

// Missing parameters default to Predictor 1, Columns 1, Colors 1 and BitsPerComponent 8, and for
// LZW also EarlyChange 1.
Stream* makeLzw(Stream* src, const PdfDict* p) {
    return new LzwDecoder(src, intParam(p, "Predictor", 1), intParam(p, "Columns", 1),
                          intParam(p, "Colors", 1), intParam(p, "BitsPerComponent", 8),
                          intParam(p, "EarlyChange", 1));
}

Stream* makeFlate(Stream* src, const PdfDict* p) {
    return new FlateDecoder(src, intParam(p, "Predictor", 1), intParam(p, "Columns", 1),
                            intParam(p, "Colors", 1), intParam(p, "BitsPerComponent", 8));
}

Stream* makeJpx(Stream* src, const PdfDict*) { return new JpxDecoder(src); }

// createFilter searches this table in order. JBIG2 and JPX have no abbreviation and match only
// their full names.
const FilterEntry filters[] = {
    {"ASCIIHexDecode", "AHx", makeAsciiHex},
    {"ASCII85Decode", "A85", makeAscii85},
    {"LZWDecode", "LZW", makeLzw},
    {"RunLengthDecode", "RL", makeRunLength},
    {"CCITTFaxDecode", "CCF", makeCcittFaxDecoder},
    {"DCTDecode", "DCT", makeDctDecoder},
    {"FlateDecode", "Fl", makeFlate},
    {"JBIG2Decode", nullptr, Jbig2Decoder::make},
    {"JPXDecode", nullptr, makeJpx},
};

}  // namespace

const FilterEntry* Stream::filterTable(int* count) {
    *count = static_cast<int>(sizeof filters / sizeof filters[0]);
    return filters;
}

Stream* Stream::createFilter(const char* name, Stream* source, const PdfObject* params) {
    // Anything but a dictionary reaches the maker as null.
    const PdfDict* p = params && params->isDict() ? params->getDict() : nullptr;
    for (const FilterEntry& e : filters) {
        // Either form matches, so /Fl and /FlateDecode give the same decoder.
        if (std::strcmp(name, e.name) == 0 || (e.shortName && std::strcmp(name, e.shortName) == 0))
            return e.make(source, p);
    }
    reportError(ErrorCategory::SyntaxError, -1, "Unknown filter '{0:s}'", name);
    // source is still taken over, here by the EmptyStream, so the chain keeps a single owner.
    return new EmptyStream(source);
}

Stream* Stream::buildFilterChain(Stream* stream, const PdfObject* dictObj) {
    // Without a dictionary no filter applies and the stream is returned as it is.
    if (!dictObj || !dictObj->isDict()) return stream;
    const PdfDict* dict = dictObj->getDict();
    ScopedObject filter, params;
    dict->find("Filter", filter.get());
    // The abbreviated keys /F and /DP are consulted only when the full key is missing or null.
    if (filter->isNull()) dict->find("F", filter.reset());
    dict->find("DecodeParms", params.get());
    if (params->isNull()) dict->find("DP", params.reset());

    // A single name takes the parameters as they stand, and createFilter uses them only if they
    // are a dictionary.
    if (filter->isName()) return createFilter(filter->getName(), stream, params.get());
    // A /Filter that is neither a name nor an array leaves the stream undecoded.
    if (!filter->isArray()) return stream;
    const PdfArray* names = filter->getArray();
    // Example: an array of 33 names exceeds maxFilterChain (32), and the whole stream then reads
    // as empty.
    if (names->length() > maxFilterChain) {
        reportError(ErrorCategory::SyntaxError, -1, "Too many filters ({0:d})", names->length());
        return new EmptyStream(stream);
    }
    for (int32_t i = 0; i < names->length(); ++i) {
        ScopedObject name, parm;
        names->get(i, name.get());
        // Filter i pairs with parameter entry i. When /DecodeParms is a single dictionary rather
        // than an array, no filter of an array uses it.
        if (params->isArray()) {
            params->getArray()->get(i, parm.get());
        } else {
            parm->makeNull();
        }
        if (name->isName()) {
            // Each decoder wraps the previous one, so the first name is undone first and the last
            // name becomes the outermost stream.
            stream = createFilter(name->getName(), stream, parm.get());
        } else {
            reportError(ErrorCategory::SyntaxError, -1, "Bad filter name");
            // A bad entry empties the chain from here on, and later names still wrap the empty
            // stream.
            stream = new EmptyStream(stream);
        }
    }
    return stream;
}
