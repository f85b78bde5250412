// The program entry: joins the arguments into one command line for the tool.
#include <cstdio>
#include <cstring>
#include <string>

#include "tool/ToolMain.h"

int main(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        // The tool's tokenizer has no escape character: a double quote inside an argument
        // would end its quoting early and let the rest be read as further options.
        if (std::strchr(argv[i], '"')) {
            std::fprintf(stderr,
                         "quire: an argument holds a double quote, which cannot be "
                         "passed on; nothing was run.\n");
            return 1;
        }
        if (i > 1) line += ' ';
        bool quote = argv[i][0] == '\0' || std::strchr(argv[i], ' ');
        if (quote) line += '"';
        line += argv[i];
        if (quote) line += '"';
    }
    return tool_main(line);
}
