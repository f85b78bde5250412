// The four jobs that dispatch runs, the run's log text and the log file.
#pragma once

#include <string>

// Each job returns 1 (it ran). Results are reported on the console and in the log text;
// a failed input or output also sets ToolOptions::failed so the exit status shows it.
int run_merge_job(const std::string& output);
int run_split_job(const std::string& input, const std::string& base);
int run_split_every_job(const std::string& input, const std::string& base);
int run_delete_pages_job(const std::string& input, const std::string& output);

// Appends the message and "\r\n" to the run's log text.
void log_append(const std::string& message);
// Appends the log text to the "-l" file; false when it could not be written.
bool write_log_file();
