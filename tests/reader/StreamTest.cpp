/*
 * Tests the stream layer: MemoryStream windows and seeks, SubStream byte limits, FileBackedStream
 * over a temporary file, filter chains built from a parsed stream dictionary, filter kinds and
 * their PostScript text, and BufferStream look-ahead. Most streams come from testutil::memStream
 * and are read with testutil::readAll, which restarts the stream first. decodeStreamObject runs
 * one PDF object text through a Lexer and an ObjectParser and reads the resulting stream to its
 * end.
 */
#include <gtest/gtest.h>

#include <memory>

#include "StreamTestUtil.h"
#include "reader/BufferStream.h"
#include "reader/ByteString.h"
#include "reader/DocumentFile.h"
#include "reader/EmptyStream.h"
#include "reader/FileBackedStream.h"
#include "reader/Lexer.h"
#include "reader/ObjectParser.h"
#include "reader/PdfDict.h"
#include "reader/SubStream.h"

namespace {
// A stream object parsed from PDF text (dictionary, "stream", data, "endstream").
std::string decodeStreamObject(const std::string& text) {
    ObjectParser p(nullptr, new Lexer(nullptr, testutil::memStream(text)), true);
    ScopedObject o;
    p.nextObject(o.get());
    // The marker string keeps a parse failure apart from a stream that decodes to nothing.
    if (!o->isStream()) return "<not a stream>";
    return testutil::readAll(o->getStream());
}
}  // namespace

TEST(Stream, ReadLine) {
    Stream* s = testutil::memStream("ab\r\ncd\rx\n\nlast");
    s->restart();
    char buf[16];
    std::vector<std::string> lines;
    while (s->readLine(buf, sizeof buf)) lines.push_back(buf);
    EXPECT_EQ(lines, (std::vector<std::string>{"ab", "cd", "x", "", "last"}));
    s->restart();
    buf[0] = 'Z';
    EXPECT_EQ(s->readLine(buf, 0), buf);  // size 0 writes nothing
    EXPECT_EQ(buf[0], 'Z');
    // Sizes 1 and -1 consume nothing, so the read of size 2 still gets "a" and the next byte is
    // 'b'.
    EXPECT_STREQ(s->readLine(buf, 1), "");
    EXPECT_EQ(s->readLine(buf, -1), nullptr);
    EXPECT_STREQ(s->readLine(buf, 2), "a");
    EXPECT_EQ(s->readByte(), 'b');
    delete s;
}

TEST(Stream, MemoryStreamSeekAndWindows) {
    const char data[] = "0123456789";
    PdfObject none;
    // The window starts at offset 2 and is 6 bytes long, so it ends at offset 8.
    MemoryStream m(data, 2, 6, none);  // "234567"
    struct Case {
        int64_t pos;
        int dir;
        int want;
    } cases[] = {{0, 0, '2'}, {4, 0, '4'}, {100, 0, -1}, {1, -1, '7'},
                 {100, -1, -1}, {-5, 0, -1}, {8, 0, -1}, {7, 0, '7'}};
    // With direction 0 the position is an offset into data, not into the window: 4 reads '4', 7
    // reads '7' and 8 (the window end) reads -1. With direction -1 it counts back from the window
    // end, so 1 reads '7'.
    for (const Case& c : cases) {
        m.restart();
        m.seek(c.pos, c.dir);
        EXPECT_EQ(m.readByte(), c.want) << c.pos << "," << c.dir;
    }
    // Offsets are absolute here too: a length of 100 from 5 is cut at the window end 8, giving
    // "567". The unlimited substream from 3 likewise runs to 8.
    std::unique_ptr<StoredStream> sub(m.subStream(5, true, 100, none));
    EXPECT_EQ(testutil::readAll(sub.get()), "567");
    sub.reset(m.subStream(20, true, 5, none));  // beyond the window: empty
    EXPECT_EQ(testutil::readAll(sub.get()), "");
    sub.reset(m.subStream(3, false, 0, none));
    EXPECT_EQ(testutil::readAll(sub.get()), "34567");
    // The start moves from 2 to 4, which leaves 4 bytes.
    m.shiftStart(2);
    EXPECT_EQ(testutil::readAll(&m), "4567");
    EXPECT_EQ(m.windowLength(), 4);
}

