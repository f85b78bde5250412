// A stream of bytes that lie somewhere (file, memory, a window of another stream). It owns a
// dictionary object (taken over at construction, released by the destructor).
#pragma once

#include "reader/PdfObject.h"
#include "reader/Stream.h"

class StoredStream : public Stream {
public:
    // Takes over dict (the caller's slot no longer owns it).
    explicit StoredStream(const PdfObject& dict);
    ~StoredStream() override;

    void finish() override {}
    bool hasBinaryOutput(bool last) override { return last; }
    StoredStream* rootStream() override { return this; }
    Stream* encodedStream() override { return this; }
    PdfDict* streamDict() override;
    Stream* source() override { return nullptr; }

    // A new stream (count 1, owned by the caller) of the same storage over a window; takes
    // over dict. Null when this storage cannot make windows.
    virtual StoredStream* subStream(int64_t start, bool limited, int64_t length,
                                    const PdfObject& dict) = 0;
    virtual const char* fileName() { return nullptr; }
    virtual int64_t startOffset() = 0;
    virtual void shiftStart(int64_t delta) = 0;
    // The window's length in bytes; -1 when it runs to the end of its storage.
    virtual int64_t windowLength() const { return -1; }
    // The position just past the last byte this window can deliver (INT64_MAX when unknown).
    virtual int64_t dataEnd() const { return INT64_MAX; }

    // The dictionary object (borrowed).
    const PdfObject& dictObject() const { return dictObj; }

protected:
    PdfObject dictObj;
};
