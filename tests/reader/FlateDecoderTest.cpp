// The engine's inflate against zlib as the oracle.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "StreamTestUtil.h"

namespace {

// Test data of a given size: runs of text, repeats at various distances and random bytes.
std::string sampleData(size_t n, unsigned seed) {
    // A fixed seed makes the same n and seed give the same bytes on every run, so failures repeat.
    std::mt19937 rng(seed);
    std::string s;
    const char* words[] = {"stream ", "endobj\n", "0 0 612 792 re ", "/Type /Page ", "BT ET "};
    while (s.size() < n) {
        switch (rng() % 4) {
            case 0: s += words[rng() % 5]; break;
            case 1:
                // Fifty random bytes give the compressor stretches it cannot shorten.
                for (int i = 0; i < 50; ++i) s += static_cast<char>(rng());
                break;
            case 2:
                if (!s.empty()) {
                    size_t from = rng() % s.size();
                    // This copies up to 299 bytes from an earlier point, which gives
                    // back-references at many distances; substr stops at the end of s.
                    s += s.substr(from, rng() % 300);
                }
                break;
            // A run of up to 399 copies of one byte gives long matches at distance 1.
            default: s += std::string(rng() % 400, static_cast<char>(rng())); break;
        }
    }
    // The last piece can overshoot n, so the result is trimmed to exactly n bytes.
    s.resize(n);
    return s;
}

std::string zlibCompress(const std::string& in, int level, int strategy, int windowBits,
                         int flushEvery = 0) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, strategy), Z_OK);
    std::string out;
    char buf[65536];
    size_t pos = 0;
    for (;;) {
        // With flushEvery set, input goes in chunks of that size with a sync flush after each.
        // Otherwise it goes in one piece, and empty input gives a chunk of 0.
        size_t chunk = flushEvery > 0 ? std::min<size_t>(flushEvery, in.size() - pos)
                                      : in.size() - pos;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + pos));
        z.avail_in = static_cast<uInt>(chunk);
        pos += chunk;
        // The chunk that reaches the end is finished. With empty input pos is already 0 >= 0, so
        // the first pass finishes.
        int flush = pos >= in.size() ? Z_FINISH : Z_SYNC_FLUSH;
        int rc;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof buf;
            rc = deflate(&z, flush);
            out.append(buf, sizeof buf - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        if (flush == Z_FINISH) break;
    }
    deflateEnd(&z);
    return out;
}

std::string inflate(const std::string& data, int blockSize = 0) {
    return testutil::decode("FlateDecode", data, nullptr, blockSize);
}

// Least-significant-bit-first writer for hand-made deflate data.
struct BitWriter {
    // Output starts with a two-byte zlib header, so the hand-made blocks pass the header check.
    std::string out = std::string("\x78\x01", 2);
    uint32_t acc = 0;
    int n = 0;
    void bits(uint32_t v, int count) {
        for (int i = 0; i < count; ++i) {
            // Bit i of v goes to position n of the pending byte, so values go in least significant
            // bit first.
            acc |= ((v >> i) & 1u) << n;
            if (++n == 8) flushByte();
        }
    }
    void huff(uint32_t code, int len) {  // Huffman codes go most significant bit first
        for (int i = len - 1; i >= 0; --i) bits((code >> i) & 1u, 1);
    }
    void fixedLit(int sym) {
        // Fixed Huffman codes from the deflate standard: for example 'A' (65) is 0x30+65 = 0x71 in
        // 8 bits, and the end code 256 is 0 in 7 bits.
        if (sym < 144) huff(0x30 + sym, 8);
        else if (sym < 256) huff(0x190 + sym - 144, 9);
        else if (sym < 280) huff(sym - 256, 7);
        else huff(0xC0 + sym - 280, 8);
    }
    void flushByte() {
        out += static_cast<char>(acc);
        acc = 0;
        n = 0;
    }
    std::string finish() {
        // A part-filled last byte is written out with its high bits zero.
        if (n) flushByte();
        return out;
    }
};

}  // namespace

