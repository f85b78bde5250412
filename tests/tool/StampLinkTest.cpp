// Links of text elements drawn on the pages of an opened file: the link area over the placed
// box, unrotated and turned, read back from the updated file with qpdf.
#include <gtest/gtest.h>

#include <string>

#include "../writer/WriterTestUtil.h"
#include "../writer/content/AnnotationLister.h"
#include "tool/StampLayer.h"
#include "tool/StampText.h"
#include "tool/ToolDocument.h"

using namespace writer_test;

TEST(StampLinkTest, TextElementLinksCoverTheirBoxes) {
    ScratchDir dir;
    std::string raw = dir.file("raw.pdf"), pdf = dir.file("links.pdf");
    writeFile(raw,
              "%PDF-1.4\n"
              "1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
              "2 0 obj <</Type/Pages/Kids[3 0 R 4 0 R]/Count 2>> endobj\n"
              "3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 300 400]>> endobj\n"
              "4 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 300 400]>> endobj\n"
              "trailer <</Root 1 0 R/Size 5>>\n%%EOF\n");
    RunResult fix = run("qpdf '" + raw + "' '" + pdf + "'");  // proper cross-reference table
    ASSERT_TRUE(fix.status == 0 || fix.status == 3) << fix.err;

    StampText web;
    web.fontName = "Helvetica", web.fontSize = 20, web.text = "Hello";
    web.x = 50, web.y = 100;
    web.linkKind = 1, web.linkText = "http://example.org/";
    StampText turned = web;  // a page link, turned by 90 degrees about its box's centre
    turned.rotation = 90;
    turned.linkKind = 2, turned.linkPage = 9;  // limited to the last page
    StampText noText = web;  // a web link without an address draws no link
    noText.y = 200, noText.linkText.clear();
    {
        ToolDocument doc;
        ASSERT_EQ(doc.open(pdf, nullptr, nullptr, nullptr, 0, true), ToolDocument::Opened);
        StampLayer first;
        first.addText(web);
        first.addText(noText);
        ASSERT_EQ(doc.addPage(&first, 1, 1), 1);
        StampLayer second;
        second.addText(turned);
        ASSERT_EQ(doc.addPage(&second, 1, 2), 1);
        EXPECT_EQ(doc.close(), 1);
    }
    expectValidPdf(pdf);
    // "Hello" in Helvetica 20 is 45.56 points wide (46 rounded up), a line is 20 + 2 high.
    // Unrotated: from x 50, up to 400 - 100 + 2 (first baseline + size), 22 down.
    // Turned: the 22 x 46 extent with its top left corner at (50, 400 - 100).
    EXPECT_EQ(listAnnots(dir, pdf),
              "p1 /Link [50, 280, 96, 302] uri=http://example.org/\n"
              "p2 /Link [50, 254, 72, 300] dest=p2 /XYZ None None 0\n");  // zoom 0: retain
}
