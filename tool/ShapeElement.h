// The Shape element of a stamp layer: a horizontal rule, placed like a text element.
#pragma once

struct PwDocument;

struct ShapeElement {
    int x = 64;     // points from the left, or a preset position -1..-9
    int y = 64;     // points from the top, or the same preset
    int color = 0;  // blue * 65536 + green * 256 + red
    int lineWidth = 1;
    int xOffset = 0;  // added after being turned with the page rotation
    int yOffset = 0;
    int rotation = 0;        // degrees counter-clockwise
    int underContent = 0;    // 1: drawn before the page's own content
    int lengthPercentA = 0;  // of the page width (height on a page turned by 90 or 270)
    int lengthPercentB = 0;  // of the page height (width when turned); wins over A
};

// Draws the rule on the writer's current page in content streams of its own. Returns 1.
int draw_shape_element(PwDocument* writer, const ShapeElement& element);
