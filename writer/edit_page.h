// Drawing on the pages of an opened document: each edited page keeps its old content between
// a saved and a restored graphics state, gets new content streams before it (streams flagged
// under-content) or after it, and carries its resources inline, merged with the new ones.
// The page objects are rewritten from their parsed dictionaries under their own number and
// generation; the incremental update that saves them is written at close (edit_update.h).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "reader/PdfObject.h"

class PdfDocument;
struct PwDocument;

// One input page object rewritten by the update.
struct EditRewrittenPage {
    int32_t generation = 0;
    int32_t parent = 0;  // the /Parent written last (an internal number of a new node)
    std::string body;    // the dictionary's entries except /Parent, each ending in a blank
};

// The page-editing state of an edit context.
struct EditPageState {
    std::unordered_map<int32_t, EditRewrittenPage> pages;  // by input object number
    int64_t pageStart = -1;          // output offset where the edited page's objects began
    int32_t pageFirstObject = 0;     // the first internal number taken for the page
    int pagesWritten = 0;            // page objects rewritten so far
    bool refused = false;            // the input cannot be updated (reported at the first page)
    bool lineEndChecked = false;     // a missing line end after the input was supplied
};

// Begins drawing on page (1-based) of the opened input. Returns 1, or 0 when the page cannot
// be edited: the input's newest cross-reference section is a stream, its cipher cannot be
// written (AES-256), the call is out of order or a write failed.
int pw_edit_begin_page(PdfDocument* input, PwDocument* doc, int page);
// Ends the page and writes its rewritten object. A page on which nothing was drawn is dropped
// (its streams rewound) and left as it was. Returns 1, or 0 when a write failed.
int pw_edit_end_page(PdfDocument* input, PwDocument* doc, int page);

// The three content streams of a page whose old content stays: "q " (flagged to go before
// the old content), "Q " after it, then the open stream for new drawing.
void pw_begin_wrapped_contents(PwDocument* doc);

// Content streams of one element: when the open stream has received nothing it becomes the
// element's (flagged when underContent), otherwise it is ended and a new one begun.
void pw_begin_element_content(PwDocument* doc, bool underContent);
// Ends the element's stream (dropped when it received nothing) and begins the next one for
// drawing that follows.
void pw_end_element_content(PwDocument* doc);
// Drops the open content stream when it has received no bytes: its bytes are rewound and its
// two numbers stay unwritten (free entries). Returns true when it was dropped.
bool pw_drop_empty_content(PwDocument* doc);

// The page-editing state of doc (made on first use).
EditPageState& pw_edit_page_state(PwDocument* doc);
// True when input cannot take an update of ours: its newest cross-reference section is a
// stream, its cipher is AES-256, or a crypt filter of /Identity leaves its streams or its
// strings unencrypted. The first refusal is reported (class 3) and every later
// call refuses too; the update then writes nothing (edit_update.h).
bool pw_edit_refuses_update(PdfDocument* input, PwDocument* doc);

// The object text "N G obj << /Parent P 0 R " + body + ">> endobj " of a rewritten page.
std::string pw_edit_page_object_text(PwDocument* doc, int32_t number,
                                     const EditRewrittenPage& page);
// Serialises the parsed page dictionary (entries except /Parent) with its /Contents, its
// inherited attributes and its resources replaced as given. Used by the edited pages and by
// the re-parenting of pages that the update did not draw on. contents: the new /Contents
// value text, or empty to keep the page's own; resources: the new /Resources value text, or
// empty to keep the page's own (an inherited one is added).
std::string pw_edit_page_body(PdfDocument* input, PwDocument* doc, int page,
                              const PdfDict* dict, const std::string& contents,
                              const std::string& resources);
