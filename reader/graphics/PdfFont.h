// A font of a page's Font resource dictionary as the content interpreter sees it: the kind of
// font program it uses, how a string splits into character codes, each code's Unicode text and
// advance, and the font's metrics. Built by PdfFont::create (a SimpleFont or a CidFont) and
// immutable afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "reader/ByteString.h"
#include "reader/PdfObject.h"
#include "reader/SharedRef.h"
#include "reader/graphics/FontProgramType.h"

class PdfDict;
class ToUnicodeMap;
class XrefTable;

class PdfFont {
  public:
    // Embedded programs and ToUnicode streams are read up to this many bytes; beyond it the
    // rest is reported and dropped (a ToUnicode stream is then ignored).
    static constexpr int64_t kMaxStreamBytes = int64_t(64) << 20;
    // Lowers (or restores) the cap for tests; returns the previous value.
    static int64_t setStreamByteCap(int64_t bytes);
    static int64_t streamByteCap();

    PdfFont(const PdfFont&) = delete;
    PdfFont& operator=(const PdfFont&) = delete;
    virtual ~PdfFont();

    // A new font (never null) for the font dictionary found under tag with reference
    // (num, gen): a CidFont for a Type 0 font, else a SimpleFont; the caller checks ok().
    static std::unique_ptr<PdfFont> create(XrefTable* xref, const char* tag, int32_t num,
                                           int32_t gen, PdfDict* fontDict);
    // The program type that the dictionaries declare, overridden by the kind of an embedded
    // font file (a CID-keyed type only for a Type 0 font); embeddedRef receives the embedded
    // program's reference ({-1, -1} when none).
    static FontProgramType detectProgramType(XrefTable* xref, PdfDict* fontDict,
                                             ObjectRef* embeddedRef);

    virtual bool isCid() const { return false; }
    virtual int32_t writingMode() const { return 0; }
    // Splits off the first character code of bytes: its code, up to unicodeCapacity Unicode
    // code points (count in unicodeCount), its advance (dx, dy) and origin offset (ox, oy) in
    // text-space units. Returns the number of bytes used; length 0 gives 0 with code 0, no
    // Unicode and zero advance and origin.
    virtual int nextChar(const char* bytes, int length, uint32_t* code, uint32_t* unicode,
                         int unicodeCapacity, int* unicodeCount, double* dx, double* dy, double* ox,
                         double* oy) const = 0;

    bool ok() const { return ok_; }
    const ByteString& tag() const { return tag_; }
    ObjectRef reference() const { return ref_; }
    const ByteString* name() const { return name_.get(); }
    FontProgramType programType() const { return type_; }
    uint32_t flags() const { return flags_; }
    const ByteString* embeddedFontName() const { return embeddedName_.get(); }
    ObjectRef embeddedProgramRef() const { return embeddedRef_; }
    const double* fontMatrix() const { return fontMatrix_; }
    const double* fontBBox() const { return bbox_; }
    double missingWidth() const { return missingWidth_; }
    double ascent() const { return ascent_; }
    double descent() const { return descent_; }

    // Descriptor flag bits.
    static constexpr uint32_t kFixedPitch = 1, kSerif = 2, kItalic = 0x40, kBold = 0x40000;

  protected:
    PdfFont(const char* tag, ObjectRef ref, std::unique_ptr<ByteString> name, FontProgramType type,
            ObjectRef embeddedRef);

    // Flags, FontName, MissingWidth, Ascent, Descent and FontBBox of dict's FontDescriptor.
    void loadDescriptorValues(PdfDict* dict);
    // The font's ToUnicode stream merged into map (returned), or parsed into a new map when
    // map is null; map unchanged (and returned) when there is no usable stream.
    static SharedRef<ToUnicodeMap> loadToUnicode(PdfDict* dict, int codeBits,
                                                 SharedRef<ToUnicodeMap> map);
    // The embedded program's bytes (at most streamByteCap()); false, with the reference
    // number set to -1, when the object is not a stream.
    bool loadEmbeddedProgram(XrefTable* xref, std::vector<uint8_t>* out);
    // The configuration's rules, or the defaults when there is none.
    static uint32_t glyphNameUnicode(const char* name);
    static bool mapsNumericGlyphNames();
    static bool mapsUnknownGlyphNames();
    static SharedRef<ToUnicodeMap> unicodeToUnicodeFor(const ByteString& fontName);
    // The empty result of nextChar for length 0 (or no usable code).
    static int noChar(uint32_t* code, int* unicodeCount, double* dx, double* dy, double* ox,
                      double* oy);

    bool ok_ = false;
    ByteString tag_;
    ObjectRef ref_;
    std::unique_ptr<ByteString> name_;
    FontProgramType type_;
    uint32_t flags_ = kSerif;
    std::unique_ptr<ByteString> embeddedName_;
    ObjectRef embeddedRef_;
    double fontMatrix_[6] = {1, 0, 0, 1, 0, 0};
    double bbox_[4] = {0, 0, 0, 0};
    double missingWidth_ = 0;
    double ascent_ = 0.95;
    double descent_ = -0.35;
};
