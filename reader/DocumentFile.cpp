#include "reader/DocumentFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    return true;
}

void DocumentFile::close() {
    if (file_) fclose(file_);
    file_ = nullptr;
    fd_ = -1;
    writable_ = false;
}

size_t DocumentFile::readAt(int64_t offset, void* buffer, size_t count) const {
    if (fd_ < 0 || offset < 0) return 0;
    size_t done = 0;
    while (done < count) {
        ssize_t n = pread(fd_, static_cast<char*>(buffer) + done, count - done,
                          static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

int64_t DocumentFile::size() const {
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool DocumentFile::writeAt(int64_t offset, const void* data, size_t count) {
    if (fd_ < 0 || !writable_ || offset < 0) return false;
    size_t done = 0;
    while (done < count) {
        ssize_t n = pwrite(fd_, static_cast<const char*>(data) + done, count - done,
                           static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

int64_t DocumentFile::append(const void* data, size_t count) {
    int64_t end = size();
    if (end < 0 || !writeAt(end, data, count)) return -1;
    return end;
}

bool DocumentFile::truncate(int64_t length) {
    return fd_ >= 0 && writable_ && length >= 0 && ftruncate(fd_, static_cast<off_t>(length)) == 0;
}

bool DocumentFile::sync() { return fd_ >= 0 && fdatasync(fd_) == 0; }
