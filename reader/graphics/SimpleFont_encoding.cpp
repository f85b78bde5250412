// Encodings and Unicode text of 8-bit fonts: base encoding, the embedded program's own
// encoding, Differences, glyph-name Unicode values, ToUnicode and unicodeToUnicode maps.
#include <cctype>
#include <cstring>

#include "reader/BuiltinEncodings.h"
#include "reader/Diagnostics.h"
#include "reader/GlyphNameToCode.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/ToUnicodeMap.h"
#include "reader/graphics/SimpleFont.h"

namespace {

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexLetter(char c) { return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A name of a letter and two hex digits, or of two hex digits, where one digit is a..f.
bool isHexLikeName(const char* n) {
    size_t len = std::strlen(n);
    if (len == 3 && std::isalpha(static_cast<unsigned char>(n[0])) && isHex(n[1]) && isHex(n[2]))
        return isHexLetter(n[1]) || isHexLetter(n[2]);
    if (len == 2 && isHex(n[0]) && isHex(n[1])) return isHexLetter(n[0]) || isHexLetter(n[1]);
    return false;
}

// The value of the leading digits in base (16 or 10), saturated above 0xFFFFFF; -1 when
// there is none.
int64_t leadingValue(const char* s, int base) {
    int64_t v = -1;
    for (; *s; ++s) {
        int d = isDigit(*s)                       ? *s - '0'
                : (base == 16 && isHexLetter(*s)) ? (*s | 0x20) - 'a' + 10
                                                  : -1;
        if (d < 0) break;
        v = std::min<int64_t>((v < 0 ? 0 : v) * base + d, 0x1000000);
    }
    return v;
}

// The Unicode value of a numeric glyph name (g65, 65, uni0041; G41 or Gab in a font that has
// hexadecimal names), or -1.
int64_t numericNameValue(const char* n, bool hexNamed) {
    size_t len = std::strlen(n);
    if (hexNamed && len == 3 && std::isalpha(static_cast<unsigned char>(n[0])) && isHex(n[1]) &&
        isHex(n[2]))
        return leadingValue(n + 1, 16);
    if (hexNamed && len == 2 && isHex(n[0]) && isHex(n[1])) return leadingValue(n, 16);
    if (!hexNamed && len >= 2 && len <= 4 && isDigit(n[0]) && isDigit(n[1]))
        return leadingValue(n, 10);
    if (len >= 3 && len <= 5 && isDigit(n[1]) && isDigit(n[2])) return leadingValue(n + 1, 10);
    if (len >= 4 && len <= 6 && isDigit(n[2]) && isDigit(n[3])) return leadingValue(n + 2, 10);
    if (len >= 7 && std::strncmp(n, "uni", 3) == 0 && isHex(n[3]) && isHex(n[4]) && isHex(n[5]) &&
        isHex(n[6]))
        return leadingValue(n + 3, 16);
    return -1;
}

// Six capital letters and "+": the tag of a subset font's name.
bool hasSubsetTag(const ByteString& name) {
    if (name.length() < 7 || name.at(6) != '+') return false;
    for (int i = 0; i < 6; ++i) {
        if (name.at(i) < 'A' || name.at(i) > 'Z') return false;
    }
    return true;
}

}  // namespace

bool SimpleFont::isDingbats() const {
    if (substitute_) return std::strcmp(substitute_->standard, "ZapfDingbats") == 0;
    if (!name_) return false;
    static constexpr char kFamily[] = "ZapfDingbats";
    const int32_t start = hasSubsetTag(*name_) ? 7 : 0;
    return name_->length() - start >= int32_t{sizeof kFamily - 1} &&
           std::memcmp(name_->data() + start, kFamily, sizeof kFamily - 1) == 0;
}

const char* const* SimpleFont::baseEncodingFromDict(PdfDict* dict) {
    ScopedObject enc, base;
    PdfObject* nameObj = dict->find("Encoding", enc.get());
    if (enc->isDict()) nameObj = enc->getDict()->find("BaseEncoding", base.get());
    if (nameObj->isName("MacRomanEncoding")) {
        hasEncoding_ = usesMacRoman_ = true;
        return kMacRomanEncoding;
    }
    if (nameObj->isName("MacExpertEncoding")) {
        hasEncoding_ = true;
        return kMacExpertEncoding;
    }
    if (nameObj->isName("WinAnsiEncoding")) {
        hasEncoding_ = true;
        return kWinAnsiEncoding;
    }
    return nullptr;
}

void SimpleFont::buildEncoding(XrefTable* xref, PdfDict* dict, const BuiltinFontMetrics* builtin) {
    const char* const* base = baseEncodingFromDict(dict);
    bool fromProgram = false;
    if (embeddedRef_.num >= 0) fromProgram = readProgramEncoding(xref, base == nullptr);
    if (!fromProgram) {
        if (!base && builtin && embeddedRef_.num < 0) {
            base = builtin->encoding;
            hasEncoding_ = true;
        } else if (!base) {
            base = type_ == FontProgramType::TrueType ? kWinAnsiEncoding : kStandardEncoding;
        }
        for (int code = 0; code < 256; ++code) names_[code] = base[code];
    }
    applyDifferences(dict);
}

void SimpleFont::setOwnedName(int code, const char* name) {
    ownedNames_[code] = name;
    names_[code] = ownedNames_[code].c_str();
    owned_[code] = true;
}

// Integers set the current code (a 64-bit counter); names fill codes 0..255 and advance it.
void SimpleFont::applyDifferences(PdfDict* dict) {
    ScopedObject enc, diffs;
    if (!dict->find("Encoding", enc.get())->isDict() ||
        !enc->getDict()->find("Differences", diffs.get())->isArray())
        return;
    hasEncoding_ = true;
    PdfArray* arr = diffs->getArray();
    int64_t code = 0;
    for (int32_t i = 0; i < arr->length(); ++i) {
        ScopedObject e;
        arr->get(i, e.get());
        if (e->isInt()) {
            code = e->getInt();
        } else if (e->isName()) {
            if (code >= 0 && code <= 255) setOwnedName(static_cast<int>(code), e->getName());
            ++code;
        } else {
            reportError(ErrorCategory::SyntaxError, -1,
                        "Wrong type in font encoding resource differences ({0:s})", e->kindName());
        }
    }
}

void SimpleFont::buildUnicodeMap(PdfDict* dict) {
    uint32_t unicode[256] = {};
    bool missing = false, hexNamed = false;
    const bool dingbats = isDingbats();
    for (int code = 0; code < 256; ++code) {
        const char* n = names_[code];
        if (!n) continue;
        // A Dingbats font's names (a1, a12, a202 ...) are its own list's, else the glyph list's;
        // it has no others, so none of its names counts as missing: the hexadecimal, numeric
        // and unknown-name rules below never apply to it.
        if (dingbats) unicode[code] = dingbatsGlyphUnicode(n);
        if (unicode[code] == 0) unicode[code] = glyphNameUnicode(n);
        if (unicode[code] == 0 && !dingbats && std::strcmp(n, ".notdef") != 0) {
            missing = true;
            hexNamed = hexNamed || isHexLikeName(n);
        }
    }
    if (missing && mapsNumericGlyphNames()) {
        mapNumericNames(unicode, hexNamed);
    } else if (missing && mapsUnknownGlyphNames()) {
        for (uint32_t code = 0; code < 256; ++code) {
            if (unicode[code] == 0) unicode[code] = code;
        }
    }
    map_ = ToUnicodeMap::fromByteTable(unicode);
    map_ = loadToUnicode(dict, 8, std::move(map_));
    if (name_) applyUnicodeToUnicode();
}

void SimpleFont::mapNumericNames(uint32_t* unicode, bool hexNamed) const {
    for (int code = 0; code < 256; ++code) {
        const char* n = names_[code];
        if (!n || unicode[code] != 0 || std::strcmp(n, ".notdef") == 0) continue;
        int64_t v = numericNameValue(n, hexNamed);
        if (v >= 0 && v <= 0xFFFF) unicode[code] = static_cast<uint32_t>(v);
    }
}

// A configured unicodeToUnicode map for the font's name replaces each code's first value.
void SimpleFont::applyUnicodeToUnicode() {
    SharedRef<ToUnicodeMap> u = unicodeToUnicodeFor(*name_);
    if (!u || !map_) return;
    uint32_t zeros[256] = {};
    SharedRef<ToUnicodeMap> mapped = ToUnicodeMap::fromByteTable(zeros);
    for (uint32_t code = 0; code < 256; ++code) {
        uint32_t first[ToUnicodeMap::kMaxValues], values[ToUnicodeMap::kMaxValues];
        if (map_->lookup(code, first, ToUnicodeMap::kMaxValues) < 1) continue;
        int n = u->lookup(first[0], values, ToUnicodeMap::kMaxValues);
        if (n > 0) mapped->assign(code, values, n);
    }
    map_ = std::move(mapped);
}
