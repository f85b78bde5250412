// The document information dictionary with its dates, page transitions and duration, and
// the document outline table.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Platform.h"
#include "writer/PwDocument.h"

void pw_clear_info(PwDocument* doc);
void pw_free_info(PwDocument* doc);
// The Info dictionary of a new file (mode 0) or of an update (modes 1, 2).
void pw_write_info(PwDocument* doc);
void pw_edit_write_info(PwDocument* doc);
// The Info dictionary text " << ... >> " with the entries and dates of a new file, strings
// encrypted for the output stream's current object (pw_out_set_current_object); for callers
// that write the object header themselves (incremental update).
std::string pw_info_dict_text(PwDocument* doc);
// One entry "key value " (key written as given, e.g. "/Title ").
void pw_write_info_string(PwDocument* doc, const char* key, const PwInfoValue& value);
// which 0 CreationDate, 1 ModDate; given null or empty: the current time.
void pw_write_info_date(PwDocument* doc, const char* given, int which);
// "D:YYYYMMDDHHmmSS" + "Z" or "+HH'mm'" / "-HH'mm'" for the local time.
std::string pw_format_date(const platform::LocalTime& t);

void pw_set_page_duration(PwDocument* doc, float seconds);
void pw_set_transition(PwDocument* doc, int kind);  // 0..7, others refused (class 9)
void pw_clear_transition(PwDocument* doc);
void pw_append_transition(PwDocument* doc, std::string& pageText);

void pw_clear_outlines(PwDocument* doc);
// Adds an item under parent (0 = the root); returns its index, 0 when refused.
int pw_add_outline_item(PwDocument* doc, const char* title, int parent, int open);
void pw_write_outlines(PwDocument* doc);
void pw_write_outline_item(PwDocument* doc, int index);
void pw_write_outlines_entry(PwDocument* doc);
void pw_free_outlines(PwDocument* doc);
