// CCITT fax decoding against bitmaps encoded by Ghostscript's /CCITTFaxEncode filter, plus
// hand-made code sequences for the stream's edge behaviour.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "reader/ByteString.h"
#include "reader/PdfDict.h"
#include "reader/StreamTestUtil.h"
#include "reader/decoders/CcittFaxDecoder.h"
#include "reader/decoders/CcittTables.h"

namespace {

struct FaxParams {
    int k = 0;
    bool endOfLine = false;
    bool byteAlign = false;
    int columns = 1728;
    int rows = 0;
    bool endOfBlock = true;
    bool blackIs1 = false;
};

std::string dictText(const FaxParams& p) {
    auto b = [](bool v) { return v ? std::string("true") : std::string("false"); };
    return "<< /K " + std::to_string(p.k) + " /EndOfLine " + b(p.endOfLine) +
           " /EncodedByteAlign " + b(p.byteAlign) + " /Columns " + std::to_string(p.columns) +
           " /Rows " + std::to_string(p.rows) + " /EndOfBlock " + b(p.endOfBlock) +
           " /BlackIs1 " + b(p.blackIs1) + " >>";
}

// Encodes each bitmap with its parameters in one Ghostscript run.
std::vector<std::string> gsFaxEncode(const std::vector<std::pair<std::string, FaxParams>>& jobs) {
    testutil::TempDir dir;
    std::string ps;
    for (size_t i = 0; i < jobs.size(); ++i) {
        std::string in = dir.file("in" + std::to_string(i)), out = dir.file("out" + std::to_string(i));
        testutil::writeFile(in, jobs[i].first);
        ps += "/i (" + in + ") (r) file def /o (" + out + ") (w) file " + dictText(jobs[i].second) +
              " /CCITTFaxEncode filter def {i 4096 string readstring exch o exch writestring not "
              "{exit} if} loop o closefile i closefile\n";
    }
    testutil::writeFile(dir.file("enc.ps"), ps + "quit\n");
    std::string cmd = "gs -q -dNODISPLAY -dNOSAFER -dBATCH " + dir.file("enc.ps");
    EXPECT_EQ(testutil::run(cmd), 0) << "Ghostscript (gs) is required for this test";
    std::vector<std::string> encoded;
    for (size_t i = 0; i < jobs.size(); ++i)
        encoded.push_back(testutil::readFile(dir.file("out" + std::to_string(i))));
    return encoded;
}

PdfObject paramsDict(const FaxParams& p) {
    PdfObject d, v;
    d.makeDict(nullptr);
    d.getDict()->addCopy("K", *v.makeInt(p.k));
    d.getDict()->addCopy("EndOfLine", *v.makeBool(p.endOfLine));
    d.getDict()->addCopy("EncodedByteAlign", *v.makeBool(p.byteAlign));
    d.getDict()->addCopy("Columns", *v.makeInt(p.columns));
    d.getDict()->addCopy("Rows", *v.makeInt(p.rows));
    d.getDict()->addCopy("EndOfBlock", *v.makeBool(p.endOfBlock));
    d.getDict()->addCopy("BlackIs1", *v.makeBool(p.blackIs1));
    return d;
}

std::string faxDecode(const std::string& data, const FaxParams& p, int blockSize = 0) {
    PdfObject d = paramsDict(p);
    std::string out = testutil::decode("CCITTFaxDecode", data, &d, blockSize);
    d.release();
    return out;
}

// A scanned-page-like bitmap: rows mostly follow the row above with shifted edges, mixed with
// blank rows, solid rows, alternating pixels and random runs. 0 bits are black; the padding
// bits of each row are 0 (1 with blackIs1, matching what the decoder delivers).
std::string makeBitmap(int columns, int rows, bool blackIs1, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<int> line(static_cast<size_t>(columns), 1), prev = line;
    int rowBytes = (columns + 7) / 8;
    std::string out;
    for (int r = 0; r < rows; ++r) {
        int kind = static_cast<int>(rng() % 10);
        if (kind == 0) {
            std::fill(line.begin(), line.end(), 1);
        } else if (kind == 1) {
            std::fill(line.begin(), line.end(), 0);
        } else if (kind == 2) {
            for (int c = 0; c < columns; ++c) line[static_cast<size_t>(c)] = (c + r) & 1;
        } else if (kind < 6) {
            int colour = static_cast<int>(rng() & 1);
            for (int c = 0; c < columns;) {
                int run = 1 + static_cast<int>(rng() % (rng() % 4 == 0 ? 3000 : 40));
                for (int i = 0; i < run && c < columns; ++i, ++c) line[static_cast<size_t>(c)] = colour;
                colour ^= 1;
            }
        } else {
            line = prev;
            for (int c = 1; c < columns; ++c) {
                if (line[static_cast<size_t>(c)] != line[static_cast<size_t>(c) - 1] && rng() % 3 == 0) {
                    int shift = static_cast<int>(rng() % 7) - 3;
                    int to = std::clamp(c + shift, 0, columns - 1);
                    line[static_cast<size_t>(to)] = line[static_cast<size_t>(c)];
                }
            }
        }
        for (int b = 0; b < rowBytes; ++b) {
            int byte = 0;
            for (int i = 0; i < 8; ++i) {
                int c = b * 8 + i;
                int bit = c < columns ? line[static_cast<size_t>(c)] : 0;
                if (blackIs1) bit ^= 1;
                byte = byte * 2 + bit;
            }
            out += static_cast<char>(byte);
        }
        prev = line;
    }
    return out;
}

// "same" or where the decoded rows first differ from the expected ones.
std::string compareRows(const std::string& got, const std::string& want, int columns) {
    size_t rowBytes = static_cast<size_t>((columns + 7) / 8);
    for (size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
        if (got[i] != want[i]) return "row " + std::to_string(i / rowBytes) + " byte " + std::to_string(i % rowBytes) + " differs";
    }
    if (got.size() != want.size())
        return std::to_string(got.size() / rowBytes) + " rows instead of " + std::to_string(want.size() / rowBytes);
    return "same";
}

std::string bits(const std::string& text) {
    std::string out;
    int n = 0, byte = 0;
    for (char ch : text) {
        if (ch != '0' && ch != '1') continue;
        byte = byte * 2 + (ch - '0');
        if (++n == 8) {
            out += static_cast<char>(byte);
            n = byte = 0;
        }
    }
    if (n > 0) out += static_cast<char>(byte << (8 - n));
    return out;
}

}  // namespace

