/*
 * Implements FontFileReader's bounded reads over borrowed or owned bytes. Every read is checked
 * against the current view by regionOk before any byte is touched.
 */
#include "reader/graphics/FontFileReader.h"

#include <utility>

FontFileReader::FontFileReader(const uint8_t* bytes, int64_t length) {
    if (bytes != nullptr && length > 0 && length <= INT32_MAX) {
        data = bytes;
        len = static_cast<int32_t>(length);
    }
}

void FontFileReader::adoptData(std::string bytes) {
    ownedCopy = std::move(bytes);
    // A copy longer than INT32_MAX is dropped, which leaves an empty view.
    if (ownedCopy.size() > static_cast<size_t>(INT32_MAX)) ownedCopy.clear();
    data = reinterpret_cast<const uint8_t*>(ownedCopy.data());
    len = static_cast<int32_t>(ownedCopy.size());
    owns = true;
}

void FontFileReader::skipLeading(int32_t from) {
    if (from <= 0) return;
    // Clamping makes a skip past the end leave an empty view.
    if (from > len) from = len;
    data += from;
    len -= from;
}

bool FontFileReader::regionOk(int64_t pos, int64_t size) const {
    // Comparing size with len - pos avoids overflowing pos + size.
    return pos >= 0 && size >= 0 && pos <= len && size <= len - pos;
}

uint32_t FontFileReader::byteAt(int64_t pos, bool* ok) const { return uintAt(pos, 1, ok); }

uint32_t FontFileReader::u16At(int64_t pos, bool* ok) const { return uintAt(pos, 2, ok); }

uint32_t FontFileReader::u32LeAt(int64_t pos, bool* ok) const {
    if (!regionOk(pos, 4)) {
        *ok = false;
        return 0;
    }
    const uint8_t* p = data + pos;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint32_t FontFileReader::uintAt(int64_t pos, int32_t size, bool* ok) const {
    if (size < 0 || size > 4 || !regionOk(pos, size)) {
        *ok = false;
        return 0;
    }
    uint32_t v = 0;
    // Big-endian: bytes 0x01 0x02 with size 2 give 0x0102, and size 0 gives 0 and leaves ok alone.
    for (int32_t i = 0; i < size; ++i) v = v << 8 | data[pos + i];
    return v;
}
