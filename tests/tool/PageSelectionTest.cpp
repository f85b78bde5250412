#include <gtest/gtest.h>

#include "tool/PageSelection.h"
#include "tool/ToolOptions.h"

namespace {

const char kInvalid[] = "Invalid custom pages range!";
std::string near(const std::string& item) { return "Analysis syntax error,near by '" + item + "'"; }

std::vector<int> pages_of(PageRangeList& list) {
    std::vector<int> pages;
    for (int n = list.count(); n > 0; --n) pages.push_back(list.nextPage());
    EXPECT_EQ(list.nextPage(), 0);  // nothing is left after count pages
    return pages;
}

}  // namespace

TEST(PageSelection, Table) {
    struct Case {
        std::string text;
        int page_count;
        bool keep;
        bool ok;
        std::vector<int> pages;
        std::string error;
    } cases[] = {
        {"1-3", 10, false, true, {1, 2, 3}, ""},
        {"-3", 10, false, true, {1, 2, 3}, ""},
        {"8-", 10, false, true, {8, 9, 10}, ""},
        {"5,1-3,2", 10, false, true, {5, 1, 2, 3}, ""},
        {"5,1-3,2", 10, true, true, {5, 1, 2, 3, 2}, ""},
        {"0", 10, false, true, {1}, ""},
        {"99", 10, false, true, {10}, ""},
        {"12-15", 10, false, true, {10}, ""},
        {"5-3", 10, false, true, {}, ""},
        {"1 , 3", 10, false, true, {1, 3}, ""},
        {"1,,3", 10, false, true, {1, 3}, ""},
        {",1,", 10, false, true, {1}, ""},
        {"3-,1-", 5, false, true, {3, 4, 5, 1, 2}, ""},
        {"2-4,1-5", 5, true, true, {2, 3, 4, 1, 2, 3, 4, 5}, ""},
        {"-0", 10, false, true, {1}, ""},
        {"0-", 3, false, true, {1, 2, 3}, ""},
        // Numbers beyond the int range saturate: above the page count, never wrapped around.
        {"4294967297", 10, false, true, {10}, ""},
        {"99999999999999999999999", 10, false, true, {10}, ""},
        {"2-99999999999999999999", 4, false, true, {2, 3, 4}, ""},
        {"-2147483648", 3, false, true, {1, 2, 3}, ""},
        // A document without pages: a selection names no page.
        {"1", 0, false, true, {}, ""},
        {"1-,-5,3-4", 0, false, true, {}, ""},
        {"1,1", 0, true, true, {}, ""},
        {"1 0", 10, false, false, {}, near("1 0")},
        {"3-5-7", 10, false, false, {}, near("3-5-7")},
        {"a3", 10, false, false, {}, near("a3")},
        {"+3", 10, false, false, {}, near("+3")},
        {"-", 10, false, false, {}, near("-")},
        {"--3", 10, false, false, {}, near("--3")},
        {"1, ,2", 10, false, false, {}, near(" ")},
        {"1,x", 10, false, false, {}, near("x")},
        {" 2- ", 10, false, true, {2, 3, 4, 5, 6, 7, 8, 9, 10}, ""},
        {",,", 10, false, false, {}, near(",,")},
        {"", 10, false, false, {}, kInvalid},
    };
    for (const Case& c : cases) {
        PageRangeList list;
        EXPECT_EQ(list.parse(c.text, c.page_count, c.keep), c.ok) << c.text;
        EXPECT_EQ(pages_of(list), c.pages) << c.text;
        EXPECT_EQ(list.error(), c.error) << c.text;
    }
}

TEST(PageSelection, ItemKinds) {
    struct {
        const char* text;
        int kind, first, last;
    } cases[] = {{" 7 ", PageRangeItem::Page, 7, 7},
                 {"-4", PageRangeItem::UpTo, 1, 4},
                 {"6-", PageRangeItem::From, 6, 9},
                 {"2-30", PageRangeItem::Range, 2, 9}};
    for (auto& c : cases) {
        PageRangeItem item;
        item.text = c.text;
        ASSERT_TRUE(PageRangeList::parseItem(item, 9)) << c.text;
        EXPECT_EQ(item.kind, c.kind) << c.text;
        EXPECT_EQ(item.first, c.first) << c.text;
        EXPECT_EQ(item.last, c.last) << c.text;
    }
    // Items accepted before a failure stay in the list; the failed one does not.
    PageRangeList list;
    EXPECT_FALSE(list.parse("1,2-3,x,4", 9, false));
    EXPECT_EQ(list.items().size(), 2u);
    EXPECT_EQ(list.count(), 0);
}

TEST(PageSelection, DigitsAndBlanks) {
    EXPECT_TRUE(is_all_digits("0123456789"));
    EXPECT_FALSE(is_all_digits(""));
    EXPECT_FALSE(is_all_digits("1a"));
    EXPECT_FALSE(is_all_digits("-1"));
    std::string text = "  1 2  ";
    trim_item_blanks(text);
    EXPECT_EQ(text, "1 2");
}

// Many overlapping items on a large document: duplicate removal stays linear and the list
// never holds more than the page count.
TEST(PageSelection, LongSelectionsStayBounded) {
    std::string text;
    for (int i = 0; i < 200000; ++i) text += "1-,";
    PageRangeList list;
    ASSERT_TRUE(list.parse(text, 1000000, false));
    EXPECT_EQ(list.count(), 1000000);
    EXPECT_EQ(list.nextPage(), 1);
    // Each page is passed over a bounded number of times, not once per item.
    EXPECT_LE(list.expandSteps(), 4 * (1000000 + 200000));

    // Keeping duplicates would list 200,000 million pages: refused instead of allocated.
    PageRangeList kept;
    EXPECT_FALSE(kept.parse(text, 1000000, true));
    EXPECT_EQ(kept.error(), kInvalid);
    EXPECT_EQ(kept.count(), 0);
}

TEST(PageSelection, ExpandAppendsToThePageNumberList) {
    init_tool_globals();
    tool_options().page_numbers = {-1};
    expand_page_selection("3,1-2,3", 5, false);
    EXPECT_EQ(tool_options().page_numbers, (std::vector<int>{-1, 3, 1, 2}));
    expand_page_selection("3,x", 5, false);  // an invalid text adds nothing
    expand_page_selection("2,2", 5, true);
    EXPECT_EQ(tool_options().page_numbers, (std::vector<int>{-1, 3, 1, 2, 2, 2}));
}