TEST(FlateDecoder, MatchesZlibAcrossLevelsStrategiesAndWindows) {
    // The sizes cover empty input, a single byte, and data above 65535 bytes, where level 0 must
    // use more than one stored block.
    const size_t sizes[] = {0, 1, 100, 5000, 70000, 300000};
    int variant = 0;
    for (size_t n : sizes) {
        std::string data = sampleData(n, static_cast<unsigned>(n));
        for (int level = 0; level <= 9; ++level) {
            std::string z = zlibCompress(data, level, Z_DEFAULT_STRATEGY, 15);
            // Each level is read in 4096-byte pieces, so back-references cross read boundaries.
            ASSERT_EQ(inflate(z, 4096), data) << "level " << level << " size " << n;
        }
        for (int strategy : {Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE, Z_FILTERED}) {
            std::string z = zlibCompress(data, 6, strategy, 15);
            ASSERT_EQ(inflate(z, 1000), data) << "strategy " << strategy << " size " << n;
        }
        // Smaller windows limit match distances, and each value writes a different window size
        // into the header.
        for (int wbits = 9; wbits <= 15; ++wbits) {
            std::string z = zlibCompress(data, 9, Z_DEFAULT_STRATEGY, wbits);
            ASSERT_EQ(inflate(z, 65536), data) << "window " << wbits << " size " << n;
        }
        // Sync flushes put empty stored blocks right after compressed blocks.
        std::string z = zlibCompress(data, 6, Z_DEFAULT_STRATEGY, 15, 777 + variant++);
        // The flush interval is 777, 778 and so on, so flush points fall at different offsets for
        // each size.
        ASSERT_EQ(inflate(z, 333), data) << "flushed, size " << n;
    }
    std::string small = sampleData(3000, 7);
    EXPECT_EQ(inflate(zlibCompress(small, 6, Z_DEFAULT_STRATEGY, 15)), small);  // byte reads
}

TEST(FlateDecoder, EveryTruncationGivesAPrefix) {
    std::string data = sampleData(2500, 99);
    for (int level : {0, 1, 9}) {
        // Level 0 gives stored blocks, and levels 1 and 9 give compressed blocks, so cuts land
        // inside both kinds.
        std::string z = zlibCompress(data, level, Z_DEFAULT_STRATEGY, 15);
        for (size_t cut = 0; cut < z.size(); ++cut) {
            std::string got = inflate(z.substr(0, cut), 512);
            ASSERT_LE(got.size(), data.size()) << cut;
            // A cut stream may stop early but must never invent or change bytes. Cut 0 and cut 1
            // fall inside the header.
            ASSERT_EQ(got, data.substr(0, got.size())) << "level " << level << " cut " << cut;
        }
    }
}

TEST(FlateDecoder, Headers) {
    // The first two bytes are the zlib header, so substr(2) keeps the deflate body alone and
    // different headers can be put in front of it.
    std::string body = zlibCompress("hello", 6, Z_DEFAULT_STRATEGY, 15).substr(2);
    EXPECT_EQ(inflate("\x78\x9c" + body), "hello");
    EXPECT_EQ(inflate("\x78\x9d" + body), "");  // check bits wrong
    EXPECT_EQ(inflate("\x79\x9c" + body), "");  // method 9
    EXPECT_EQ(inflate(std::string("\x78\xbb", 2) + body), "");  // preset dictionary
    // Input too short for a header gives empty output.
    EXPECT_EQ(inflate("\x78"), "");
    EXPECT_EQ(inflate(""), "");
}