TEST(CcittFaxDecoder, MatchesGhostscriptEncodings) {
    struct Case {
        FaxParams p;
        int rows;
    };
    // Mixed coding (K > 0) tags each row after its EOL; Ghostscript writes the tags only
    // when it writes EOLs, so those cases always have EndOfLine.
    std::vector<Case> cases;
    for (int k : {-1, 0, 1, 4}) {
        FaxParams p;
        p.k = k;
        p.endOfLine = k > 0;
        for (int columns : {1728, 37, 1, 2560 + 1792 + 100}) {
            p.columns = columns;
            cases.push_back({p, 60});
        }
        p.columns = 300;
        p.byteAlign = true;
        cases.push_back({p, 40});
        p.byteAlign = false;
        p.endOfLine = true;
        cases.push_back({p, 40});
        p.byteAlign = true;
        p.blackIs1 = true;
        cases.push_back({p, 40});
        p = FaxParams{};
        p.k = k;
        p.endOfLine = k > 0;
        p.columns = 123;
        p.rows = 25;
        p.endOfBlock = false;
        cases.push_back({p, 25});
    }
    std::vector<std::pair<std::string, FaxParams>> jobs;
    unsigned seed = 1;
    for (const Case& c : cases) jobs.push_back({makeBitmap(c.p.columns, c.rows, c.p.blackIs1, seed++), c.p});
    std::vector<std::string> encoded = gsFaxEncode(jobs);
    for (size_t i = 0; i < jobs.size(); ++i) {
        const auto& [bitmap, p] = jobs[i];
        EXPECT_EQ(compareRows(faxDecode(encoded[i], p), bitmap, p.columns), "same") << dictText(p);
        EXPECT_EQ(compareRows(faxDecode(encoded[i], p, 1000), bitmap, p.columns), "same")
            << dictText(p);
    }
}