TEST(Stream, SubStreamCountsBytes) {
    std::unique_ptr<Stream> parent(testutil::memStream("abcdefgh"));
    parent->restart();
    PdfObject none;
    // The sub reads at most 5 bytes from the parent's current position and nothing beyond them, so
    // the parent's next byte is 'f'.
    SubStream sub(parent.get(), none, true, 5);
    uint8_t buf[8];
    EXPECT_EQ(sub.readBlock(buf, 3), 3);
    EXPECT_EQ(sub.readBlock(buf, 3), 2);
    EXPECT_EQ(sub.readByte(), -1);
    EXPECT_EQ(sub.peekByte(), -1);
    EXPECT_EQ(sub.readBlock(buf, 0), 0);
    EXPECT_EQ(parent->readByte(), 'f');
    // A SubStream gives no substream of its own.
    EXPECT_EQ(sub.subStream(0, false, 0, none), nullptr);
}

TEST(Stream, FileBackedWindows) {
    testutil::TempDir dir;
    std::string path = dir.file("data.bin");
    std::string content;
    // Letters cycle every 26 bytes, so the bytes at each offset can be checked against content.
    for (int i = 0; i < 20000; ++i) content += static_cast<char>('a' + i % 26);
    testutil::writeFile(path, content);
    DocumentFile file;
    ASSERT_TRUE(file.open(path.c_str(), false));
    PdfObject none;
    FileBackedStream whole(&file, 0, false, 0, none);
    EXPECT_EQ(testutil::readAll(&whole), content);
    EXPECT_EQ(testutil::readAll(&whole, 5000), content);  // block reads past the buffer
    // 20000 = 7 * 2857 + 1, so the last block returns a single byte.
    EXPECT_EQ(testutil::readAll(&whole, 7), content);

    std::unique_ptr<StoredStream> win(whole.subStream(100, true, 10, none));
    EXPECT_EQ(testutil::readAll(win.get()), content.substr(100, 10));
    EXPECT_EQ(testutil::readAll(win.get(), 9000), content.substr(100, 10));
    // dataEnd is absolute in the file: 100 + 10.
    EXPECT_EQ(win->dataEnd(), 110);

    // Interleaved reads of two windows do not disturb each other (no shared position).
    std::unique_ptr<StoredStream> a(whole.subStream(0, true, 5000, none));
    std::unique_ptr<StoredStream> b(whole.subStream(10000, true, 5000, none));
    a->restart();
    b->restart();
    std::string ra, rb;
    for (int i = 0; i < 5000; ++i) {
        ra += static_cast<char>(a->readByte());
        rb += static_cast<char>(b->readByte());
    }
    EXPECT_EQ(ra, content.substr(0, 5000));
    EXPECT_EQ(rb, content.substr(10000, 5000));

    whole.restart();
    // Counting 3 back from the end of 20000 bytes gives 19997. A larger count than the data is
    // clamped to position 0.
    whole.seek(3, -1);
    EXPECT_EQ(whole.position(), 19997);
    EXPECT_EQ(whole.readByte(), content[19997]);
    whole.seek(1 << 30, -1);
    EXPECT_EQ(whole.position(), 0);
    // Drops the first 26 bytes of the window.
    whole.shiftStart(26);
    EXPECT_EQ(testutil::readAll(&whole).size(), content.size() - 26);
    EXPECT_EQ(whole.fileName(), nullptr);
}

