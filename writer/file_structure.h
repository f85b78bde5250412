// The PDF structure of a new file: header, objects, content streams, pages and the page
// tree, catalog, cross-reference table, trailer; the ProcSet merge and the catalog and
// cross-reference writers of an incremental update.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "writer/PwDocument.h"

// "%PDF-1.x %" (or "%PDF-2.0 %" for 20) + four bytes above 127 + "\r": always
// kPwHeaderLength bytes.
inline constexpr size_t kPwHeaderLength = 15;
void pw_write_header(PwDocument* doc);
// The header text for a compatibility (10..18 or 20; other values give 1.4).
std::string pw_header_text(int compatibility);

// Objects. Numbers are internal (the edit base is added when written).
int32_t pw_new_object_id(PwDocument* doc);
// Records the current offset for n (0 takes a new number) and writes "n 0 obj ".
int32_t pw_begin_object(PwDocument* doc, int32_t n);
// Records an offset and generation for an internal number written by other means.
void pw_set_object_offset(PwDocument* doc, int32_t n, int64_t offset, int32_t generation);

// Content streams of the current page: pw_begin_content opens one (returns the number of
// the page's streams), pw_end_content closes it and writes its length object.
int pw_begin_content(PwDocument* doc);
void pw_end_content(PwDocument* doc);

// A generic stream object: begins object n (0: new) with dictionary entries (text between
// "<<" and ">>", may be empty), /Length as an indirect object and /Filter when compressed,
// then " stream\r\n"; the data goes through pw_out_write (compressed and encrypted); the end
// call writes "\rendstream endobj " and the length object.
struct PwStreamObject {
    int32_t number = 0;
    int32_t lengthNumber = 0;
    int64_t start = 0;
};
PwStreamObject pw_begin_stream_object(PwDocument* doc, int32_t n, const std::string& entries);
void pw_end_stream_object(PwDocument* doc, const PwStreamObject& stream);

// Clears the page state: thumbnail, content streams, in-stream flag, ProcSet bits, boxes.
void pw_reset_page_state(PwDocument* doc);
// Begins a new page (inserted at insertPosition of an opened input, 1-based; 0 appends). The
// page stays unopened (scope unchanged, an error reported) in append mode, out of scope, or
// over an input that cannot take an update (pw_edit_refuses_update).
void pw_begin_page(PwDocument* doc, float width, float height, int insertPosition = 0);
void pw_end_page(PwDocument* doc);
// Appends a page whose dictionary another module writes (imported pages): the page count
// grows and the new slot gets number when it holds no number yet. Returns the slot's number.
int32_t pw_append_page_number(PwDocument* doc, int32_t number);
int32_t pw_next_page_parent(PwDocument* doc);
int32_t pw_page_parent(PwDocument* doc, int n);
void pw_grow_page_list(PwDocument* doc);
void pw_grow_page_object_list(PwDocument* doc);

void pw_write_procset(PwDocument* doc);
// ProcSet names the usage bits ask for ("/PDF " not included).
std::string pw_procset_names(int bits);
// Merges the page's usage bits into a resources dictionary text (see the header of
// file_structure.cpp for the forms); returns the merged text. An indirect /ProcSet value is
// left to the caller (returned unchanged, *indirectNumber set to its object number).
std::string pw_merge_procset(PwDocument* doc, const std::string& resources,
                             int32_t* indirectNumber = nullptr);
// Adds the missing usage names before the array's "]".
std::string pw_merge_procset_array(PwDocument* doc, const std::string& array);
// Reads the text of an input object (number, generation) into out; false when it has none.
using PwObjectTextReader = std::function<bool(int32_t number, int32_t generation, std::string& out)>;
// Finds the value of key (whole name, case-insensitive, outside strings) in an object
// text: a dictionary or array by balanced delimiters, a reference "n g R" through the
// reader when one is given (else the reference text itself), otherwise the token.
// Returns 1 when found, 0 otherwise.
int pw_text_value(PwDocument* doc, const std::string& text, std::string& out, const char* key,
                  const PwObjectTextReader& reader = nullptr);

void pw_finish_new_file(PwDocument* doc);
int32_t pw_write_page_tree(PwDocument* doc, int32_t parent, const int32_t* leaves,
                           const int32_t* pages, int32_t n);
void pw_write_pages_node(PwDocument* doc, int32_t number, int32_t parent, const int32_t* kids,
                         int32_t kidCount, int32_t pageCount);

// Incremental update: the stored catalog text with its top-level /Pages set to newRoot.
std::string pw_edit_catalog_text(PwDocument* doc, const std::string& catalog, int32_t newRoot);
void pw_edit_write_catalog(PwDocument* doc, int32_t newRoot);