TEST(CcittFaxDecoder, ReadsCodesBitByBitWithoutEndOfBlock) {
    // EndOfBlock false selects bit-serial code matching and Rows ends the data.
    std::vector<std::pair<std::string, FaxParams>> jobs;
    for (int k : {-1, 0, 2}) {
        FaxParams p;
        p.k = k;
        p.endOfLine = k > 0;
        p.columns = 2000;
        p.rows = 30;
        p.endOfBlock = false;
        jobs.push_back({makeBitmap(p.columns, p.rows, false, 77), p});
    }
    std::vector<std::string> encoded = gsFaxEncode(jobs);
    for (size_t i = 0; i < jobs.size(); ++i) {
        const auto& [bitmap, p] = jobs[i];
        EXPECT_EQ(compareRows(faxDecode(encoded[i], p), bitmap, p.columns), "same") << p.k;
        // More data after the last row is not read.
        EXPECT_EQ(compareRows(faxDecode(encoded[i] + encoded[i], p), bitmap, p.columns), "same")
            << p.k;
    }
}

TEST(CcittFaxDecoder, EdgeCases) {
    FaxParams dflt;
    // Make-up 1728 and terminating 0 (white): one row of 216 white bytes.
    EXPECT_EQ(faxDecode(bits("010011011 00110101"), dflt), std::string(216, '\xff'));
    // A row of 10 columns: white 3, black 2, white 5; BlackIs1 inverts, padding included.
    FaxParams ten;
    ten.columns = 10;
    std::string row = bits("1000 11 1100");
    EXPECT_EQ(faxDecode(row, ten), std::string("\xe7\xc0", 2));
    ten.blackIs1 = true;
    EXPECT_EQ(faxDecode(row, ten), std::string("\x18\x3f", 2));
    // Columns 0 or below behave as 1: one byte per row.
    for (int columns : {0, -5}) {
        FaxParams one;
        one.columns = columns;
        EXPECT_EQ(faxDecode(bits("000111"), one), std::string("\x80", 1)) << columns;
    }
    // Rows with EndOfBlock false: two rows are delivered even though more data follows.
    FaxParams two;
    two.columns = 8;
    two.rows = 2;
    two.endOfBlock = false;
    std::string white8 = "10011";
    EXPECT_EQ(faxDecode(bits(white8 + white8 + white8 + white8), two), "\xff\xff");
    // T.6 byte-aligned: an EOFB (0x001001) after a row ends the data.
    FaxParams g4;
    g4.k = -1;
    g4.byteAlign = true;
    g4.columns = 8;
    std::string v0Row = "1 0000000";  // V0 against the all-white reference, then alignment
    EXPECT_EQ(faxDecode(bits(v0Row + "000000000001 000000000001" + v0Row), g4), "\xff");
    // A leading EOL after zero bytes turns EndOfLine on; T.4 rows follow their EOLs.
    FaxParams g3;
    g3.columns = 8;
    std::string eol = "000000000001";
    EXPECT_EQ(faxDecode(bits("00000000 00000000 " + eol + white8 + eol + "1011 011 " + eol),
                        g3),
              "\xff\xf0");
}