TEST(Stream, FilterChain) {
    struct Case {
        const char* text;
        const char* want;
    } cases[] = {
        // FlateDecode over ASCIIHex with one dictionary of parameters (not an array): both
        // are built with defaults.
        {"<</Length 15/Filter[/AHx/AHx]/DecodeParms<</Predictor 12>>>>stream\n"
         "3431343234333E>endstream",
         "ABC"},
        {"<</Length 7/F/AHx/DP<<>>>>stream\n414243>endstream", "ABC"},
        {"<</Length 3/Filter/Unknown>>stream\nabcendstream", ""},
        {"<</Length 3/Filter[/AHx 5]>>stream\nabcendstream", ""},
        {"<</Length 3/Filter 5>>stream\nabcendstream", "abc"},
        {"<</Length 3/Filter/DCTDecode>>stream\nabcendstream", ""},
    };
    // An unknown filter name, or an array holding a non-name, decodes to nothing. A Filter value
    // that is neither a name nor an array leaves the data as it is. DCTDecode over these three
    // bytes also yields nothing.
    for (const Case& c : cases) EXPECT_EQ(decodeStreamObject(c.text), c.want) << c.text;

    std::string many = "<</Length 3/Filter[";
    for (int i = 0; i < 40; ++i) many += "/RL ";
    // A chain of 40 /RL filters yields no data, while 32 /AHx filters still give a stream object.
    EXPECT_EQ(decodeStreamObject(many + "]>>stream\n\x02xyzendstream"), "");
    std::string ok = "<</Length 9/Filter[";
    for (int i = 0; i < 32; ++i) ok += "/AHx ";
    EXPECT_NE(decodeStreamObject(ok + "]>>stream\n414243>endstream"), "<not a stream>");
}

TEST(Stream, FilterNamesAndEmptyStream) {
    int n = 0;
    const FilterEntry* t = Stream::filterTable(&n);
    // The short and full names both select kind 7 for Flate, and an unknown name falls back to
    // kind 10.
    EXPECT_EQ(n, 9);
    const char* kinds[][2] = {{"AHx", "1"}, {"A85", "2"}, {"LZW", "3"}, {"RL", "4"},
                              {"Fl", "7"}, {"FlateDecode", "7"}, {"Bogus", "10"}};
    for (auto& k : kinds) {
        std::unique_ptr<Stream> s(Stream::createFilter(k[0], testutil::memStream(""), nullptr));
        EXPECT_EQ(static_cast<int>(s->kind()), std::atoi(k[1])) << k[0];
    }
    (void)t;
    // EmptyStream yields no bytes even though its base stream holds "abc".
    EmptyStream e(testutil::memStream("abc"));
    EXPECT_EQ(testutil::readAll(&e), "");
    EXPECT_EQ(e.postScriptFilter(3, ""), nullptr);
    EXPECT_FALSE(e.hasBinaryOutput(true));
}

TEST(Stream, PostScriptTexts) {
    std::unique_ptr<Stream> s(Stream::createFilter(
        "LZW", Stream::createFilter("AHx", testutil::memStream(""), nullptr), nullptr));
    // With 2 as first argument, each filter emits one line, innermost first, each prefixed by the
    // indent. With 1 the LZW chain gives nullptr, and Flate gives text only at 3.
    std::unique_ptr<ByteString> ps(s->postScriptFilter(2, "  "));
    ASSERT_NE(ps, nullptr);
    EXPECT_STREQ(ps->data(), "  /ASCIIHexDecode filter\n  << >> /LZWDecode filter\n");
    EXPECT_EQ(s->postScriptFilter(1, ""), nullptr);
    std::unique_ptr<Stream> f(Stream::createFilter("Fl", testutil::memStream(""), nullptr));
    EXPECT_EQ(f->postScriptFilter(2, ""), nullptr);
    ps.reset(f->postScriptFilter(3, ""));
    EXPECT_STREQ(ps->data(), "<< >> /FlateDecode filter\n");
}

TEST(Stream, BufferStreamLookAhead) {
    // The second argument is the look-ahead size. peekAt(2) is -1 at the start even though 'z'
    // follows, and once x and y are read only 'z' remains, so peekAt(1) is -1.
    BufferStream b(testutil::memStream("xyz"), 2);
    b.restart();
    EXPECT_EQ(b.peekAt(0), 'x');
    EXPECT_EQ(b.peekAt(1), 'y');
    EXPECT_EQ(b.peekAt(2), -1);
    EXPECT_EQ(b.readByte(), 'x');
    EXPECT_EQ(b.readByte(), 'y');
    EXPECT_EQ(b.peekAt(1), -1);
    EXPECT_EQ(b.readByte(), 'z');
    EXPECT_EQ(b.readByte(), -1);
}
