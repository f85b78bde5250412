// A window of an open document file. Every buffer fill is a positioned read
// (DocumentFile::readAt, which serves it from the document's block cache), so no shared file
// position exists and windows may be read in any interleaving. Writes between reads are seen
// when they go through the same document (its DocumentFile keeps its size and cached blocks up
// to date); a change made to the file by anything else is not, except that a read which meets
// an end earlier than the known size takes the file's new size.
#pragma once

#include "reader/StoredStream.h"

class DocumentFile;

class FileBackedStream : public StoredStream {
public:
    // file is borrowed (the document closes it); takes over dict. When not limited the window
    // runs to the end of the file.
    FileBackedStream(const DocumentFile* file, int64_t start, bool limited, int64_t length,
                     const PdfObject& dict);

    StreamKind kind() const override { return StreamKind::File; }
    void restart() override;
    int readByte() override;
    int peekByte() override;
    // Large requests are read straight into buf, bypassing the buffer.
    int32_t readBlock(uint8_t* buf, int32_t count) override;
    int64_t position() override;
    // dir >= 0: absolute; dir < 0: the file's end minus min(size, pos).
    void seek(int64_t pos, int dir) override;

    StoredStream* subStream(int64_t start, bool limited, int64_t length,
                            const PdfObject& dict) override;
    int64_t startOffset() override { return start; }
    void shiftStart(int64_t delta) override;
    int64_t windowLength() const override { return limited ? length : -1; }
    // The window's end, or the file's size when that comes first. For a file cut short by
    // another program since it was opened, that is the new size once a read has met it: a
    // stream's parse reads at the end of its data before its window is used.
    int64_t dataEnd() const override;

    const DocumentFile* file() const { return f; }

    static constexpr int32_t bufferSize = 4096;

private:
    bool fillBuffer();
    int64_t windowEnd() const;  // INT64_MAX when not limited
    void emptyBufferAt(int64_t offset);

    const DocumentFile* f;
    int64_t start;
    bool limited;
    int64_t length;
    uint8_t buf[bufferSize];
    int64_t bufOffset;  // file offset of buf[0]
};
