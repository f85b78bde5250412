// One open input file. Every read names its own offset (positioned reads on the descriptor),
// so no reader depends on the shared file position, and this object's own writes may come
// between reads. Writes go through writeAt/append (unbuffered), never through the FILE's
// buffer, so reads always see them.
//
// Reads go through one cache of large blocks per file, shared by every stream of the document:
// a block is read from the file once (one pread of kBlockSize bytes) and the streams' small
// buffers fill from memory. At most kMaxBlocks blocks are held, the least recently used giving
// way, so the cache does not grow with the file. The file's size is read once at open; this
// object's own writes, appends and truncations keep it (and the cached blocks) up to date.
// When a read finds the file shorter than that size (another program cut it while it was
// open), the size is read again and the blocks past the new end are dropped, so such a file
// reads as it would straight from the file: short reads and the errors they give, never a
// signal. Bytes already held in the cache before such a cut are still served from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

class DocumentFile {
public:
    static constexpr int32_t kBlockSize = 128 * 1024;
    static constexpr int32_t kMaxBlocks = 32;  // 4 MB at most per open file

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
    // a negative offset and on a read error).
    size_t readAt(int64_t offset, void* buffer, size_t count) const;
    // The bytes at offset as the cache holds them, without a copy: points to *count of them
    // (at most the count asked for; fewer where a block or the file ends, 0 and null at or past
    // the end or on a read error). Valid until the next read of this file (readAt, view) or its
    // close; writes, appends and truncations keep it.
    const uint8_t* view(int64_t offset, size_t* count) const;
    // The file's size in bytes (see above: read at open, kept by this object's writes, read
    // again when a read meets an earlier end); -1 when closed.
    int64_t size() const;

    // Writes count bytes at offset (read-write files only); true when all were written.
    bool writeAt(int64_t offset, const void* data, size_t count);
    // Appends at the current end; returns the offset where the data starts, or -1.
    int64_t append(const void* data, size_t count);
    // Cuts the file to length bytes (read-write files only); true on success.
    bool truncate(int64_t length);
    // Flushes written data to the file system (fdatasync); true on success.
    bool sync();

    // How many blocks the cache holds now (at most kMaxBlocks), and how many times a block
    // was read from the file since the open: for tests.
    int32_t cachedBlocks() const;
    int64_t blockReads() const { return blockReads_; }

private:
    struct Block {
        int64_t index = -1;  // block number (file offset / kBlockSize); -1 when free
        int32_t valid = 0;   // bytes read into data (fewer than kBlockSize at the end)
        uint64_t lastUse = 0;
        std::unique_ptr<uint8_t[]> data;
    };

    // The block holding file offset index * kBlockSize, read from the file when not held;
    // null on a read error or when the block lies wholly past the file's end.
    Block* block(int64_t index) const;
    // Reads the file's size again after a read found the file shorter than size_, and drops
    // what the cache holds past the new end.
    void refreshSize() const;
    // Drops the blocks past size_ and shortens the one that it ends in.
    void clipBlocks() const;
    void freeBlock(Block& b) const;
    void dropBlocks();  // frees every block and gives the buffers back
    // Brings the cached copies of [offset, offset + count) up to date after a write.
    void noteWrite(int64_t offset, const void* data, size_t count);

    FILE* file_ = nullptr;
    int fd_ = -1;
    bool writable_ = false;
    mutable int64_t size_ = -1;
    mutable Block blocks_[kMaxBlocks];
    mutable Block* last_ = nullptr;  // the most recently used block
    mutable uint64_t clock_ = 0;
    mutable int64_t blockReads_ = 0;
};
