// The user's text stamp, drawn on every page of a finished output file as an update.
#pragma once

#include <string>

enum class StampResult { NothingToDo, Done, Failed };

// Stamps the file at file_path (a finished output, reopened read-write) with the "-tt" text
// of the tool options; the \f and \F macros expand final_path, the name the file will have.
StampResult apply_text_stamp(const std::string& file_path, const std::string& final_path);
