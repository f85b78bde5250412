// One open input file. Every read names its own offset (positioned reads on the descriptor),
// so no reader depends on the shared file position, and a writer may append to the same file
// between reads. Writes go through writeAt/append (unbuffered), never through the FILE's
// buffer, so reads always see them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

class DocumentFile {
public:
    DocumentFile() = default;
    ~DocumentFile();  // closes the file
    DocumentFile(const DocumentFile&) = delete;
    DocumentFile& operator=(const DocumentFile&) = delete;

    // Opens a regular file read-only, or read-write when writable is set. Returns false (and
    // stays closed) when the file cannot be opened so or is not a regular file.
    bool open(const char* path, bool writable);
    void close();
    bool isOpen() const { return file_ != nullptr; }
    bool isWritable() const { return writable_; }
    // The runtime file for the reader's file-backed streams (which read it with positioned
    // reads only); null when closed.
    FILE* stdioFile() const { return file_; }

    // Reads up to count bytes at offset; returns how many were read (0 at or past the end, for
    // a negative offset and on a read error). Retries short reads until the end of the file.
    size_t readAt(int64_t offset, void* buffer, size_t count) const;
    // The file's current size in bytes; -1 when closed.
    int64_t size() const;

    // Writes count bytes at offset (read-write files only); true when all were written.
    bool writeAt(int64_t offset, const void* data, size_t count);
    // Appends at the current end; returns the offset where the data starts, or -1.
    int64_t append(const void* data, size_t count);
    // Cuts the file to length bytes (read-write files only); true on success.
    bool truncate(int64_t length);
    // Flushes written data to the file system (fdatasync); true on success.
    bool sync();

private:
    FILE* file_ = nullptr;
    int fd_ = -1;
    bool writable_ = false;
};
