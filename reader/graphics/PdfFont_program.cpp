// Font-program detection: the type the font dictionaries declare, checked against the kind of
// the embedded font file (which wins).
#include "reader/Diagnostics.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/Stream.h"
#include "reader/graphics/FontFileIdentify.h"
#include "reader/graphics/PdfFont.h"

namespace {

using T = FontProgramType;

// Reports at SyntaxWarning with no position (-1); arg, when given, fills the {0:s} slot of msg.
void warn(const char* msg, const char* arg = nullptr) {
    if (arg)
        reportError(ErrorCategory::SyntaxWarning, -1, msg, arg);
    else
        reportError(ErrorCategory::SyntaxWarning, -1, msg);
}

// Step 1: the font's own Subtype.
T declaredType(PdfDict* fontDict, bool* type0) {
    ScopedObject sub;
    fontDict->find("Subtype", sub.get());
    *type0 = false;
    // MMType1 is handled as Type1. A Type 0 font has no program type of its own, so it returns
    // Unknown with the flag set, and the caller takes the type from the descendant's Subtype.
    if (sub->isName("Type1") || sub->isName("MMType1")) return T::Type1;
    if (sub->isName("Type1C")) return T::Type1C;
    if (sub->isName("Type3")) return T::Type3;
    if (sub->isName("TrueType")) return T::TrueType;
    if (sub->isName("Type0")) {
        *type0 = true;
        return T::Unknown;
    }
    warn("Unknown font type: '{0:s}'", sub->isName() ? sub->getName() : "???");
    return T::Unknown;
}

// FontFile3's own Subtype (the stream is fetched for it).
T fontFile3Type(XrefTable* xref, const PdfObject& ref, T expected, bool type0, bool* mismatch) {
    ScopedObject stream;
    ref.resolve(xref, stream.get());
    ScopedObject sub;
    if (PdfDict* d = stream->streamDict()) d->find("Subtype", sub.get());
    // Flags the mismatch and picks the CID-keyed variant for a Type 0 font, the simple one
    // otherwise: a TrueType font with a Type1C file gives Type1C, or CidType0C under Type 0.
    auto mismatchTo = [&](T cid, T simple) {
        *mismatch = true;
        return type0 ? cid : simple;
    };
    if (sub->isName("Type1"))
        return expected == T::Type1 ? expected : mismatchTo(T::CidType0, T::Type1);
    // A Type1C program satisfies a declared Type1 as well, promoting it to Type1C without a
    // mismatch.
    if (sub->isName("Type1C")) {
        if (expected == T::Type1 || expected == T::Type1C) return T::Type1C;
        return mismatchTo(T::CidType0C, T::Type1C);
    }
    if (sub->isName("TrueType"))
        return expected == T::TrueType ? expected : mismatchTo(T::CidType2, T::TrueType);
    if (sub->isName("CIDFontType0C"))
        return expected == T::CidType0 ? T::CidType0C : mismatchTo(T::CidType0C, T::Type1C);
    // OpenType keeps the declared family and adds the OpenType wrapper; any other expected type,
    // including Type1C, Type3 and Unknown, is a mismatch and stays as it was.
    if (sub->isName("OpenType")) {
        switch (expected) {
            case T::TrueType:
                return T::TrueTypeOpenType;
            case T::Type1:
                return T::Type1COpenType;
            case T::CidType0:
                return T::CidType0COpenType;
            case T::CidType2:
                return T::CidType2OpenType;
            default:
                *mismatch = true;
                return expected;
        }
    }
    // An unrecognised or missing FontFile3 Subtype keeps the expected type and leaves mismatch
    // unset.
    warn("Unknown font type '{0:s}'", sub->isName() ? sub->getName() : "???");
    return expected;
}

// Step 3: the descriptor's font file entries (read without resolving).
T embeddedType(XrefTable* xref, PdfDict* desc, T expected, bool type0, ObjectRef* embedded,
               bool* mismatch) {
    ScopedObject ff;
    // The keys are checked in the order FontFile, FontFile2, FontFile3, and the first Ref wins.
    // Entries that are not references are skipped, and findRaw keeps the Ref so its object number
    // can be recorded.
    if (desc->findRaw("FontFile", ff.get())->isRef()) {
        *embedded = ff->getRef();
        *mismatch = expected != T::Type1;
        return expected;
    }
    if (ff.reset(), desc->findRaw("FontFile2", ff.get())->isRef()) {
        *embedded = ff->getRef();
        // A TrueType file under a Type 0 font is always CidType2, with no mismatch check.
        if (type0) return T::CidType2;
        *mismatch = expected != T::TrueType;
        return expected;
    }
    if (ff.reset(), desc->findRaw("FontFile3", ff.get())->isRef()) {
        *embedded = ff->getRef();
        return fontFile3Type(xref, *ff.get(), expected, type0, mismatch);
    }
    return expected;
}

// Step 4: the kind of the embedded file; false when it gives no type. The file only chooses
// the parser: whether the font is CID-keyed follows the font's Subtype (a Type 0 font may
// embed a Type 1 program, a simple font a CID-keyed CFF one).
bool identifiedType(XrefTable* xref, ObjectRef embedded, bool type0, T* actual) {
    ScopedObject ref, obj;
    ref->makeRef(embedded.num, embedded.gen);
    if (!ref->resolve(xref, obj.get())->isStream()) return false;
    Stream* stream = obj->getStream();
    // The stream is rewound before identifyFontFile pulls bytes through readStreamByte, and
    // finished afterwards.
    stream->restart();
    FontFileKind kind = identifyFontFile(readStreamByte, stream);
    stream->finish();
    switch (kind) {
        case FontFileKind::Type1Pfa:
        case FontFileKind::Type1Pfb:
            *actual = type0 ? T::CidType0 : T::Type1;
            return true;
        case FontFileKind::Cff8Bit:
        case FontFileKind::CffCid:
            *actual = type0 ? T::CidType0C : T::Type1C;
            return true;
        case FontFileKind::TrueType:
        case FontFileKind::TrueTypeCollection:
            *actual = type0 ? T::CidType2 : T::TrueType;
            return true;
        case FontFileKind::OpenTypeCff8Bit:
        case FontFileKind::OpenTypeCffCid:
            *actual = type0 ? T::CidType0COpenType : T::Type1COpenType;
            return true;
        default:
            warn("Embedded font file may be invalid");
            return false;
    }
}

}  // namespace

