// DocumentFile's reads through its block cache: reads that span blocks, the end of the file,
// the document's own writes seen by later reads, a bounded cache, and a file cut short by
// another program while it is open (the same errors as reads straight from the file gave).
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "DocTestSupport.h"
#include "reader/Diagnostics.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/Stream.h"

using namespace doctest;

namespace {

// Diagnostics delivered while it lives, as "pos: message" lines.
class CapturedErrors {
public:
    CapturedErrors() {
        previous_ = setErrorHook([this](ErrorCategory, int64_t pos, const std::string& msg) {
            text += std::to_string(pos) + ": " + msg + "\n";
        });
    }
    ~CapturedErrors() { setErrorHook(previous_); }
    std::string text;

private:
    ErrorHook previous_;
};

// size bytes of data with no "endstream", "obj" or line end in them.
std::string filler(size_t size, int seed) {
    std::string s(size, 'x');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('A' + (i * 7 + seed) % 26);
    return s;
}

std::string streamObject(const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string decoded(const PdfObject& o) {
    if (!o.isStream()) return "<not a stream>";
    Stream* s = o.getStream();
    s->restart();
    std::string out;
    uint8_t buf[8192];
    for (int32_t n; (n = s->readBlock(buf, sizeof buf)) > 0;)
        out.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
    return out;
}

std::string decoded(PdfDocument& doc, int num) { return decoded(**fetch(doc, num)); }


// A file of n bytes whose every byte tells its offset apart from its neighbours'.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return s;
}

std::string readAt(const DocumentFile& f, int64_t offset, size_t count) {
    std::string out(count, '\0');
    out.resize(f.readAt(offset, out.data(), count));
    return out;
}

constexpr int64_t kBlock = DocumentFile::kBlockSize;

}  // namespace

TEST(DocumentFile, ReadsSpanBlocksAndStopAtTheEnd) {
    TempDir dir;
    const std::string content = pattern(3 * kBlock + 1234);
    const std::string path = dir.file("data.bin");
    writeFile(path, content);
    DocumentFile f;
    ASSERT_TRUE(f.open(path.c_str(), false));
    const int64_t size = static_cast<int64_t>(content.size());
    EXPECT_EQ(f.size(), size);

    // Read in 4 KB pieces from start to end: one read of the file per block.
    std::string all;
    for (int64_t at = 0; at < size; at += 4096) all += readAt(f, at, 4096);
    EXPECT_EQ(all, content);
    EXPECT_EQ(f.blockReads(), 4);
    EXPECT_EQ(f.cachedBlocks(), 4);

    // Reads across one and two block boundaries, in one call.
    for (int64_t at : {kBlock - 1, kBlock - 5, 2 * kBlock - 100, kBlock - 7}) {
        for (size_t count : {size_t{1}, size_t{2}, size_t{10}, size_t{200}, size_t(kBlock + 20)}) {
            const std::string want = content.substr(static_cast<size_t>(at), count);
            EXPECT_EQ(readAt(f, at, count), want) << at << " " << count;
        }
    }
    EXPECT_EQ(readAt(f, 0, content.size()), content);
    // The end of the file: a read past it is short, one at or beyond it reads nothing.
    EXPECT_EQ(readAt(f, size - 10, 100), content.substr(content.size() - 10));
    EXPECT_EQ(readAt(f, size, 10), "");
    EXPECT_EQ(readAt(f, size + kBlock, 10), "");
    EXPECT_EQ(readAt(f, -1, 10), "");
    EXPECT_EQ(readAt(f, 5, 0), "");
    EXPECT_EQ(f.blockReads(), 4);  // all from the cache, and nothing read past the end

    // A file that ends exactly at a block boundary, and an empty file.
    const std::string whole = pattern(2 * kBlock);
    writeFile(path, whole);
    ASSERT_TRUE(f.open(path.c_str(), false));
    EXPECT_EQ(readAt(f, kBlock - 3, 10), whole.substr(kBlock - 3, 10));
    EXPECT_EQ(readAt(f, 2 * kBlock - 2, 10), whole.substr(2 * kBlock - 2));
    EXPECT_EQ(readAt(f, 2 * kBlock, 10), "");
    writeFile(path, "");
    ASSERT_TRUE(f.open(path.c_str(), false));
    EXPECT_EQ(f.size(), 0);
    EXPECT_EQ(readAt(f, 0, 10), "");
    f.close();
    EXPECT_EQ(f.size(), -1);
    EXPECT_EQ(readAt(f, 0, 10), "");
}

