/*
 * Keeps a page setup and an owned, singly linked list of elements. head_ is an unused sentinel,
 * and last_ is the tail through which each append links. Elements are untyped records tagged with
 * a kind, and delete_element frees each one by its kind. freeElements empties the list and points
 * last_ back at head_. width, height and rotation read and optionally set the setup, falling back
 * on the paper table.
 */
#include "tool/StampLayer.h"

#include "tool/ImageElement.h"
#include "tool/ShapeElement.h"
#include "tool/StampText.h"
#include "tool/TextFlowElement.h"

bool paper_size_points(int paper, int& width, int& height) {
    static const int kSizes[12][2] = {{594, 792},  {2380, 3368}, {1684, 2380}, {1190, 1684},
                                      {842, 1190}, {421, 595},   {297, 421},   {501, 709},
                                      {612, 792},  {612, 1008},  {1224, 792},  {792, 1224}};
    if (paper < 1 || paper > 12) return false;
    // Codes start at 1, so code 9 reads row 8, giving 612 by 792.
    width = kSizes[paper - 1][0];
    height = kSizes[paper - 1][1];
    return true;
}

StampLayer::StampLayer() = default;

StampLayer::StampLayer(int paper, int width, int height, int rotation, int margin1, int margin2,
                       int margin3, int margin4, int extra) {
    // setPageSetup also frees elements, but here the list is still empty.
    setPageSetup(paper, width, height, rotation, margin1, margin2, margin3, margin4, extra);
}

StampLayer::~StampLayer() { freeElements(); }

void StampLayer::initBase() {
    freeElements();
    setup_.setDefaults();
    source_ = nullptr;
    page_index_ = 0;
}

void StampLayer::setPageSetup(int paper, int width, int height, int rotation, int margin1,
                              int margin2, int margin3, int margin4, int extra) {
    setup_ = PageSetup{paper, width, height, rotation, {margin1, margin2, margin3, margin4}, extra};
    freeElements();
}

int StampLayer::addText(const StampText& element) {
    ElementNode* node = new ElementNode;
    node->kind = ElementText;
    // The element is copied, so the caller keeps its own StampText.
    node->data = new StampText(element);
    last_->next = node;
    last_ = node;
    return 1;
}

namespace {
void delete_element(int kind, void* data) {
    switch (kind) {
    case ElementText: delete static_cast<StampText*>(data); break;
    case ElementImage: delete static_cast<ImageElement*>(data); break;
    case ElementShape: delete static_cast<ShapeElement*>(data); break;
    case ElementTextFlow: delete static_cast<TextFlowElement*>(data); break;
    default: break;
    }
}
}  // namespace

int StampLayer::addElement(int kind, void* record) {
    if (kind != ElementImage && kind != ElementShape && kind != ElementTextFlow) {
        // Any other kind, Text included, is refused, and the record is still freed by its kind, so
        // the caller must not use it afterwards.
        delete_element(kind, record);
        return 0;
    }
    ElementNode* node = new ElementNode;
    node->kind = kind;
    node->data = record;
    last_->next = node;
    last_ = node;
    return 1;
}

void StampLayer::freeElements() {
    ElementNode* node = head_.next;
    while (node) {
        // next is read before the node is deleted.
        ElementNode* next = node->next;
        delete_element(node->kind, node->data);
        delete node;
        node = next;
    }
    head_.init();
    // Resetting last_ makes the next append link after head_ rather than after a freed node.
    last_ = &head_;
}

namespace {
// One dimension of width() and height(): mine and table_mine are that dimension, other and
// table_other the other one.
int page_dimension(PageSetup& setup, int value, int& mine, int& other, bool valid, int table_mine,
                   int table_other) {
    // With paper 1, width(600) stores 600, makes the paper custom and leaves the height at 792. A
    // later width() finds no table row for code 0 and returns the stored 600.
    if (value <= 0) return valid ? table_mine : mine;
    mine = value;
    setup.paper = 0;
    if (valid && other <= 0) other = table_other;
    return value;
}
}  // namespace

int StampLayer::width(int w) {
    int table_width = 0, table_height = 0;
    bool valid = paper_size_points(setup_.paper, table_width, table_height);
    return page_dimension(setup_, w, setup_.width, setup_.height, valid, table_width, table_height);
}

int StampLayer::height(int h) {
    int table_width = 0, table_height = 0;
    bool valid = paper_size_points(setup_.paper, table_width, table_height);
    return page_dimension(setup_, h, setup_.height, setup_.width, valid, table_height, table_width);
}

int StampLayer::rotation(int r) {
    if (r > 0) setup_.rotation = r;
    // Adding 360 before the second modulo brings a negative stored rotation into 0..359, so -90
    // gives 270. After that, 46 snaps to 90 and 316 to 0.
    int degrees = ((setup_.rotation % 360) + 360) % 360;
    int snapped = degrees <= 45    ? 0
                  : degrees <= 135 ? 90
                  : degrees <= 225 ? 180
                  : degrees <= 315 ? 270
                                   : 0;
    setup_.rotation = snapped;
    return snapped;
}