// embeddedRef starts as {-1, -1}, so a negative num afterwards means no font file reference was
// found.
FontProgramType PdfFont::detectProgramType(XrefTable* xref, PdfDict* fontDict,
                                           ObjectRef* embeddedRef) {
    *embeddedRef = {-1, -1};
    bool type0 = false;
    T expected = declaredType(fontDict, &type0);
    ScopedObject descendants, descendant;
    PdfDict* search = fontDict;
    if (fontDict->find("DescendantFonts", descendants.get())->isArray()) {
        PdfArray* arr = descendants->getArray();
        if (arr->length() == 0) warn("Empty DescendantFonts array in font");
        // Only the first descendant is used, and only when it is a dictionary. Its Subtype refines
        // a Type 0 font's type, which stays Unknown for any other value.
        if (arr->get(0, descendant.get())->isDict()) {
            search = descendant->getDict();
            if (!type0) warn("Non-CID font with DescendantFonts array");
            ScopedObject sub;
            search->find("Subtype", sub.get());
            if (type0 && sub->isName("CIDFontType0"))
                expected = T::CidType0;
            else if (type0 && sub->isName("CIDFontType2"))
                expected = T::CidType2;
        }
    }
    bool mismatch = false;
    ScopedObject desc;
    // The descriptor comes from the descendant when there is one, else from the font dictionary
    // itself.
    if (search->find("FontDescriptor", desc.get())->isDict())
        expected = embeddedType(xref, desc->getDict(), expected, type0, embeddedRef, &mismatch);
    T actual = T::Unknown;
    // The file's contents are examined only when a font file reference was recorded.
    bool haveActual = embeddedRef->num >= 0 && identifiedType(xref, *embeddedRef, type0, &actual);
    // The identified kind overrides everything: a TrueType font whose FontFile2 holds CFF data
    // returns Type1C, with a single warning even if mismatch was also set.
    if (haveActual && actual != expected) {
        warn("Mismatch between font type and embedded font file");
        return actual;
    }
    // Reached when the file was not identified or agreed. A dictionary-level mismatch is still
    // reported, but the expected type is returned.
    if (mismatch) warn("Mismatch between font type and embedded font file");
    return expected;
}