// view hands out the cached bytes without a copy, up to the end of their block or the file.
TEST(DocumentFile, ViewsStopAtBlockAndFileEnds) {
    TempDir dir;
    const std::string content = pattern(2 * kBlock + 500);
    const std::string path = dir.file("view.bin");
    writeFile(path, content);
    DocumentFile f;
    ASSERT_TRUE(f.open(path.c_str(), false));
    auto view = [&](int64_t offset, size_t count) {
        const uint8_t* p = f.view(offset, &count);
        return std::string(reinterpret_cast<const char*>(p), p ? count : 0);
    };
    EXPECT_EQ(view(10, 100), content.substr(10, 100));
    EXPECT_EQ(view(kBlock - 4, 100), content.substr(kBlock - 4, 4));  // to the block's end
    EXPECT_EQ(view(kBlock, 100), content.substr(kBlock, 100));
    EXPECT_EQ(view(2 * kBlock + 490, 100), content.substr(2 * kBlock + 490));  // the file's end
    EXPECT_EQ(view(2 * kBlock + 500, 100), "");
    EXPECT_EQ(view(-1, 100), "");
    EXPECT_EQ(view(0, 0), "");
    // Reading the whole file through views, one block at a time.
    std::string all;
    for (size_t n = 1; n > 0;) {
        n = content.size();
        const uint8_t* p = f.view(static_cast<int64_t>(all.size()), &n);
        all.append(reinterpret_cast<const char*>(p), p ? n : 0);
    }
    EXPECT_EQ(all, content);
}

// The cache holds at most kMaxBlocks blocks however large the file; blocks that gave way are
// read again when needed.
TEST(DocumentFile, CacheDoesNotGrowWithTheFile) {
    TempDir dir;
    const std::string content = pattern(static_cast<size_t>((DocumentFile::kMaxBlocks + 8) * kBlock));
    const std::string path = dir.file("big.bin");
    writeFile(path, content);
    DocumentFile f;
    ASSERT_TRUE(f.open(path.c_str(), false));
    for (int64_t at = 0; at < static_cast<int64_t>(content.size()); at += 50000)
        ASSERT_EQ(readAt(f, at, 60000), content.substr(static_cast<size_t>(at), 60000));
    EXPECT_EQ(f.cachedBlocks(), DocumentFile::kMaxBlocks);
    EXPECT_EQ(f.blockReads(), DocumentFile::kMaxBlocks + 8);
    // The first block gave way long ago: read again, and still right.
    EXPECT_EQ(readAt(f, 10, 100), content.substr(10, 100));
    EXPECT_EQ(f.blockReads(), DocumentFile::kMaxBlocks + 9);
    // The most recently used blocks stay: the last block read is still held.
    EXPECT_EQ(readAt(f, static_cast<int64_t>(content.size()) - 5, 5), content.substr(content.size() - 5));
    EXPECT_EQ(f.blockReads(), DocumentFile::kMaxBlocks + 9);
    EXPECT_EQ(f.cachedBlocks(), DocumentFile::kMaxBlocks);
}

