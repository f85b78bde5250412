// Comparison of opened documents with the oracles: every object against qpdf's JSON, page
// counts against qpdf, page boxes and rotations against a mutool script, outlines against
// qpdf's outline JSON.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "DocTestSupport.h"
#include "reader/ByteString.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/PdfDocEncoding.h"
#include "reader/Stream.h"

namespace doctest {

// Turns qpdf's JSON into one line per object: "num gen value", value in a token form that the
// comparison below reads (n t f #number u<utf8 hex> b<hex> /<name hex> rN,G [ .. ] { .. }
// s{dict} x<raw data hex>).
inline const char* kQpdfJsonToLines = R"PY(
import base64, json, re, sys
data = json.load(sys.stdin)
objects = data["qpdf"][1]
def name(n):
    if n.startswith("n:"):
        s = n[3:]
        out = bytearray()
        i = 0
        while i < len(s):
            if s[i] == "#" and i + 2 < len(s) + 1:
                out.append(int(s[i+1:i+3], 16)); i += 3
            else:
                out += s[i].encode("utf-8"); i += 1
        return bytes(out).hex()
    return n[1:].encode("utf-8").hex()
def val(v):
    if v is None: return "n"
    if v is True: return "t"
    if v is False: return "f"
    if isinstance(v, (int, float)): return "#%.4f" % v
    if isinstance(v, str):
        if v.startswith("u:"): return "u" + v[2:].encode("utf-8").hex()
        if v.startswith("b:"): return "b" + v[2:].lower()
        if v.startswith("/") or v.startswith("n:"): return "/" + name(v)
        m = re.fullmatch(r"(\d+) (\d+) R", v)
        if m: return "r%s,%s" % (m.group(1), m.group(2))
        raise Exception("unknown value " + v)
    if isinstance(v, list): return "[ " + " ".join(val(x) for x in v) + " ]"
    keys = sorted(v, key=name)
    return "{ " + " ".join("/" + name(k) + " " + val(v[k]) for k in keys) + " }"
for key, o in objects.items():
    m = re.fullmatch(r"obj:(\d+) (\d+) R", key)
    if not m: continue
    if "value" in o:
        text = val(o["value"])
    else:
        st = o["stream"]
        text = "s" + val(st["dict"]) + " x" + base64.b64decode(st.get("data", "")).hex()
    print(m.group(1), m.group(2), text)
)PY";

