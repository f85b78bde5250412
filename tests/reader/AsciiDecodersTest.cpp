// ASCIIHex and ASCII85 decoding against Python's encoders.
#include <gtest/gtest.h>

#include <random>

#include "StreamTestUtil.h"

namespace {

// Encodes every sample with a Python expression over its bytes "d" (one Python run).
std::vector<std::string> pythonEncode(const std::vector<std::string>& data,
                                      const std::string& expr) {
    testutil::TempDir dir;
    for (size_t i = 0; i < data.size(); ++i)
        testutil::writeFile(dir.file("in" + std::to_string(i)), data[i]);
    std::string cmd = "python3 -c \"import base64,sys\nfor i in range(int(sys.argv[2])):\n"
                      " d=open('%s/in%d' % (sys.argv[1], i),'rb').read()\n"
                      " open('%s/out%d' % (sys.argv[1], i),'wb').write(" + expr + ")\" '" +
                      dir.path + "' " + std::to_string(data.size());
    EXPECT_EQ(testutil::run(cmd), 0) << "python3 is required for this test";
    std::vector<std::string> out;
    for (size_t i = 0; i < data.size(); ++i)
        out.push_back(testutil::readFile(dir.file("out" + std::to_string(i))));
    return out;
}

std::vector<std::string> samples() {
    std::mt19937 rng(5);
    std::vector<std::string> v = {"", "a", "ab", "abc", "abcd", "abcde", std::string(9, '\0'),
                                  std::string("\0\0\0\0x\xff\xff\xff\xff", 9)};
    std::string r;
    for (int i = 0; i < 3001; ++i) r += static_cast<char>(rng());
    v.push_back(r);
    return v;
}

}  // namespace

TEST(AsciiHexDecoder, MatchesPythonHex) {
    std::vector<std::string> d = samples();
    std::vector<std::string> hex = pythonEncode(d, "base64.b16encode(d).lower() + b'>'");
    std::vector<std::string> spaced =
        pythonEncode(d, "b' '.join(base64.b16encode(bytes([c])) for c in d) + b'\\n>'");
    for (size_t i = 0; i < d.size(); ++i) {
        EXPECT_EQ(testutil::decode("ASCIIHexDecode", hex[i]), d[i]);
        EXPECT_EQ(testutil::decode("AHx", spaced[i]), d[i]);
    }
}

TEST(AsciiHexDecoder, Ends) {
    struct Case {
        const char* in;
        std::string want;
    } cases[] = {
        {"414>", "A@"},                      // odd digit count: low half 0
        {"4142", std::string("AB\0", 3)},    // no ">": one 0 byte at the end
        {"414", std::string("A\0", 2)},      // incomplete pair at the end: a 0 byte
        {"", std::string("\0", 1)},
        {">4142", ""},
        {"4x4>", "@@"},                      // a bad second digit adds nothing
        {"x1>", "\x01"},                     // a bad first digit counts as 0
    };
    for (const Case& c : cases) EXPECT_EQ(testutil::decode("AHx", c.in), c.want) << c.in;
}

TEST(Ascii85Decoder, MatchesPythonA85) {
    std::vector<std::string> d = samples();
    std::vector<std::string> enc =
        pythonEncode(d, "base64.a85encode(d, adobe=False, wrapcol=40) + b'~>'");
    for (size_t i = 0; i < d.size(); ++i) {
        EXPECT_EQ(testutil::decode("ASCII85Decode", enc[i]), d[i]);
        EXPECT_EQ(testutil::decode("A85", enc[i], nullptr, 1000), d[i]);
        // Without "~>" the data simply ends.
        EXPECT_EQ(testutil::decode("A85", enc[i].substr(0, enc[i].size() - 2)), d[i]);
    }
    // Adobe framing starts with "<~", which the decoder reads as data.
    std::string adobe = pythonEncode({"hello"}, "base64.a85encode(d, adobe=True)")[0];
    ASSERT_EQ(adobe.substr(0, 2), "<~");
    EXPECT_NE(testutil::decode("A85", adobe), "hello");
}

TEST(Ascii85Decoder, Groups) {
    EXPECT_EQ(testutil::decode("A85", "87cURD]i,\"Ebo80~>"), "Hello World!");
    EXPECT_EQ(testutil::decode("A85", "z~>"), std::string(4, '\0'));
    EXPECT_EQ(testutil::decode("A85", "9jqo^BlbD~>").size(), 7u);   // 5 + 4 characters
    EXPECT_EQ(testutil::decode("A85", "9jqo^Bl~>").size(), 5u);     // 5 + 2 characters
    EXPECT_EQ(testutil::decode("A85", "9jqo^B~>").size(), 4u);      // a lone character adds nothing
    EXPECT_EQ(testutil::decode("A85", "9jzo^~>").size(), 4u);       // "z" inside a group
    EXPECT_EQ(testutil::decode("A85", "uuuuu~>"), "\x08\x78\x0e\xc4");  // wraps in 32 bits
}
