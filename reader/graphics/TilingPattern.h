// A tiling pattern: its own content stream painted in a cell repeated every x step and y step.
#pragma once

#include "reader/PdfObject.h"
#include "reader/graphics/Pattern.h"

class TilingPattern : public Pattern {
public:
    TilingPattern() : Pattern(1) {}
    TilingPattern(const TilingPattern& other);
    ~TilingPattern() override;

    // A pattern from a stream (defaults kept, after a diagnostic each, for malformed
    // entries), or null when the object is not a stream (owned by the caller).
    static TilingPattern* parse(const PdfObject& obj);

    Pattern* clone() const override { return new TilingPattern(*this); }

    int paintType() const { return paint; }
    int tilingType() const { return tiling; }
    // x0, y0, x1, y1.
    const double* bbox() const { return box; }
    double xStep() const { return stepX; }
    double yStep() const { return stepY; }
    // The Resources dictionary, or Null (borrowed).
    const PdfObject& resources() const { return res; }
    const double* matrix() const { return mat; }
    // The pattern's content stream object (borrowed).
    const PdfObject& contentStream() const { return content; }

private:
    int32_t paint = 1;
    int32_t tiling = 1;
    double box[4] = {0, 0, 1, 1};
    double stepX = 1, stepY = 1;
    PdfObject res;
    double mat[6] = {1, 0, 0, 1, 0, 0};
    PdfObject content;
};
