// Opening and closing the edit-mode writer context that every opened input document gets:
// it knows the input's cross-reference entries, trailer values, Info strings, catalog, page list
// and encryption, and writes through the reader document's own file (appending only).
#pragma once

#include <cstdint>

#include "writer/PwDocument.h"

class PdfDict;
class PdfDocument;

// Makes the edit-mode context over an opened document (progress, when given, is set to the
// stage codes 17 to 20). The context writes through document's file and never closes it.
// Returns an owned context (free with pw_edit_close), or null when none can be made.
PwDocument* pw_new_over_reader(PdfDocument* document, int* progress);

// Ends the edit-mode context: when it was modified the incremental update is appended
// (pw_edit_write_update); then buffered output is flushed and the context deleted. The
// document's file stays open. Returns false when the update could not be written.
bool pw_edit_close(PwDocument* doc, PdfDocument* document);

// Records an input object's offset and generation. how 1: store the offset (and the
// generation when above 0) and mark the number rewritten; how 2: only mark it rewritten;
// how 0: store both only while the entry is still unset (-1).
void pw_set_xref_entry(PwDocument* doc, int32_t number, int64_t offset, int32_t generation,
                       int how);
// Adds number to the rewritten objects unless it is there already.
void pw_mark_rewritten(PwDocument* doc, int32_t number);

// The string value of key in an Info dictionary, its bytes unconverted: counted (binary) when
// they hold a NUL byte. False (out untouched) when the key has no string value.
bool pw_copy_info_string(PwDocument* doc, const PdfDict* info, const char* key,
                         PwInfoValue& out);
