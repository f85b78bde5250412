#include "reader/ObjectStream.h"

#include "reader/Lexer.h"
#include "reader/ObjectParser.h"
#include "reader/PdfDict.h"
#include "reader/Stream.h"
#include "reader/SubStream.h"
#include "reader/XrefTable.h"

namespace {

// Decoded bytes read from one object stream at most, and the window of one member.
constexpr int64_t kMaxDecodedBytes = int64_t{256} << 20;
constexpr int64_t kMaxMemberBytes = int64_t{32} << 20;

// A window of at most length bytes read through parent; with skipRest, whatever the reader
// left of it is consumed when the window ends, so the parent stands after the window.
class Window {
public:
    Window(Stream* parent, int64_t length, bool skipRest) : skipRest_(skipRest) {
        PdfObject none;
        none.makeNull();
        sub_ = new SubStream(parent, none, true, length);
    }
    ~Window() {
        while (skipRest_ && sub_->readByte() >= 0) {
        }
        if (sub_->decRef() == 0) delete sub_;
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    // A reference for a reader that takes one over (a Lexer).
    Stream* handOut() const {
        sub_->incRef();
        return sub_;
    }

    Stream* stream() const { return sub_; }

private:
    SubStream* sub_;
    bool skipRest_;
};

int32_t intEntry(const PdfDict* dict, const char* key, bool* ok) {
    ScopedObject v;
    dict->find(key, v.get());
    if (!v->isInt()) *ok = false;
    return v->isInt() ? v->getInt() : 0;
}

}  // namespace

ObjectStream::ObjectStream(XrefTable* xref, int32_t streamNum) : number_(streamNum) {
    ScopedObject obj;
    xref->loadObject(streamNum, 0, obj.get(), 0);
    if (!obj->isStream()) return;
    bool good = true;
    PdfDict* dict = obj->streamDict();
    int32_t n = intEntry(dict, "N", &good);
    int32_t first = intEntry(dict, "First", &good);
    if (!good || n <= 0 || n > kMaxObjects || first < 0) return;
    Stream* data = obj->getStream();
    data->restart();
    {
        Window all(data, kMaxDecodedBytes, false);
        std::vector<int32_t> offsets;
        if (readHeader(all.stream(), n, first, offsets)) {
            objects_.resize(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i) {
                int64_t length = i + 1 < n ? offsets[static_cast<size_t>(i) + 1] - offsets[static_cast<size_t>(i)]
                                           : kMaxMemberBytes;
                if (length > kMaxMemberBytes) length = kMaxMemberBytes;
                Window member(all.stream(), length, i + 1 < n);
                ObjectParser parser(xref, new Lexer(xref, member.handOut()), false);
                parser.nextObject(&objects_[static_cast<size_t>(i)], 0);
            }
            cost_ = static_cast<int64_t>(n) * 48 + offsets.back();
            ok_ = true;
        }
    }
    data->finish();
}

// Reads the n pairs of numbers and offsets in the first First bytes and skips to the first
// member.
bool ObjectStream::readHeader(Stream* data, int32_t n, int32_t first,
                              std::vector<int32_t>& offsets) {
    numbers_.reserve(static_cast<size_t>(n));
    offsets.reserve(static_cast<size_t>(n));
    {
        Window header(data, first, true);
        ObjectParser parser(nullptr, new Lexer(nullptr, header.handOut()), false);
        for (int32_t i = 0; i < n; ++i) {
            ScopedObject num, off;
            parser.nextObject(num.get(), 0);
            parser.nextObject(off.get(), 0);
            if (!num->isInt() || !off->isInt() || num->getInt() < 0 || off->getInt() < 0 ||
                (!offsets.empty() && off->getInt() < offsets.back()))
                return false;
            numbers_.push_back(num->getInt());
            offsets.push_back(off->getInt());
        }
    }
    Window skip(data, offsets.front(), true);
    return true;
}

ObjectStream::~ObjectStream() {
    for (PdfObject& o : objects_) o.release();
}

PdfObject* ObjectStream::objectAt(int32_t index, int32_t num, PdfObject* out) const {
    if (!ok_ || index < 0 || index >= count() || numbers_[static_cast<size_t>(index)] != num)
        return out->makeNull();
    return objects_[static_cast<size_t>(index)].copyTo(out);
}
