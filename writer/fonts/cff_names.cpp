#include "writer/fonts/cff_names.h"

#include "reader/SfntTables.h"

namespace {

// The predefined strings of CFF data (string ids 0 to 390).
const char* const kStandardStrings[391] = {
    ".notdef", "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand",
    "quoteright", "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period",
    "slash", "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine",
    "colon", "semicolon", "less", "equal", "greater", "question", "at", "A", "B", "C", "D", "E",
    "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X",
    "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore",
    "quoteleft", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p",
    "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "braceleft", "bar", "braceright",
    "asciitilde", "exclamdown", "cent", "sterling", "fraction", "yen", "florin", "section",
    "currency", "quotesingle", "quotedblleft", "guillemotleft", "guilsinglleft", "guilsinglright",
    "fi", "fl", "endash", "dagger", "daggerdbl", "periodcentered", "paragraph", "bullet",
    "quotesinglbase", "quotedblbase", "quotedblright", "guillemotright", "ellipsis",
    "perthousand", "questiondown", "grave", "acute", "circumflex", "tilde", "macron", "breve",
    "dotaccent", "dieresis", "ring", "cedilla", "hungarumlaut", "ogonek", "caron", "emdash", "AE",
    "ordfeminine", "Lslash", "Oslash", "OE", "ordmasculine", "ae", "dotlessi", "lslash", "oslash",
    "oe", "germandbls", "onesuperior", "logicalnot", "mu", "trademark", "Eth", "onehalf",
    "plusminus", "Thorn", "onequarter", "divide", "brokenbar", "degree", "thorn", "threequarters",
    "twosuperior", "registered", "minus", "eth", "multiply", "threesuperior", "copyright",
    "Aacute", "Acircumflex", "Adieresis", "Agrave", "Aring", "Atilde", "Ccedilla", "Eacute",
    "Ecircumflex", "Edieresis", "Egrave", "Iacute", "Icircumflex", "Idieresis", "Igrave",
    "Ntilde", "Oacute", "Ocircumflex", "Odieresis", "Ograve", "Otilde", "Scaron", "Uacute",
    "Ucircumflex", "Udieresis", "Ugrave", "Yacute", "Ydieresis", "Zcaron", "aacute",
    "acircumflex", "adieresis", "agrave", "aring", "atilde", "ccedilla", "eacute", "ecircumflex",
    "edieresis", "egrave", "iacute", "icircumflex", "idieresis", "igrave", "ntilde", "oacute",
    "ocircumflex", "odieresis", "ograve", "otilde", "scaron", "uacute", "ucircumflex",
    "udieresis", "ugrave", "yacute", "ydieresis", "zcaron", "exclamsmall", "Hungarumlautsmall",
    "dollaroldstyle", "dollarsuperior", "ampersandsmall", "Acutesmall", "parenleftsuperior",
    "parenrightsuperior", "twodotenleader", "onedotenleader", "zerooldstyle", "oneoldstyle",
    "twooldstyle", "threeoldstyle", "fouroldstyle", "fiveoldstyle", "sixoldstyle",
    "sevenoldstyle", "eightoldstyle", "nineoldstyle", "commasuperior", "threequartersemdash",
    "periodsuperior", "questionsmall", "asuperior", "bsuperior", "centsuperior", "dsuperior",
    "esuperior", "isuperior", "lsuperior", "msuperior", "nsuperior", "osuperior", "rsuperior",
    "ssuperior", "tsuperior", "ff", "ffi", "ffl", "parenleftinferior", "parenrightinferior",
    "Circumflexsmall", "hyphensuperior", "Gravesmall", "Asmall", "Bsmall", "Csmall", "Dsmall",
    "Esmall", "Fsmall", "Gsmall", "Hsmall", "Ismall", "Jsmall", "Ksmall", "Lsmall", "Msmall",
    "Nsmall", "Osmall", "Psmall", "Qsmall", "Rsmall", "Ssmall", "Tsmall", "Usmall", "Vsmall",
    "Wsmall", "Xsmall", "Ysmall", "Zsmall", "colonmonetary", "onefitted", "rupiah", "Tildesmall",
    "exclamdownsmall", "centoldstyle", "Lslashsmall", "Scaronsmall", "Zcaronsmall",
    "Dieresissmall", "Brevesmall", "Caronsmall", "Dotaccentsmall", "Macronsmall", "figuredash",
    "hypheninferior", "Ogoneksmall", "Ringsmall", "Cedillasmall", "questiondownsmall",
    "oneeighth", "threeeighths", "fiveeighths", "seveneighths", "onethird", "twothirds",
    "zerosuperior", "foursuperior", "fivesuperior", "sixsuperior", "sevensuperior",
    "eightsuperior", "ninesuperior", "zeroinferior", "oneinferior", "twoinferior",
    "threeinferior", "fourinferior", "fiveinferior", "sixinferior", "seveninferior",
    "eightinferior", "nineinferior", "centinferior", "dollarinferior", "periodinferior",
    "commainferior", "Agravesmall", "Aacutesmall", "Acircumflexsmall", "Atildesmall",
    "Adieresissmall", "Aringsmall", "AEsmall", "Ccedillasmall", "Egravesmall", "Eacutesmall",
    "Ecircumflexsmall", "Edieresissmall", "Igravesmall", "Iacutesmall", "Icircumflexsmall",
    "Idieresissmall", "Ethsmall", "Ntildesmall", "Ogravesmall", "Oacutesmall", "Ocircumflexsmall",
    "Otildesmall", "Odieresissmall", "OEsmall", "Oslashsmall", "Ugravesmall", "Uacutesmall",
    "Ucircumflexsmall", "Udieresissmall", "Yacutesmall", "Thornsmall", "Ydieresissmall",
    "001.000", "001.001", "001.002", "001.003", "Black", "Bold", "Book", "Light", "Medium",
    "Regular", "Roman", "Semibold",
};

constexpr uint32_t kMaxGlyphs = 65536;

struct Index {
    uint32_t count = 0;
    uint64_t offsets = 0, data = 0;  // where the offset array and the data (minus 1) begin
    uint32_t offSize = 0;
    uint64_t end = 0;                // the first byte after the INDEX
};

// Reads the INDEX at pos; false when it does not lie inside the data.
bool read_index(const uint8_t* d, uint64_t size, uint64_t pos, Index& x) {
    if (pos > size || size - pos < 2) return false;
    x.count = sfntU16(d + pos);
    if (x.count == 0) {
        x.end = pos + 2;
        return true;
    }
    if (size - pos < 3) return false;
    x.offSize = d[pos + 2];
    if (x.offSize < 1 || x.offSize > 4) return false;
    x.offsets = pos + 3;
    const uint64_t arrayEnd = x.offsets + uint64_t(x.count + 1) * x.offSize;
    if (arrayEnd > size) return false;
    x.data = arrayEnd - 1;
    uint64_t last = 0;
    for (uint32_t k = 0; k < x.offSize; ++k) last = last << 8 | d[x.offsets + uint64_t(x.count) * x.offSize + k];
    x.end = x.data + last;
    return last >= 1 && x.end <= size;
}

// Bounds of item i (checked against the INDEX's end).
bool item(const uint8_t* d, const Index& x, uint32_t i, uint64_t& first, uint64_t& last) {
    if (i >= x.count) return false;
    auto offset = [&](uint32_t n) {
        uint64_t v = 0;
        for (uint32_t k = 0; k < x.offSize; ++k) v = v << 8 | d[x.offsets + uint64_t(n) * x.offSize + k];
        return v;
    };
    first = x.data + offset(i);
    last = x.data + offset(i + 1);
    return offset(i) >= 1 && first <= last && last <= x.end;
}

// The operands of the Top DICT operators that matter here: charset (15), CharStrings (17),
// and whether ROS (12 30) is present.
struct TopDict {
    int64_t charset = 0, charStrings = -1;
    bool cid = false;
};

bool read_top_dict(const uint8_t* d, uint64_t first, uint64_t last, TopDict& t) {
    int64_t operand = 0;
    for (uint64_t at = first; at < last;) {
        const uint8_t b = d[at];
        if (b == 12) {
            if (at + 1 < last && d[at + 1] == 30) t.cid = true;
            at += 2;
        } else if (b <= 21) {
            if (b == 15) t.charset = operand;
            if (b == 17) t.charStrings = operand;
            at += 1;
        } else if (b == 28) {
            if (at + 2 >= last) return false;
            operand = int16_t(sfntU16(d + at + 1));
            at += 3;
        } else if (b == 29) {
            if (at + 4 >= last) return false;
            operand = int32_t(sfntU32(d + at + 1));
            at += 5;
        } else if (b == 30) {
            while (++at < last && (d[at] & 0x0F) != 0x0F && (d[at] >> 4) != 0x0F) {
            }
            ++at;
        } else if (b >= 32 && b <= 246) {
            operand = int64_t(b) - 139;
            at += 1;
        } else if (b >= 247 && b <= 250) {
            if (at + 1 >= last) return false;
            operand = (int64_t(b) - 247) * 256 + d[at + 1] + 108;
            at += 2;
        } else if (b >= 251 && b <= 254) {
            if (at + 1 >= last) return false;
            operand = -(int64_t(b) - 251) * 256 - d[at + 1] - 108;
            at += 2;
        } else {
            at += 1;
        }
    }
    return true;
}

// The string ids of glyphs 1..n-1 from the charset at pos (formats 0, 1 and 2).
bool read_charset(const uint8_t* d, uint64_t size, uint64_t pos, uint32_t n,
                  std::vector<uint32_t>& sids) {
    sids.assign(1, 0);
    if (pos >= size) return false;
    const uint8_t format = d[pos++];
    while (sids.size() < n) {
        if (format == 0) {
            if (size - pos < 2) return false;
            sids.push_back(sfntU16(d + pos));
            pos += 2;
        } else if (format == 1 || format == 2) {
            const uint64_t need = format == 1 ? 3 : 4;
            if (pos > size || size - pos < need) return false;
            const uint32_t first = sfntU16(d + pos);
            const uint32_t left = format == 1 ? d[pos + 2] : sfntU16(d + pos + 2);
            pos += need;
            for (uint32_t k = 0; k <= left && sids.size() < n; ++k) sids.push_back(first + k);
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<std::string> pw_cff_glyph_names(const uint8_t* d, uint64_t size) {
    std::vector<std::string> names;
    if (d == nullptr || size < 4) return names;
    Index nameIndex, topIndex, strings, charStrings;
    uint64_t first = 0, last = 0;
    TopDict top;
    if (!read_index(d, size, d[2], nameIndex) || !read_index(d, size, nameIndex.end, topIndex) ||
        !read_index(d, size, topIndex.end, strings) || !item(d, topIndex, 0, first, last) ||
        !read_top_dict(d, first, last, top) || top.cid || top.charStrings < 0 ||
        !read_index(d, size, uint64_t(top.charStrings), charStrings) ||
        charStrings.count == 0 || charStrings.count > kMaxGlyphs || top.charset < 3)
        return names;  // predefined charsets (0 to 2) are not used by OpenType fonts
    std::vector<uint32_t> sids;
    if (!read_charset(d, size, uint64_t(top.charset), charStrings.count, sids)) return names;
    for (uint32_t sid : sids) {
        if (sid < 391) {
            names.emplace_back(kStandardStrings[sid]);
        } else if (item(d, strings, sid - 391, first, last)) {
            names.emplace_back(reinterpret_cast<const char*>(d + first), size_t(last - first));
        } else {
            names.emplace_back();
        }
    }
    return names;
}
