// FDSelect, charset and built-in encoding of a CFF program.
#include <algorithm>

#include "reader/graphics/CffParser.h"
#include "reader/graphics/CffTables.h"

void CffParser::readFdSelect() {
    // Every glyph starts on font DICT 0, so a missing FDSelect or an unknown format leaves them
    // all there.
    fdSelect.assign(static_cast<size_t>(nGlyphs), 0);
    const int64_t at = topDict.fdSelectOffset;
    if (at == 0) return;
    const uint32_t format = byteAt(at, &ok);
    const uint32_t fdCount = static_cast<uint32_t>(privateDictCount());
    // An entry naming a font DICT that does not exist selects the first one.
    auto fd = [fdCount](uint32_t i) { return static_cast<uint8_t>(i < fdCount ? i : 0); };
    if (format == 0) {
        // Format 0 holds one font DICT byte per glyph.
        if (!regionOk(at + 1, nGlyphs)) {
            ok = false;
            return;
        }
        for (int32_t g = 0; g < nGlyphs; ++g) {
            fdSelect[static_cast<size_t>(g)] = fd(bytes()[at + 1 + g]);
        }
    } else if (format == 3) {
        // Format 3 holds a range count and the first glyph, then per range a font DICT byte and
        // the next range's first glyph, the last one being the sentinel. Ranges 2, first 0, (fd 0,
        // 10), (fd 1, 20) put glyphs 0-9 on DICT 0 and 10-19 on DICT 1; glyphs before the first
        // range stay on 0.
        const uint32_t ranges = u16At(at + 1, &ok);
        uint32_t first = u16At(at + 3, &ok);
        for (uint32_t r = 0; r < ranges && ok; ++r) {
            const int64_t rec = at + 5 + int64_t{r} * 3;
            const uint8_t font = fd(byteAt(rec, &ok));
            const uint32_t next = u16At(rec + 1, &ok);
            // Boundaries that go backwards or past the glyph count fail the parse, which also
            // keeps the fill inside fdSelect.
            if (!ok || next < first || next > static_cast<uint32_t>(nGlyphs)) {
                ok = false;
                return;
            }
            for (uint32_t g = first; g < next; ++g) fdSelect[g] = font;
            first = next;
        }
    }
}

bool CffParser::readCharset() {
    const int64_t at = topDict.charsetOffset;
    // Offsets 0, 1 and 2 select the predefined charsets rather than a position in the data.
    if (at >= 0 && at <= 2) {
        charset = kCffStandardCharsets[at].sids;
        charsetCount = kCffStandardCharsets[at].count;
        return true;
    }
    ownedCharset.assign(static_cast<size_t>(nGlyphs), 0);
    const uint32_t format = byteAt(at, &ok);
    int64_t pos = at + 1;
    // Glyph 0 has no table entry and keeps entry 0, so filling starts at glyph 1.
    int32_t glyph = 1;
    if (format == 0) {
        for (; glyph < nGlyphs && ok; ++glyph, pos += 2) {
            ownedCharset[static_cast<size_t>(glyph)] = static_cast<uint16_t>(u16At(pos, &ok));
        }
    } else if (format == 1 || format == 2) {
        // Ranges hold a first id and a count of further glyphs, in one byte for format 1 and two
        // for format 2: first 100, left 2 names glyphs 1, 2 and 3 as 100, 101 and 102. The last
        // range is cut at the glyph count.
        const int32_t countSize = format == 1 ? 1 : 2;
        while (glyph < nGlyphs && ok) {
            const uint32_t first = u16At(pos, &ok);
            const uint32_t left = uintAt(pos + 2, countSize, &ok);
            pos += 2 + countSize;
            for (uint32_t i = 0; i <= left && glyph < nGlyphs && ok; ++i) {
                ownedCharset[static_cast<size_t>(glyph++)] = static_cast<uint16_t>(first + i);
            }
        }
    } else {
        // An unknown format fails the parse.
        ok = false;
    }
    if (!ok) {
        ownedCharset.clear();
        return false;
    }
    charset = ownedCharset.data();
    charsetCount = nGlyphs;
    return true;
}

void CffParser::setSlot(int32_t code, int32_t sid) {
    // The name is kept in ownedNames so the pointer in ownedSlots stays valid; a later call for
    // the same code, such as a supplement, replaces it.
    ownedNames[static_cast<size_t>(code)] = stringForSid(sid);
    ownedSlots[static_cast<size_t>(code)] = ownedNames[static_cast<size_t>(code)].c_str();
}

void CffParser::buildEncoding() {
    const int64_t at = topDict.encodingOffset;
    // Offsets 0 and 1 select the predefined encodings.
    if (at == 0 || at == 1) {
        encodingSlots = kCffStandardEncodings[at];
        return;
    }
    // Slots start null, so a code the tables never name has no glyph name.
    encodingSlots = ownedSlots.data();
    const uint32_t format = byteAt(at, &ok);
    int64_t pos = at + 1;
    // The low seven bits give the format; the high bit marks supplements after the table.
    if ((format & 0x7F) == 0) {
        const int32_t stated = static_cast<int32_t>(byteAt(pos, &ok));
        // Glyph g from 1 takes the code at pos + g. With 3 codes stated and 10 glyphs, glyphs 1 ..
        // 3 are named, while pos still advances past every stated code to reach the supplements.
        const int32_t codes = std::min(stated + 1, nGlyphs);
        for (int32_t g = 1; g < codes && ok; ++g) {
            const uint32_t code = byteAt(pos + g, &ok);
            if (ok) setSlot(static_cast<int32_t>(code), static_cast<int32_t>(charsetEntry(g)));
        }
        pos += 1 + stated;
    } else if ((format & 0x7F) == 1) {
        const uint32_t ranges = byteAt(pos, &ok);
        int32_t glyph = 1;
        for (uint32_t r = 0; r < ranges && ok; ++r) {
            const uint32_t first = byteAt(pos + 1 + 2 * r, &ok);
            const uint32_t left = byteAt(pos + 2 + 2 * r, &ok);
            // Each range names left + 1 glyphs from code first on; codes past 255 are skipped but
            // still use up their glyph.
            for (uint32_t i = 0; i <= left && glyph < nGlyphs && ok; ++i, ++glyph) {
                if (first + i <= 255) {
                    setSlot(static_cast<int32_t>(first + i),
                            static_cast<int32_t>(charsetEntry(glyph)));
                }
            }
        }
        pos += 1 + 2 * int64_t{ranges};
    } else {
        return;  // an unknown format: no codes, and no way to find the supplements
    }
    if ((format & 0x80) == 0 || !ok) return;
    const uint32_t supplements = byteAt(pos, &ok);
    // Each supplement is a code byte and a string id, naming the code directly rather than through
    // the charset.
    for (uint32_t i = 0; i < supplements && ok; ++i) {
        const uint32_t code = byteAt(pos + 1 + 3 * int64_t{i}, &ok);
        const uint32_t sid = u16At(pos + 2 + 3 * int64_t{i}, &ok);
        if (ok) setSlot(static_cast<int32_t>(code), static_cast<int32_t>(sid));
    }
}
