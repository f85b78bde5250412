/*
 * Maps glyph names to codes with an open-addressing hash table that uses linear probing, and looks
 * names up by binary search in the sorted built-in pair arrays. add and lookup share probe, which
 * stops at the equal name or at the first empty slot. add grows the table before it inserts, once
 * the entry count reaches half the slot count, so an empty slot always remains and probing ends.
 * grow rehashes every named slot into 2n+1 slots. The built-in searches need their arrays sorted
 * in strcmp byte order.
 */
#include "reader/GlyphNameToCode.h"

#include <cstring>

#include "reader/StrHashMap.h"

namespace {

// Each grow turns n slots into 2n+1, so the sizes run 31, 63, 127 and so on.
constexpr size_t kInitialSlots = 31;

uint32_t glyphHash(const char* name)
{
    return StrHashMap::hashBytes(name, static_cast<int32_t>(std::strlen(name)));
}

}  // namespace

GlyphNameToCode::GlyphNameToCode() : slots_(kInitialSlots) {}

GlyphNameToCode::~GlyphNameToCode() = default;

size_t GlyphNameToCode::probe(const std::vector<Slot>& slots, const char* name) const
{
    // Starts at the hash modulo the size and walks forward with wraparound; a new name lands on
    // the empty slot where the walk stops.
    size_t i = glyphHash(name) % slots.size();
    while (slots[i].name && std::strcmp(slots[i].name.get(), name) != 0)
        i = (i + 1) % slots.size();
    return i;
}

void GlyphNameToCode::grow()
{
    // Slots must be rehashed, not copied by index, because the modulo changes with the size; the
    // owned name buffers are moved, not copied again.
    std::vector<Slot> bigger(2 * slots_.size() + 1);
    for (Slot& old : slots_) {
        if (old.name)
            bigger[probe(bigger, old.name.get())] = std::move(old);
    }
    slots_.swap(bigger);
}

void GlyphNameToCode::add(const char* name, uint32_t code)
{
    // entryCount_ also counts repeated adds of one name, so growth can come early: with 31 slots
    // it grows at the 15th call, to 63.
    if (entryCount_ >= static_cast<int>(slots_.size() / 2))
        grow();
    Slot& slot = slots_[probe(slots_, name)];
    // An existing name keeps its stored copy and only its code is replaced.
    if (!slot.name) {
        size_t n = std::strlen(name) + 1;
        slot.name.reset(new char[n]);
        std::memcpy(slot.name.get(), name, n);
    }
    slot.code = code;
    ++entryCount_;
}

uint32_t GlyphNameToCode::lookup(const char* name) const
{
    const Slot& slot = slots_[probe(slots_, name)];
    // A stored code of 0 cannot be told apart from an absent name.
    return slot.name ? slot.code : 0;
}

namespace {

uint32_t searchPairs(const BuiltinGlyphName* pairs, int count, const char* name)
{
    // The search range is half-open, [lo, hi).
    int lo = 0, hi = count;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        int c = std::strcmp(pairs[mid].name, name);
        if (c == 0)
            return pairs[mid].code;
        // The name sorts after pairs[mid], so the search continues to the right.
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return 0;
}

}  // namespace

uint32_t builtinGlyphUnicode(const char* name)
{
    return searchPairs(kBuiltinGlyphNames, kBuiltinGlyphNameCount, name);
}

uint32_t dingbatsGlyphUnicode(const char* name)
{
    return searchPairs(kDingbatsGlyphNames, kDingbatsGlyphNameCount, name);
}
