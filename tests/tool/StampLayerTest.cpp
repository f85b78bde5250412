/*
 * Checks StampLayer's page setup and its element list. Paper code, width, height, rotation, four
 * margins and one extra value are set through the constructor or setPageSetup and read back
 * through pageSetup(). Added text elements are copies kept in a linked list, which setPageSetup,
 * freeElements and initBase all empty.
 */
#include <gtest/gtest.h>

#include "tool/StampLayer.h"
#include "tool/StampText.h"

// A positive argument snaps to the nearest quarter turn modulo 360, with ties at 45 and 135 going
// down: 46 gives 90 and 136 gives 180. A zero or negative argument uses the stored value instead:
// -1000 mod 360 is 80, which snaps to 90. The result is written back into the setup.
TEST(StampLayer, RotationSnapsToQuarterTurns) {
    struct {
        int stored;
        int argument;
        int result;
    } cases[] = {
        {0, 44, 0},    {0, 45, 0},     {0, 46, 90},   {0, 135, 90}, {0, 136, 180},  {0, 225, 180},
        {0, 226, 270}, {0, 300, 270},  {0, 315, 270}, {0, 316, 0},  {0, 360, 0},    {0, 450, 90},
        {90, 0, 90},   {180, -5, 180}, {-90, 0, 270}, {-30, 0, 0},  {-200, 0, 180}, {-1000, 0, 90},
    };
    for (auto& c : cases) {
        StampLayer layer(1, 594, 792, c.stored, 64, 64, 64, 64, 4);
        EXPECT_EQ(layer.rotation(c.argument), c.result) << c.stored << " " << c.argument;
        EXPECT_EQ(layer.pageSetup().rotation, c.result);
    }
}

// A non-positive argument reads the size. A positive one stores it and sets the paper code to 0,
// after which the stored width (600) is returned.
TEST(StampLayer, WidthAndHeightFollowThePaperTable) {
    StampLayer layer;
    EXPECT_EQ(layer.width(0), 594);
    EXPECT_EQ(layer.height(-1), 792);
    EXPECT_EQ(layer.width(600), 600);
    EXPECT_EQ(layer.pageSetup().paper, 0);
    EXPECT_EQ(layer.height(0), 792);
    EXPECT_EQ(layer.width(0), 600);

    // Code 3 comes from the paper table, so its width replaces the stored 0.
    StampLayer a3(3, 0, 0, 0, 0, 0, 0, 0, 4);
    EXPECT_EQ(a3.width(0), 1684);  // a valid paper code wins over the stored size
    EXPECT_EQ(a3.height(500), 500);
    EXPECT_EQ(a3.pageSetup().width, 1684);  // the other dimension takes its table value

    // Paper code 0 uses the stored sizes as given.
    StampLayer custom(0, 300, 400, 0, 0, 0, 0, 0, 4);
    EXPECT_EQ(custom.width(0), 300);
    EXPECT_EQ(custom.height(0), 400);
}

TEST(StampLayer, PaperTable) {
    int w = 0, h = 0;
    EXPECT_TRUE(paper_size_points(1, w, h));
    EXPECT_EQ(w, 594);
    EXPECT_EQ(h, 792);
    EXPECT_TRUE(paper_size_points(12, w, h));
    EXPECT_EQ(w, 792);
    EXPECT_EQ(h, 1224);
    // Only codes 1 through 12 are in the table.
    EXPECT_FALSE(paper_size_points(0, w, h));
    EXPECT_FALSE(paper_size_points(13, w, h));
    EXPECT_FALSE(paper_size_points(-1, w, h));
}

// Elements are copies owned by the layer; emptying the list frees them (the sanitizer build
// reports any that leak).
TEST(StampLayer, ElementListOwnsCopies) {
    StampLayer layer;
    EXPECT_EQ(layer.firstElement(), nullptr);
    StampText text;
    text.text = "Page \\p";
    text.linkText = "https://example.org";
    // addText stores its own copy of the text, so the later changes to text do not reach the nodes
    // already added.
    EXPECT_EQ(layer.addText(text), 1);
    text.text = "second";
    layer.addText(text);
    text.text = "changed";

    const ElementNode* node = layer.firstElement();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->kind, ElementText);
    EXPECT_EQ(static_cast<const StampText*>(node->data)->text, "Page \\p");
    EXPECT_EQ(static_cast<const StampText*>(node->data)->linkText, "https://example.org");
    ASSERT_NE(node->next, nullptr);
    EXPECT_EQ(static_cast<const StampText*>(node->next->data)->text, "second");
    EXPECT_EQ(node->next->next, nullptr);

    // This call replaces the whole setup and frees the element list.
    layer.setPageSetup(9, 612, 792, 90, 10, 10, 10, 10, 4);  // frees the elements
    EXPECT_EQ(layer.firstElement(), nullptr);
    EXPECT_EQ(layer.width(0), 612);
    EXPECT_EQ(layer.pageSetup().margins[0], 10);
    layer.addText(text);
    layer.freeElements();
    EXPECT_EQ(layer.firstElement(), nullptr);
    layer.addText(text);  // appending after emptying starts a new list
    EXPECT_EQ(static_cast<const StampText*>(layer.firstElement()->data)->text, "changed");
    // initBase resets the setup to paper 1 with extra value 4 and empties the list.
    layer.initBase();
    EXPECT_EQ(layer.firstElement(), nullptr);
    EXPECT_EQ(layer.pageSetup().paper, 1);
    EXPECT_EQ(layer.pageSetup().extra, 4);
}

TEST(StampLayer, SourceOfAPageReference) {
    StampLayer layer;
    EXPECT_EQ(layer.source(), nullptr);
    // The pointer is only stored and returned, never dereferenced.
    ToolDocument* fake = reinterpret_cast<ToolDocument*>(&layer);
    layer.setSource(fake, 3);
    EXPECT_EQ(layer.source(), fake);
    EXPECT_EQ(layer.pageIndex(), 3);
    layer.initBase();
    EXPECT_EQ(layer.source(), nullptr);
}

TEST(ElementNode, InitMakesAnEmptyHead) {
    int data = 0;
    ElementNode other;
    ElementNode node{ElementPdiPage, &data, &other};
    // init clears the node's own fields only; the node it pointed to is left alone.
    node.init();
    EXPECT_EQ(node.kind, -1);
    EXPECT_EQ(node.data, nullptr);
    EXPECT_EQ(node.next, nullptr);
    EXPECT_EQ(ElementPdiObject, 10);
    EXPECT_EQ(ElementTextFlow, 3);
}
