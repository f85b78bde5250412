// The Shape, Image and TextFlow drawers of the document object: each draws on the current
// page of the object's writer.
#include "tool/ImageElement.h"
#include "tool/ShapeElement.h"
#include "tool/TextFlowElement.h"
#include "tool/ToolDocument.h"

int ToolDocument::drawShapeElement(const ShapeElement& element) {
    return draw_shape_element(writer(), element);
}

int ToolDocument::drawImageElement(const ImageElement& element) {
    return draw_image_element(writer(), element, pageCount());
}

int ToolDocument::drawTextFlowElement(const TextFlowElement& element, StampLayer* layer) {
    return draw_text_flow_element(writer(), element, layer);
}
