// A graphics device for tests that writes every call it receives as one line of text: the
// operation, then what it reads from the state (CTM, colours, path points rounded to 1/1000,
// clip box), so that a whole run can be compared with an expected trace.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

#include "reader/ByteString.h"
#include "reader/graphics/ColorSpace.h"
#include "reader/graphics/GraphicsDevice.h"
#include "reader/graphics/GraphicsState.h"
#include "reader/graphics/ImageDecodeMap.h"

namespace gfxtest {

// A number rounded to `places` decimals, without trailing zeros ("-0" printed as "0").
inline std::string num(double v, int places = 3) {
    // NaN is the only value that compares unequal to itself. Non-finite values get fixed spellings
    // instead of whatever snprintf would print for them.
    if (!std::isfinite(v)) return v != v ? "nan" : v > 0 ? "inf" : "-inf";
    char buf[64];
    // %.*f rounds to `places` decimals, so 2.5 with the default 3 becomes "2.500".
    std::snprintf(buf, sizeof buf, "%.*f", places, v);
    std::string s = buf;
    // Zeros are stripped only after a decimal point, so "100" keeps its zeros while "2.500"
    // becomes "2.5" and "3.000" becomes "3".
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // A small negative value such as -0.0001 rounds to "-0.000", is stripped to "-0" and is then
    // printed as "0".
    return s == "-0" ? "0" : s;
}

// Two paths lead into `trace`. Drawing, clipping, text, image, group and soft-mask calls go
// through line() and are always recorded. State-change notifications go through note() and are
// dropped when recordState is false. The public bool fields are the answers given to the
// capability queries.
class RecordingDevice : public GraphicsDevice {
  public:
    // One newline-terminated line is appended per recorded call; nothing here ever clears it.
    std::string trace;
    // These are the values returned by the matching capability queries below; only nonText starts
    // true.
    bool charByChar = false, tiling = false, shadings = false, formsByRef = false, type3 = false,
         nonText = true, counts = false;
    // Record notifications of state changes (q, Q, cm, colours, line parameters ...).
    bool recordState = true;

    bool drawsCharByChar() override { return charByChar; }
    bool fillsTilingPatterns() override { return tiling; }
    bool fillsShadings() override { return shadings; }
    bool drawsFormsByReference() override { return formsByRef; }
    bool runsType3Glyphs() override { return type3; }
    bool needsNonText() override { return nonText; }
    bool countsCharacters() override { return counts; }

    // Flushing records nothing, so it never shows up in a trace.
    void flush() override {}
    void stateSaved(GraphicsState*) override { note("save"); }
    void stateRestored(GraphicsState*) override { note("restore"); }
    void ctmChanged(GraphicsState* s, double a, double b, double c, double d, double e,
                    double f) override {
        // Records the six operands, then the CTM read from the state at the time of the call.
        note("cm " + nums({a, b, c, d, e, f}) + " ctm=" + ctm(s));
    }
    void lineDashChanged(GraphicsState* s) override {
        std::string d = "dash [";
        // Dash elements are space-separated, then the phase follows, so an empty array is recorded
        // as "dash [] 0" for a zero phase.
        for (size_t i = 0; i < s->lineDash.size(); ++i) d += (i ? " " : "") + num(s->lineDash[i]);
        note(d + "] " + num(s->lineDashPhase));
    }
    void flatnessChanged(GraphicsState* s) override { note("flat " + std::to_string(s->flatness)); }
    void lineJoinChanged(GraphicsState* s) override { note("join " + std::to_string(s->lineJoin)); }
    void lineCapChanged(GraphicsState* s) override { note("cap " + std::to_string(s->lineCap)); }
    void miterLimitChanged(GraphicsState* s) override { note("miter " + num(s->miterLimit)); }
    void lineWidthChanged(GraphicsState* s) override { note("width " + num(s->lineWidth)); }
    void strokeAdjustChanged(GraphicsState* s) override { note("sa " + flag(s->strokeAdjust)); }
    void fillColorSpaceChanged(GraphicsState* s) override {
        note("fillspace " + spaceName(s->fillColorSpace.get()));
    }
    void strokeColorSpaceChanged(GraphicsState* s) override {
        note("strokespace " + spaceName(s->strokeColorSpace.get()));
    }
    void fillColorChanged(GraphicsState* s) override {
        note("fillcolor " + color(s->fillColorSpace.get(), s->fillColor));
    }
    void strokeColorChanged(GraphicsState* s) override {
        note("strokecolor " + color(s->strokeColorSpace.get(), s->strokeColor));
    }
    void blendModeChanged(GraphicsState* s) override {
        // The blend mode is recorded as its enumerator's integer value.
        note("blend " + std::to_string(static_cast<int>(s->blendMode)));
    }
    void fillOpacityChanged(GraphicsState* s) override { note("ca " + num(s->fillOpacity)); }
    void strokeOpacityChanged(GraphicsState* s) override { note("CA " + num(s->strokeOpacity)); }
    void fillOverprintChanged(GraphicsState* s) override { note("op " + flag(s->fillOverprint)); }
    void strokeOverprintChanged(GraphicsState* s) override {
        note("OP " + flag(s->strokeOverprint));
    }
    void overprintModeChanged(GraphicsState* s) override {
        note("opm " + std::to_string(s->overprintMode));
    }
    void transferChanged(GraphicsState* s) override {
        int n = 0;
        // Only the number of non-null transfer functions is recorded, not which slots hold them.
        for (const auto& f : s->transfer) n += f != nullptr;
        note("transfer " + std::to_string(n));
    }
    void fontChanged(GraphicsState* s) override { note("font " + num(s->fontSize)); }
    void textMatrixChanged(GraphicsState* s) override {
        note("tm " + nums({s->textMatrix[0], s->textMatrix[1], s->textMatrix[2], s->textMatrix[3],
                           s->textMatrix[4], s->textMatrix[5]}));
    }
    void charSpacingChanged(GraphicsState* s) override { note("tc " + num(s->charSpacing)); }
    void renderModeChanged(GraphicsState* s) override {
        note("tr " + std::to_string(s->renderMode));
    }
    void riseChanged(GraphicsState* s) override { note("ts " + num(s->rise)); }
    void wordSpacingChanged(GraphicsState* s) override { note("tw " + num(s->wordSpacing)); }
    void horizontalScalingChanged(GraphicsState* s) override { note("tz " + num(s->horizScaling)); }
    void textPositionChanged(GraphicsState* s) override {
        note("textpos " + num(s->curX) + " " + num(s->curY));
    }
    // These three go through line(), unlike textPositionChanged above, so they appear even when
    // recordState is false.
    void textShifted(GraphicsState*, double adj) override { line("textshift " + num(adj)); }
    void saveTextPosition(GraphicsState*) override { line("savetextpos"); }
    void restoreTextPosition(GraphicsState*) override { line("restoretextpos"); }

