/*
 * Lists the glyph names of CFF data by asking the CFF parser for each glyph's charset SID and
 * turning it into a string. Any failure gives an empty list.
 */
#include "writer/fonts/cff_names.h"

#include <memory>

#include "reader/graphics/CffParser.h"

namespace {

std::unique_ptr<CffParser> parse(const uint8_t* d, uint64_t size) {
    // Data under 4 bytes is rejected. Sizes above INT64_MAX are rejected too, because the parser
    // takes a signed 64-bit size.
    if (d == nullptr || size < 4 || size > uint64_t{INT64_MAX}) return nullptr;
    return CffParser::create(d, static_cast<int64_t>(size));
}

}  // namespace

std::vector<std::string> pw_cff_glyph_names(const uint8_t* d, uint64_t size) {
    std::vector<std::string> names;
    const std::unique_ptr<CffParser> cff = parse(d, size);
    // Predefined charsets (0 to 2) are not used by OpenType fonts; CID-keyed data has no names.
    if (!cff || cff->isCidKeyed() || cff->top().charsetOffset < 3) return names;
    names.reserve(static_cast<size_t>(cff->glyphCount()));
    for (int32_t g = 0; g < cff->glyphCount(); ++g)
        names.push_back(cff->stringForSid(static_cast<int32_t>(cff->charsetEntry(g))));
    return names;
}
