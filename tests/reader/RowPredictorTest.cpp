// Row predictors against a small independent encoder (forward PNG filters and TIFF
// differencing), carried through zlib-compressed Flate data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "StreamTestUtil.h"
#include "reader/PdfDict.h"

namespace {

using testutil::zcompress;

// Predictor settings as written into DecodeParms: predictor number, samples per pixel, bits per
// sample and pixels per row.
struct Params {
    int predictor, colors, bits, columns;
};

// Builds the DecodeParms dictionary from p, decodes the data through the named filter and releases
// the dictionary before returning the decoded bytes.
std::string decodeWith(const char* filter, const std::string& data, const Params& p) {
    PdfObject parms, v;
    parms.makeDict(nullptr);
    parms.getDict()->addCopy("Predictor", *v.makeInt(p.predictor));
    parms.getDict()->addCopy("Colors", *v.makeInt(p.colors));
    parms.getDict()->addCopy("BitsPerComponent", *v.makeInt(p.bits));
    parms.getDict()->addCopy("Columns", *v.makeInt(p.columns));
    std::string out = testutil::decode(filter, data, &parms, 700);
    parms.release();
    return out;
}

// Picks whichever of left a, above b and upper-left c lies nearest to a+b-c, with ties going to a,
// then b. For a=10, b=20, c=15: p=15, pa=5, pb=5, pc=0, so c wins.
int paeth(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Forward PNG filtering of rows with the given row types.
std::string pngEncode(const std::string& raw, size_t rowBytes, int bpp,
                      const std::vector<int>& types) {
    // Each output row is a type byte, taken from types cycling by row number, followed by each
    // byte minus its prediction. The char cast wraps the difference modulo 256.
    std::string out;
    // The row above the first row counts as all zeros.
    std::string prev(rowBytes, '\0');
    for (size_t r = 0; r * rowBytes < raw.size(); ++r) {
        std::string row = raw.substr(r * rowBytes, rowBytes);
        int t = types[r % types.size()];
        out += static_cast<char>(t);
        for (size_t i = 0; i < rowBytes; ++i) {
            int x = static_cast<uint8_t>(row[i]);
            // The left neighbour is bpp bytes back, one whole pixel. Inside the first pixel it is
            // 0, and so is the upper-left.
            int a = i >= static_cast<size_t>(bpp) ? static_cast<uint8_t>(row[i - bpp]) : 0;
            int b = static_cast<uint8_t>(prev[i]);
            int c = i >= static_cast<size_t>(bpp) ? static_cast<uint8_t>(prev[i - bpp]) : 0;
            // Indexed by row type: 0 none, 1 left, 2 above, 3 floored average of left and above, 4
            // Paeth.
            int pred[] = {0, a, b, (a + b) / 2, paeth(a, b, c)};
            out += static_cast<char>(x - pred[t]);
        }
        prev = row;
    }
    return out;
}

// Forward TIFF differencing of samples of the given depth, most significant bit first.
std::string tiffEncode(const std::string& raw, size_t rowBytes, int colors, int bits, int cols) {
    // Samples of the first pixel (i below colors) are copied unchanged. Every later sample stores
    // its difference from the same colour one pixel left, masked to the sample width.
    std::string out = raw;
    for (size_t r = 0; r * rowBytes < raw.size(); ++r) {
        auto get = [&](const std::string& s, int64_t i) {
            uint32_t v = 0;
            for (int k = 0; k < bits; ++k) {
                // Bit offset from the start of row r; bit 0 of a sample is the high bit of its
                // byte.
                int64_t b = static_cast<int64_t>(r * rowBytes * 8) + i * bits + k;
                v = v << 1 | ((static_cast<uint8_t>(s[b >> 3]) >> (7 - (b & 7))) & 1u);
            }
            return v;
        };
        auto put = [&](std::string& s, int64_t i, uint32_t v) {
            for (int k = 0; k < bits; ++k) {
                int64_t b = static_cast<int64_t>(r * rowBytes * 8) + i * bits + k;
                char mask = static_cast<char>(1 << (7 - (b & 7)));
                if ((v >> (bits - 1 - k)) & 1u) s[b >> 3] |= mask; else s[b >> 3] &= ~mask;
            }
        };
        // get always reads raw, so the order of the walk does not change the result.
        for (int64_t i = int64_t{cols} * colors - 1; i >= colors; --i)
            put(out, i, (get(raw, i) - get(raw, i - colors)) & ((1u << bits) - 1));
    }
    return out;
}

// Mostly slowly rising i/3 values, with about one byte in seven drawn at random. Rows therefore
// both repeat and vary under a fixed seed.
std::string randomRows(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>(rng() % 7 == 0 ? rng() : i / 3);
    return s;
}

}  // namespace

// Predictors 10 to 15 all select PNG, and the type byte of each row decides the filter. For
// {11,1,1,21}: rowBytes = (21+7)/8 = 3, bpp = (1+7)/8 = 1.
TEST(RowPredictor, PngRowTypes) {
    const Params cases[] = {{10, 1, 8, 17}, {12, 3, 8, 5}, {15, 4, 8, 9},
                            {11, 1, 1, 21}, {14, 2, 16, 6}, {13, 1, 4, 3}};
    for (const Params& p : cases) {
        size_t rowBytes = (static_cast<size_t>(p.columns) * p.colors * p.bits + 7) / 8;
        // Rounded up, so samples narrower than a byte still give a left neighbour one byte back.
        int bpp = (p.colors * p.bits + 7) / 8;
        std::string raw = randomRows(rowBytes * 12, static_cast<unsigned>(rowBytes));
        std::string enc = pngEncode(raw, rowBytes, bpp, {2, 2, 0, 1, 3, 4, 4, 1});
        EXPECT_EQ(decodeWith("FlateDecode", zcompress(enc), p), raw) << p.predictor << "/" << p.colors;
    }
    // Types above 4 decode like type 0.
    std::string enc = std::string("\x07" "abc", 4);
    // "Fl" decodes like FlateDecode. Row type 7 leaves "abc" as stored.
    EXPECT_EQ(decodeWith("Fl", zcompress(enc), {12, 1, 8, 3}), "abc");
}

// Predictor 2 is TIFF differencing. For {2,1,5,11}: 55 bits per row round up to 7 bytes, leaving
// one padding bit after the last sample.
TEST(RowPredictor, TiffDifferencing) {
    const Params cases[] = {{2, 3, 8, 7}, {2, 1, 1, 29}, {2, 2, 2, 9}, {2, 3, 4, 5},
                            {2, 2, 16, 4}, {2, 1, 5, 11}};
    for (const Params& p : cases) {
        size_t rowBytes = (static_cast<size_t>(p.columns) * p.colors * p.bits + 7) / 8;
        std::string raw = randomRows(rowBytes * 5, 77);
        std::string enc = tiffEncode(raw, rowBytes, p.colors, p.bits, p.columns);
        EXPECT_EQ(decodeWith("FlateDecode", zcompress(enc), p), raw) << p.bits << "/" << p.colors;
    }
    // 1-bit data: each bit is the exclusive-or sum of the stored bits up to it.
    EXPECT_EQ(decodeWith("Fl", zcompress("\x80"), {2, 1, 1, 8}), "\xff");
    // 16-bit samples add big-endian modulo 65536: 0xFFFF + 0x0002 = 0x0001.
    EXPECT_EQ(decodeWith("Fl", zcompress(std::string("\xff\xff\x00\x02", 4)), {2, 1, 16, 2}),
              std::string("\xff\xff\x00\x01", 4));
}

TEST(RowPredictor, BadParametersAndShortRows) {
    std::string data = std::string("\x00" "abc", 4);
    // Colors 33, bits 0 or 17, and rows beyond the cap all read without prediction.
    for (Params p : {Params{12, 33, 8, 1}, Params{12, 1, 0, 3}, Params{12, 1, 17, 3},
                     Params{12, 1, 8, 0}, Params{12, 32, 16, 2000000}}) {
        // The leading 0 byte still appears in the output, which shows that no row type byte was
        // consumed and no prediction ran.
        EXPECT_EQ(decodeWith("Fl", zcompress(data), p), data) << p.colors << "/" << p.bits;
    }
    // A row cut short is delivered at full length; its missing bytes keep the previous row's.
    std::string rows = std::string("\x00" "abcd" "\x00" "xy", 8);
    // Four columns give 4-byte rows. The second row holds only "xy", so its last two bytes stay
    // "cd" from the first row, giving "abcdxycd".
    EXPECT_EQ(decodeWith("Fl", zcompress(rows), {12, 1, 8, 4}), "abcdxycd");
}
