// Fuzzes the font-program readers: identification, the sfnt directory and the CFF table it
// points at, the CFF parser with every query, the Type 1 file sections and header parser.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "reader/SfntTables.h"
#include "reader/Type1FontFile.h"
#include "reader/graphics/CffParser.h"
#include "reader/graphics/FontFileIdentify.h"
#include "reader/graphics/Type1Parser.h"

namespace {

// A null result from create means the data wasn't accepted, and nothing is queried.
void exerciseCff(const uint8_t* data, int64_t size) {
    std::unique_ptr<CffParser> p = CffParser::create(data, size);
    if (!p) return;
    (void)p->name();
    // The encoding, when present, is read as 256 names, any of which may be null; summing each
    // name's length touches every string.
    if (const char* const* enc = p->encoding()) {
        size_t total = 0;
        for (int c = 0; c < 256; ++c) total += enc[c] ? std::string(enc[c]).size() : 0;
        (void)total;
    }
    // Glyph queries stop at 4096 glyphs and private dictionaries at 256, which bounds the time
    // spent on large counts.
    for (int32_t g = 0; g < p->glyphCount() && g < 4096; ++g) {
        (void)p->stringForSid(int32_t(p->charsetEntry(g)));
        (void)p->fdIndex(g);
    }
    for (int32_t i = 0; i < p->privateDictCount() && i < 256; ++i)
        (void)p->privateDict(i).blueScale;
    (void)p->stringForSid(p->top().registry);
    (void)p->stringForSid(p->top().ordering);
}

void exerciseSfnt(const uint8_t* data, size_t size) {
    SfntTables t;
    // Faces 0 and 1 are each tried, so a collection's second face is reached; any CFF table found
    // is parsed from its own offset and length within the data.
    for (uint32_t font = 0; font < 2; ++font) {
        SfntTableRange r;
        if (t.read(data, size, font) && t.find("CFF ", &r)) {
            exerciseCff(data + r.offset, int64_t(r.length));
        }
    }
}

void exerciseType1(const uint8_t* data, size_t size) {
    std::unique_ptr<Type1Parser> p = Type1Parser::create(data, int64_t(size));
    (void)p->name();
    (void)p->encoding();
    (void)p->fontMatrix();
    // Both splitters run on the same bytes whatever the data looks like, so each also meets the
    // other's format.
    Type1Sections pfb, pfa;
    (void)Type1FontFile::splitPfb(data, size, &pfb);
    (void)Type1FontFile::splitPfa(data, size, &pfa);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(data, data + size);  // exact size, so overruns are caught
    const uint8_t* d = copy.data();
    (void)identifyFontFileBytes(d, int64_t(size));
    exerciseCff(d, int64_t(size));
    exerciseSfnt(d, size);
    exerciseType1(d, size);
    return 0;
}
