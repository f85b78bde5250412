// Optional-content groups, default states, membership visibility and the display order.
#include <gtest/gtest.h>

#include "DocTestSupport.h"
#include "reader/OptionalContent.h"

using namespace doctest;

namespace {

// A document whose objects 3 and 4 are groups A and B and whose catalog carries props.
std::unique_ptr<PdfDocument> openWith(const TempDir& dir, const std::string& props,
                                      const std::vector<std::string>& more = {}) {
    std::vector<std::string> objs{"<< /Type /Catalog /Pages 2 0 R /OCProperties " + props + " >>",
                                  "<< /Type /Pages /Kids [] /Count 0 >>",
                                  "<< /Type /OCG /Name (A) >>",
                                  "<< /Type /OCG /Name (B) /Usage << /View << /ViewState /OFF >> >> >>"};
    objs.insert(objs.end(), more.begin(), more.end());
    return openBytes(dir, makePdf(objs));
}

bool visible(PdfDocument& doc, const std::string& text) {
    bool v = false;
    EXPECT_EQ(doc.optionalContent()->isVisible(**parse(text, doc.xref()), &v), 1) << text;
    return v;
}

}  // namespace

TEST(OptionalContent, GroupsAndStates) {
    TempDir dir;
    auto none = openBytes(dir, makePdf(simpleObjects()));
    EXPECT_TRUE(none->optionalContent()->groups().empty());
    EXPECT_EQ(none->optionalContent()->displayRoot()->childCount(), 0);

    auto doc = openWith(dir, "<< /OCGs [3 0 R 4 0 R 2 0 R] /D << /OFF [4 0 R 1 0 R] >> >>");
    ASSERT_TRUE(doc->isOk());
    const auto& groups = doc->optionalContent()->groups();
    ASSERT_EQ(groups.size(), 2u);  // 2 0 R has no Name
    EXPECT_TRUE(groups[0]->isOn());
    EXPECT_FALSE(groups[1]->isOn());
    EXPECT_EQ(groups[0]->viewState(), OCUsageState::Unset);
    EXPECT_EQ(groups[1]->viewState(), OCUsageState::Off);
}

TEST(OptionalContent, Visibility) {
    TempDir dir;
    auto doc = openWith(dir, "<< /OCGs [3 0 R 4 0 R] /D << /OFF [4 0 R] >> >>");
    ASSERT_TRUE(doc->isOk());
    EXPECT_TRUE(visible(*doc, "3 0 R"));
    EXPECT_FALSE(visible(*doc, "4 0 R"));
    EXPECT_TRUE(visible(*doc, "<< /Type /OCMD /OCGs [3 0 R 4 0 R] /P /AnyOn >>"));
    EXPECT_FALSE(visible(*doc, "<< /Type /OCMD /OCGs [4 0 R] /P /AnyOn >>"));
    EXPECT_FALSE(visible(*doc, "<< /Type /OCMD /OCGs [3 0 R 4 0 R] /P /AllOn >>"));
    EXPECT_TRUE(visible(*doc, "<< /Type /OCMD /OCGs [3 0 R 4 0 R] /P /AnyOff >>"));
    EXPECT_FALSE(visible(*doc, "<< /Type /OCMD /OCGs 4 0 R /P /AllOn >>"));
    EXPECT_TRUE(visible(*doc, "<< /Type /OCMD /OCGs [] /P /AllOff >>"));
    EXPECT_TRUE(visible(*doc, "<< /Type /OCMD /VE [/Not 3 0 R 4 0 R] >>"));  // invalid
    EXPECT_TRUE(visible(*doc, "<< /Type /OCMD /VE [/Not 4 0 R] >>"));
    EXPECT_FALSE(visible(*doc, "<< /Type /OCMD /VE [/And 3 0 R 4 0 R] >>"));
    EXPECT_FALSE(visible(*doc, "<< /Type /OCMD /VE [/Or] >>"));
    bool v = true;
    EXPECT_EQ(doc->optionalContent()->isVisible(**parse("null"), &v), 0);
    // 52 levels of Not: the one at depth 51 reports the loop and counts visible; the 51 Not
    // above it turn that into not visible.
    std::string deep = "3 0 R";
    for (int i = 0; i < 52; ++i) deep = "[/Not " + deep + "]";
    EXPECT_FALSE(visible(*doc, "<< /Type /OCMD /VE " + deep + " >>"));
}

TEST(OptionalContent, DisplayOrderAndBudget) {
    TempDir dir;
    auto doc = openWith(dir, "<< /OCGs [3 0 R 4 0 R] /D << /Order [3 0 R [4 0 R] (label)] >> >>");
    const OCDisplayNode* root = doc->optionalContent()->displayRoot();
    ASSERT_EQ(root->childCount(), 1);  // the nested array joins A; the bare string is no node
    EXPECT_EQ(root->childAt(0)->name(), (std::vector<uint32_t>{'A'}));
    ASSERT_EQ(root->childAt(0)->childCount(), 1);
    EXPECT_EQ(root->childAt(0)->childAt(0)->group(), doc->optionalContent()->groups()[1].get());
    // Arrays that reuse one sub-array on every level: 2^40 paths stop at the node budget.
    std::vector<std::string> more;
    for (int i = 0; i < 40; ++i)
        more.push_back("[(n) " + std::to_string(i + 6) + " 0 R " + std::to_string(i + 6) + " 0 R]");
    more.push_back("[3 0 R]");
    auto dag = openWith(dir, "<< /OCGs [3 0 R 4 0 R] /D << /Order 5 0 R >> >>", more);
    ASSERT_TRUE(dag->isOk());
    // The same shape as a visibility expression.
    std::vector<std::string> expr;
    for (int i = 0; i < 40; ++i)
        expr.push_back("[/And " + std::to_string(i + 6) + " 0 R " + std::to_string(i + 6) + " 0 R]");
    expr.push_back("3 0 R");
    auto vdoc = openWith(dir, "<< /OCGs [3 0 R 4 0 R] /D << >> >>", expr);
    EXPECT_TRUE(visible(*vdoc, "<< /Type /OCMD /VE 5 0 R >>"));
}