    void stroke(GraphicsState* s) override {
        // Records the stroke colour, the line width, the CTM and the whole current path.
        line("stroke " + color(s->strokeColorSpace.get(), s->strokeColor) +
             " w=" + num(s->lineWidth) + " ctm=" + ctm(s) + path(s));
    }
    void fill(GraphicsState* s) override { paint("fill", s); }
    void fillEvenOdd(GraphicsState* s) override { paint("eofill", s); }
    void fillTilingPattern(GraphicsState* s, ContentInterpreter*, const PdfObject&, int paintType,
                           const PdfObject&, const double* m, const double* box, int c0, int r0,
                           int c1, int r1, double xs, double ys) override {
        // Records the pattern matrix, box, column and row ranges, steps and CTM; the interpreter
        // and the two pattern objects are not recorded.
        line("tiling paint=" + std::to_string(paintType) +
             " m=" + nums({m[0], m[1], m[2], m[3], m[4], m[5]}) +
             " box=" + nums({box[0], box[1], box[2], box[3]}) + " cols=" + std::to_string(c0) +
             ".." + std::to_string(c1) + " rows=" + std::to_string(r0) + ".." + std::to_string(r1) +
             " step=" + num(xs) + "," + num(ys) + " ctm=" + ctm(s));
    }
    bool fillFunctionShading(GraphicsState* s, const Shading*) override {
        line("shading function ctm=" + ctm(s));
        // Each shading fill returns the same value as fillsShadings().
        return shadings;
    }
    bool fillAxialShading(GraphicsState* s, const Shading*) override {
        line("shading axial ctm=" + ctm(s));
        return shadings;
    }
    bool fillRadialShading(GraphicsState* s, const Shading*) override {
        line("shading radial ctm=" + ctm(s));
        return shadings;
    }
    // The clip box is read from the state before this line is written; strokeclip records the box
    // but no path.
    void clip(GraphicsState* s) override { line("clip" + clipBox(s) + path(s)); }
    void clipEvenOdd(GraphicsState* s) override { line("eoclip" + clipBox(s) + path(s)); }
    void clipToStrokePath(GraphicsState* s) override { line("strokeclip" + clipBox(s)); }

