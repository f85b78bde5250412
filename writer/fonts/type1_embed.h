// Embedding a Type 1 font program (PFB or PFA file) as a /FontFile stream.
#pragma once

#include <cstdint>
#include <string>

struct PwDocument;

// A font program split into its clear-text, binary and trailer sections.
struct PwType1Program {
    std::string data;                // the three sections one after the other
    int32_t lengths[3] = {0, 0, 0};  // Length1, Length2, Length3
};

// Reads a regular file of at most 64 MB: a first byte of 128 selects the PFB reading,
// anything else the PFA reading (hexadecimal binary section decoded). False, with a class 2
// report naming the file, when the file cannot be read, is malformed or holds a program that
// cannot be read (see program_check.h).
bool pw_read_type1_program(PwDocument* doc, const std::string& path, PwType1Program& program);

// Writes the font-file stream object under number (encrypted like every stream of an
// encrypted document) and its four length objects.
void pw_write_type1_program(PwDocument* doc, int32_t number, const PwType1Program& program);
