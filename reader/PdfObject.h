// The reader's tagged value. A PdfObject is a plain value (trivially copyable, no destructor):
// its holder calls release() when done, or holds it in a ScopedObject that does so.
//
// Ownership: String, Name and Cmd payloads belong to the object and are duplicated by
// copyTo (except the texts of the common commands, "<<", "R", "obj" and the like, which
// point to one constant copy that nothing frees); Array, Dict and Stream payloads are shared
// and reference-counted (copyTo adds a reference, release drops one and the last release
// deletes). Makers overwrite the slot
// without releasing what was there; release leaves the kind None, so a second release is a
// harmless no-op.
#pragma once

#include <cstdint>
#include <cstdio>

class ByteString;
class PdfArray;
class PdfDict;
class Stream;
class XrefTable;

enum class ObjKind : int32_t {
    Bool = 0,
    Int = 1,
    Real = 2,
    String = 3,
    Name = 4,
    Null = 5,
    Array = 6,
    Dict = 7,
    Stream = 8,
    Ref = 9,
    Cmd = 10,
    Error = 11,
    Eof = 12,
    None = 13,
    Int64 = 14,  // an integer that does not fit 32 bits
};

struct ObjectRef {
    int32_t num;
    int32_t gen;
    friend bool operator==(const ObjectRef&, const ObjectRef&) = default;
};

class PdfObject {
public:
    // Makers: each overwrites kind and payload (nothing is released) and returns this.
    PdfObject* makeBool(bool b);
    PdfObject* makeInt(int32_t i);
    PdfObject* makeInteger(int64_t i);  // kind Int when i fits 32 bits, else Int64
    PdfObject* makeReal(double r);
    PdfObject* makeString(ByteString* s);  // takes ownership of s
    PdfObject* makeName(const char* name);  // copies the text
    PdfObject* makeNull();
    PdfObject* makeArray(XrefTable* xref);  // a new empty array, count 1
    PdfObject* makeDict(XrefTable* xref);   // a new empty dictionary, count 1
    PdfObject* makeArrayShared(PdfArray* a);  // adds a reference to a
    PdfObject* makeDictShared(PdfDict* d);    // adds a reference to d
    PdfObject* makeStream(Stream* s);  // takes over the caller's reference to s
    PdfObject* makeRef(int32_t num, int32_t gen);
    PdfObject* makeCmd(const char* cmd);  // copies the text (a common command: shares it)
    PdfObject* makeError();
    PdfObject* makeEof();
    PdfObject* makeNone();

    // Copies into out (strings and texts duplicated, containers and streams get a reference).
    // out is overwritten without release. Returns out.
    PdfObject* copyTo(PdfObject* out) const;
    // A Ref with a table is fetched through it (parsed at the given nesting depth); anything
    // else is copied. Returns out (owned by the caller).
    PdfObject* resolve(XrefTable* xref, PdfObject* out, int depth = 0) const;
    // Frees or unshares the payload; the kind becomes None.
    void release();
    // A Name's text, handed to the caller (free with mem_free); the kind becomes None.
    char* takeName();

    ObjKind kind() const { return objKind; }
    const char* kindName() const;
    static const char* kindName(ObjKind k);

    bool isBool() const { return objKind == ObjKind::Bool; }
    bool isInt() const { return objKind == ObjKind::Int; }
    bool isReal() const { return objKind == ObjKind::Real; }
    // Int64 is a number but not an Int: where a 32-bit value is needed it is refused.
    bool isInt64() const { return objKind == ObjKind::Int64; }
    bool isNum() const {
        return objKind == ObjKind::Int || objKind == ObjKind::Real || objKind == ObjKind::Int64;
    }
    bool isString() const { return objKind == ObjKind::String; }
    bool isName() const { return objKind == ObjKind::Name; }
    bool isName(const char* name) const;
    bool isNull() const { return objKind == ObjKind::Null; }
    bool isArray() const { return objKind == ObjKind::Array; }
    bool isDict() const { return objKind == ObjKind::Dict; }
    bool isDict(const char* type) const;  // a dictionary whose /Type is that name
    bool isStream() const { return objKind == ObjKind::Stream; }
    bool isRef() const { return objKind == ObjKind::Ref; }
    bool isCmd() const { return objKind == ObjKind::Cmd; }
    bool isCmd(const char* cmd) const {  // inline: the parser asks this of every token
        return objKind == ObjKind::Cmd && u.text[0] == cmd[0] && textEquals(cmd);
    }
    bool isError() const { return objKind == ObjKind::Error; }
    bool isEof() const { return objKind == ObjKind::Eof; }
    bool isNone() const { return objKind == ObjKind::None; }

    // Payload access; the caller checks the kind first. Pointers stay owned by the object.
    bool getBool() const { return u.boolVal != 0; }
    int32_t getInt() const { return u.intVal; }
    double getReal() const { return u.realVal; }
    int64_t getInt64() const { return u.int64Val; }
    double getNum() const {
        return objKind == ObjKind::Int     ? u.intVal
               : objKind == ObjKind::Int64 ? static_cast<double>(u.int64Val)
                                           : u.realVal;
    }
    ByteString* getString() const { return u.str; }
    const char* getName() const { return u.text; }
    const char* getCmd() const { return u.text; }
    PdfArray* getArray() const { return u.array; }
    PdfDict* getDict() const { return u.dict; }
    Stream* getStream() const { return u.stream; }
    ObjectRef getRef() const { return u.ref; }
    int32_t getRefNum() const { return u.ref.num; }
    int32_t getRefGen() const { return u.ref.gen; }
    // The dictionary of a Stream object (null for other kinds).
    PdfDict* streamDict() const;

    // Writes the value in PDF-like syntax (for the content interpreter's traces).
    void print(FILE* f) const;

private:
    bool textEquals(const char* text) const;
    static bool isSharedText(const char* text);

    ObjKind objKind = ObjKind::None;
    union {
        int32_t boolVal;
        int32_t intVal;
        int64_t int64Val;
        double realVal;
        ByteString* str;
        char* text;  // Name and Cmd
        PdfArray* array;
        PdfDict* dict;
        Stream* stream;
        ObjectRef ref;
    } u = {0};
};

// Holds one PdfObject and releases it when it goes out of scope.
class ScopedObject {
public:
    ScopedObject() = default;
    // Adopts obj (the caller's slot no longer owns it).
    explicit ScopedObject(const PdfObject& obj) : o(obj) {}
    ScopedObject(const ScopedObject&) = delete;
    ScopedObject& operator=(const ScopedObject&) = delete;
    ~ScopedObject() { o.release(); }

    PdfObject* get() { return &o; }
    const PdfObject* get() const { return &o; }
    PdfObject* operator->() { return &o; }
    const PdfObject* operator->() const { return &o; }
    PdfObject& operator*() { return o; }
    // Releases the held value and returns the empty slot for refilling.
    PdfObject* reset() {
        o.release();
        return &o;
    }
    // Hands the value to the caller, leaving None behind.
    PdfObject take() {
        PdfObject t = o;
        o.makeNone();
        return t;
    }

private:
    PdfObject o;
};
