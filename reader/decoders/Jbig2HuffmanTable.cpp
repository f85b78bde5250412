/*
 * Assigns canonical prefix codes to tables built at run time and holds the fifteen standard
 * tables, whose rows and codes are written out and ordered at compile time. Both kinds close with
 * a row whose rangeLength is endRow, which decode walks up to. jbig2StandardTable hands out
 * pointers to the fixed arrays, which live for the whole program.
 */
#include "reader/decoders/Jbig2HuffmanTable.h"

#include <algorithm>
#include <array>

void buildHuffmanTable(HuffmanTableRow* rows, int32_t count) {
    // A negative count acts as empty, so rows still needs room for one entry, the end row.
    if (count < 0) count = 0;
    // A stable order by prefix length, rows of length 0 dropped.
    HuffmanTableRow* kept = std::stable_partition(
        rows, rows + count, [](const HuffmanTableRow& r) { return r.prefixLength > 0; });
    // Stability keeps rows of equal length in their input order, and that order decides their
    // codes below.
    std::stable_sort(rows, kept, [](const HuffmanTableRow& a, const HuffmanTableRow& b) {
        return a.prefixLength < b.prefixLength;
    });
    int32_t n = static_cast<int32_t>(kept - rows);
    // This lands right after the kept rows, so it may overwrite the first dropped row; n never
    // exceeds count.
    rows[n] = HuffmanTableRow{0, 0, HuffmanTableRow::endRow, 0};
    if (n == 0) return;
    // Each code is the previous one plus one, shifted left by the growth in length. Lengths 1, 2,
    // 3, 3 give 0, (0+1)<<1 = 2, (2+1)<<1 = 6 and (6+1)<<0 = 7, that is 0, 10, 110 and 111, as in
    // table B.1.
    rows[0].prefixCode = 0;
    for (int32_t i = 1; i < n; ++i) {
        int64_t shift = static_cast<int64_t>(rows[i].prefixLength) - rows[i - 1].prefixLength;
        uint64_t code = static_cast<uint64_t>(rows[i - 1].prefixCode) + 1;
        // Shifting a 64-bit value by 64 or more is undefined, so such a gap gives code 0.
        rows[i].prefixCode = shift >= 64 ? 0 : static_cast<uint32_t>(code << shift);
    }
}