// The document's own writes, appends and truncations are seen by later reads, also of blocks
// read before them, and keep the size without asking the file.
TEST(DocumentFile, OwnWritesAreSeenByLaterReads) {
    TempDir dir;
    std::string content = pattern(kBlock + 100);
    const std::string path = dir.file("rw.bin");
    writeFile(path, content);
    DocumentFile f;
    ASSERT_TRUE(f.open(path.c_str(), true));
    EXPECT_EQ(readAt(f, kBlock, 200), content.substr(kBlock));  // the last block is held
    EXPECT_EQ(f.append("tail", 4), static_cast<int64_t>(content.size()));
    content += "tail";
    EXPECT_EQ(f.size(), static_cast<int64_t>(content.size()));
    EXPECT_EQ(readAt(f, kBlock, 200), content.substr(kBlock));
    // An append that runs into the next block.
    const std::string more = pattern(kBlock);
    EXPECT_EQ(f.append(more.data(), more.size()), static_cast<int64_t>(content.size()));
    content += more;
    EXPECT_EQ(readAt(f, 0, content.size() + 10), content);
    // Overwrites inside held blocks and across a boundary.
    ASSERT_TRUE(f.writeAt(kBlock - 2, "ABCD", 4));
    content.replace(kBlock - 2, 4, "ABCD");
    EXPECT_EQ(readAt(f, kBlock - 10, 20), content.substr(kBlock - 10, 20));
    // A write past the end leaves zeros between.
    const int64_t gapAt = static_cast<int64_t>(content.size()) + 10;
    ASSERT_TRUE(f.writeAt(gapAt, "Z", 1));
    content += std::string(10, '\0') + "Z";
    EXPECT_EQ(f.size(), static_cast<int64_t>(content.size()));
    EXPECT_EQ(readAt(f, 0, content.size() + 10), content);
    EXPECT_EQ(readFile(path), content);
    // Truncation: the cut bytes are gone from the cache too, and appends go to the new end.
    ASSERT_TRUE(f.truncate(kBlock + 50));
    content.resize(kBlock + 50);
    EXPECT_EQ(f.size(), kBlock + 50);
    EXPECT_EQ(readAt(f, kBlock, 1000), content.substr(kBlock));
    EXPECT_EQ(f.append("!", 1), kBlock + 50);
    content += "!";
    EXPECT_EQ(readAt(f, 0, content.size() + 10), content);
    EXPECT_EQ(readFile(path), content);
    // A read-only file takes no writes.
    DocumentFile ro;
    ASSERT_TRUE(ro.open(path.c_str(), false));
    EXPECT_FALSE(ro.writeAt(0, "x", 1));
    EXPECT_EQ(ro.append("x", 1), -1);
    EXPECT_FALSE(ro.truncate(0));
    EXPECT_EQ(readFile(path), content);
}

