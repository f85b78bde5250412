/*
 * Builds, copies, resolves, releases and prints the reader's tagged values. Each maker stamps a
 * kind and fills the matching union member. copyTo and release then use that kind to duplicate or
 * free owned texts and strings, and to add or drop references on shared arrays, dictionaries and
 * streams. Command texts found in one constant table are shared by address, and copyTo and release
 * both test that address range before touching them. resolve hands Refs to the cross-reference
 * table and otherwise falls back on copyTo.
 */
#include "reader/PdfObject.h"

#include <cinttypes>
#include <cstring>

#include "reader/ByteString.h"
#include "reader/Memory.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/Stream.h"
#include "reader/XrefTable.h"

PdfObject* PdfObject::makeBool(bool b) {
    objKind = ObjKind::Bool;
    u.boolVal = b ? 1 : 0;
    return this;
}

PdfObject* PdfObject::makeInt(int32_t i) {
    objKind = ObjKind::Int;
    u.intVal = i;
    return this;
}

PdfObject* PdfObject::makeInteger(int64_t i) {
    // Picks the narrowest kind: 42 becomes Int, while 3000000000 exceeds INT32_MAX and becomes
    // Int64, for which isInt is false.
    if (i >= INT32_MIN && i <= INT32_MAX) return makeInt(static_cast<int32_t>(i));
    objKind = ObjKind::Int64;
    u.int64Val = i;
    return this;
}

PdfObject* PdfObject::makeReal(double r) {
    objKind = ObjKind::Real;
    u.realVal = r;
    return this;
}

PdfObject* PdfObject::makeString(ByteString* s) {
    objKind = ObjKind::String;
    u.str = s;
    return this;
}

PdfObject* PdfObject::makeName(const char* name) {
    objKind = ObjKind::Name;
    u.text = mem_strdup(name);
    return this;
}

PdfObject* PdfObject::makeNull() {
    objKind = ObjKind::Null;
    u.intVal = 0;
    return this;
}

PdfObject* PdfObject::makeArray(XrefTable* xref) {
    objKind = ObjKind::Array;
    u.array = new PdfArray(xref);
    return this;
}

PdfObject* PdfObject::makeDict(XrefTable* xref) {
    objKind = ObjKind::Dict;
    u.dict = new PdfDict(xref);
    return this;
}

PdfObject* PdfObject::makeArrayShared(PdfArray* a) {
    objKind = ObjKind::Array;
    u.array = a;
    a->incRef();
    return this;
}

PdfObject* PdfObject::makeDictShared(PdfDict* d) {
    objKind = ObjKind::Dict;
    u.dict = d;
    d->incRef();
    return this;
}

PdfObject* PdfObject::makeStream(Stream* s) {
    objKind = ObjKind::Stream;
    u.stream = s;
    return this;
}

PdfObject* PdfObject::makeRef(int32_t num, int32_t gen) {
    objKind = ObjKind::Ref;
    u.ref = {num, gen};
    return this;
}

namespace {

// The commands of the file structure, kept once: a Cmd token of these texts points here, so
// that the parser allocates and frees nothing for them.
constexpr char kSharedCommands[] = "<<\0>>\0[\0]\0R\0obj\0endobj\0stream\0endstream\0xref\0"
                                   "trailer\0startxref\0n\0f";

// Walks the NUL-separated texts in strlen + 1 steps. The bound includes the literal's final
// terminator, so the last text "f" is still visited. The first-byte check skips most strcmp calls.
// Returns the table's own copy, or null when the text is not in the table.
const char* sharedCommand(const char* cmd) {
    for (const char* p = kSharedCommands; p < kSharedCommands + sizeof kSharedCommands;
         p += std::strlen(p) + 1) {
        if (p[0] == cmd[0] && std::strcmp(p, cmd) == 0) return p;
    }
    return nullptr;
}

}  // namespace

// Decides by address alone, not by content, so a heap copy of "obj" lies outside the range and is
// still freed.
bool PdfObject::isSharedText(const char* text) {
    auto at = reinterpret_cast<uintptr_t>(text);
    auto first = reinterpret_cast<uintptr_t>(kSharedCommands);
    return at >= first && at < first + sizeof kSharedCommands;
}

PdfObject* PdfObject::makeCmd(const char* cmd) {
    objKind = ObjKind::Cmd;
    const char* shared = sharedCommand(cmd);
    u.text = shared ? const_cast<char*>(shared) : mem_strdup(cmd);
    return this;
}

PdfObject* PdfObject::makeError() {
    objKind = ObjKind::Error;
    u.intVal = 0;
    return this;
}

PdfObject* PdfObject::makeEof() {
    objKind = ObjKind::Eof;
    u.intVal = 0;
    return this;
}

PdfObject* PdfObject::makeNone() {
    objKind = ObjKind::None;
    u.intVal = 0;
    return this;
}

