// A JBIG2 pattern dictionary: patterns of equal size, every slot filled.
#pragma once

#include <cstdint>
#include <vector>

#include "reader/decoders/BilevelBitmap.h"
#include "reader/decoders/Jbig2StoredSegment.h"

class Jbig2PatternSet : public Jbig2StoredSegment {
public:
    // Takes ownership of the patterns (none null, at least one).
    Jbig2PatternSet(uint32_t segmentNumber, std::vector<BilevelBitmap*> patterns);
    ~Jbig2PatternSet() override;

    int segmentType() const override { return 2; }

    uint32_t size() const { return static_cast<uint32_t>(patterns.size()); }
    const BilevelBitmap* pattern(uint32_t i) const { return patterns[i]; }

private:
    std::vector<BilevelBitmap*> patterns;
};
