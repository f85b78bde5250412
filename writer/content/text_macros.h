// Backslash macros of stamp texts: page number and count, date and time, document
// information, file name and folder, line breaks. Texts are UTF-8 throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct PwDocument;

// What the macros of one page expand to.
struct MacroValues {
    int64_t page_number = 0;  // \p, \P, \b
    int64_t page_count = 0;   // \c, \B
    // \T, \A, \S in UTF-8; an absent value leaves its macro in the text unchanged.
    std::optional<std::string> title;
    std::optional<std::string> author;
    std::optional<std::string> subject;
    std::string file_path;  // \F is its folder, \f its last component ("/" separates)
};

// Expands every macro of text into a new string (grows as needed; the date and time come
// from platform::local_time()).
std::string expand_text_macros(const MacroValues& values, std::string_view text);

// The expansion on the page being edited in the context: page number, page count, the
// document's Title, Author and Subject, and file_path for \f and \F.
void pw_expand_text_macros(PwDocument* doc, std::string_view text, const std::string& file_path,
                           std::string& out);

// The \b[...] and \B[...] forms. cursor indexes the "[" after the letter. When the text from
// there is "[" digits-or-other "]" (no white space or delimiter inside), appends base (or
// base + d - 1 for a bracket number d above 0) zero-padded to the bracket's width, moves the
// cursor past "]" and returns true; otherwise appends nothing and returns false.
bool pw_expand_bracket_number(std::string_view text, std::string& out, size_t& cursor,
                              int64_t base);

// A PDF text string (UTF-16BE after FE FF, else PDFDocEncoding) as UTF-8; codes that map to
// nothing are left out.
std::string pdf_text_to_utf8(std::string_view raw);
