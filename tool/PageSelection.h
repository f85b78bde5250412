// Page selections: the text that names pages of one input, such as "1-3,7,10-".
// Items are separated by commas; blanks around an item are ignored. An item is N (page N),
// -N (pages 1 to N), N- (pages N to the last) or N-M (pages N to M), N and M decimal digits.
// Numbers above the page count become the last page and 0 becomes page 1; neither is an error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One comma-separated item of a selection.
struct PageRangeItem {
    enum Kind : int { Page = 1, UpTo = 2, From = 3, Range = 4 };
    std::string text;
    int kind = 0;
    int first = 0;
    int last = 0;
};

// A parsed selection for a document of a known page count, expanded into page numbers.
class PageRangeList {
  public:
    // Parses text for a document of page_count pages and expands it. True when the whole text
    // is valid; else false, error() tells why and no page is listed. Unless keep_duplicates is
    // set, a page mentioned again is left out (the first mention keeps its place).
    bool parse(const std::string& text, int page_count, bool keep_duplicates);

    // The next page number in selection order, or 0 when none is left.
    int nextPage();
    // The number of pages listed.
    int count() const { return static_cast<int>(pages_.size()); }
    // The steps the last expansion took (items, pages listed and pages passed over).
    int64_t expandSteps() const { return steps_; }
    // "Invalid custom pages range!" or "Analysis syntax error,near by '<item>'" after a failure.
    const std::string& error() const { return error_; }
    const std::vector<PageRangeItem>& items() const { return items_; }

    // Parses one item (its text set) for page_count pages: kind, first and last; the text is
    // trimmed. False for an item that is not one of the four forms.
    static bool parseItem(PageRangeItem& item, int page_count);
    void appendItem(PageRangeItem item) { items_.push_back(std::move(item)); }
    // Lists the pages of every item in order; with drop_duplicates, pages already listed are
    // skipped (linear time). A page count of 0 lists no page.
    void expand(int page_count, bool drop_duplicates);
    void setSyntaxError(const std::string& text);
    // The number of pages the items list with duplicates, counted in 64 bits.
    int64_t keptPageTotal(int page_count) const;

  private:
    std::vector<PageRangeItem> items_;
    std::vector<int> pages_;
    int cursor_ = -1;
    int64_t steps_ = 0;
    std::string error_;
};

// Removes blanks (character 32) at both ends of text.
void trim_item_blanks(std::string& text);
// True when text is not empty and holds only the digits 0 to 9.
bool is_all_digits(const std::string& text);

// Appends the pages that text selects in a document of page_count pages to the page-number
// list of the tool options. A text that does not parse appends nothing.
void expand_page_selection(const std::string& text, int page_count, bool keep_duplicates);
