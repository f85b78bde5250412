/*
 * Turns input and output options into paths. take_input_option checks each "-i" path and records
 * it with its selection. add_input_path and collect_pdfs_in_directory expand accepted paths into
 * the collected lists that the jobs read. The output-name functions combine the "-o" path with the
 * first collected input. Paths are made absolute through the platform layer, folders carry a
 * trailing slash, and collected_paths and collected_selections grow together so their indexes
 * match.
 */
#include "tool/InputCollection.h"

#include "platform/Platform.h"
#include "tool/CommandLine.h"
#include "tool/ToolOptions.h"

namespace {

bool ends_with_slash(const std::string& path) { return !path.empty() && path.back() == '/'; }

// Lowers ASCII letters only, so ".PDF" and ".Pdf" both match; b must already be lower case.
bool equals_ignoring_case(const std::string& a, const char* b) {
    std::string lower = a;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower == b;
}

// Both lists are pushed together, keeping path i paired with selection i.
void collect(const std::string& path, const std::string& selection) {
    tool_options().collected_paths.push_back(path);
    tool_options().collected_selections.push_back(selection);
}

}  // namespace

bool take_input_option(std::string& work) {
    // The letter must be followed by a blank; "ix" or a lone "i" drops the word and nothing is
    // added.
    if (work.size() < 2 || work[1] != ' ') {
        drop_first_word(work);
        return false;
    }
    // Removes the letter and its blank, e.g. i "a b.pdf" 1-3 leaves "a b.pdf" 1-3, giving the
    // quoted path and then the selection 1-3.
    work.erase(0, 2);
    trim_spaces(work);
    std::string path = take_value_text(work, true);
    if (path.empty()) return false;
    path = platform::absolute_path(path);
    bool folder = platform::is_directory(path);
    if (folder && !ends_with_slash(path)) path += '/';
    // A path that is neither a folder nor an existing file is refused; the rest of work is kept
    // for the next token.
    if (!folder && !platform::file_exists(path)) return false;

    ToolOptions& options = tool_options();
    options.input_paths.push_back(path);
    // The default "all" is pushed first and is overwritten in place when a selection word follows.
    options.input_selections.push_back("all");
    if (!work.empty() && work[0] != '-') {
        size_t blank = work.find(' ');
        // With no blank left, find gives npos and substr takes the whole remaining text.
        options.input_selections.back() = work.substr(0, blank);
        drop_first_word(work);
    }
    return true;
}

void add_input_path(const std::string& path, const std::string& selection) {
    std::string absolute = platform::absolute_path(path);
    // A file without the .pdf extension is skipped; a folder is scanned only one level deep.
    if (platform::file_exists(absolute)) {
        if (has_pdf_extension(absolute)) collect(absolute, selection);
    } else if (platform::is_directory(absolute)) {
        collect_pdfs_in_directory(absolute, selection);
    }
}

void collect_pdfs_in_directory(const std::string& folder, const std::string& selection) {
    std::string base = ends_with_slash(folder) ? folder : folder + "/";
    for (const std::string& name : platform::list_directory(base)) {
        std::string path = base + name;
        // Only readable regular files: a folder, FIFO or device named x.pdf is never opened.
        if (has_pdf_extension(path) && platform::file_exists(path)) collect(path, selection);
    }
}

bool has_pdf_extension(const std::string& path) {
    return equals_ignoring_case(platform::split_path(path).ext, ".pdf");
}

void create_directory_path(const std::string& path) { platform::create_folders_for(path); }

bool prepare_output_directory(std::string& path) {
    if (path.empty()) return false;
    path = platform::absolute_path(path);
    if (!ends_with_slash(path)) path += '/';
    create_directory_path(path);
    return true;
}

OutputKind prepare_output_file(std::string& path) {
    if (path.empty()) return OutputKind::None;
    path = platform::absolute_path(path);
    OutputKind kind = OutputKind::Folder;
    // Without a trailing slash the path names a file and gets .pdf when missing, e.g. out becomes
    // out.pdf, while a.PDF is kept as is.
    if (!ends_with_slash(path)) {
        kind = OutputKind::File;
        if (path.size() < 4 || !equals_ignoring_case(path.substr(path.size() - 4), ".pdf"))
            path += ".pdf";
    }
    // Folders are created for both kinds before returning.
    create_directory_path(path);
    return kind;
}

namespace {
// The folder (with its "/") and the name without extension of the first collected input.
platform::PathParts first_input_parts() {
    const ToolOptions& options = tool_options();
    return platform::split_path(options.collected_paths.empty() ? std::string()
                                                                : options.collected_paths[0]);
}
}  // namespace

std::string merge_output_name() {
    std::string& output = tool_options().output_path;
    // Also rewrites the "-o" option to its absolute form; without -o, the output is pdfmerge.pdf
    // in the first input's folder.
    switch (prepare_output_file(output)) {
        case OutputKind::File:
            return output;
        case OutputKind::Folder:
            return output + "pdfmerge.pdf";
        default:
            break;
    }
    platform::PathParts input = first_input_parts();
    return input.drive + input.dir + "pdfmerge.pdf";
}

std::string delete_output_name() {
    std::string& output = tool_options().output_path;
    platform::PathParts input = first_input_parts();
    switch (prepare_output_file(output)) {
        case OutputKind::File:
            return output;
        case OutputKind::Folder:
            return output + input.fname + ".pdf";
        default:
            break;
    }
    // Without -o, the output sits beside the first input, e.g. a.pdf gives a_delete.pdf.
    return input.drive + input.dir + input.fname + "_delete.pdf";
}

std::string split_base_name() {
    std::string& output = tool_options().output_path;
    platform::PathParts input = first_input_parts();
    // Only a folder output is used here, e.g. -o out with input a.pdf gives the base out/a in
    // absolute form.
    if (prepare_output_directory(output)) return output + input.fname;
    return input.drive + input.dir + input.fname;
}
