/*
 * Checks the file helpers: readFileLine returns one line per call with its ending kept, where
 * "\r\n", "\r" and "\n" each end a line, and the path helpers split, normalize and join ByteString
 * paths.
 */
#include <gtest/gtest.h>

#include <memory>

#include "StreamTestUtil.h"
#include "reader/ByteString.h"
#include "reader/FileUtil.h"

TEST(FileUtil, ReadFileLineKeepsLineEnds) {
    testutil::TempDir dir;
    std::string path = dir.file("lines.txt");
    // The input uses all three line endings and ends without one, so the last line comes back
    // bare.
    testutil::writeFile(path, "ab\r\ncd\rx\nlast");
    FILE* f = openFileUtf8(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[64];
    std::vector<std::string> lines;
    while (readFileLine(buf, sizeof buf, f)) lines.push_back(buf);
    EXPECT_EQ(lines, (std::vector<std::string>{"ab\r\n", "cd\r", "x\n", "last"}));
    std::fclose(f);

    testutil::writeFile(path, "\r\n");
    f = openFileUtf8(path.c_str(), "rb");
    // A buffer of 2 holds one character plus the terminator, so "\r\n" comes back over two calls.
    ASSERT_TRUE(readFileLine(buf, 2, f));
    EXPECT_STREQ(buf, "\r");
    ASSERT_TRUE(readFileLine(buf, 2, f));
    EXPECT_STREQ(buf, "\n");
    // Past the end of the file readFileLine returns nullptr, and it does so for a one-byte buffer
    // too.
    EXPECT_EQ(readFileLine(buf, 2, f), nullptr);
    EXPECT_EQ(readFileLine(buf, 1, f), nullptr);
    std::fclose(f);
}

TEST(FileUtil, Paths) {
    ByteString a("/a/b\\c/d.pdf"), b("plain.pdf");
    // directoryOfPath returns a new ByteString for the caller to delete. It cuts before the last
    // '/', and a name with no '/' gives an empty string.
    std::unique_ptr<ByteString> d(directoryOfPath(&a));
    EXPECT_STREQ(d->data(), "/a/b\\c");
    d.reset(directoryOfPath(&b));
    EXPECT_STREQ(d->data(), "");
    ByteString p("/tmp/x/../y");
    // makeAbsolutePath works in place: "x/.." drops out, leaving "/tmp/y".
    makeAbsolutePath(&p);
    EXPECT_STREQ(p.data(), "/tmp/y");
    ByteString q("/tmp");
    joinPath(&q, "z.txt");
    EXPECT_STREQ(q.data(), "/tmp/z.txt");
    std::unique_ptr<ByteString> h(homeDirectory());
    // The home directory differs per machine, so only a non-empty result is checked.
    EXPECT_GT(h->length(), 0);
}