namespace {

// Short names for the rangeLength markers used in the rows below.
constexpr int32_t E = HuffmanTableRow::endRow;
constexpr int32_t O = HuffmanTableRow::oobRow;
constexpr int32_t L = HuffmanTableRow::lowerRow;

// The rows as the standard lists them, stably ordered by prefix length at compile time.
template <size_t N>
constexpr std::array<HuffmanTableRow, N + 1> sorted(std::array<HuffmanTableRow, N> in) {
    // Zero-initialised, so slots after the end row stay zero when rows with a length outside 1..32
    // are left out; decode stops before reaching them.
    std::array<HuffmanTableRow, N + 1> out{};
    size_t k = 0;
    // One pass per length keeps input order among equal lengths, matching the stable sort in
    // buildHuffmanTable.
    for (int32_t len = 1; len <= 32; ++len)
        for (const HuffmanTableRow& r : in)
            if (r.prefixLength == len) out[k++] = r;
    out[k] = HuffmanTableRow{0, 0, E, 0};
    return out;
}

// Packs its arguments into an array sized by their count before sorting, so each table is written
// as a plain list of rows.
template <typename... R>
constexpr auto rowsOf(R... r) {
    return sorted(std::array<HuffmanTableRow, sizeof...(R)>{r...});
}

using H = HuffmanTableRow;

// Each row is {value, prefix length, range length, prefix code}, with the codes given rather than
// built. In B.1, prefix 110 followed by 16 bits gives 272 to 272 + 65535 = 65807, so the next row
// starts at 65808.
constexpr auto tableB1 = rowsOf(H{0, 1, 4, 0x0}, H{16, 2, 8, 0x2}, H{272, 3, 16, 0x6},
                                H{65808, 3, 32, 0x7});
constexpr auto tableB2 = rowsOf(H{0, 1, 0, 0x0}, H{1, 2, 0, 0x2}, H{2, 3, 0, 0x6},
                                H{3, 4, 3, 0xe}, H{11, 5, 6, 0x1e}, H{75, 6, 32, 0x3e},
                                H{0, 6, O, 0x3f});
// The lower row yields value minus the next 32 bits, so -257 covers everything below the 8-bit row
// at -256, which spans -256 to -1.
constexpr auto tableB3 =
    rowsOf(H{-256, 8, 8, 0xfe}, H{0, 1, 0, 0x0}, H{1, 2, 0, 0x2}, H{2, 3, 0, 0x6},
           H{3, 4, 3, 0xe}, H{11, 5, 6, 0x1e}, H{-257, 8, L, 0xff}, H{75, 7, 32, 0x7e},
           H{0, 6, O, 0x3e});
constexpr auto tableB4 = rowsOf(H{1, 1, 0, 0x0}, H{2, 2, 0, 0x2}, H{3, 3, 0, 0x6},
                                H{4, 4, 3, 0xe}, H{12, 5, 6, 0x1e}, H{76, 5, 32, 0x1f});
constexpr auto tableB5 =
    rowsOf(H{-255, 7, 8, 0x7e}, H{1, 1, 0, 0x0}, H{2, 2, 0, 0x2}, H{3, 3, 0, 0x6},
           H{4, 4, 3, 0xe}, H{12, 5, 6, 0x1e}, H{-256, 7, L, 0x7f}, H{76, 6, 32, 0x3e});
constexpr auto tableB6 =
    rowsOf(H{-2048, 5, 10, 0x1c}, H{-1024, 4, 9, 0x8}, H{-512, 4, 8, 0x9},
           H{-256, 4, 7, 0xa}, H{-128, 5, 6, 0x1d}, H{-64, 5, 5, 0x1e}, H{-32, 4, 5, 0xb},
           H{0, 2, 7, 0x0}, H{128, 3, 7, 0x2}, H{256, 3, 8, 0x3}, H{512, 4, 9, 0xc},
           H{1024, 4, 10, 0xd}, H{-2049, 6, L, 0x3e}, H{2048, 6, 32, 0x3f});
constexpr auto tableB7 =
    rowsOf(H{-1024, 4, 9, 0x8}, H{-512, 3, 8, 0x0}, H{-256, 4, 7, 0x9}, H{-128, 5, 6, 0x1a},
           H{-64, 5, 5, 0x1b}, H{-32, 4, 5, 0xa}, H{0, 4, 5, 0xb}, H{32, 5, 5, 0x1c},
           H{64, 5, 6, 0x1d}, H{128, 4, 7, 0xc}, H{256, 3, 8, 0x1}, H{512, 3, 9, 0x2},
           H{1024, 3, 10, 0x3}, H{-1025, 5, L, 0x1e}, H{2048, 5, 32, 0x1f});
constexpr auto tableB8 =
    rowsOf(H{-15, 8, 3, 0xfc}, H{-7, 9, 1, 0x1fc}, H{-5, 8, 1, 0xfd}, H{-3, 9, 0, 0x1fd},
           H{-2, 7, 0, 0x7c}, H{-1, 4, 0, 0xa}, H{0, 2, 1, 0x0}, H{2, 5, 0, 0x1a},
           H{3, 6, 0, 0x3a}, H{4, 3, 4, 0x4}, H{20, 6, 1, 0x3b}, H{22, 4, 4, 0xb},
           H{38, 4, 5, 0xc}, H{70, 5, 6, 0x1b}, H{134, 5, 7, 0x1c}, H{262, 6, 7, 0x3c},
           H{390, 7, 8, 0x7d}, H{646, 6, 10, 0x3d}, H{-16, 9, L, 0x1ff},
           H{1670, 9, 32, 0x1fe}, H{0, 2, O, 0x1});
constexpr auto tableB9 =
    rowsOf(H{-31, 8, 4, 0xfc}, H{-15, 9, 2, 0x1fc}, H{-11, 8, 2, 0xfd}, H{-7, 9, 1, 0x1fd},
           H{-5, 7, 1, 0x7c}, H{-3, 4, 1, 0xa}, H{-1, 3, 1, 0x2}, H{1, 3, 1, 0x3},
           H{3, 5, 1, 0x1a}, H{5, 6, 1, 0x3a}, H{7, 3, 5, 0x4}, H{39, 6, 2, 0x3b},
           H{43, 4, 5, 0xb}, H{75, 4, 6, 0xc}, H{139, 5, 7, 0x1b}, H{267, 5, 8, 0x1c},
           H{523, 6, 8, 0x3c}, H{779, 7, 9, 0x7d}, H{1291, 6, 11, 0x3d},
           H{-32, 9, L, 0x1ff}, H{3339, 9, 32, 0x1fe}, H{0, 2, O, 0x0});
constexpr auto tableB10 =
    rowsOf(H{-21, 7, 4, 0x7a}, H{-5, 8, 0, 0xfc}, H{-4, 7, 0, 0x7b}, H{-3, 5, 0, 0x18},
           H{-2, 2, 2, 0x0}, H{2, 5, 0, 0x19}, H{3, 6, 0, 0x36}, H{4, 7, 0, 0x7c},
           H{5, 8, 0, 0xfd}, H{6, 2, 6, 0x1}, H{70, 5, 5, 0x1a}, H{102, 6, 5, 0x37},
           H{134, 6, 6, 0x38}, H{198, 6, 7, 0x39}, H{326, 6, 8, 0x3a}, H{582, 6, 9, 0x3b},
           H{1094, 6, 10, 0x3c}, H{2118, 7, 11, 0x7d}, H{-22, 8, L, 0xfe},
           H{4166, 8, 32, 0xff}, H{0, 2, O, 0x2});
constexpr auto tableB11 =
    rowsOf(H{1, 1, 0, 0x0}, H{2, 2, 1, 0x2}, H{4, 4, 0, 0xc}, H{5, 4, 1, 0xd},
           H{7, 5, 1, 0x1c}, H{9, 5, 2, 0x1d}, H{13, 6, 2, 0x3c}, H{17, 7, 2, 0x7a},
           H{21, 7, 3, 0x7b}, H{29, 7, 4, 0x7c}, H{45, 7, 5, 0x7d}, H{77, 7, 6, 0x7e},
           H{141, 7, 32, 0x7f});
constexpr auto tableB12 =
    rowsOf(H{1, 1, 0, 0x0}, H{2, 2, 0, 0x2}, H{3, 3, 1, 0x6}, H{5, 5, 0, 0x1c},
           H{6, 5, 1, 0x1d}, H{8, 6, 1, 0x3c}, H{10, 7, 0, 0x7a}, H{11, 7, 1, 0x7b},
           H{13, 7, 2, 0x7c}, H{17, 7, 3, 0x7d}, H{25, 7, 4, 0x7e}, H{41, 8, 5, 0xfe},
           H{73, 8, 32, 0xff});
constexpr auto tableB13 =
    rowsOf(H{1, 1, 0, 0x0}, H{2, 3, 0, 0x4}, H{3, 4, 0, 0xc}, H{4, 5, 0, 0x1c},
           H{5, 4, 1, 0xd}, H{7, 3, 3, 0x5}, H{15, 6, 1, 0x3a}, H{17, 6, 2, 0x3b},
           H{21, 6, 3, 0x3c}, H{29, 6, 4, 0x3d}, H{45, 6, 5, 0x3e}, H{77, 7, 6, 0x7e},
           H{141, 7, 32, 0x7f});
// Every range length is 0, so each of the five values is a prefix alone.
constexpr auto tableB14 = rowsOf(H{-2, 3, 0, 0x4}, H{-1, 3, 0, 0x5}, H{0, 1, 0, 0x0},
                                 H{1, 3, 0, 0x6}, H{2, 3, 0, 0x7});
constexpr auto tableB15 =
    rowsOf(H{-24, 7, 4, 0x7c}, H{-8, 6, 2, 0x3c}, H{-4, 5, 1, 0x1c}, H{-2, 4, 0, 0xc},
           H{-1, 3, 0, 0x4}, H{0, 1, 0, 0x0}, H{1, 3, 0, 0x5}, H{2, 4, 0, 0xd},
           H{3, 5, 1, 0x1d}, H{5, 6, 2, 0x3d}, H{9, 7, 4, 0x7d}, H{-25, 7, L, 0x7e},
           H{25, 7, 32, 0x7f});

}  // namespace

const HuffmanTableRow* jbig2StandardTable(int n) {
    // Slot 0 is null so table numbers index directly; any n outside 1..15 gives null.
    static const HuffmanTableRow* const tables[16] = {
        nullptr,         tableB1.data(),  tableB2.data(),  tableB3.data(),
        tableB4.data(),  tableB5.data(),  tableB6.data(),  tableB7.data(),
        tableB8.data(),  tableB9.data(),  tableB10.data(), tableB11.data(),
        tableB12.data(), tableB13.data(), tableB14.data(), tableB15.data()};
    return n >= 1 && n <= 15 ? tables[n] : nullptr;
}
