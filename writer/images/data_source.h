// Data sources (files read in chunks, memory) and the copies of their data into the output:
// plain, as hexadecimal, encrypted, or deflated.
#pragma once

#include <cstdint>
#include <cstdio>

#include "writer/PwDocument.h"
#include "writer/images/PwImageTable.h"

inline constexpr size_t kPwFileChunk = 1024;

// Opens a regular file for reading ("rb"); null for anything else (folders, devices, pipes)
// or when it cannot be opened. The caller owns the result.
FILE* pw_open_regular_file(const char* name);
// The same as a descriptor (-1 on failure); the caller closes it.
int pw_open_regular_fd(const char* name);
// Size of an open file (0 when unknown).
int64_t pw_file_size(FILE* file);

// File source: init opens source->fileName (unless a file is already set) and seeks to the
// start offset; fill reads chunks of 1,024 bytes up to the length limit (0: to the end);
// terminate frees the buffer, closes the file and reports (class 2) a source that ended
// before its limit.
void pw_file_source_init(PwDocument* doc, PwDataSource* source);
int pw_file_source_fill(PwDocument* doc, PwDataSource* source);
void pw_file_source_term(PwDocument* doc, PwDataSource* source);
// Memory source: the whole buffer on the first call, nothing on the next.
int pw_memory_source_fill(PwDocument* doc, PwDataSource* source);
void pw_source_noop(PwDocument* doc, PwDataSource* source);
// Frees the source's buffer (the terminate callback of the image readers).
void pw_source_free_buffer(PwDocument* doc, PwDataSource* source);

// Copies the source into the output as it is.
void pw_copy_source_plain(PwDocument* doc, PwDataSource* source);
// As upper-case hexadecimal, a CR after every 64 digits, then "> "; encrypted for (number,
// generation) when the document encrypts.
void pw_copy_source_hex(PwDocument* doc, PwDataSource* source, int32_t number, int32_t generation);
// As it is, encrypted for (number, generation) when the document encrypts.
void pw_copy_source_encrypted(PwDocument* doc, PwDataSource* source, int32_t number,
                              int32_t generation);
// Deflated (when the compression level is not 0) and encrypted.
void pw_copy_source_deflated(PwDocument* doc, PwDataSource* source, int32_t number,
                             int32_t generation);