    void beginTextOperator(GraphicsState*) override { line("begintext"); }
    void endTextOperator(GraphicsState*) override { line("endtext"); }
    void beginString(GraphicsState*, const ByteString* str) override {
        // The string is built from its data and length, so embedded zero bytes are kept in the
        // trace.
        line("beginstring " + std::string(str->data(), static_cast<size_t>(str->length())));
    }
    void endString(GraphicsState*) override { line("endstring"); }
    void drawChar(GraphicsState* s, double x, double y, double dx, double dy, double ox, double oy,
                  uint32_t code, int n, const uint32_t* u, int un) override {
        // Records the code and its byte count, position, advance, origin, the Unicode values
        // comma-separated, then the current fill colour.
        std::string t = "char " + std::to_string(code) + "/" + std::to_string(n) + " at " + num(x) +
                        " " + num(y) + " adv " + num(dx) + " " + num(dy) + " origin " + num(ox) +
                        " " + num(oy) + " u=";
        for (int i = 0; i < un; ++i) t += (i ? "," : "") + std::to_string(u[i]);
        line(t + " " + color(s->fillColorSpace.get(), s->fillColor));
    }
    void drawString(GraphicsState* s, const ByteString* str) override {
        line("string " + std::string(str->data(), static_cast<size_t>(str->length())) + " at " +
             num(s->curX) + " " + num(s->curY));
    }
    bool beginType3Glyph(GraphicsState* s, double x, double y, double dx, double dy, uint32_t code,
                         const uint32_t*, int) override {
        line("type3 " + std::to_string(code) + " at " + num(x) + " " + num(y) + " adv " + num(dx) +
             " " + num(dy) + " ctm=" + ctm(s));
        // Always answers false after recording the glyph.
        return false;
    }
    void endType3Glyph(GraphicsState*) override { line("endtype3"); }
    void endTextObject(GraphicsState*) override { line("endtextobject"); }
    void addCharacterCount(int64_t n) override { line("count " + std::to_string(n)); }
    void beginActualText(GraphicsState*, const uint32_t* text, size_t n) override {
        std::string t = "actualtext";
        for (size_t i = 0; i < n; ++i) t += " " + std::to_string(text[i]);
        line(t);
    }
    void endActualText(GraphicsState*) override { line("endactualtext"); }

    void drawImageMask(GraphicsState* s, const PdfObject* ref, Stream*, int w, int h, bool inv,
                       bool inl) override {
        // refText prints "inline" for inline images, otherwise the object number of an indirect
        // reference.
        line("imagemask " + size(w, h) + " invert=" + flag(inv) + refText(ref, inl) +
             " ctm=" + ctm(s));
    }
    void setSoftMaskFromImageMask(GraphicsState* s, const PdfObject* ref, Stream*, int w, int h,
                                  bool inv, bool inl) override {
        line("softmaskfromimagemask " + size(w, h) + " invert=" + flag(inv) + refText(ref, inl) +
             " ctm=" + ctm(s));
    }
    void drawImage(GraphicsState* s, const PdfObject* ref, Stream*, int w, int h,
                   const ImageDecodeMap& map, const int32_t* keys, int pairs, bool inl) override {
        // The colour space and bits per component come from the decode map, not from the graphics
        // state.
        std::string t = "image " + size(w, h) + " " + spaceName(map.colorSpace()) +
                        " bpc=" + std::to_string(map.bitsPerComponent()) + refText(ref, inl);
        // A null key pointer records no key; otherwise 2 * pairs values are listed.
        if (keys) {
            t += " key=";
            for (int i = 0; i < 2 * pairs; ++i) t += (i ? "," : "") + std::to_string(keys[i]);
        }
        line(t + " ctm=" + ctm(s));
    }
    void drawMaskedImage(GraphicsState* s, const PdfObject* ref, Stream*, int w, int h,
                         const ImageDecodeMap& map, Stream*, int mw, int mh, bool inv) override {
        // Masked and soft-masked images always pass inline as false, so an indirect reference is
        // recorded with its number.
        line("maskedimage " + size(w, h) + " " + spaceName(map.colorSpace()) + refText(ref, false) +
             " mask " + size(mw, mh) + " invert=" + flag(inv) + " ctm=" + ctm(s));
    }
    void drawSoftMaskedImage(GraphicsState* s, const PdfObject* ref, Stream*, int w, int h,
                             const ImageDecodeMap& map, Stream*, int mw, int mh,
                             const ImageDecodeMap&) override {
        line("softmaskedimage " + size(w, h) + " " + spaceName(map.colorSpace()) +
             refText(ref, false) + " mask " + size(mw, mh) + " ctm=" + ctm(s));
    }
    void setGlyphWidth(GraphicsState*, double wx, double wy) override {
        line("d0 " + num(wx) + " " + num(wy));
    }
    void setGlyphWidthAndBox(GraphicsState*, double wx, double wy, double a, double b, double c,
                             double d) override {
        line("d1 " + nums({wx, wy, a, b, c, d}));
    }
    void drawFormByReference(int32_t n, int32_t g) override {
        line("formref " + std::to_string(n) + " " + std::to_string(g));
    }
    void drawPostScriptXObject(const PdfObject&, const PdfObject* level1) override {
        line(std::string("psxobject level1=") + (level1 ? "1" : "0"));
    }
    void beginTransparencyGroup(GraphicsState*, const double* b, const ColorSpacePtr& cs, bool iso,
                                bool ko, bool sm) override {
        line("begingroup " + nums({b[0], b[1], b[2], b[3]}) + " cs=" + spaceName(cs.get()) +
             " i=" + flag(iso) + " k=" + flag(ko) + " softmask=" + flag(sm));
    }
    void endTransparencyGroup(GraphicsState*) override { line("endgroup"); }
    void paintTransparencyGroup(GraphicsState*, const double* b) override {
        line("paintgroup " + nums({b[0], b[1], b[2], b[3]}));
    }
    void setSoftMask(GraphicsState*, const double* b, bool alpha, const FunctionPtr& tr,
                     const Color& bc) override {
        line("softmask " + nums({b[0], b[1], b[2], b[3]}) + " alpha=" + flag(alpha) +
             " transfer=" + flag(tr != nullptr) + " backdrop=" + num(bc.c[0] / 65536.0, 4));
    }
    // This goes through note(), so it is dropped when recordState is false, unlike setSoftMask.
    void clearSoftMask(GraphicsState*) override { note("clearsoftmask"); }
    void setShadingFillActive(bool on) override { line("shadingfill " + flag(on)); }

