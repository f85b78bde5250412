#include "reader/DocumentFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Block buffers given back by closed files, reused by the next ones (a merge opens its inputs
// one after another), so that their memory is not mapped and faulted in again for each file.
// Never destroyed: a file closed during exit may still give a buffer back. Shared by every
// document of the process, so it is locked.
std::vector<std::unique_ptr<uint8_t[]>>& freeBuffers() {
    static auto* buffers = new std::vector<std::unique_ptr<uint8_t[]>>();
    return *buffers;
}

std::mutex& freeBuffersLock() {
    static auto* lock = new std::mutex();
    return *lock;
}

std::unique_ptr<uint8_t[]> takeBuffer() {
    std::lock_guard<std::mutex> guard(freeBuffersLock());
    auto& free = freeBuffers();
    if (free.empty()) return std::unique_ptr<uint8_t[]>(new uint8_t[DocumentFile::kBlockSize]);
    std::unique_ptr<uint8_t[]> b = std::move(free.back());
    free.pop_back();
    return b;
}

void giveBack(std::unique_ptr<uint8_t[]> buffer) {
    std::lock_guard<std::mutex> guard(freeBuffersLock());
    auto& free = freeBuffers();
    if (buffer && free.size() < static_cast<size_t>(DocumentFile::kMaxBlocks))
        free.push_back(std::move(buffer));
}

int64_t blockStart(int64_t index) { return index * DocumentFile::kBlockSize; }

}  // namespace

DocumentFile::~DocumentFile() { close(); }

bool DocumentFile::open(const char* path, bool writable) {
    close();
    int fd = ::open(path, (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    FILE* f = nullptr;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        (f = fdopen(fd, writable ? "r+b" : "rb")) == nullptr) {
        ::close(fd);
        return false;
    }
    file_ = f;
    fd_ = fd;
    writable_ = writable;
    size_ = static_cast<int64_t>(st.st_size);
    blockReads_ = 0;
    return true;
}

void DocumentFile::close() {
    dropBlocks();
    if (file_) fclose(file_);
    file_ = nullptr;
    fd_ = -1;
    writable_ = false;
    size_ = -1;
}

void DocumentFile::dropBlocks() {
    for (Block& b : blocks_) {
        freeBlock(b);
        giveBack(std::move(b.data));
    }
}

int32_t DocumentFile::cachedBlocks() const {
    int32_t n = 0;
    for (const Block& b : blocks_) n += b.index >= 0 ? 1 : 0;
    return n;
}

DocumentFile::Block* DocumentFile::block(int64_t index) const {
    if (last_ && last_->index == index) return last_;
    Block* victim = nullptr;
    for (Block& b : blocks_) {
        if (b.index == index) {
            b.lastUse = ++clock_;
            last_ = &b;
            return &b;
        }
        if (!victim || (victim->index >= 0 && (b.index < 0 || b.lastUse < victim->lastUse)))
            victim = &b;
    }
    // Wholly past the end that this object knows: nothing to read (no system call).
    const int64_t start = blockStart(index);
    if (fd_ < 0 || start >= size_) return nullptr;
    if (!victim->data) victim->data = takeBuffer();
    freeBlock(*victim);
    size_t got = 0;
    while (got < static_cast<size_t>(kBlockSize)) {
        ssize_t n = pread(fd_, victim->data.get() + got, static_cast<size_t>(kBlockSize) - got,
                          static_cast<off_t>(start + static_cast<int64_t>(got)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ++blockReads_;
    if (got == 0) {
        if (size_ > start) refreshSize();  // cut short while open, or a read error
        return nullptr;
    }
    victim->index = index;
    victim->valid = static_cast<int32_t>(got);
    victim->lastUse = ++clock_;
    last_ = victim;
    if (static_cast<int64_t>(got) < std::min<int64_t>(kBlockSize, size_ - start)) {
        // Fewer bytes than the size says: the file was cut short while open (the size is read
        // again) or the read failed part way, when this read gets what came and nothing is
        // kept, so that the next read tries again as a read straight from the file would.
        refreshSize();
        if (static_cast<int64_t>(got) < std::min<int64_t>(kBlockSize, size_ - start)) {
            victim->index = -1;
            last_ = nullptr;
        }
    }
    return victim;
}

void DocumentFile::refreshSize() const {
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0) return;
    size_ = static_cast<int64_t>(st.st_size);
    clipBlocks();
}

void DocumentFile::clipBlocks() const {
    for (Block& b : blocks_) {
        if (b.index < 0) continue;
        const int64_t start = blockStart(b.index);
        if (start >= size_) {
            freeBlock(b);
        } else if (size_ - start < b.valid) {
            b.valid = static_cast<int32_t>(size_ - start);
        }
    }
}

void DocumentFile::freeBlock(Block& b) const {
    b.index = -1;
    b.valid = 0;
    if (last_ == &b) last_ = nullptr;
}

const uint8_t* DocumentFile::view(int64_t offset, size_t* count) const {
    if (fd_ < 0 || offset < 0 || *count == 0) {
        *count = 0;
        return nullptr;
    }
    const int64_t index = offset / kBlockSize;
    const Block* b = block(index);
    const int64_t within = offset - blockStart(index);
    if (!b || within >= b->valid) {
        *count = 0;
        return nullptr;
    }
    *count = std::min(*count, static_cast<size_t>(b->valid - within));
    return b->data.get() + within;
}

size_t DocumentFile::readAt(int64_t offset, void* buffer, size_t count) const {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        size_t n = count - done;
        const uint8_t* p = view(offset + static_cast<int64_t>(done), &n);
        if (n == 0) break;
        std::memcpy(out + done, p, n);
        done += n;
        // Short of a block's end: the file ended inside the block.
        if ((offset + static_cast<int64_t>(done)) % kBlockSize != 0) break;
    }
    return done;
}

int64_t DocumentFile::size() const { return fd_ < 0 ? -1 : size_; }

void DocumentFile::noteWrite(int64_t offset, const void* data, size_t count) {
    if (count == 0) return;
    const int64_t end = offset + static_cast<int64_t>(count);
    if (end > size_) size_ = end;
    for (Block& b : blocks_) {
        if (b.index < 0) continue;
        const int64_t start = blockStart(b.index);
        if (start >= end || start + kBlockSize <= offset) continue;
        const int64_t from = std::max(offset, start) - start;
        const int64_t to = std::min(end, start + kBlockSize) - start;
        if (from > b.valid) {  // would leave a gap in the block: read it again when needed
            freeBlock(b);
            continue;
        }
        std::memcpy(b.data.get() + from, static_cast<const uint8_t*>(data) + (start + from - offset),
                    static_cast<size_t>(to - from));
        if (to > b.valid) b.valid = static_cast<int32_t>(to);
    }
}

bool DocumentFile::writeAt(int64_t offset, const void* data, size_t count) {
    if (fd_ < 0 || !writable_ || offset < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (done < count) {
        ssize_t n = pwrite(fd_, static_cast<const char*>(data) + done, count - done,
                           static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    noteWrite(offset, data, done);
    return ok;
}

int64_t DocumentFile::append(const void* data, size_t count) {
    int64_t end = size();
    if (end < 0 || !writeAt(end, data, count)) return -1;
    return end;
}

bool DocumentFile::truncate(int64_t length) {
    if (fd_ < 0 || !writable_ || length < 0 || ftruncate(fd_, static_cast<off_t>(length)) != 0)
        return false;
    size_ = length;
    clipBlocks();
    return true;
}

bool DocumentFile::sync() { return fd_ >= 0 && fdatasync(fd_) == 0; }
