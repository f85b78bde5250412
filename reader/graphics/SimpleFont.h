// An 8-bit font (Type 1, Type 1C, Type 3, TrueType): one byte per character code, a glyph
// name per code from the base encoding and Differences, Unicode text from the glyph names and
// the font's ToUnicode stream, and widths from /Widths or the standard fonts' metrics.
#pragma once

#include <string>

#include "reader/PdfObject.h"
#include "reader/graphics/Base14Substitutes.h"
#include "reader/graphics/PdfFont.h"

class SimpleFont : public PdfFont {
  public:
    // Always usable (ok() set): malformed entries fall back to defaults.
    SimpleFont(XrefTable* xref, const char* tag, ObjectRef ref, std::unique_ptr<ByteString> name,
               FontProgramType type, ObjectRef embeddedRef, PdfDict* fontDict);
    ~SimpleFont() override;

    int nextChar(const char* bytes, int length, uint32_t* code, uint32_t* unicode,
                 int unicodeCapacity, int* unicodeCount, double* dx, double* dy, double* ox,
                 double* oy) const override;

    // The standard-font name pair that the font's name matched, or null.
    const Base14Substitute* base14Substitute() const { return substitute_; }
    // A font of the Zapf Dingbats family (the standard font, or a name that begins with
    // "ZapfDingbats" past any subset tag): its glyph names map through the Zapf Dingbats list,
    // else the glyph list, and by no other rule.
    bool isDingbats() const;
    // The glyph name of a code, or null.
    const char* glyphName(int code) const { return names_[code & 0xFF]; }
    bool hasEncoding() const { return hasEncoding_; }
    bool usesMacRoman() const { return usesMacRoman_; }
    // Advance of a code in text-space units.
    double width(int code) const { return widths_[code & 0xFF]; }
    const ToUnicodeMap* unicodeMap() const { return map_.get(); }

    // Type 3: the glyph procedure of a code (into out, owned by the caller): the CharProcs
    // entry of its glyph name, else Null.
    PdfObject* charProc(int code, PdfObject* out) const;
    // Type 3: the font's Resources dictionary, or null.
    PdfDict* resources() const;

  private:
    void findSubstitute();
    void readFontMatrix(PdfDict* dict);
    void readType3Entries(PdfDict* dict);
    void buildEncoding(XrefTable* xref, PdfDict* dict, const BuiltinFontMetrics* builtin);
    const char* const* baseEncodingFromDict(PdfDict* dict);
    // Parses the embedded Type 1 or CFF program for its name and, when wantEncoding is set,
    // its built-in encoding; true when that encoding filled the glyph names.
    bool readProgramEncoding(XrefTable* xref, bool wantEncoding);
    void applyDifferences(PdfDict* dict);
    void setOwnedName(int code, const char* name);
    void buildUnicodeMap(PdfDict* dict);
    void mapNumericNames(uint32_t* unicode, bool hexNamed) const;
    void applyUnicodeToUnicode();
    void readWidths(PdfDict* dict, const BuiltinFontMetrics* builtin);
    void builtinWidths(const BuiltinFontMetrics* metrics);

    const Base14Substitute* substitute_ = nullptr;
    const char* names_[256] = {};
    std::string ownedNames_[256];  // the text of names_[i] when owned_[i]
    bool owned_[256] = {};
    SharedRef<ToUnicodeMap> map_;
    bool hasEncoding_ = false;
    bool usesMacRoman_ = false;
    double widths_[256] = {};
    ScopedObject charProcs_;  // Dict for Type 3, else Null
    ScopedObject resources_;  // likewise
};
