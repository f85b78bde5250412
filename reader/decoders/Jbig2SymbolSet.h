// A JBIG2 symbol dictionary's exported symbols, with the context tables it retains.
#pragma once

#include <cstdint>
#include <vector>

#include "reader/decoders/ArithContextTable.h"
#include "reader/decoders/BilevelBitmap.h"
#include "reader/decoders/Jbig2StoredSegment.h"

class Jbig2SymbolSet : public Jbig2StoredSegment {
public:
    // count empty slots.
    Jbig2SymbolSet(uint32_t segmentNumber, uint32_t count);
    ~Jbig2SymbolSet() override;

    int segmentType() const override { return 1; }

    uint32_t size() const { return static_cast<uint32_t>(symbols.size()); }
    // Slot i (borrowed; may be null).
    BilevelBitmap* symbol(uint32_t i) const { return symbols[i]; }
    // Takes ownership of bitmap.
    void setSymbol(uint32_t i, BilevelBitmap* bitmap) { symbols[i] = bitmap; }

    // Retained tables (owned); null when none.
    ArithContextTable* genericContexts = nullptr;
    ArithContextTable* refinementContexts = nullptr;

private:
    std::vector<BilevelBitmap*> symbols;
};
