// Glyph name -> code table (open addressing, linear probing, grows at half load).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class GlyphNameToCode {
public:
    // 31 empty slots.
    GlyphNameToCode();
    ~GlyphNameToCode();
    GlyphNameToCode(const GlyphNameToCode&) = delete;
    GlyphNameToCode& operator=(const GlyphNameToCode&) = delete;

    // Sets the code of the name, adding a copy of the name when it is new. The entry count
    // grows on every call, also when an existing name only receives a new code.
    void add(const char* name, uint32_t code);
    // The name's code, 0 when absent.
    uint32_t lookup(const char* name) const;

    int slotCount() const { return static_cast<int>(slots_.size()); }
    int entryCount() const { return entryCount_; }

private:
    struct Slot {
        std::unique_ptr<char[]> name;  // null: empty slot
        uint32_t code = 0;
    };
    size_t probe(const std::vector<Slot>& slots, const char* name) const;
    void grow();

    std::vector<Slot> slots_;
    int entryCount_ = 0;
};

// One built-in glyph-name pair.
struct BuiltinGlyphName {
    const char* name;
    uint32_t code;
};
// The built-in pairs (glyph list single-code-point entries merged with the one-character
// names "!" to "~" less "[" and "\"), sorted in byte order of the names.
extern const BuiltinGlyphName kBuiltinGlyphNames[];
extern const int kBuiltinGlyphNameCount;

// The built-in pair's code of a glyph name (binary search), 0 when absent. Needs no
// configuration.
uint32_t builtinGlyphUnicode(const char* name);

// The Zapf Dingbats glyph list's single-code-point pairs ("a1" U+2701, "a12" U+261E, ...),
// sorted in byte order of the names: the glyph names of Dingbats fonts.
extern const BuiltinGlyphName kDingbatsGlyphNames[];
extern const int kDingbatsGlyphNameCount;

// The Unicode value of a Zapf Dingbats glyph name (binary search), 0 when absent.
uint32_t dingbatsGlyphUnicode(const char* name);
