/*
 * Shared base of the two font kinds: create reads the BaseFont name, detects the program type and
 * picks CidFont or SimpleFont. The protected loaders give subclasses the descriptor values,
 * ToUnicode maps and embedded program bytes. Both stream loaders read through readCapped under one
 * process-wide byte cap, and the glyph-name helpers defer to the current engine configuration when
 * there is one.
 */
#include "reader/graphics/PdfFont.h"

#include <atomic>
#include <cmath>

#include "reader/Diagnostics.h"
#include "reader/EngineConfig.h"
#include "reader/GlyphNameToCode.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/Stream.h"
#include "reader/ToUnicodeMap.h"
#include "reader/graphics/CidFont.h"
#include "reader/graphics/SimpleFont.h"

namespace {

// Atomic so the cap can be changed and read from any thread; starts at kMaxStreamBytes.
std::atomic<int64_t> streamCap{PdfFont::kMaxStreamBytes};

// Reads a whole stream object into out, growing geometrically, at most cap bytes. False when
// the stream holds more than cap bytes (out then keeps the first cap bytes).
bool readCapped(Stream* stream, int64_t cap, std::vector<uint8_t>* out) {
    out->clear();
    stream->restart();
    bool complete = true;
    uint8_t chunk[4096];
    for (;;) {
        int32_t n = stream->readBlock(chunk, sizeof chunk);
        if (n <= 0) break;
        // With cap 10000 and 8192 bytes held, a 4096-byte block leaves room 1808: those bytes are
        // kept and the read stops as incomplete.
        int64_t room = cap - static_cast<int64_t>(out->size());
        if (n > room) {
            out->insert(out->end(), chunk, chunk + room);
            complete = false;
            break;
        }
        out->insert(out->end(), chunk, chunk + n);
    }
    // The stream is finished whether or not it was truncated.
    stream->finish();
    return complete;
}

}  // namespace

int64_t PdfFont::setStreamByteCap(int64_t bytes) { return streamCap.exchange(bytes); }

int64_t PdfFont::streamByteCap() { return streamCap.load(); }

PdfFont::PdfFont(const char* tag, ObjectRef ref, std::unique_ptr<ByteString> name,
                 FontProgramType type, ObjectRef embeddedRef)
    : tag_(tag), ref_(ref), name_(std::move(name)), type_(type), embeddedRef_(embeddedRef) {}

PdfFont::~PdfFont() = default;

std::unique_ptr<PdfFont> PdfFont::create(XrefTable* xref, const char* tag, int32_t num, int32_t gen,
                                         PdfDict* fontDict) {
    std::unique_ptr<ByteString> name;
    // BaseFont may be stored as a reference, so it is resolved; any non-name value leaves name
    // null.
    if (const PdfObject* base = fontDict->peek("BaseFont")) {
        ScopedObject resolved;
        base->resolve(xref, resolved.get());
        if (resolved->isName()) name = std::make_unique<ByteString>(resolved->getName());
    }
    ObjectRef embedded{-1, -1};
    FontProgramType type = detectProgramType(xref, fontDict, &embedded);
    ObjectRef ref{num, gen};
    // A Type 0 font is CID-keyed whatever program it embeds (or when none is recognised).
    ScopedObject subtype;
    fontDict->find("Subtype", subtype.get());
    if (isCidProgramType(type) || subtype->isName("Type0"))
        return std::make_unique<CidFont>(xref, tag, ref, std::move(name), type, embedded, fontDict);
    return std::make_unique<SimpleFont>(xref, tag, ref, std::move(name), type, embedded, fontDict);
}

