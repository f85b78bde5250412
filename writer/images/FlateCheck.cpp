#include "writer/images/FlateCheck.h"

FlateCheck::FlateCheck(uint64_t needed, uint64_t pngRow)
    : needed_(needed), rowStride_(pngRow > 0 ? pngRow + 1 : 0) {
    ready_ = inflateInit(&zs_) == Z_OK;
    failed_ = !ready_;
}

FlateCheck::~FlateCheck() {
    if (ready_) inflateEnd(&zs_);
}

// Every filter-type byte among the count bytes just inflated (those at multiples of the row
// stride) must name one of the five PNG filters.
void FlateCheck::checkRows(const uint8_t* out, size_t count) {
    if (rowStride_ == 0) return;
    const uint64_t start = produced_ - count;
    uint64_t at = (start + rowStride_ - 1) / rowStride_ * rowStride_;
    for (; at < produced_; at += rowStride_)
        if (out[at - start] > 4) failed_ = true;
}

bool FlateCheck::feed(const uint8_t* data, size_t count) {
    if (failed_ || ended_) return !failed_;
    zs_.next_in = const_cast<Bytef*>(data);
    zs_.avail_in = static_cast<uInt>(count);
    // Goes on while input is left or the scratch buffer was filled (more output may wait).
    // Data after the end of the stream is not read by a decoder: it is left alone.
    for (;;) {
        zs_.next_out = scratch_;
        zs_.avail_out = sizeof scratch_;
        const int status = inflate(&zs_, Z_NO_FLUSH);
        const size_t got = sizeof scratch_ - zs_.avail_out;
        produced_ += got;
        checkRows(scratch_, got);
        if (status == Z_STREAM_END) ended_ = true;
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) failed_ = true;
        if (failed_ || ended_ || status == Z_BUF_ERROR) break;
        if (zs_.avail_in == 0 && zs_.avail_out != 0) break;
    }
    return !failed_;
}
