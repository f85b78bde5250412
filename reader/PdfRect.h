// A rectangle of a page box: after reading always x1 <= x2 and y1 <= y2.
#pragma once

struct PdfRect {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;

    // Moves x1 and x2 into other.x1..other.x2 and y1 and y2 into other.y1..other.y2.
    void limitTo(const PdfRect& other);
    bool operator==(const PdfRect&) const = default;
};