void PdfFont::loadDescriptorValues(PdfDict* dict) {
    // Defaults are set first, so a dictionary without a FontDescriptor still ends with flags
    // kSerif and zero missing width.
    flags_ = kSerif;
    missingWidth_ = 0;
    ScopedObject desc;
    if (!dict->find("FontDescriptor", desc.get())->isDict()) return;
    PdfDict* d = desc->getDict();
    ScopedObject v;
    if (d->find("Flags", v.get())->isInt()) flags_ = static_cast<uint32_t>(v->getInt());
    // v.reset() reuses one object for each lookup in turn.
    if (d->find("FontName", v.reset())->isName())
        embeddedName_ = std::make_unique<ByteString>(v->getName());
    if (d->find("MissingWidth", v.reset())->isNum()) missingWidth_ = v->getNum();
    if (d->find("Ascent", v.reset())->isNum()) {
        // Glyph units to text space: 905 becomes 0.905, while zero or 3 and above (4000, say)
        // keeps the previous ascent.
        double a = std::fabs(v->getNum() * 0.001);
        if (a != 0 && a < 3) ascent_ = a;
    }
    if (d->find("Descent", v.reset())->isNum()) {
        // Forced negative whatever sign is stored: 212 and -212 both give -0.212.
        double a = -std::fabs(v->getNum() * 0.001);
        if (a != 0 && a > -3) descent_ = a;
    }
    if (d->find("FontBBox", v.reset())->isArray()) {
        PdfArray* box = v->getArray();
        // Up to four entries; a non-number keeps that corner's previous value.
        for (int32_t i = 0; i < 4 && i < box->length(); ++i) {
            ScopedObject e;
            if (box->get(i, e.get())->isNum()) bbox_[i] = e->getNum() * 0.001;
        }
    }
}

SharedRef<ToUnicodeMap> PdfFont::loadToUnicode(PdfDict* dict, int codeBits,
                                               SharedRef<ToUnicodeMap> map) {
    ScopedObject obj;
    if (!dict->find("ToUnicode", obj.get())->isStream()) return map;
    std::vector<uint8_t> bytes;
    // An oversized stream is dropped rather than parsed in part, and the incoming map is returned
    // unchanged.
    if (!readCapped(obj->getStream(), streamByteCap(), &bytes)) {
        reportError(ErrorCategory::SyntaxError, -1, "ToUnicode stream is too large");
        return map;
    }
    ByteString text(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<int32_t>(bytes.size()));
    if (map) {
        map->mergeCMapText(text, codeBits);
        return map;
    }
    return ToUnicodeMap::fromCMapText(text, codeBits);
}

bool PdfFont::loadEmbeddedProgram(XrefTable* xref, std::vector<uint8_t>* out) {
    out->clear();
    ScopedObject obj;
    ScopedObject ref;
    // Rebuilds a reference from the stored number and generation and resolves it.
    ref->makeRef(embeddedRef_.num, embeddedRef_.gen);
    ref->resolve(xref, obj.get());
    if (!obj->isStream()) {
        reportError(ErrorCategory::SyntaxError, -1, "Embedded font file is not a stream");
        // Number -1 marks the font as having no usable embedded program.
        embeddedRef_.num = -1;
        return false;
    }
    // Truncation is reported, but the call still returns true with the first cap bytes in out.
    if (!readCapped(obj->getStream(), streamByteCap(), out))
        reportError(ErrorCategory::SyntaxError, -1, "Embedded font file is too large");
    return true;
}

uint32_t PdfFont::glyphNameUnicode(const char* name) {
    EngineConfig* config = currentEngineConfig();
    // Without a configuration, glyph names go through the built-in table, numeric names are mapped
    // and unknown ones are not.
    return config ? config->unicodeForGlyphName(name) : builtinGlyphUnicode(name);
}

bool PdfFont::mapsNumericGlyphNames() {
    EngineConfig* config = currentEngineConfig();
    return config ? config->mapsNumericGlyphNames() : true;
}

bool PdfFont::mapsUnknownGlyphNames() {
    EngineConfig* config = currentEngineConfig();
    return config ? config->mapsUnknownGlyphNames() : false;
}

SharedRef<ToUnicodeMap> PdfFont::unicodeToUnicodeFor(const ByteString& fontName) {
    EngineConfig* config = currentEngineConfig();
    return config ? config->unicodeToUnicodeFor(fontName) : SharedRef<ToUnicodeMap>();
}

int PdfFont::noChar(uint32_t* code, int* unicodeCount, double* dx, double* dy, double* ox,
                    double* oy) {
    *code = 0;
    *unicodeCount = 0;
    *dx = *dy = *ox = *oy = 0;
    return 0;
}
