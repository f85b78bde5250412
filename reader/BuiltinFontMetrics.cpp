/*
 * Builds the 14 standard-font records from the generated data, plus hashed name-to-width tables
 * for them on demand. recordFor picks each font's encoding, copies its metrics and leaves widths
 * null. initAll and freeAll share a counter under one mutex, so only the outermost pair of calls
 * creates and deletes the tables. find scans the records by exact name.
 */
#include "reader/BuiltinFontMetrics.h"

#include <cstring>
#include <mutex>

#include "reader/BuiltinEncodings.h"
#include "reader/BuiltinFontData.h"
#include "reader/StrHashMap.h"

namespace {

int32_t bucketOf(const char* name, size_t buckets)
{
    uint32_t h = StrHashMap::hashBytes(name, static_cast<int32_t>(std::strlen(name)));
    return static_cast<int32_t>(h % buckets);
}

BuiltinFontMetrics recordFor(const BuiltinFontData& data)
{
    const char* const* encoding = kStandardEncoding;
    if (std::strcmp(data.name, "Symbol") == 0)
        encoding = kSymbolEncoding;
    else if (std::strcmp(data.name, "ZapfDingbats") == 0)
        encoding = kZapfDingbatsEncoding;
    return {data.name,
            encoding,
            data.ascent,
            data.descent,
            {data.bbox[0], data.bbox[1], data.bbox[2], data.bbox[3]},
            nullptr};
}

std::mutex tablesLock;
int tablesUsers = 0;

}  // namespace

BuiltinFontMetrics builtinFontMetrics[kBuiltinFontMetricsCount] = {
    recordFor(kBuiltinFontData[0]),  recordFor(kBuiltinFontData[1]),
    recordFor(kBuiltinFontData[2]),  recordFor(kBuiltinFontData[3]),
    recordFor(kBuiltinFontData[4]),  recordFor(kBuiltinFontData[5]),
    recordFor(kBuiltinFontData[6]),  recordFor(kBuiltinFontData[7]),
    recordFor(kBuiltinFontData[8]),  recordFor(kBuiltinFontData[9]),
    recordFor(kBuiltinFontData[10]), recordFor(kBuiltinFontData[11]),
    recordFor(kBuiltinFontData[12]), recordFor(kBuiltinFontData[13]),
};

// The bucket count equals the entry count, kept at least 1 so bucketOf never takes a remainder by
// zero. Each entry is pushed on the front of its bucket's chain, so a chain lists its entries from
// the highest index down.
BuiltinWidthTable::BuiltinWidthTable(const BuiltinFontWidth* entries, int32_t count)
    : entries_(entries), heads_(count > 0 ? count : 1, -1), next_(count > 0 ? count : 0, -1)
{
    for (int32_t i = 0; i < count; ++i) {
        int32_t b = bucketOf(entries[i].name, heads_.size());
        next_[i] = heads_[b];
        heads_[b] = i;
    }
}

bool BuiltinWidthTable::lookup(const char* name, int* width) const
{
    // Walks only the chain of the name's bucket; when a name appears twice, the entry with the
    // higher index is found first.
    for (int32_t i = heads_[bucketOf(name, heads_.size())]; i >= 0; i = next_[i]) {
        if (std::strcmp(entries_[i].name, name) == 0) {
            *width = entries_[i].width;
            return true;
        }
    }
    return false;
}

void BuiltinFontMetrics::initAll()
{
    std::lock_guard<std::mutex> guard(tablesLock);
    // The counter is raised on every call, but only the call that finds it at zero builds the
    // tables.
    if (tablesUsers++ > 0)
        return;
    for (int i = 0; i < kBuiltinFontMetricsCount; ++i)
        builtinFontMetrics[i].widths =
            new BuiltinWidthTable(kBuiltinFontData[i].widths, kBuiltinFontData[i].widthCount);
}

void BuiltinFontMetrics::freeAll()
{
    std::lock_guard<std::mutex> guard(tablesLock);
    // A freeAll with no matching initAll does nothing; the tables are deleted only when the count
    // falls to zero.
    if (tablesUsers == 0 || --tablesUsers > 0)
        return;
    for (BuiltinFontMetrics& font : builtinFontMetrics) {
        delete font.widths;
        font.widths = nullptr;
    }
}

// Also works before initAll, but the widths of the returned record are null then.
const BuiltinFontMetrics* BuiltinFontMetrics::find(const char* name)
{
    for (const BuiltinFontMetrics& font : builtinFontMetrics) {
        if (std::strcmp(font.name, name) == 0)
            return &font;
    }
    return nullptr;
}
