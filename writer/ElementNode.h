// A node of an element list: the tool's page elements (kinds 0 to 3) and the page-import
// bridge's queued objects (kinds 10 to 12) share it. A list starts with an unused head node
// (kind -1); the owner of the list frees each node's data according to its kind.
#pragma once

enum ElementKind : int {
    ElementHead = -1,
    ElementText = 0,
    ElementImage = 1,
    ElementShape = 2,
    ElementTextFlow = 3,
    ElementPdiObject = 10,  // a plain object's text
    ElementPdiStream = 11,  // a stream object's text
    ElementPdiPage = 12     // a page object's text
};

struct ElementNode {
    int kind = ElementHead;
    void* data = nullptr;  // the element record or object text; owned by the list's owner
    ElementNode* next = nullptr;

    // Makes the node an empty list head.
    void init() {
        kind = ElementHead;
        data = nullptr;
        next = nullptr;
    }
};
