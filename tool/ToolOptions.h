// The option block of one run: the parsed command line, the inputs it accepted, the PDF files
// collected from them, the page-number list of the current job and the run's log text.
#pragma once

#include <string>
#include <vector>

// The job that a single input runs (two or more inputs always merge).
enum class JobMode : int {
    None = 0,
    Split = 1,       // "-s": one file per page
    SplitEvery = 2,  // "-e N": one file per N pages
    DeletePages = 3  // "-d selection"
};

struct ToolOptions {
    // Stamp options ("-t..."). stamp_text_set is true once a non-empty "-tt" value was stored.
    bool stamp_text_set = false;
    std::string stamp_text;
    int stamp_font_size = 16;
    int stamp_color = 255;   // blue * 65536 + green * 256 + red
    int stamp_position = 1;  // preset 1..9
    int stamp_rotation = 0;  // degrees, 0..360
    int stamp_x_offset = 0;
    int stamp_y_offset = 0;
    bool stamp_under_content = false;

    std::string log_path;  // "-l"; log_set is true once "-l" gave a value
    bool log_set = false;
    std::string delete_selection;  // "-d"
    std::string group_size;        // "-e", converted only when the job runs
    JobMode job_mode = JobMode::None;
    std::string password;        // "-w"
    std::string output_path;     // "-o"; replaced by its absolute form when a job prepares it
    std::string help_file_path;  // "Command line.txt" beside the program

    // One entry per accepted "-i", in command-line order: absolute path (a folder ends with
    // "/") and its selection text ("all" when no selection word followed).
    std::vector<std::string> input_paths;
    std::vector<std::string> input_selections;
    // One entry per PDF file collected from the inputs, in collection order.
    std::vector<std::string> collected_paths;
    std::vector<std::string> collected_selections;
    // The page numbers of the running job (page selections, split groups).
    std::vector<int> page_numbers;

    std::string log_text;     // every job message, each followed by "\r\n"
    bool failed = false;      // set by the jobs on any input or output failure
    bool log_failed = false;  // set when the "-l" file could not be written

    bool operator==(const ToolOptions&) const = default;
};

// The one option block of the program.
ToolOptions& tool_options();

// Resets every field of the block to its default, empties the lists and sets the help-file
// path to "Command line.txt" beside the program.
void init_tool_globals();

// The folder of the running program (with its trailing "/") followed by file_name.
std::string path_beside_program(const std::string& file_name);
