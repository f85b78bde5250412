/*
 * Holds a pattern dictionary's bitmaps and deletes each one when the set is destroyed.
 */
#include "reader/decoders/Jbig2PatternSet.h"

#include <utility>

Jbig2PatternSet::Jbig2PatternSet(uint32_t segmentNumber, std::vector<BilevelBitmap*> patterns)
    : Jbig2StoredSegment(segmentNumber), patterns(std::move(patterns)) {}

Jbig2PatternSet::~Jbig2PatternSet() {
    for (BilevelBitmap* b : patterns) delete b;
}
