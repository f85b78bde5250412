// The few edit-mode values of a writer context that page editing and the update read or set.
#pragma once

#include <cstdint>

#include "writer/PwDocument.h"
#include "writer/output_stream.h"

inline int32_t edit_base(const PwDocument* doc) { return doc->edit.base; }
inline int64_t edit_opened_length(const PwDocument* doc) { return doc->edit.openedLength; }
inline void edit_set_page_index(PwDocument* doc, int32_t page) { doc->edit.pageIndex = page; }
inline int32_t edit_page_index(const PwDocument* doc) { return doc->edit.pageIndex; }
inline int32_t edit_old_page_count(const PwDocument* doc) { return doc->edit.oldPageCount; }
inline bool edit_modified(const PwDocument* doc) { return doc->edit.modified != 0; }

// Strings and data written next are encrypted for input object (number, generation), whose
// number is an input number (no base added).
inline void edit_set_current_object(PwDocument* doc, int32_t number, int32_t generation) {
    pw_out_set_current_object(doc, number - doc->edit.base, generation);
}