// Lowercase, two digits per byte, high nibble first ("A\n" gives "410a"), matching Python's
// bytes.hex() and the lowercased b: values of the script.
inline std::string toHex(const std::string& bytes) {
    static const char* d = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// UTF-8 of a PDF text string, surrogate pairs joined (as qpdf shows text).
// Text as qpdf's JSON shows it: UTF-16BE after a byte-order mark, else PDFDocEncoding, where
// the control bytes that the encoding leaves undefined (below 0x18) stand for themselves (so a
// binary identifier that qpdf happens to show as text compares equal).
inline std::string textToUtf8(const ByteString& s) {
    std::vector<uint32_t> units;
    // Only the leading bytes FE FF select UTF-16; any other string is read byte by byte.
    bool utf16 = s.length() >= 2 && static_cast<unsigned char>(s.data()[0]) == 0xFE &&
                 static_cast<unsigned char>(s.data()[1]) == 0xFF;
    if (utf16) {
        units = decodeTextString(s.data(), static_cast<size_t>(s.length()));
    } else {
        for (int32_t i = 0; i < s.length(); ++i) {
            unsigned char b = static_cast<unsigned char>(s.data()[i]);
            // Decoding one byte at a time without a byte-order mark goes through the
            // PDFDocEncoding table, for example 0x80 gives 0x2022. Bytes below 0x18 bypass the
            // table, since 0x18 is the first byte there with a defined mapping (0x02D8).
            std::vector<uint32_t> one = decodeTextString(s.data() + i, 1);
            if (b < 0x18) units.push_back(b);
            else units.insert(units.end(), one.begin(), one.end());
        }
    }
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t c = units[i];
        // Joins a high and a low surrogate: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600. An unpaired unit falls through and is written as a three-byte sequence.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        // Standard UTF-8 encoding, for example 0x20AC becomes E2 82 AC.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Reads the token form produced by kQpdfJsonToLines and compares it with our objects.
class OracleMatcher {
public:
    // text_ is only a reference, so the string passed in must outlive the matcher.
    explicit OracleMatcher(const std::string& text) : pos_(0), text_(text) {}

    // Compares the next value with obj; on a mismatch, why holds a description.
    bool match(const PdfObject& obj, std::string& why) {
        // Each call consumes exactly the tokens of one value, recursing into arrays, dictionaries
        // and streams, so successive calls walk the text in order. At the end of the text, next()
        // returns "", which ends in "unexpected token".
        std::string tok = next();
        if (tok == "n") return expect(obj.isNull(), "null", obj, why);
        if (tok == "t" || tok == "f")
            return expect(obj.isBool() && obj.getBool() == (tok == "t"), tok, obj, why);
        if (tok[0] == '#') {
            char buf[64] = "";
            // Both sides are printed with %.4f, so integer 3 and real 3.0 both read "#3.0000". A
            // non-number leaves buf empty, so the comparison fails.
            if (obj.isNum()) std::snprintf(buf, sizeof buf, "#%.4f", obj.getNum());
            return expect(tok == buf, tok, obj, why);
        }
        if (tok[0] == 'u')
            return expect(obj.isString() && tok.substr(1) == toHex(textToUtf8(*obj.getString())),
                          tok, obj, why);
        if (tok[0] == 'b')
            return expect(obj.isString() && tok.substr(1) == toHex(std::string(obj.getString()->view())),
                          tok, obj, why);
        // Names are compared as hex of their raw bytes; the script has already expanded #xx
        // escapes in qpdf's names.
        if (tok[0] == '/')
            return expect(obj.isName() && tok.substr(1) == toHex(obj.getName()), tok, obj, why);
        if (tok[0] == 'r') {
            // n and g keep -1 if the token does not scan.
            int n = -1, g = -1;
            std::sscanf(tok.c_str(), "r%d,%d", &n, &g);
            return expect(obj.isRef() && obj.getRefNum() == n && obj.getRefGen() == g, tok, obj,
                          why);
        }
        if (tok == "[") return matchArray(obj, why);
        // A non-dictionary is passed as null, and matchDict reports it.
        if (tok == "{") return matchDict(obj.isDict() ? obj.getDict() : nullptr, why);
        if (tok == "s{") return matchStream(obj, why);
        why = "unexpected token " + tok;
        return false;
    }

private:
    // Skips spaces, then takes the text up to the next space or the end of the string; pos_ is
    // left on that space.
    std::string next() {
        while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
        size_t end = text_.find(' ', pos_);
        if (end == std::string::npos) end = text_.size();
        std::string t = text_.substr(pos_, end - pos_);
        pos_ = end;
        return t;
    }
    // Same token as next() but restores pos_, so the token stays unread.
    std::string peek() {
        size_t save = pos_;
        std::string t = next();
        pos_ = save;
        return t;
    }
    bool expect(bool ok, const std::string& tok, const PdfObject& obj, std::string& why) {
        if (!ok) why = "expected " + tok + ", got a " + obj.kindName();
        return ok;
    }
    bool matchArray(const PdfObject& obj, std::string& why) {
        if (!obj.isArray()) {
            why = std::string("expected an array, got a ") + obj.kindName();
            return false;
        }
        int32_t i = 0;
        // Stops at the oracle's "]". An oracle with more elements fails as "array too short";
        // after the loop, extra elements of ours fail as "array too long". For example, "[ #1.0000
        // ]" against [1 2] stops at i = 1 of 2.
        for (; peek() != "]"; ++i) {
            if (i >= obj.getArray()->length()) {
                why = "array too short";
                return false;
            }
            if (!match(obj.getArray()->at(i), why)) return false;
        }
        // Consumes the "]" seen by peek.
        next();
        if (i != obj.getArray()->length()) why = "array too long";
        return i == obj.getArray()->length();
    }
    // qpdf leaves a stream's /Length out of its JSON (the data shows the length).
    bool matchDict(const PdfDict* dict, std::string& why, bool isStream = false) {
        if (!dict) {
            why = "expected a dictionary";
            return false;
        }
        // Keys are hex of the raw key bytes, matching the oracle's "/hex" tokens. Null values and,
        // for streams, /Length are left out. The reverse loop means that for duplicate keys the
        // lowest index is written last and wins.
        std::map<std::string, const PdfObject*> mine;
        for (int32_t i = dict->length() - 1; i >= 0; --i) {
            const PdfObject* v = dict->peek(dict->keyAt(i));
            if (!v->isNull() && !(isStream && std::string(dict->keyAt(i)) == "Length"))
                mine[toHex(dict->keyAt(i))] = v;
        }
        size_t count = 0;
        // count counts only keys found in mine, so a smaller count than mine.size() means our
        // dictionary has keys the oracle lacks; the message then lists all of our keys.
        for (std::string key = next(); key != "}"; key = next(), ++count) {
            auto it = mine.find(key.substr(1));
            if (it == mine.end()) {
                why = "missing key " + key;
                return false;
            }
            if (!match(*it->second, why)) {
                why = "key " + key + ": " + why;
                return false;
            }
        }
        if (count != mine.size()) {
            why = "extra keys among";
            for (const auto& [k, v] : mine) why += " " + k;
        }
        return count == mine.size();
    }
    bool matchStream(const PdfObject& obj, std::string& why) {
        if (!obj.isStream()) {
            why = std::string("expected a stream, got a ") + obj.kindName();
            return false;
        }
        // The data token that follows is "x<hex>".
        if (!matchDict(obj.streamDict(), why, true)) return false;
        std::string data = next().substr(1);
        // The encoded stream is read, to match the undecoded data that --decode-level=none puts in
        // the JSON; restart and finish bracket the read.
        Stream* raw = obj.getStream()->encodedStream();
        std::string mine;
        raw->restart();
        for (int c; (c = raw->readByte()) >= 0;) mine += static_cast<char>(c);
        raw->finish();
        if (toHex(mine) != data) why = "stream data differs";
        return toHex(mine) == data;
    }

    // Index in text_ of the next unread character.
    size_t pos_;
    const std::string& text_;
};

// Checks every object that qpdf reports for the file (password may be empty).
inline void expectObjectsMatchQpdf(PdfDocument& doc, const std::string& path,
                                   const std::string& password) {
    // The pipeline turns qpdf's JSON into "num gen value" lines through kQpdfJsonToLines; the
    // password and path pass through shellQuote.
    std::string cmd = "qpdf --json --json-key=qpdf --json-stream-data=inline --decode-level=none";
    if (!password.empty()) cmd += " --password=" + shellQuote(password);
    cmd += " " + shellQuote(path) + " | python3 -c " + shellQuote(kQpdfJsonToLines);
    CommandResult r = run(cmd);
    ASSERT_EQ(r.status, 0) << cmd;
    size_t start = 0, checked = 0;
    while (start < r.out.size()) {
        size_t end = r.out.find('\n', start);
        std::string line = r.out.substr(start, end - start);
        // A last line without '\n' ends the loop.
        start = end == std::string::npos ? r.out.size() : end + 1;
        int num = 0, gen = 0, used = 0;
        // %n records the offset after the two numbers and the following spaces, where the value
        // tokens begin; a line without two integers is skipped.
        if (std::sscanf(line.c_str(), "%d %d %n", &num, &gen, &used) < 2) continue;
        std::string value = line.substr(static_cast<size_t>(used));
        ScopedObject obj;
        doc.xref()->loadObject(num, gen, obj.get());
        std::string why;
        OracleMatcher m(value);
        EXPECT_TRUE(m.match(*obj, why)) << path << " object " << num << " " << gen << ": " << why;
        ++checked;
    }
    // Guards against a pipeline that prints nothing, which would otherwise pass without checking
    // anything.
    EXPECT_GT(checked, 0u) << path;
}

inline int qpdfPageCount(const std::string& path, const std::string& password) {
    std::string cmd = "qpdf --show-npages";
    if (!password.empty()) cmd += " --password=" + shellQuote(password);
    CommandResult r = run(cmd + " " + shellQuote(path));
    // qpdf exits with 3 when it only had warnings, so a count is still read; any other failure
    // gives -1.
    if (r.status != 0 && r.status != 3) return -1;
    return std::atoi(r.out.c_str());
}

// Each page's media box, crop box (inherited, clipped to the media box) and rotation, as
// mutool sees them walking /Parent.
inline const char* kMutoolBoxes = R"JS(
var doc = new PDFDocument(scriptArgs[0]);
if (doc.needsPassword()) doc.authenticatePassword(scriptArgs[1]);
function inherited(page, key) {
  var node = page;
  for (var depth = 0; node && depth < 64; depth++) {
    var v = node.get(key);
    if (v !== undefined && v !== null && !v.isNull()) return v;
    node = node.get("Parent");
  }
  return undefined;
}
function box(v) {
  if (!v || !v.isArray() || v.length != 4) return undefined;
  var a = [v.get(0).valueOf(), v.get(1).valueOf(), v.get(2).valueOf(), v.get(3).valueOf()];
  return [Math.min(a[0], a[2]), Math.min(a[1], a[3]), Math.max(a[0], a[2]), Math.max(a[1], a[3])];
}
function clip(v, lo, hi) { return v < lo ? lo : (v > hi ? hi : v); }
var n = doc.countPages();
for (var i = 0; i < n; i++) {
  var p = doc.findPage(i);
  var mb = box(inherited(p, "MediaBox")) || [0, 0, 612, 792];
  var cb = box(inherited(p, "CropBox")) || mb;
  cb = [clip(cb[0], mb[0], mb[2]), clip(cb[1], mb[1], mb[3]), clip(cb[2], mb[0], mb[2]), clip(cb[3], mb[1], mb[3])];
  var r = inherited(p, "Rotate");
  var rot = r === undefined ? 0 : r.valueOf();
  rot = ((rot % 360) + 360) % 360;
  print(mb.join(" ") + " " + cb.join(" ") + " " + rot);
}
)JS";

inline void expectBoxesMatchMutool(PdfDocument& doc, const std::string& path,
                                   const std::string& password, const TempDir& dir) {
    // The script is written into the test's temporary directory and given the path and password as
    // scriptArgs[0] and [1].
    std::string script = dir.file("boxes.js");
    writeFile(script, kMutoolBoxes);
    CommandResult r = run("mutool run " + shellQuote(script) + " " + shellQuote(path) + " " +
                          shellQuote(password));
    ASSERT_EQ(r.status, 0);
    std::string mine;
    char line[256];
    // Pages are numbered from 1. %g writes 612 as "612", the same way the script's join prints
    // whole numbers, so the two texts compare line for line.
    for (int i = 1; i <= doc.numPages(); ++i) {
        PdfPage* p = doc.page(i);
        const PdfRect& m = p->mediaBox();
        const PdfRect& c = p->cropBox();
        std::snprintf(line, sizeof line, "%g %g %g %g %g %g %g %g %d\n", m.x1, m.y1, m.x2, m.y2,
                      c.x1, c.y1, c.x2, c.y2, p->rotate());
        mine += line;
    }
    EXPECT_EQ(mine, r.out) << path;
}

}  // namespace doctest
