// A page description: a page setup and an ordered list of elements to draw on a page. It is the
// base part of every ToolDocument, where it also serves as a page reference, and is built on its
// own to carry the user's stamp text to ToolDocument::addPage.
#pragma once

#include "writer/ElementNode.h"

class ToolDocument;
struct StampText;

// Paper size, rotation and margins; all in points except the paper code and the rotation.
struct PageSetup {
    int paper = 1;  // 0 custom, 1..12 the paper table
    int width = 594;
    int height = 792;
    int rotation = 0;  // degrees
    int margins[4] = {64, 64, 64, 64};
    int extra = 4;  // kept as given

    void setDefaults() { *this = PageSetup(); }
};

// The width and height in points of paper code 1..12; false for any other code.
bool paper_size_points(int paper, int& width, int& height);

class StampLayer {
  public:
    // Default page setup, empty element list, no source.
    StampLayer();
    // The same, then the given page setup.
    StampLayer(int paper, int width, int height, int rotation, int margin1, int margin2,
               int margin3, int margin4, int extra);
    // Frees every element.
    ~StampLayer();
    StampLayer(const StampLayer&) = delete;
    StampLayer& operator=(const StampLayer&) = delete;

    // Default page setup, empty list (elements freed), no source.
    void initBase();
    // Stores the page setup and empties the element list (its elements are freed).
    void setPageSetup(int paper, int width, int height, int rotation, int margin1, int margin2,
                      int margin3, int margin4, int extra);
    // Appends a copy of the Text element at the end of the list. Returns 1.
    int addText(const StampText& element);
    // Appends an Image, Shape or TextFlow element record (ImageElement, ShapeElement,
    // TextFlowElement made with new); takes ownership. Returns 1, or 0 (record deleted) for
    // any other kind.
    int addElement(int kind, void* record);
    // Frees every element of the list and its nodes; the list is empty afterwards.
    void freeElements();

    // With w <= 0: the paper table's width for a valid paper code, else the stored width.
    // With w > 0: stores it and makes the paper custom; when the old code was valid and the
    // height is still <= 0, the height takes its table value. Returns the width.
    int width(int w = 0);
    int height(int h = 0);  // the same for the height
    // Stores a positive r first; then normalises the stored rotation to 0..359, snaps it to
    // 0, 90, 180 or 270 (nearest, 45 and 315 going to 0), stores and returns it.
    int rotation(int r = 0);

    const PageSetup& pageSetup() const { return setup_; }
    // The first element node (after the unused head), or null for an empty list.
    const ElementNode* firstElement() const { return head_.next; }

    // The document and page this layer refers to when it serves as a page reference.
    ToolDocument* source() const { return source_; }
    int pageIndex() const { return page_index_; }
    void setSource(ToolDocument* source, int page_index) {
        source_ = source;
        page_index_ = page_index;
    }

  private:
    PageSetup setup_;
    ElementNode head_;
    ElementNode* last_ = &head_;
    ToolDocument* source_ = nullptr;
    int page_index_ = 0;
};