TEST(FlateDecoder, HandMadeBlocks) {
    struct Case {
        const char* what;
        std::string data;
        std::string want;
    };
    std::vector<Case> cases;
    {
        BitWriter w;  // distance 1, length 258 (code 285)
        // The block header is BFINAL 1 and BTYPE 1 (fixed codes). Then come a literal, length code
        // 285 with 5-bit distance code 0 (distance 1), and the end code: 1 + 258 = 259 copies of
        // 'A'.
        w.bits(1, 1), w.bits(1, 2), w.fixedLit('A'), w.fixedLit(285), w.huff(0, 5), w.fixedLit(256);
        cases.push_back({"dist 1 len 258", w.finish(), std::string(259, 'A')});
    }
    {
        BitWriter w;  // code 286 also means 258
        w.bits(1, 1), w.bits(1, 2), w.fixedLit('B'), w.fixedLit(286), w.huff(0, 5), w.fixedLit(256);
        cases.push_back({"code 286", w.finish(), std::string(259, 'B')});
    }
    {
        BitWriter w;  // distance code 30 ends the data
        // No byte after the bad distance code appears, not even 'D'.
        w.bits(1, 1), w.bits(1, 2), w.fixedLit('C'), w.fixedLit(257), w.huff(30, 5);
        w.fixedLit('D'), w.fixedLit(256);
        cases.push_back({"dist code 30", w.finish(), "C"});
    }
    {
        BitWriter w;  // a distance beyond the data produced reads zeros
        // Length code 257 copies 3 bytes, and distance code 5 with extra bit 1 points 8 bytes
        // back, before the start. That gives 'E' and three zeros.
        w.bits(1, 1), w.bits(1, 2), w.fixedLit('E'), w.fixedLit(257), w.huff(5, 5), w.bits(1, 1);
        w.fixedLit(256);
        cases.push_back({"far distance", w.finish(), std::string("E\0\0\0", 4)});
    }
    {
        BitWriter w;  // stored block whose NLEN is wrong: LEN rules
        w.bits(1, 1), w.bits(0, 2);
        // finish pads the header to a byte boundary. Then LEN 5 and NLEN 0 come little endian, and
        // then the five data bytes.
        std::string s = w.finish() + std::string("\x05\x00\x00\x00", 4) + "hello";
        cases.push_back({"bad nlen", s, "hello"});
    }
    {
        BitWriter w;  // dynamic block with HDIST 30 (31 distance codes)
        // Block type 2 (dynamic) with HLIT 0, HDIST 30 and HCLEN 15, followed by zeros. Decoding
        // yields nothing.
        w.bits(1, 1), w.bits(2, 2), w.bits(0, 5), w.bits(30, 5), w.bits(15, 4);
        cases.push_back({"hdist 30", w.finish() + std::string(20, '\0'), ""});
    }
    {
        BitWriter w;  // over-subscribed code-length code: every length 1
        w.bits(1, 1), w.bits(2, 2), w.bits(0, 5), w.bits(0, 5), w.bits(15, 4);
        // Nineteen code-length codes all of length 1 cannot form a prefix code, since only two
        // codes fit in 1 bit.
        for (int i = 0; i < 19; ++i) w.bits(1, 3);
        cases.push_back({"over-subscribed", w.finish() + std::string(40, '\xff'), ""});
    }
    {
        BitWriter w;  // block type 3
        w.bits(1, 1), w.bits(3, 2);
        // Block type 3 is reserved in deflate, so no data comes out.
        cases.push_back({"type 3", w.finish() + "xxxx", ""});
    }
    {
        BitWriter w;  // a compressed block cut inside the extra bits of a length
        // Length code 284 needs 5 extra bits that never come, so only the literal 'F' survives.
        w.bits(1, 1), w.bits(1, 2), w.fixedLit('F'), w.fixedLit(284);
        cases.push_back({"cut extra bits", w.finish(), "F"});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(inflate(c.data), c.want) << c.what;
        // Each case is read whole and again in 100-byte pieces, so the result must not depend on
        // read size.
        EXPECT_EQ(inflate(c.data, 100), c.want) << c.what;
    }
}

TEST(FlateDecoder, LargeStoredBlockAndRestart) {
    std::string data = sampleData(65535, 3);
    // The zlib header is followed by one final stored block with LEN 65535, the most a stored
    // block can hold, and NLEN 0.
    std::string z("\x78\x01\x01\xff\xff\x00\x00", 7);
    z += data;
    std::unique_ptr<Stream> s(Stream::createFilter("FlateDecode", testutil::memStream(z), nullptr));
    EXPECT_EQ(testutil::readAll(s.get(), 40000), data);
    EXPECT_EQ(testutil::readAll(s.get()), data);  // a restart starts over
}
