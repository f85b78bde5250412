// The output side of the content interpreter. The interpreter changes the GraphicsState and
// then tells the device; the device reads the new values from the state it is given. Every
// operation has a default that does nothing (queries answer false), so a device overrides
// only what it uses. Objects the device wants to keep beyond a call (colour spaces, functions)
// it keeps through their shared pointers; streams and states are borrowed for the call only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reader/graphics/Color.h"
#include "reader/graphics/GraphicsTypes.h"

class ByteString;
class ContentInterpreter;
class GraphicsState;
class ImageDecodeMap;
class PdfObject;
class Shading;
class Stream;

class GraphicsDevice {
  public:
    virtual ~GraphicsDevice() = default;

    // Capabilities.
    virtual bool drawsCharByChar() { return false; }
    virtual bool fillsTilingPatterns() { return false; }
    virtual bool fillsShadings() { return false; }
    virtual bool drawsFormsByReference() { return false; }
    virtual bool runsType3Glyphs() { return false; }
    virtual bool needsNonText() { return true; }
    virtual bool countsCharacters() { return false; }

    virtual void flush() {}
    virtual void stateSaved(GraphicsState*) {}
    virtual void stateRestored(GraphicsState*) {}
    // a..f is the matrix that was concatenated (identity when the CTM was set outright).
    virtual void ctmChanged(GraphicsState*, double, double, double, double, double, double) {}

    virtual void lineDashChanged(GraphicsState*) {}
    virtual void flatnessChanged(GraphicsState*) {}
    virtual void lineJoinChanged(GraphicsState*) {}
    virtual void lineCapChanged(GraphicsState*) {}
    virtual void miterLimitChanged(GraphicsState*) {}
    virtual void lineWidthChanged(GraphicsState*) {}
    virtual void strokeAdjustChanged(GraphicsState*) {}
    virtual void fillColorSpaceChanged(GraphicsState*) {}
    virtual void strokeColorSpaceChanged(GraphicsState*) {}
    virtual void fillColorChanged(GraphicsState*) {}
    virtual void strokeColorChanged(GraphicsState*) {}
    virtual void blendModeChanged(GraphicsState*) {}
    virtual void fillOpacityChanged(GraphicsState*) {}
    virtual void strokeOpacityChanged(GraphicsState*) {}
    virtual void fillOverprintChanged(GraphicsState*) {}
    virtual void strokeOverprintChanged(GraphicsState*) {}
    virtual void overprintModeChanged(GraphicsState*) {}
    virtual void transferChanged(GraphicsState*) {}
    virtual void fontChanged(GraphicsState*) {}
    virtual void textMatrixChanged(GraphicsState*) {}
    virtual void charSpacingChanged(GraphicsState*) {}
    virtual void renderModeChanged(GraphicsState*) {}
    virtual void riseChanged(GraphicsState*) {}
    virtual void wordSpacingChanged(GraphicsState*) {}
    virtual void horizontalScalingChanged(GraphicsState*) {}
    virtual void textPositionChanged(GraphicsState*) {}
    // A TJ number moved the text position.
    virtual void textShifted(GraphicsState*, double /*adjustment*/) {}
    virtual void saveTextPosition(GraphicsState*) {}
    virtual void restoreTextPosition(GraphicsState*) {}

    // Painting of the state's current path.
    virtual void stroke(GraphicsState*) {}
    virtual void fill(GraphicsState*) {}
    virtual void fillEvenOdd(GraphicsState*) {}
    // A whole tiling-pattern fill (only when fillsTilingPatterns): cells col0..col1-1 by
    // row0..row1-1; content is the pattern stream, resources its dictionary or Null.
    virtual void fillTilingPattern(GraphicsState*, ContentInterpreter*,
                                   const PdfObject& /*content*/, int /*paintType*/,
                                   const PdfObject& /*resources*/, const double* /*matrix6*/,
                                   const double* /*box4*/, int /*col0*/, int /*row0*/, int /*col1*/,
                                   int /*row1*/, double /*xStep*/, double /*yStep*/) {}
    // True when the device painted the shading itself (only asked when fillsShadings).
    virtual bool fillFunctionShading(GraphicsState*, const Shading*) { return false; }
    virtual bool fillAxialShading(GraphicsState*, const Shading*) { return false; }
    virtual bool fillRadialShading(GraphicsState*, const Shading*) { return false; }
    virtual void clip(GraphicsState*) {}
    virtual void clipEvenOdd(GraphicsState*) {}
    virtual void clipToStrokePath(GraphicsState*) {}