PdfObject* PdfObject::copyTo(PdfObject* out) const {
    *out = *this;
    // The plain assignment copied the union bit for bit, which would leave two slots pointing at
    // one owned text or string. Those are duplicated again here, while containers and streams keep
    // the same pointer and take a reference.
    switch (objKind) {
        case ObjKind::String:
            out->u.str = copyByteString(u.str);
            break;
        case ObjKind::Name:
        case ObjKind::Cmd:
            if (!isSharedText(u.text)) out->u.text = mem_strdup(u.text);
            break;
        case ObjKind::Array:
            u.array->incRef();
            break;
        case ObjKind::Dict:
            u.dict->incRef();
            break;
        case ObjKind::Stream:
            u.stream->incRef();
            break;
        default:
            break;
    }
    return out;
}

PdfObject* PdfObject::resolve(XrefTable* xref, PdfObject* out, int depth) const {
    // A Ref with no table is copied as a Ref rather than fetched, and depth is passed to
    // loadObject unchanged.
    if (objKind == ObjKind::Ref && xref) return xref->loadObject(u.ref.num, u.ref.gen, out, depth);
    return copyTo(out);
}

void PdfObject::release() {
    switch (objKind) {
        case ObjKind::String:
            delete u.str;
            break;
        case ObjKind::Name:
        case ObjKind::Cmd:
            if (!isSharedText(u.text)) mem_free(u.text);
            break;
        case ObjKind::Array:
            if (u.array->decRef() == 0) delete u.array;
            break;
        case ObjKind::Dict:
            if (u.dict->decRef() == 0) delete u.dict;
            break;
        case ObjKind::Stream:
            if (u.stream->decRef() == 0) delete u.stream;
            break;
        default:
            break;
    }
    makeNone();
}

const char* PdfObject::kindName(ObjKind k) {
    static const char* const names[] = {"boolean", "integer", "real", "string", "name",
                                        "null",    "array",   "dictionary", "stream", "ref",
                                        "cmd",     "error",   "eof",  "none", "integer"};
    // Int64 sits at index 14 and is also named "integer", so messages do not tell the two integer
    // kinds apart; any index outside 0..14 gives "unknown".
    int i = static_cast<int>(k);
    return i >= 0 && i < 15 ? names[i] : "unknown";
}

const char* PdfObject::kindName() const { return kindName(objKind); }

bool PdfObject::isName(const char* name) const {
    return objKind == ObjKind::Name && std::strcmp(u.text, name) == 0;
}

// Assumes a Name or Cmd kind, because for any other kind u.text does not hold a text.
bool PdfObject::textEquals(const char* text) const { return std::strcmp(u.text, text) == 0; }

char* PdfObject::takeName() {
    // The caller now owns the text. For a non-Name the result is null, and the slot is set to None
    // all the same.
    char* text = objKind == ObjKind::Name ? u.text : nullptr;
    makeNone();
    return text;
}

bool PdfObject::isDict(const char* type) const {
    return objKind == ObjKind::Dict && u.dict->hasType(type);
}

PdfDict* PdfObject::streamDict() const {
    return objKind == ObjKind::Stream ? u.stream->streamDict() : nullptr;
}

void PdfObject::print(FILE* f) const {
    switch (objKind) {
        case ObjKind::Bool: std::fprintf(f, "%s", u.boolVal ? "true" : "false"); break;
        case ObjKind::Int: std::fprintf(f, "%d", u.intVal); break;
        case ObjKind::Int64: std::fprintf(f, "%" PRId64, u.int64Val); break;
        // %g prints at most six significant digits, so 0.1234567 shows as 0.123457.
        case ObjKind::Real: std::fprintf(f, "%g", u.realVal); break;
        case ObjKind::String:
            std::fputc('(', f);
            // The bytes are written raw with no escaping, and the length comes from the
            // ByteString, so embedded NULs are kept.
            std::fwrite(u.str->data(), 1, static_cast<size_t>(u.str->length()), f);
            std::fputc(')', f);
            break;
        case ObjKind::Name: std::fprintf(f, "/%s", u.text); break;
        case ObjKind::Null: std::fprintf(f, "null"); break;
        case ObjKind::Array:
            std::fputc('[', f);
            for (int32_t i = 0; i < u.array->length(); ++i) {
                if (i > 0) std::fputc(' ', f);
                u.array->at(i).print(f);
            }
            std::fputc(']', f);
            break;
        case ObjKind::Dict:
            std::fprintf(f, "<<");
            for (int32_t i = 0; i < u.dict->length(); ++i) {
                std::fprintf(f, " /%s ", u.dict->keyAt(i));
                PdfObject v;
                // Raw values keep references as "num gen R" instead of fetching them, and each
                // value is released after it is printed.
                u.dict->rawValueAt(i, &v)->print(f);
                v.release();
            }
            std::fprintf(f, " >>");
            break;
        case ObjKind::Stream: std::fprintf(f, "<stream>"); break;
        case ObjKind::Ref: std::fprintf(f, "%d %d R", u.ref.num, u.ref.gen); break;
        case ObjKind::Cmd: std::fprintf(f, "%s", u.text); break;
        case ObjKind::Error: std::fprintf(f, "<error>"); break;
        case ObjKind::Eof: std::fprintf(f, "<EOF>"); break;
        case ObjKind::None: std::fprintf(f, "<none>"); break;
    }
}
