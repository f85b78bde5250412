// A bounds-checked big-endian byte reader over a font program: the base of the CFF and Type 1
// parsers. Every read takes an ok flag; a read that does not lie wholly inside the data gives
// 0 and clears the flag (no read ever sets it again).
#pragma once

#include <cstdint>
#include <string>

class FontFileReader {
  public:
    virtual ~FontFileReader() = default;
    FontFileReader(const FontFileReader&) = delete;
    FontFileReader& operator=(const FontFileReader&) = delete;

    const uint8_t* bytes() const { return data; }
    int32_t length() const { return len; }
    bool ownsData() const { return owns; }

    uint32_t byteAt(int64_t pos, bool* ok) const;
    // Big-endian 16-bit value.
    uint32_t u16At(int64_t pos, bool* ok) const;
    // Little-endian 32-bit value.
    uint32_t u32LeAt(int64_t pos, bool* ok) const;
    // Big-endian unsigned value of size bytes (0..4; size 0 gives 0 and succeeds).
    uint32_t uintAt(int64_t pos, int32_t size, bool* ok) const;
    // True when pos >= 0, size >= 0 and pos + size is at most the length.
    bool regionOk(int64_t pos, int64_t size) const;

  protected:
    // Borrows data (length bytes; lengths outside 0..INT32_MAX read as empty data).
    FontFileReader(const uint8_t* bytes, int64_t length);
    // Reads an owned copy of bytes from now on, in place of the borrowed data.
    void adoptData(std::string bytes);
    // Narrows the view to [from, length) of the current data (from clamped to the length).
    void skipLeading(int32_t from);

  private:
    std::string ownedCopy;
    const uint8_t* data = nullptr;
    int32_t len = 0;
    bool owns = false;
};
