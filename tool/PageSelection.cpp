/*
 * Turns selection text into page numbers. parse splits the text at commas, parseItem gives each
 * piece a kind and first and last pages already limited to 1..page_count, and expand lists the
 * pages of all items in order into pages_. nextPage then hands those pages out through cursor_. A
 * failed parse leaves items and pages empty and cursor_ at -1, so nextPage returns 0 at once.
 * expand_page_selection copies a successful result into the tool options.
 */
#include "tool/PageSelection.h"

#include <algorithm>

#include "tool/CommandLine.h"
#include "tool/ToolOptions.h"

namespace {

// Most page numbers a selection may list when duplicates are kept (each costs an int).
constexpr int64_t kMaxKeptPages = int64_t{1} << 24;

// The value of a digits-only text limited to page_count, then raised to at least 1. Digits are
// read with saturation, so a number beyond the int range is simply "above the page count".
int limited_page_number(const std::string& digits, int page_count) {
    // The 2^40 cap keeps value * 10 inside int64_t for any number of digits. For example, "0"
    // reads as 0 and is raised to page 1, and "99999999999999" with 10 pages gives 10.
    int64_t value = 0;
    for (char c : digits) value = std::min<int64_t>(value * 10 + (c - '0'), INT64_C(1) << 40);
    value = std::min<int64_t>(value, page_count);
    return static_cast<int>(std::max<int64_t>(value, 1));
}

}  // namespace

void trim_item_blanks(std::string& text) { trim_spaces(text); }

bool is_all_digits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool PageRangeList::parseItem(PageRangeItem& item, int page_count) {
    trim_item_blanks(item.text);
    const std::string& t = item.text;
    if (t.empty()) return false;
    if (is_all_digits(t)) {
        item.kind = PageRangeItem::Page;
        item.first = item.last = limited_page_number(t, page_count);
        return true;
    }
    // Only the first dash splits the item, so "1-2-3" fails because "2-3" is not all digits, and a
    // lone "-" matches no form.
    size_t dash = t.find('-');
    if (dash == std::string::npos) return false;
    std::string before = t.substr(0, dash);
    std::string after = t.substr(dash + 1);
    if (dash == 0 && is_all_digits(after)) {
        item.kind = PageRangeItem::UpTo;
        item.first = 1;
        item.last = limited_page_number(after, page_count);
    } else if (after.empty() && is_all_digits(before)) {
        item.kind = PageRangeItem::From;
        item.first = limited_page_number(before, page_count);
        item.last = page_count;
    } else if (is_all_digits(before) && is_all_digits(after)) {
        // A reversed range such as "5-3" is accepted with first 5 and last 3, and neither expand
        // path lists any page for it.
        item.kind = PageRangeItem::Range;
        item.first = limited_page_number(before, page_count);
        item.last = limited_page_number(after, page_count);
    } else {
        return false;
    }
    return true;
}

void PageRangeList::setSyntaxError(const std::string& text) {
    error_ = "Analysis syntax error,near by '" + text + "'";
}

bool PageRangeList::parse(const std::string& text, int page_count, bool keep_duplicates) {
    items_.clear();
    pages_.clear();
    cursor_ = -1;
    error_.clear();
    if (text.empty()) {
        error_ = "Invalid custom pages range!";
        return false;
    }
    bool any_piece = false;
    size_t start = 0;
    // comma is clamped to text.size() for the last piece, and start then steps past the end, which
    // ends the loop. Empty pieces from ",," or a trailing comma are skipped, while a piece of
    // blanks only reaches parseItem and fails there.
    while (start <= text.size()) {
        size_t comma = std::min(text.find(',', start), text.size());
        std::string piece = text.substr(start, comma - start);
        start = comma + 1;
        if (piece.empty()) continue;
        any_piece = true;
        PageRangeItem item;
        item.text = piece;
        if (!parseItem(item, page_count)) {
            setSyntaxError(piece);
            return false;
        }
        appendItem(std::move(item));
    }
    // Text made only of commas names no item, so the error quotes the whole text.
    if (!any_piece) {
        setSyntaxError(text);
        return false;
    }
    // Only kept duplicates can list more pages than the document has, as with "1-" repeated. The
    // 64-bit total is checked before any page is listed.
    if (keep_duplicates && keptPageTotal(page_count) > kMaxKeptPages) {
        error_ = "Invalid custom pages range!";
        return false;
    }
    expand(page_count, !keep_duplicates);
    return true;
}

int64_t PageRangeList::keptPageTotal(int page_count) const {
    int64_t total = 0;
    if (page_count < 1) return 0;
    for (const PageRangeItem& item : items_)
        if (item.last >= item.first) total += int64_t{item.last} - item.first + 1;
    return total;
}

void PageRangeList::expand(int page_count, bool drop_duplicates) {
    pages_.clear();
    cursor_ = 0;
    steps_ = 0;
    if (page_count < 1) return;  // a document without pages: nothing is selected
    if (!drop_duplicates) {
        for (const PageRangeItem& item : items_)
            for (int64_t page = item.first; page <= item.last; ++page, ++steps_)
                pages_.push_back(static_cast<int>(page));
        return;
    }
    // next_unseen[p] leads to the smallest page >= p not listed yet, so every page is visited
    // once however many items overlap ("1-,1-,1-..." stays linear in the page count).
    std::vector<int> next_unseen(static_cast<size_t>(page_count) + 2);
    // Every page starts as its own unseen target. The extra slot page_count + 1 lets
    // find(page_count + 1) stop there once the last page is taken.
    for (size_t p = 0; p < next_unseen.size(); ++p) next_unseen[p] = static_cast<int>(p);
    auto find = [this, &next_unseen](int p) {
        while (next_unseen[static_cast<size_t>(p)] != p) {
            ++steps_;
            // Each step points p at its grandparent, which shortens later walks.
            int up = next_unseen[static_cast<size_t>(next_unseen[static_cast<size_t>(p)])];
            next_unseen[static_cast<size_t>(p)] = up;
            p = up;
        }
        return p;
    };
    for (const PageRangeItem& item : items_) {
        ++steps_;
        for (int page = find(item.first); page <= item.last; page = find(page + 1)) {
            ++steps_;
            pages_.push_back(page);
            // With 5 pages and "2-4,3-5", the first item lists 2, 3 and 4 and links 2→3→4→5. The
            // second item starts at find(3), which reaches 5, so only 5 is added.
            next_unseen[static_cast<size_t>(page)] = page + 1;
        }
    }
}

int PageRangeList::nextPage() {
    if (cursor_ < 0 || static_cast<size_t>(cursor_) >= pages_.size()) return 0;
    return pages_[static_cast<size_t>(cursor_++)];
}

void expand_page_selection(const std::string& text, int page_count, bool keep_duplicates) {
    PageRangeList list;
    if (!list.parse(text, page_count, keep_duplicates)) return;
    std::vector<int>& numbers = tool_options().page_numbers;
    for (int i = list.count(); i > 0; --i) numbers.push_back(list.nextPage());
}
