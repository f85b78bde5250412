/*
 * Builds a composite font from a Type 0 font dictionary and the first element of its
 * DescendantFonts. The constructor reads the parts in a fixed order: descriptor values, then the
 * CIDSystemInfo collection, the Unicode map, the CMap, the CIDToGIDMap (TrueType-based types
 * only), widths and vertical metrics. The Unicode map and the CMap both need collection_, so the
 * collection is read first. ok_ is set only when the collection and the CMap load. nextChar then
 * decodes one character per call: the CMap gives code and CID, the Unicode map gives text, and the
 * metrics give the advance and the vertical origin.
 */
#include "reader/graphics/CidFont.h"

#include "reader/Diagnostics.h"
#include "reader/EngineConfig.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/Stream.h"

namespace {

void syntaxError(const char* msg) { reportError(ErrorCategory::SyntaxError, -1, msg); }

}  // namespace

CidFont::CidFont(XrefTable* /*xref*/, const char* tag, ObjectRef ref,
                 std::unique_ptr<ByteString> name, FontProgramType type, ObjectRef embeddedRef,
                 PdfDict* fontDict)
    : PdfFont(tag, ref, std::move(name), type, embeddedRef) {
    ScopedObject descendants, descendant;
    // A non-array and an empty array are treated alike. Both return before ok_ is set.
    if (!fontDict->find("DescendantFonts", descendants.get())->isArray() ||
        descendants->getArray()->length() == 0) {
        syntaxError("Missing or empty DescendantFonts entry in Type 0 font");
        return;
    }
    if (!descendants->getArray()->get(0, descendant.get())->isDict()) {
        syntaxError("Bad descendant font in Type 0 font");
        return;
    }
    PdfDict* desc = descendant->getDict();
    loadDescriptorValues(desc);
    // Failing here or in readCMap leaves ok_ false. A missing Unicode map only produces a
    // diagnostic.
    if (!readCollection(desc)) return;
    readUnicodeMap(fontDict);
    if (!readCMap(fontDict)) return;
    // For every other font type cidToGid_ stays empty.
    if (type_ == FontProgramType::CidType2 || type_ == FontProgramType::CidType2OpenType)
        readCidToGid(desc);
    readWidths(desc);
    readVerticalMetrics(desc);
    ok_ = true;
}

CidFont::~CidFont() = default;

// Appends "Registry-Ordering" to collection_. For example, Registry "Adobe" and Ordering "Japan1"
// give "Adobe-Japan1". Both entries must be strings, otherwise nothing is appended and the caller
// stops.
bool CidFont::readCollection(PdfDict* descendant) {
    ScopedObject info, registry, ordering;
    if (!descendant->find("CIDSystemInfo", info.get())->isDict()) {
        syntaxError("Missing CIDSystemInfo dictionary in Type 0 descendant font");
        return false;
    }
    if (!info->getDict()->find("Registry", registry.get())->isString() ||
        !info->getDict()->find("Ordering", ordering.get())->isString()) {
        syntaxError("Invalid CIDSystemInfo dictionary in Type 0 descendant font");
        return false;
    }
    collection_.appendString(*registry->getString())
        .appendChar('-')
        .appendString(*ordering->getString());
    return true;
}

// The font's ToUnicode stream (by code), else the collection's map (by CID).
void CidFont::readUnicodeMap(PdfDict* fontDict) {
    map_ = loadToUnicode(fontDict, 16, {});
    // With no ToUnicode map, lookups switch from character code to CID and fall back to a map for
    // the collection.
    if (!map_) {
        ctuUsesCharCode_ = false;
        // These two collections map each CID to itself.
        if (collection_.compareCStr("Adobe-Identity") == 0 ||
            collection_.compareCStr("Adobe-UCS") == 0) {
            map_ = ToUnicodeMap::makeIdentity();
        } else if (EngineConfig* config = currentEngineConfig()) {
            // With no engine configuration, map_ stays null and the diagnostic below is reported.
            map_ = config->cidToUnicodeFor(collection_);
        }
        if (!map_)
            reportError(ErrorCategory::SyntaxError, -1, "Unknown character collection '{0:t}'",
                        &collection_);
    }
    // Runs whichever map was chosen, including none.
    if (name_) applyUnicodeToUnicode();
}

