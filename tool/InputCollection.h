// Input collection and output paths: turns the "-i" options into the list of PDF files the
// jobs work on, and the "-o" option into each job's output name or base name.
#pragma once

#include <string>

// The tokenizer step for "-i" (work begins with the letter "i"): takes the path (quoted when
// it holds blanks) and an optional selection word that does not begin with "-". True when the
// path names a file or a folder and was added to the accepted inputs; else the word is dropped.
bool take_input_option(std::string& work);

// Collects one accepted input: a ".pdf" file, or the ".pdf" files directly in a folder.
void add_input_path(const std::string& path, const std::string& selection);
// Collects the readable regular ".pdf" files directly in folder, sorted by name in byte order.
void collect_pdfs_in_directory(const std::string& folder, const std::string& selection);
// True when the extension of path is ".pdf" in any case.
bool has_pdf_extension(const std::string& path);

// Creates every folder named by the text before each "/" of path.
void create_directory_path(const std::string& path);
// Makes path absolute in place with a trailing "/" and creates it. False when path is empty.
bool prepare_output_directory(std::string& path);

enum class OutputKind { None = 0, File = 1, Folder = 2 };
// Makes path absolute in place; a path that does not end in "/" gets ".pdf" unless it has it
// (any case). Creates the folders of the path. None when path is empty.
OutputKind prepare_output_file(std::string& path);

// The output names of the jobs, from the first collected input and the "-o" option (which is
// rewritten to its absolute form). The split names are base names: each output adds
// "_0001.pdf", "_0002.pdf" and so on.
std::string merge_output_name();
std::string delete_output_name();
std::string split_base_name();