// A file cut short by another program while it is open: the objects that had not been read
// before the cut give the errors that reading them from the file always gave (the same
// diagnostics, a stream clipped at the new end, Null past it, where one scan of the file looks
// for the objects in vain and names them), wherever the cut falls; nothing
// crashes, and the size is the new one once a read has met the new end.
TEST(DocumentFile, TruncatedWhileOpenGivesTheSameErrors) {
    TempDir dir;
    std::vector<std::string> objects = simpleObjects();
    // Objects 4-23: 2 MB of filler before the objects that the cut will reach, so that
    // opening the document reads none of them.
    for (int i = 0; i < 20; ++i) objects.push_back(streamObject(filler(100000, i)));
    const std::string target = filler(300000, 99);
    objects.push_back(streamObject(target));             // 24: the cut falls in it
    objects.push_back("<< /Type /Marker /Value 42 >>");  // 25: past the cut
    for (int i = 0; i < 20; ++i) objects.push_back(streamObject(filler(100000, 50 + i)));
    std::vector<size_t> offsets;
    const std::string pdf = makePdf(objects, "", &offsets);
    const size_t dataStart = pdf.find("stream\n", offsets[24]) + 7;
    struct Case {
        size_t cut;
        ObjKind kind;       // of object 24
        int64_t dataBytes;  // of its data (window length and decoded bytes), for a stream
        const char* errors;
    } cases[] = {
        {offsets[24] + 3, ObjKind::Null, 0,  // inside "24 0 obj"
         "-1: Object 24 0 not found at its offset; scanning the file for object headers\n"
         "-1: Couldn't read object 24\n"},
        {offsets[24] + 20, ObjKind::Dict, 0, "-1: End of file inside dictionary\n"},
        {dataStart, ObjKind::Stream, 0, "-1: Missing 'endstream'\n"},
        {dataStart + 100000, ObjKind::Stream, 100000, "-1: Missing 'endstream'\n"},
        {dataStart + 250000, ObjKind::Stream, 250000, "-1: Missing 'endstream'\n"},
        {dataStart + 299999, ObjKind::Stream, 299999, "-1: Missing 'endstream'\n"},
        {dataStart + 300001, ObjKind::Stream, 300001, "-1: Missing 'endstream'\n"},
        {dataStart + 300010, ObjKind::Stream, 300000, ""},  // just after "endstream"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cut - dataStart);
        const std::string path = dir.file("cut" + std::to_string(c.cut) + ".pdf");
        writeFile(path, pdf);
        auto doc = openDoc(path);
        ASSERT_TRUE(doc->isOk());
        EXPECT_EQ(doc->file()->size(), static_cast<int64_t>(pdf.size()));
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(c.cut)), 0);
        {
            CapturedErrors errors;
            auto o = fetch(*doc, 24);
            EXPECT_EQ((**o).kind(), c.kind);
            if ((**o).isStream()) {
                EXPECT_EQ(decoded(**o), pdf.substr(dataStart, static_cast<size_t>(c.dataBytes)));
                int64_t start = 0, length = 0;
                ASSERT_TRUE(XrefTable::streamWindow(**o, &start, &length));
                EXPECT_EQ(start, static_cast<int64_t>(dataStart));
                EXPECT_EQ(length, c.dataBytes);
            }
            EXPECT_EQ(errors.text, c.errors);
        }
        {
            CapturedErrors errors;
            EXPECT_TRUE((**fetch(*doc, 25)).isNull());
            EXPECT_TRUE((**fetch(*doc, 40)).isNull());
            // Objects past the end are looked for once by a scan of the file, then named.
            EXPECT_EQ(errors.text,
                      std::string(c.kind == ObjKind::Null
                                      ? ""
                                      : "-1: Object 25 0 not found at its offset; scanning the "
                                        "file for object headers\n") +
                          "-1: Couldn't read object 25\n-1: Couldn't read object 40\n");
        }
        // Objects before the cut are still read whole.
        EXPECT_EQ(decoded(*doc, 14), filler(100000, 10));
        EXPECT_EQ(doc->file()->size(), static_cast<int64_t>(c.cut));
        char byte = 0;
        EXPECT_EQ(doc->file()->readAt(static_cast<int64_t>(c.cut) - 1, &byte, 1), 1u);
        EXPECT_EQ(byte, pdf[c.cut - 1]);
        EXPECT_EQ(doc->file()->readAt(static_cast<int64_t>(c.cut), &byte, 1), 0u);
    }
}

// Dictionaries and arrays fetched again come from the table's object cache: the same values,
// each fetch owned by its caller; streams are parsed afresh every time, each read on its own.
TEST(DocumentFile, RefetchedObjectsAreTheSame) {
    TempDir dir;
    std::vector<std::string> objects = simpleObjects();
    objects.push_back("<< /Type /Font /Widths [1 2 3] /Name /F1 >>");  // 4
    objects.push_back("[4 0 R /X (text) 5.5]");                          // 5
    objects.push_back(streamObject("stream data"));                       // 6
    const std::string pdf = makePdf(objects);
    auto doc = openBytes(dir, pdf);
    ASSERT_TRUE(doc->isOk());
    for (int round = 0; round < 3; ++round) {
        auto font = fetch(*doc, 4);
        ASSERT_TRUE((**font).isDict());
        ScopedObject widths, name;
        ASSERT_TRUE((**font).getDict()->find("Widths", widths.get())->isArray());
        EXPECT_EQ(widths->getArray()->length(), 3);
        EXPECT_TRUE((**font).getDict()->find("Name", name.get())->isName("F1"));
        auto array = fetch(*doc, 5);
        ASSERT_TRUE((**array).isArray());
        EXPECT_EQ((**array).getArray()->length(), 4);
        auto again = fetch(*doc, 4);  // while the first is still held
        EXPECT_TRUE((**again).isDict("Font"));
    }
    auto s1 = fetch(*doc, 6);
    auto s2 = fetch(*doc, 6);
    EXPECT_EQ(decoded(**s1), "stream data");
    EXPECT_EQ(decoded(**s2), "stream data");
    EXPECT_NE((**s1).getStream(), (**s2).getStream());
}