// A configured unicodeToUnicode map for the font's name replaces each code's first value.
// The existing map may be shared (a collection's map sits in the configuration's cache), so
// the result is a new map.
void CidFont::applyUnicodeToUnicode() {
    SharedRef<ToUnicodeMap> u = unicodeToUnicodeFor(*name_);
    if (!u) return;
    // With no base map, the configured map is used as it stands.
    if (!map_) {
        map_ = std::move(u);
        return;
    }
    uint32_t zeros[256] = {};
    // A new map is built instead of editing map_, which may be shared.
    SharedRef<ToUnicodeMap> mapped = ToUnicodeMap::fromByteTable(zeros);
    uint32_t values[ToUnicodeMap::kMaxValues], replaced[ToUnicodeMap::kMaxValues];
    // Only codes below directLength are carried over, and codes without a value are skipped. Only
    // a code's first value is looked up in u. For example, if code 5 maps to {A, B} and u maps A
    // to {X}, the new map gives 5 → {X}. If u has no entry for A, 5 keeps {A, B}.
    for (size_t code = 0; code < map_->directLength(); ++code) {
        uint32_t c = static_cast<uint32_t>(code);
        int n = map_->lookup(c, values, ToUnicodeMap::kMaxValues);
        if (n < 1) continue;
        int m = u->lookup(values[0], replaced, ToUnicodeMap::kMaxValues);
        if (m > 0)
            mapped->assign(c, replaced, m);
        else
            mapped->assign(c, values, n);
    }
    map_ = std::move(mapped);
}

// The Encoding entry is passed as it stands to CMap::load together with the collection. The result
// is false when the load gives no CMap.
bool CidFont::readCMap(PdfDict* fontDict) {
    ScopedObject enc;
    fontDict->find("Encoding", enc.get());
    if (enc->isNull()) {
        syntaxError("Missing Encoding entry in Type 0 font");
        return false;
    }
    cmap_ = CMap::load(collection_, *enc.get());
    return static_cast<bool>(cmap_);
}

// Big-endian 16-bit glyph numbers; a lone last byte is dropped.
void CidFont::readCidToGid(PdfDict* descendant) {
    ScopedObject obj;
    descendant->find("CIDToGIDMap", obj.get());
    // When the entry is absent or the name Identity, nothing is read and cidToGid_ stays empty.
    if (obj->isStream()) {
        Stream* s = obj->getStream();
        s->restart();
        int hi, lo;
        // The nth pair lands at index n. For example, bytes 0x01 0x2C give glyph 300. Reading
        // stops at kMaxCidToGid entries or at the end of the stream.
        while (cidToGid_.size() < kMaxCidToGid && (hi = s->readByte()) >= 0 &&
               (lo = s->readByte()) >= 0)
            cidToGid_.push_back(static_cast<uint32_t>(hi << 8 | lo));
        s->finish();
    } else if (!obj->isName("Identity") && !obj->isNull()) {
        syntaxError("Invalid CIDToGIDMap entry in CID font");
    }
}

// Returns the number of bytes consumed. Empty input goes to noChar. Without a CMap, exactly one
// byte is consumed, with code 0, no Unicode and a zero advance.
int CidFont::nextChar(const char* bytes, int length, uint32_t* code, uint32_t* unicode,
                      int unicodeCapacity, int* unicodeCount, double* dx, double* dy, double* ox,
                      double* oy) const {
    if (length <= 0) return noChar(code, unicodeCount, dx, dy, ox, oy);
    if (!cmap_) {
        *code = 0;
        *unicodeCount = 0;
        *dx = *dy = 0;
        return 1;
    }
    int used = 0;
    uint32_t cid = cmap_->lookupCid(bytes, length, code, &used);
    *unicodeCount =
        map_ ? map_->lookup(ctuUsesCharCode_ ? *code : cid, unicode, unicodeCapacity) : 0;
    // When nothing maps and mapsUnknownGlyphNames() holds, the CID itself becomes the single
    // Unicode value.
    if (*unicodeCount == 0 && unicodeCapacity >= 1 && mapsUnknownGlyphNames()) {
        unicode[0] = cid;
        *unicodeCount = 1;
    }
    // Vertical example: CID 10 with W width 1.0 and no W2 range gives dy -1.0, ox 0.5 and oy 0.88,
    // taken from the member defaults unless DW2 set them.
    if (cmap_->writingMode() == 0) {
        *dx = cidWidth(cid);
        *dy = 0;
        *ox = *oy = 0;
    } else {
        // The vertical origin's default x is half the glyph's own horizontal width.
        const CidVerticalMetricsRange* v = findVertical(cid);
        *dx = 0;
        *dy = v ? v->height : defaultHeight_;
        *ox = v ? v->originX : cidWidth(cid) / 2;
        *oy = v ? v->originY : defaultOriginY_;
    }
    return used;
}