TEST(CcittFaxDecoder, DamagedDataEndsOrResynchronises) {
    FaxParams g3;
    g3.columns = 16;
    g3.endOfLine = true;
    std::string eol = "000000000001";
    std::string white16 = "101010";  // terminating code for 16 white pixels
    std::string black16 = "0000010111";
    // A row whose runs overshoot is clamped to Columns and decoding goes on after its EOL.
    std::string over = "0111 " + black16;  // 2 white + 16 black: 18 > 16
    EXPECT_EQ(faxDecode(bits(eol + over + eol + white16 + eol), g3), std::string("\xc0\x00\xff\xff", 4));
    // Without an EOL after it, resynchronisation runs into the end and the row is dropped.
    EXPECT_EQ(faxDecode(bits(eol + white16 + eol + over), g3), "\xff\xff");
    // Invalid codes cost one bit each and count as one pixel; decoding always ends.
    std::string noise(64, '\0');
    for (int k : {-1, 0, 3}) {
        for (bool eob : {true, false}) {
            FaxParams p;
            p.k = k;
            p.columns = 50;
            p.endOfBlock = eob;
            std::string out = faxDecode(noise + "\x12\x34\xff\xff", p);
            EXPECT_EQ(out.size() % 7, 0u);
        }
    }
    // A mode code that cannot be read completes the row in white and ends the data.
    FaxParams g4;
    g4.k = -1;
    g4.columns = 8;
    EXPECT_EQ(faxDecode(bits("0000000 0000000 0"), g4), "\xff");
    // Empty data still gives the row that the missing mode code completes in white.
    EXPECT_EQ(faxDecode("", g4), "\xff");
}

TEST(CcittFaxDecoder, ExtremeColumnsAreHandled) {
    FaxParams wide;
    wide.columns = 0x7FFFFFFF;  // clamped; too wide to decode: no data, no allocation
    EXPECT_EQ(faxDecode(bits("1"), wide), "");
    // The widest decodable row, all white: make-up codes of 2560 add up to one run.
    wide.columns = CcittFaxDecoder::maxDecodedColumns;
    std::string codes;
    for (int i = 0; i < wide.columns / 2560; ++i) codes += "000000011111";
    codes += "011010101 00110101";  // 1024 + 0
    std::string out = faxDecode(bits(codes), wide, 65536);
    EXPECT_EQ(out, std::string(static_cast<size_t>(wide.columns / 8), '\xff'));
}

TEST(CcittFaxDecoder, StreamInterface) {
    FaxParams p;
    p.k = -1;
    p.columns = 20;
    p.rows = 3;
    p.blackIs1 = true;
    PdfObject d = paramsDict(p);
    Stream* s = Stream::createFilter("CCF", testutil::memStream(bits("1 1 1")), &d);
    d.release();
    EXPECT_EQ(s->kind(), StreamKind::CcittFax);
    ByteString* ps = s->postScriptFilter(2, "  ");
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(std::string(ps->data(), static_cast<size_t>(ps->length())),
              "  << /K -1 /Columns 20 /Rows 3 /BlackIs1 true >> /CCITTFaxDecode filter\n");
    delete ps;
    EXPECT_EQ(s->postScriptFilter(1, ""), nullptr);
    s->restart();
    EXPECT_EQ(s->peekByte(), 0);
    EXPECT_EQ(s->readByte(), 0);
    EXPECT_EQ(s->readByte(), 0);
    EXPECT_EQ(s->peekByte(), 0x0F);
    s->finish();
    // A restart decodes again from the first byte.
    EXPECT_EQ(testutil::readAll(s), std::string("\x00\x00\x0f\x00\x00\x0f\x00\x00\x0f", 9));
    delete s;
}

TEST(CcittFaxDecoder, CodeTablesArePrefixFreeAndComplete) {
    // Every table slot is either a code no longer than the slot width or invalid, and the
    // valid slots of each colour cover the whole code space except the all-zero prefixes.
    int valid = 0;
    for (const CcittCode& c : ccittWhite9Table) valid += c.len > 0;
    EXPECT_EQ(valid, 512 - 4);
    valid = 0;
    for (const CcittCode& c : ccittBlack6Table) valid += c.len > 0;
    EXPECT_EQ(valid, 64 - 4);
    EXPECT_EQ(ccittModeTable[0].len, -1);
    EXPECT_EQ(ccittModeTable[64].val, ccittV0);
    EXPECT_EQ(ccittWhite12Table[1].val, ccittEolRun);
    EXPECT_EQ(ccittBlack13Table[2].val, ccittEolRun);
}