    // Text.
    virtual void beginTextOperator(GraphicsState*) {}
    virtual void endTextOperator(GraphicsState*) {}
    virtual void beginString(GraphicsState*, const ByteString*) {}
    virtual void endString(GraphicsState*) {}
    // (x, y) the pen in user space, (dx, dy) the advance, (originX, originY) the glyph origin
    // offset (user-space deltas); code of byteCount bytes; its Unicode values.
    virtual void drawChar(GraphicsState*, double /*x*/, double /*y*/, double /*dx*/, double /*dy*/,
                          double /*originX*/, double /*originY*/, uint32_t /*code*/,
                          int /*byteCount*/, const uint32_t* /*unicode*/, int /*unicodeCount*/) {}
    virtual void drawString(GraphicsState*, const ByteString*) {}
    // True when the device drew the glyph itself (its procedure is then not run).
    virtual bool beginType3Glyph(GraphicsState*, double /*x*/, double /*y*/, double /*dx*/,
                                 double /*dy*/, uint32_t /*code*/, const uint32_t* /*unicode*/,
                                 int /*unicodeCount*/) {
        return false;
    }
    virtual void endType3Glyph(GraphicsState*) {}
    virtual void endTextObject(GraphicsState*) {}
    virtual void addCharacterCount(int64_t) {}
    virtual void beginActualText(GraphicsState*, const uint32_t* /*text*/, size_t /*count*/) {}
    virtual void endActualText(GraphicsState*) {}

    // Images. ref is the XObject reference, or null for inline images; the stream is
    // positioned at the start of the (decoded) data.
    virtual void drawImageMask(GraphicsState*, const PdfObject* /*ref*/, Stream*, int /*width*/,
                               int /*height*/, bool /*invert*/, bool /*inlineImage*/) {}
    virtual void setSoftMaskFromImageMask(GraphicsState*, const PdfObject* /*ref*/, Stream*,
                                          int /*width*/, int /*height*/, bool /*invert*/,
                                          bool /*inlineImage*/) {}
    // keyRanges holds keyPairCount pairs (min, max), one per component, or is null.
    virtual void drawImage(GraphicsState*, const PdfObject* /*ref*/, Stream*, int /*width*/,
                           int /*height*/, const ImageDecodeMap&, const int32_t* /*keyRanges*/,
                           int /*keyPairCount*/, bool /*inlineImage*/) {}
    virtual void drawMaskedImage(GraphicsState*, const PdfObject* /*ref*/, Stream*, int /*width*/,
                                 int /*height*/, const ImageDecodeMap&, Stream* /*mask*/,
                                 int /*maskWidth*/, int /*maskHeight*/, bool /*maskInvert*/) {}
    virtual void drawSoftMaskedImage(GraphicsState*, const PdfObject* /*ref*/, Stream*,
                                     int /*width*/, int /*height*/, const ImageDecodeMap&,
                                     Stream* /*mask*/, int /*maskWidth*/, int /*maskHeight*/,
                                     const ImageDecodeMap& /*maskMap*/) {}

    // Type 3 glyph metrics (d0, d1).
    virtual void setGlyphWidth(GraphicsState*, double /*wx*/, double /*wy*/) {}
    virtual void setGlyphWidthAndBox(GraphicsState*, double /*wx*/, double /*wy*/, double /*llx*/,
                                     double /*lly*/, double /*urx*/, double /*ury*/) {}

    virtual void drawFormByReference(int32_t /*num*/, int32_t /*gen*/) {}
    virtual void drawPostScriptXObject(const PdfObject& /*stream*/, const PdfObject* /*level1*/) {}

    // Transparency.
    virtual void beginTransparencyGroup(GraphicsState*, const double* /*box4*/,
                                        const ColorSpacePtr& /*blendingSpace*/, bool /*isolated*/,
                                        bool /*knockout*/, bool /*forSoftMask*/) {}
    virtual void endTransparencyGroup(GraphicsState*) {}
    virtual void paintTransparencyGroup(GraphicsState*, const double* /*box4*/) {}
    virtual void setSoftMask(GraphicsState*, const double* /*box4*/, bool /*alpha*/,
                             const FunctionPtr& /*transfer*/, const Color& /*backdrop*/) {}
    virtual void clearSoftMask(GraphicsState*) {}
    // On while the interpreter paints a shading by subdivision.
    virtual void setShadingFillActive(bool) {}

protected:
    GraphicsDevice() = default;
};
