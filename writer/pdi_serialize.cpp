/*
 * Turns the reader's parsed objects into output object text appended to a std::string. serialize
 * dispatches on the object's kind and recurses through arrays and put_dict. References are
 * renumbered through pdi_map_object unless the mode keeps the input's numbers, and strings become
 * encrypted hexadecimal when the output encrypts. pdi_serialize_top_dict writes an imported
 * object's top dictionary: it replaces /Length and /Parent by the rules and appends extra entries.
 * Every token ends with one space.
 */
#include "writer/pdi_serialize.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "reader/ByteString.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "writer/pdi_import.h"

namespace {

constexpr size_t kTextStep = 32768;

void put_int(int64_t v, std::string& out)
{
    char buf[24];
    // 24 bytes hold any int64 in decimal: at most 19 digits plus a sign.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void put_hex(std::string_view bytes, std::string& out)
{
    // Digits are lower case, two per byte, so the byte 0x3A becomes "3a".
    static const char digits[] = "0123456789abcdef";
    out.push_back('<');
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    out.append("> ");
}

void put_ref(PdfDocument* input, PwDocument* doc, const PdfObject& obj, std::string& out,
             int mode)
{
    // These two modes write the input's own numbers and generation; every other mode renumbers.
    if (mode == PwSerializeAsIs || mode == PwSerializeInlineArrays) {
        put_int(obj.getRefNum(), out);
        out.push_back(' ');
        put_int(obj.getRefGen(), out);
        out.append(" R ");
        return;
    }
    int32_t n = pdi_map_object(doc, input, obj.getRefNum(), obj.getRefGen(), nullptr);
    // A reference with no output number becomes null, so the text never names an object number
    // that was not allocated.
    if (n < 0) {
        out.append("null ");
        return;
    }
    put_int(n, out);
    out.append(" 0 R ");
}

void put_string(PwDocument* doc, const ByteString* s, std::string& out)
{
    std::string_view bytes = s ? s->view() : std::string_view();
    // Ciphertext can hold any byte, so it is always written as hexadecimal. It is keyed for the
    // output stream's current object, which pdi_emit_object sets before serialising.
    if (pdi_output_encrypts(doc)) {
        put_hex(pdi_encrypt_string(doc, bytes), out);
        return;
    }
    pw_put_string_plain(bytes, out);
}

void serialize(PdfDocument* input, PwDocument* doc, const PdfObject& obj, std::string& out,
               int mode, bool top);

void put_dict(PdfDocument* input, PwDocument* doc, const PdfDict* dict, std::string& out,
              int mode, bool top)
{
    out.append("<< ");
    for (int32_t i = 0; i < dict->length(); ++i) {
        const char* key = dict->keyAt(i);
        // Catalog mode drops /Pages only at the top level; a nested Pages key is kept.
        if (top && mode == PwSerializeCatalog && std::strcmp(key, "Pages") == 0)
            continue;
        ScopedObject raw;
        dict->rawValueAt(i, raw.get());
        out.push_back('/');
        pw_put_name_escaped(key, out);
        // In this mode a reference that resolves to an array is replaced by the array's text. Any
        // other reference stays a reference.
        if (mode == PwSerializeInlineArrays && raw->isRef()) {
            ScopedObject resolved;
            raw->resolve(dict->xref(), resolved.get());
            if (resolved->isArray()) {
                serialize(input, doc, *resolved, out, mode, false);
                continue;
            }
        }
        serialize(input, doc, *raw, out, mode, false);
    }
    out.append(">> ");
}

void serialize(PdfDocument* input, PwDocument* doc, const PdfObject& obj, std::string& out,
               int mode, bool top)
{
    // Capacity is checked before each value, so a long array or dictionary grows in large steps.
    pw_grow_text(out);
    switch (obj.kind()) {
    case ObjKind::Bool:
        out.append(obj.getBool() ? "true " : "false ");
        break;
    case ObjKind::Int:
        put_int(obj.getInt(), out);
        out.push_back(' ');
        break;
    case ObjKind::Int64:
        put_int(obj.getInt64(), out);
        out.push_back(' ');
        break;
    case ObjKind::Real:
        pw_put_real(obj.getReal(), out);
        break;
    case ObjKind::String:
        put_string(doc, obj.getString(), out);
        break;
    case ObjKind::Name:
        out.push_back('/');
        pw_put_name_escaped(obj.getName(), out);
        break;
    case ObjKind::Array: {
        const PdfArray* a = obj.getArray();
        out.append("[ ");
        for (int32_t i = 0; i < a->length(); ++i)
            serialize(input, doc, a->at(i), out, mode, false);
        out.append("] ");
        break;
    }
    case ObjKind::Dict:
        put_dict(input, doc, obj.getDict(), out, mode, top);
        break;
    case ObjKind::Stream:
        // Only the stream's dictionary is written here; its data is copied elsewhere. A stream
        // without a dictionary writes an empty one.
        if (const PdfDict* d = obj.streamDict())
            put_dict(input, doc, d, out, mode, top);
        else
            out.append("<< >> ");
        break;
    case ObjKind::Ref:
        put_ref(input, doc, obj, out, mode);
        break;
    default:  // Null, and kinds without syntax
        out.append("null ");
        break;
    }
}

}  // namespace

void pdi_serialize_top_dict(PdfDocument* input, PwDocument* doc, const PdfDict* dict,
                            std::string& out, int mode, const PdiTopRules& rules)
{
    out.append("<< ");
    // With no page parent rule the /Parent handling is treated as done from the start.
    bool parentDone = rules.pageParent < 0;
    bool lengthDone = false;
    // A page without /Parent gets it first, right after "<< ".
    if (!parentDone && !dict->peek("Parent")) {
        out.append("/Parent ");
        put_int(rules.pageParent, out);
        out.append(" 0 R ");
        parentDone = true;
    }
    for (int32_t i = 0; i < dict->length(); ++i) {
        const char* key = dict->keyAt(i);
        if (mode == PwSerializeCatalog && std::strcmp(key, "Pages") == 0)
            continue;
        // The first /Length is replaced and any later ones are skipped. For example, streamLength
        // 1234 writes "/Length 1234 " where the input's first /Length stood.
        if (rules.streamLength >= 0 && std::strcmp(key, "Length") == 0) {
            if (!lengthDone) {
                out.append("/Length ");
                put_int(rules.streamLength, out);
                out.push_back(' ');
                lengthDone = true;
            }
            continue;
        }
        if (rules.pageParent >= 0 && std::strcmp(key, "Parent") == 0) {
            if (!parentDone) {
                out.append("/Parent ");
                put_int(rules.pageParent, out);
                out.append(" 0 R ");
                parentDone = true;
            }
            continue;
        }
        ScopedObject raw;
        dict->rawValueAt(i, raw.get());
        out.push_back('/');
        pw_put_name_escaped(key, out);
        serialize(input, doc, *raw, out, mode, false);
    }
    // If the dictionary had no /Length, the rule's length is added at the end.
    if (rules.streamLength >= 0 && !lengthDone) {
        out.append("/Length ");
        put_int(rules.streamLength, out);
        out.push_back(' ');
    }
    if (rules.extra) {
        // Extra entries follow the dictionary's own keys. pdi_inherited_entries only supplies keys
        // the page lacks, so these add no duplicate keys.
        for (const auto& [key, value] : *rules.extra) {
            out.push_back('/');
            pw_put_name_escaped(key, out);
            serialize(input, doc, value, out, mode, false);
        }
    }
    out.append(">> ");
}

void pw_serialize_object(PdfDocument* input, PwDocument* doc, const PdfObject& obj,
                         std::string& out, int mode)
{
    serialize(input, doc, obj, out, mode, true);
}

void pw_put_name_escaped(std::string_view name, std::string& out)
{
    static const char digits[] = "0123456789abcdef";
    for (unsigned char c : name) {
        // Only ASCII letters and digits pass unchanged; every other byte becomes #xx, so "A-B" is
        // written "A#2dB ".
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('#');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    out.push_back(' ');
}

void pw_grow_text(std::string& text)
{
    // Example: with size 40000 and capacity 50000, only 10000 bytes are free, fewer than 32768, so
    // capacity is reserved up to (1 + 2) * 32768 = 98304.
    if (text.capacity() - text.size() >= kTextStep)
        return;
    text.reserve((text.size() / kTextStep + 2) * kTextStep);
}

void pw_put_real(double value, std::string& out)
{
    // NaN and infinities are written as 0.0.
    if (!std::isfinite(value))
        value = 0.0;
    // Twelve decimals where those read back as the same value; otherwise (a tiny value, a long
    // fraction) the shortest plain text that does. 512 bytes hold either form of any finite
    // double.
    char buf[512];
    char* end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 12).ptr;
    double back = 0;
    std::from_chars(buf, end, back);
    if (back != value)
        end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed).ptr;
    char* dot = static_cast<char*>(std::memchr(buf, '.', static_cast<size_t>(end - buf)));
    if (dot) {
        // Trailing zeros are trimmed but one digit after the dot is kept: "1.500000000000" becomes
        // "1.5" and "2.000000000000" becomes "2.0".
        while (end > dot + 2 && end[-1] == '0')
            --end;
    }
    std::string_view text(buf, static_cast<size_t>(end - buf));
    // Negative zero is written as 0.0.
    if (text == "-0.0")
        text = "0.0";
    out.append(text);
    // A form without a dot gets ".0", so the token still reads as a real.
    if (!dot)
        out.append(".0");
    out.push_back(' ');
}

void pw_put_string_plain(std::string_view bytes, std::string& out)
{
    // A string holding a zero byte is written as hexadecimal; any other string is written as a
    // literal with escapes.
    if (bytes.find('\0') != std::string_view::npos) {
        put_hex(bytes, out);
        return;
    }
    out.push_back('(');
    for (char c : bytes) {
        switch (c) {
        case '(':
        case ')':
        case '\\':
            out.push_back('\\');
            out.push_back(c);
            break;
        // Line ends are escaped, so the literal stays on one line of the output text.
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        default:
            out.push_back(c);
        }
    }
    out.append(") ");
}
