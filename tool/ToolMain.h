// The tool's entry: parses one command line, collects the inputs and runs one job.
#pragma once

#include <string>

// Runs the tool on a command line (the program's arguments joined by blanks, an argument that
// is empty or holds a blank quoted). Returns the exit status: 1 when no input was collected,
// an input or output failed, or the log file could not be written; 0 otherwise (also after an
// empty command line, which shows the help file).
int tool_main(const std::string& command_line);

// Chooses and runs the job for the collected inputs: two or more merge; one runs the job of
// the job mode (none runs nothing). Prints "No supported file input.\r\n" and returns 0 when
// nothing was collected; otherwise writes the log file when "-l" was given and returns 1.
int dispatch_job();

// The jobs and the log writer that dispatch_job calls; tests put doubles in their place.
struct JobTable {
    int (*merge)(const std::string& output);
    int (*split)(const std::string& input, const std::string& base);
    int (*split_every)(const std::string& input, const std::string& base);
    int (*delete_pages)(const std::string& input, const std::string& output);
    bool (*write_log)();
};
JobTable& job_table();
// Puts the real jobs back.
void reset_job_table();
