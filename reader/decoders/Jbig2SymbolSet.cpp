/*
 * Holds count symbol slots, all null at first; destruction deletes every stored bitmap and both
 * retained context tables.
 */
#include "reader/decoders/Jbig2SymbolSet.h"

Jbig2SymbolSet::Jbig2SymbolSet(uint32_t segmentNumber, uint32_t count)
    : Jbig2StoredSegment(segmentNumber), symbols(count, nullptr) {}

Jbig2SymbolSet::~Jbig2SymbolSet() {
    for (BilevelBitmap* b : symbols) delete b;
    delete genericContexts;
    delete refinementContexts;
}
