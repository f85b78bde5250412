// Append mode: the writer opens an existing PDF file on its own (no reader document), reads
// its cross-reference sections, trailer, encryption dictionary, Info and page tree as text,
// draws on existing pages and appends the result as an incremental update when the document
// is closed. Documents opened this way can be kept in a handle table.
//
// Only files with classic cross-reference sections (PDF 1.1 to 1.6 headers) are accepted; a
// cross-reference stream, a cyclic /Prev chain or a broken section refuses the open.
#pragma once

#include <cstdint>
#include <string>

struct PwDocument;

// --- Handle table: 1023 slots, handles 1..1023 (0 is no handle) --------------------------

// Stores doc in the first free slot; returns its handle, or 0 when the table is full.
int pw_handle_alloc(PwDocument* doc);
// The document of a handle; null outside 1..1023 or for a free slot.
PwDocument* pw_handle_get(int handle);
// Clears the slot; 1, or 0 outside 1..1023.
int pw_handle_release(int handle);

// Opens name in append mode and stores it in the table: the handle, 0 for a null or empty
// name, the negative code of pw_new_append, or -1 when the table is full (the document is
// then deleted).
int pw_open_handle(const char* name);
// A new context with name opened in append mode (owned; free with pw_close_and_cleanup), or
// null with *code set to -1 (cannot be opened, read or written), -2 (the cross-reference data
// could not be read) or -3 (no accepted header).
PwDocument* pw_new_append(const char* name, int* code);
// Opens name in append mode on a context in object scope: 1, -1, -2 or -3 as above. The
// file's permissions are never changed; a file that cannot be opened for appending gives -1.
// Standard output ("-") is refused (-1). SIGXFSZ is ignored from then on, so that a write
// past the file-size limit fails and the update is truncated away.
int pw_open_append(PwDocument* doc, const char* name);

// --- Pages --------------------------------------------------------------------------------

// The number of pages counted when the file was read (pages without /Contents or resources
// keep their slot but cannot be drawn on).
int32_t pw_append_page_count(const PwDocument* doc);
// Begins drawing on page index (from 0): 1, or 0 when the index is out of range, the page
// cannot be drawn on or the call is out of scope.
int pw_append_begin_page(PwDocument* doc, int32_t index);
// Ends the page: its /Contents wraps the old content in save/restore with the new streams,
// the annotations and resources are merged and the page object is written again. 1, or 0
// when a write failed or no page is open.
int pw_append_finish_page(PwDocument* doc, int32_t index);
// Writes the update (the document close calls it for append mode).
void pw_finish_append(PwDocument* doc);

// --- Reading (used by the open; exposed for tests) ------------------------------------------

// Reads the cross-reference sections, trailer, encryption, Info and pages: 1, 0 on a failure
// to read, -2 when the data is refused (cross-reference stream, cyclic /Prev, broken
// section or subsection numbers beyond the table, /Size below 1, a startxref, /Prev or
// in-use entry offset beyond the file, an /ID string longer than 1024 bytes, an encrypted
// file without /ID). An encrypted file is keyed with its whole first /ID, which the update
// keeps as it stands.
int pw_read_trailer(PwDocument* doc);
// The object text "N G obj <value> endobj " of input object number (a dictionary value of a
// stream object ends before "stream"); false for a free, absent or unreadable object.
bool pw_append_object_text(PwDocument* doc, int32_t number, std::string& text);
// The value text of input object number (the part between "obj" and "endobj").
bool pw_append_object_value(PwDocument* doc, int32_t number, std::string& value);
// Reads /Encrypt's dictionary text into the context's crypt block: 1, or 0 when it cannot be
// used (crypt filters, no /P, no /O).
int pw_read_encrypt_dict(PwDocument* doc, const std::string& text);
// Reads the nine Info strings of the Info object text into the context (decrypted when the
// file is encrypted) and keeps its other entries as they stand. 1, or 0 without a dictionary.
int pw_read_info(PwDocument* doc, const std::string& text);
// The value of a string at pos (after white space): a hex string's bytes or a literal string
// unescaped. False when no string stands there.
bool pw_read_info_value(const std::string& text, size_t pos, std::string& bytes);
// Walks the page tree from the catalog text; fills the append page arrays. 1, or 0 when the
// tree cannot be read.
int pw_append_read_pages(PwDocument* doc);

// Literal string escapes removed in place (line continuation, octal, \b \f \n \r \t, any
// other escaped byte is itself).
void pw_unescape_literal(std::string& bytes);
// "0".."9" give 0..9, "A"-"F" and "a"-"f" 10..15, anything else 0.
int pw_hex_digit_value(unsigned char c);
// An octal digit run's value (value * 8 + digit per character).
int pw_octal_value(const char* digits, size_t count);
