/*
 * Builds an 8-bit font from its dictionary. The constructor runs a fixed sequence: standard-font
 * substitution, metrics, font matrix, Type 3 entries, encoding, Unicode map, then widths. Later
 * steps read what earlier ones set: widths use the glyph names from the encoding and, for Type 3,
 * the font matrix. nextChar then consumes one byte per code and returns its width from the table.
 */
#include "reader/graphics/SimpleFont.h"

#include <cmath>
#include <cstring>

#include "reader/BuiltinFontMetrics.h"
#include "reader/Diagnostics.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/ToUnicodeMap.h"

namespace {

// Keeps the standard fonts' width tables built while a font reads them (they need no
// configuration).
class BuiltinWidthsInUse {
  public:
    // initAll and freeAll are paired by scope, so the tables stay built only while builtinWidths
    // looks names up.
    BuiltinWidthsInUse() { BuiltinFontMetrics::initAll(); }
    ~BuiltinWidthsInUse() { BuiltinFontMetrics::freeAll(); }
    BuiltinWidthsInUse(const BuiltinWidthsInUse&) = delete;
    BuiltinWidthsInUse& operator=(const BuiltinWidthsInUse&) = delete;
};

// Each of the first count elements of the array entry key that is a number replaces its slot
// (times scale).
void readNumberArray(PdfDict* dict, const char* key, int count, double scale, double* out) {
    ScopedObject arr;
    if (!dict->find(key, arr.get())->isArray()) return;
    PdfArray* a = arr->getArray();
    for (int32_t i = 0; i < count && i < a->length(); ++i) {
        ScopedObject e;
        if (a->get(i, e.get())->isNum()) out[i] = e->getNum() * scale;
    }
}

}  // namespace

SimpleFont::SimpleFont(XrefTable* xref, const char* tag, ObjectRef ref,
                       std::unique_ptr<ByteString> name, FontProgramType type,
                       ObjectRef embeddedRef, PdfDict* fontDict)
    : PdfFont(tag, ref, std::move(name), type, embeddedRef) {
    // Both start as Null, so fonts other than Type 3 keep Null here.
    charProcs_->makeNull();
    resources_->makeNull();
    findSubstitute();
    const BuiltinFontMetrics* builtin =
        substitute_ ? BuiltinFontMetrics::find(substitute_->standard) : nullptr;
    auto setBuiltinMetrics = [&] {
        // Built-in metrics are in thousandths of text space: an ascent of 718 becomes 0.718.
        ascent_ = builtin->ascent * 0.001;
        descent_ = builtin->descent * 0.001;
        for (int i = 0; i < 4; ++i) bbox_[i] = builtin->bbox[i] * 0.001;
    };
    if (builtin) setBuiltinMetrics();
    // Descriptor values can replace the built-in metrics set just above.
    loadDescriptorValues(fontDict);
    if (builtin && embeddedRef_.num < 0)
        setBuiltinMetrics();  // a standard font's descriptor is not trusted
    // The font matrix is read before widths, because Type 3 widths are scaled by fontMatrix_[0].
    readFontMatrix(fontDict);
    if (type_ == FontProgramType::Type3) readType3Entries(fontDict);
    // The encoding fills names_, which both the Unicode map and the built-in widths depend on.
    buildEncoding(xref, fontDict, builtin);
    buildUnicodeMap(fontDict);
    readWidths(fontDict, builtin);
    ok_ = true;
}

SimpleFont::~SimpleFont() = default;

// The name without blanks, binary-searched among the alternative names.
void SimpleFont::findSubstitute() {
    // Blanks are dropped before the search, so "Times New Roman" searches as "TimesNewRoman".
    if (!name_) return;
    ByteString n;
    for (int32_t i = 0; i < name_->length(); ++i) {
        if (name_->at(i) != ' ') n.appendChar(name_->at(i));
    }
    // The search relies on kBase14Substitutes being sorted by alternative in compareCStr order
    // with at least one entry. lo ends at the last entry not greater than n, and only an exact
    // match is accepted.
    int lo = 0, hi = kBase14SubstituteCount;
    while (hi - lo > 1) {
        int mid = (lo + hi) / 2;
        if (n.compareCStr(kBase14Substitutes[mid].alternative) < 0)
            hi = mid;
        else
            lo = mid;
    }
    if (n.compareCStr(kBase14Substitutes[lo].alternative) == 0)
        substitute_ = &kBase14Substitutes[lo];
}

void SimpleFont::readFontMatrix(PdfDict* dict) {
    readNumberArray(dict, "FontMatrix", 6, 1.0, fontMatrix_);
}

