// The Image element of a stamp layer: a TIFF, JPEG, GIF or PNG file placed on the page, with
// an optional link over it.
#pragma once

#include <string>

struct PwDocument;

struct ImageElement {
    std::string fileName;
    int tiffPage = 1;
    int x = 64;  // points from the left, or a preset position -1..-9 (0 is taken as 1)
    int y = 64;
    int width = 0;  // points; 0: the image's own
    int height = 0;
    int unused = 0;
    int xOffset = 0;
    int yOffset = 0;
    int rotation = 0;  // degrees counter-clockwise
    int underContent = 0;
    int widthPercent = 0;  // applied when no width is given
    int heightPercent = 0;
    int linkKind = 0;  // as a text element's: 0 none, 1 web, 2 page, 3 launch, 4 other file
    std::string linkText;
    int linkPage = 0;
};

// Draws the image on the writer's current page; pageCount limits a link's page. Returns 1,
// or 0 when the file cannot be read, has no known signature, cannot be loaded or is 14,400
// points or more in either direction.
int draw_image_element(PwDocument* writer, const ImageElement& element, int pageCount);
