/*
 * Keeps the program's one option block as a function-local static and resets it before each run.
 */
#include "tool/ToolOptions.h"

#include "platform/Platform.h"

ToolOptions& tool_options() {
    static ToolOptions options;
    return options;
}

void init_tool_globals() {
    ToolOptions& options = tool_options();
    options = ToolOptions();
    options.help_file_path = path_beside_program("Command line.txt");
}

std::string path_beside_program(const std::string& file_name) {
    std::string path = platform::program_path();
    size_t slash = path.rfind('/');
    // Without any slash the whole path is erased and file_name alone is returned; "/usr/bin/quire"
    // keeps "/usr/bin/".
    path.erase(slash == std::string::npos ? 0 : slash + 1);
    return path + file_name;
}