void SimpleFont::readType3Entries(PdfDict* dict) {
    readNumberArray(dict, "FontBBox", 4, 1.0, bbox_);
    if (!dict->find("CharProcs", charProcs_.reset())->isDict()) {
        reportError(ErrorCategory::SyntaxError, -1,
                    "Missing or invalid CharProcs dictionary in Type 3 font");
        charProcs_.reset()->makeNull();
    }
    if (!dict->find("Resources", resources_.reset())->isDict()) resources_.reset()->makeNull();
}

int SimpleFont::nextChar(const char* bytes, int length, uint32_t* code, uint32_t* unicode,
                         int unicodeCapacity, int* unicodeCount, double* dx, double* dy, double* ox,
                         double* oy) const {
    // Empty input yields no character through noChar.
    if (length <= 0) return noChar(code, unicodeCount, dx, dy, ox, oy);
    *code = static_cast<unsigned char>(bytes[0]);
    *unicodeCount = map_ ? map_->lookup(*code, unicode, unicodeCapacity) : 0;
    *dx = widths_[*code];
    *dy = 0;
    *ox = *oy = 0;
    return 1;
}

PdfObject* SimpleFont::charProc(int code, PdfObject* out) const {
    // Codes are masked to 0..255, and a code without a glyph name gives Null.
    const char* glyph = names_[code & 0xFF];
    if (glyph && charProcs_->isDict()) return charProcs_->getDict()->find(glyph, out);
    return out->makeNull();
}

PdfDict* SimpleFont::resources() const {
    return resources_->isDict() ? resources_->getDict() : nullptr;
}

// Widths in text-space units: /Widths over FirstChar..LastChar, else the standard font's
// metrics, else those of the Latin standard font that the descriptor flags suggest.
void SimpleFont::readWidths(PdfDict* dict, const BuiltinFontMetrics* builtin) {
    // Each code starts at MissingWidth in thousandths, so entries the steps below do not set keep
    // that value.
    for (double& w : widths_) w = missingWidth_ * 0.001;
    ScopedObject v;
    int32_t first = 0, last = 255;
    // A FirstChar or LastChar outside 0..255 is ignored, and the default 0 or 255 is kept.
    if (dict->find("FirstChar", v.get())->isInt() && v->getInt() >= 0 && v->getInt() <= 255)
        first = v->getInt();
    if (dict->find("LastChar", v.reset())->isInt() && v->getInt() >= 0 && v->getInt() <= 255)
        last = v->getInt();
    // Type 3 widths are in glyph space and are scaled by the matrix's x scale. Other fonts use
    // thousandths.
    double mult = type_ == FontProgramType::Type3 ? fontMatrix_[0] : 0.001;
    if (dict->find("Widths", v.reset())->isArray()) {
        PdfArray* arr = v->getArray();
        flags_ |= kFixedPitch;
        // A short array pulls last in. For example, first 32, last 126 and ten widths make last
        // 41.
        if (arr->length() < last - first + 1) last = first + arr->length() - 1;
        for (int32_t code = first; code <= last; ++code) {
            ScopedObject w;
            if (!arr->get(code - first, w.get())->isNum()) continue;
            widths_[code] = w->getNum() * mult;
            // The fixed-pitch flag is cleared as soon as any width differs from the first code's
            // width by more than 0.00001.
            if (std::fabs(widths_[code] - widths_[first]) > 0.00001) flags_ &= ~kFixedPitch;
        }
        return;
    }
    if (builtin) {
        builtinWidths(builtin);
        return;
    }
    // The fallback is picked from flags. The base is 0 for fixed pitch, 8 for serif and 4
    // otherwise, plus 2 for bold and 1 for italic, so serif bold italic gives 11.
    int index = (flags_ & kFixedPitch) ? 0 : (flags_ & kSerif) ? 8 : 4;
    index += ((flags_ & kBold) ? 2 : 0) + ((flags_ & kItalic) ? 1 : 0);
    if (const BuiltinFontMetrics* sub = base14SubstituteFont(index)) builtinWidths(sub);
}

void SimpleFont::builtinWidths(const BuiltinFontMetrics* metrics) {
    BuiltinWidthsInUse inUse;
    const BuiltinWidthTable* table = metrics->widths;
    if (!table) return;
    int w;
    // Code 32 gets the "space" width first. A name-based match for code 32 in the loop below
    // replaces it.
    if (table->lookup("space", &w)) widths_[32] = w * 0.001;
    for (int code = 0; code < 256; ++code) {
        if (names_[code] && table->lookup(names_[code], &w)) widths_[code] = w * 0.001;
    }
}