    static std::string spaceName(const ColorSpace* cs) {
        // A null space prints "none"; otherwise the space's kind indexes the name table.
        return cs ? kColorSpaceKindNames[static_cast<int>(cs->kind())] : "none";
    }
    static std::string color(const ColorSpace* cs, const Color& c) {
        // A null space has no components and prints "none()". The count is also capped at
        // kMaxColorComponents. Components are fixed-point with 65536 standing for 1.0, so 0x8000
        // prints as 0.5.
        const int n = cs ? cs->componentCount() : 0;
        std::string t = spaceName(cs) + "(";
        for (int i = 0; i < n && i < kMaxColorComponents; ++i)
            t += (i ? " " : "") + num(c.c[i] / 65536.0, 4);
        return t + ")";
    }
    static std::string ctm(const GraphicsState* s) {
        return "[" + nums({s->ctm[0], s->ctm[1], s->ctm[2], s->ctm[3], s->ctm[4], s->ctm[5]}) + "]";
    }
    static std::string path(const GraphicsState* s) {
        std::string t;
        // Dereferences the state's path, so the state must have one when stroke, fill or clip is
        // recorded.
        const GraphicsPath& p = *s->path;
        for (size_t i = 0; i < p.subpathCount(); ++i) {
            const GraphicsSubpath& sp = p.subpath(i);
            // Each subpath opens with "M" and its point 0.
            t += " M " + num(sp.x(0)) + " " + num(sp.y(0));
            for (size_t j = 1; j < sp.pointCount(); ++j) {
                // A curve point with two more points after it starts a "C" of three points, and j
                // skips past them. Any other point, including a curve point too near the end, is
                // printed as "L".
                if (sp.isCurve(j) && j + 2 < sp.pointCount() + 0) {
                    t += " C " + num(sp.x(j)) + " " + num(sp.y(j)) + " " + num(sp.x(j + 1)) + " " +
                         num(sp.y(j + 1)) + " " + num(sp.x(j + 2)) + " " + num(sp.y(j + 2));
                    j += 2;
                } else {
                    t += " L " + num(sp.x(j)) + " " + num(sp.y(j));
                }
            }
            // "Z" follows the points of a closed subpath.
            if (sp.isClosed()) t += " Z";
        }
        return t;
    }

  private:
    static std::string nums(std::initializer_list<double> vs) {
        std::string t;
        // Values are space-separated, each formatted by num with 3 decimals.
        for (double v : vs) t += (t.empty() ? "" : " ") + num(v);
        return t;
    }
    static std::string flag(bool b) { return b ? "1" : "0"; }
    static std::string size(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }
    static std::string refText(const PdfObject* ref, bool inl) {
        // Inline takes precedence over a reference. Only the object number is printed, and a
        // direct object prints nothing.
        if (inl) return " inline";
        if (ref && ref->isRef()) return " ref=" + std::to_string(ref->getRefNum());
        return "";
    }
    static std::string clipBox(const GraphicsState* s) {
        return " box=" + nums({s->clipXMin, s->clipYMin, s->clipXMax, s->clipYMax});
    }
    // Shared by fill and eofill, which differ only in the operation name.
    void paint(const char* op, GraphicsState* s) {
        line(std::string(op) + " " + color(s->fillColorSpace.get(), s->fillColor) +
             " ctm=" + ctm(s) + path(s));
    }
    // The only place where recordState is consulted.
    void note(const std::string& t) {
        if (recordState) line(t);
    }
    // Every recorded call ends up here.
    void line(const std::string& t) { trace += t + "\n"; }
};

}  // namespace gfxtest
