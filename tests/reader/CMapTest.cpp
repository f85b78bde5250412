/*
 * Exercises the PostScript tokenizer and CMap loading: a Text buffer feeds bytes through the
 * textChar callback into PostScriptTokenReader and CMap::parse. The CMapTest fixture points HOME
 * at a temporary folder and acquires the engine configuration with an empty font source. It
 * registers cMapDir lines for the Adobe-Japan1 and Adobe-GB1 folders it finds, plus a Test
 * collection served from the temporary folder. Tests load maps through cmapFor and check them
 * against an independent Python reading; they also cover the cache, usecmap cycles, refused file
 * names, the default Ghostscript folders and the caps on parsed ranges. TearDown releases the
 * configuration first and only then clears the font source.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "ConfigTestUtil.h"
#include "reader/CMap.h"
#include "reader/EngineConfig.h"
#include "reader/PostScriptTokenReader.h"

namespace {

const std::string kCMapData = std::string(QUIRE_DATA_DIR) + "/cmap-resources";

// The folder of a collection's CMap files: Adobe's (beside the project) or, where that is
// absent, the copy that Ghostscript's resources carry; empty when neither is there.
std::string cmapFolder(const std::string& collection, const std::string& version)
{
    namespace fs = std::filesystem;
    // The layout looked for is <collection>-<version>/CMap under the data folder, e.g.
    // Adobe-Japan1-7/CMap.
    std::string adobe = kCMapData + "/" + collection + "-" + version + "/CMap";
    if (fs::is_directory(adobe))
        return adobe;
    // The error_code overload makes a missing /usr/share/ghostscript end the loop with no entries
    // instead of throwing.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/usr/share/ghostscript", ec)) {
        fs::path gs = e.path() / "Resource" / "CMap";
        // A version folder counts only if its CMap folder holds 90ms-RKSJ-H, and the first such
        // folder the iteration reaches is returned.
        if (fs::exists(gs / "90ms-RKSJ-H"))
            return gs.string();
    }
    // An empty result makes haveCMapFiles false, so the tests that read real files are skipped.
    return "";
}

struct Text {
    std::string s;
    size_t i = 0;
};
// Returns the next byte as 0..255 and -1 once the text is used up. The unsigned char cast keeps a
// 0xFF byte from reading as the end marker.
int textChar(void* arg)
{
    Text* t = static_cast<Text*>(arg);
    return t->i < t->s.size() ? static_cast<unsigned char>(t->s[t->i++]) : -1;
}

// size is the buffer room offered to nextToken; it may not exceed 256, the size of buf. Each token
// is copied with the length the reader reports, so embedded bytes survive.
std::vector<std::string> tokens(const std::string& input, int size = 256)
{
    Text t{input};
    PostScriptTokenReader reader(textChar, &t);
    std::vector<std::string> out;
    char buf[256];
    int len;
    while (reader.nextToken(buf, size, &len))
        out.emplace_back(buf, static_cast<size_t>(len));
    return out;
}

TEST(PostScriptTokenReader, Tokens)
{
    using V = std::vector<std::string>;
    // The cases show which bytes delimit tokens. Strings keep their parentheses and escapes, and
    // hex strings drop inner whitespace. Brackets stand alone, and comments end at either \n or
    // \r. '}' and ')' do not split "}abc" or ")x", '/' starts a new token, and an unterminated hex
    // string is returned as it stands.
    struct Case {
        std::string in;
        V out;
    } cases[] = {
        {"(a\\)b)", {"(a\\)b)"}},
        {"<01 02>", {"<0102>"}},
        {"/WMode 1 def", {"/WMode", "1", "def"}},
        {"[<00>]", {"[", "<00>", "]"}},
        {"% comment\n/a%x\r/b", {"/a", "/b"}},
        {"}abc{", {"}abc", "{"}},
        {")x", {")x"}},
        {"a/b", {"a", "/b"}},
        {"  \t\n", {}},
        {"<unterminated", {"<unterminated"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tokens(c.in), c.out) << c.in;
    // With size 4 only "abc" fits, and the remaining bytes of the same token produce no further
    // tokens.
    EXPECT_EQ(tokens("abcdefgh", 4), V{"abc"});  // the rest of a long token is consumed
}

// A configuration over Adobe's CMap folders, made current for CMap::load and useCMap.
class CMapTest : public ::testing::Test {
protected:
    // HOME points at an empty temporary folder, so the configuration is built only from the lines
    // added below. The font source is set before acquireEngineConfig so that the acquired
    // configuration gets the empty font list.
    void SetUp() override
    {
        home = std::make_unique<h7test::EnvGuard>("HOME", dir.path().c_str());
        setEngineConfigFontSource([] { return std::vector<InstalledFontInfo>(); });
        config = acquireEngineConfig();
        japan = cmapFolder("Adobe-Japan1", "7");
        gb = cmapFolder("Adobe-GB1", "6");
        if (!japan.empty())
            line("cMapDir Adobe-Japan1 " + japan);
        if (!gb.empty())
            line("cMapDir Adobe-GB1 " + gb);
        // Tests write their own CMap files into the temporary folder and load them under the
        // collection name "Test".
        line("cMapDir Test " + dir.path());
    }
    void TearDown() override
    {
        // The configuration is released before the font source is cleared, which is the reverse of
        // the order SetUp used.
        releaseEngineConfig();
        setEngineConfigFontSource({});
    }
    void line(const std::string& text) { config->parseConfigLine(text.c_str(), ByteString("t"), 1); }
    SharedRef<CMap> parseText(const std::string& text, const char* coll = "Test")
    {
        SharedRef<CMap> cmap = CMap::createEmpty(ByteString(coll));
        Text t{text};
        cmap->parse(nullptr, textChar, &t);
        return cmap;
    }
    // Wraps lookupCid for tests that only need the CID. The code it reports is dropped, and the
    // number of bytes it consumed is passed out only when used is given.
    static uint32_t cid(const CMap& m, const std::string& bytes, int* used = nullptr)
    {
        uint32_t code;
        int n;
        uint32_t c = m.lookupCid(bytes.data(), static_cast<int>(bytes.size()), &code, &n);
        if (used)
            *used = n;
        return c;
    }
    // Skips a test that reads Adobe's CMap files when no copy of them is found.
    bool haveCMapFiles()
    {
        // Both collections are needed, because the file-based tests load maps from each of them.
        return !japan.empty() && !gb.empty();
    }
    // Members are destroyed in reverse order, so the HOME guard is restored before the temporary
    // folder is removed.
    h7test::TempDir dir;
    std::unique_ptr<h7test::EnvGuard> home;
    // Set in SetUp from acquireEngineConfig and handed back by releaseEngineConfig in TearDown;
    // the fixture does not delete it.
    EngineConfig* config = nullptr;
    std::string japan, gb;
};

// GTEST_SKIP returns from the test body, so the macro is used at the top of a test. The message
// streamed after it attaches to the skip.
#define SKIP_WITHOUT_CMAP_FILES()                                                              \
    if (!haveCMapFiles())                                                                      \
    GTEST_SKIP() << "CMap files not found at " << kCMapData << " or in Ghostscript's resources"

TEST_F(CMapTest, IdentityMaps)
{
    SharedRef<CMap> v = config->cmapFor(ByteString("Test"), ByteString("Identity-V"));
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->isIdentity());
    EXPECT_EQ(v->writingMode(), 1);
    uint32_t code;
    int used;
    // Identity maps read two bytes big-endian, so 0x01 0x02 gives CID 0x0102.
    EXPECT_EQ(v->lookupCid("\x01\x02", 2, &code, &used), 0x0102u);
    EXPECT_EQ(used, 2);
    // A single byte is too short for a code: the CID is 0, while the byte is still reported as
    // code 0x41 and counted as used.
    EXPECT_EQ(v->lookupCid("\x41", 1, &code, &used), 0u);
    EXPECT_EQ(code, 0x41u);
    EXPECT_EQ(used, 1);
    EXPECT_EQ(v->lookupCid("", 0, &code, &used), 0u);
    EXPECT_EQ(used, 0);
    SharedRef<CMap> h = config->cmapFor(ByteString("Test"), ByteString("Identity-H"));
    EXPECT_EQ(h->writingMode(), 0);
    h7test::ErrorCapture errors;
    EXPECT_FALSE(config->cmapFor(ByteString("Test"), ByteString("NoSuchCMap")));
    EXPECT_TRUE(errors.has("Couldn't find 'NoSuchCMap' CMap file for 'Test' collection"));
}

// Every code of Adobe's files (with their usecmap chains) against an independent reading.
TEST_F(CMapTest, AdobeFilesMatchAnIndependentReading)
{
    SKIP_WITHOUT_CMAP_FILES();
    // The Python reading strips % comments and loads any usecmap parent first, so the file's own
    // entries override the parent's. It expands every cidrange and cidchar into a (byte count,
    // code) → CID table and prints "cmap name wmode count" followed by the sorted entries.
    const char* script = R"(
import re, sys
def load(name, out):
    text = re.sub(r'%[^\r\n]*', '', open(folder + '/' + name, encoding='latin-1').read())
    m = re.search(r'/(\S+)\s+usecmap', text)
    if m:
        load(m.group(1), out)
    for block in re.findall(r'begincidrange(.*?)endcidrange', text, re.S):
        for a, b, c in re.findall(r'<(\w+)>\s*<(\w+)>\s*(\d+)', block):
            for k in range(int(a, 16), int(b, 16) + 1):
                out[(len(a) // 2, k)] = int(c) + k - int(a, 16)
    for block in re.findall(r'begincidchar(.*?)endcidchar', text, re.S):
        for a, c in re.findall(r'<(\w+)>\s*(\d+)', block):
            out[(len(a) // 2, int(a, 16))] = int(c)
    w = re.search(r'/WMode\s+(\d+)', text)
    return int(w.group(1)) if w else 0
for i in range(1, len(sys.argv), 2):
    folder, name = sys.argv[i], sys.argv[i + 1]
    out = {}
    print('cmap', name, load(name, out), len(out))
    for (n, k), c in sorted(out.items()):
        print(n, k, c)
)";
    struct Case {
        const char* coll;
        // Bound to the fixture's folder strings, which outlive the cases array.
        const std::string& folder;
        const char* name;
    } cases[] = {{"Adobe-Japan1", japan, "90ms-RKSJ-H"},
                 {"Adobe-Japan1", japan, "90ms-RKSJ-V"},
                 {"Adobe-Japan1", japan, "UniJIS-UCS2-H"},
                 {"Adobe-GB1", gb, "GBK-EUC-H"}};
    std::string args;
    // The script takes its arguments as folder and name pairs, in the same order as the cases.
    for (const Case& c : cases)
        args += c.folder + " " + c.name + " ";
    std::istringstream in(h7test::runPython(script, args));
    for (const Case& c : cases) {
        std::string word, name;
        int count;
        SharedRef<CMap> cmap = config->cmapFor(ByteString(c.coll), ByteString(c.name));
        ASSERT_TRUE(cmap) << c.name;
        int wMode, n, checked = 0;
        in >> word >> name >> wMode >> count;
        ASSERT_EQ(name, c.name);
        EXPECT_EQ(cmap->writingMode(), wMode) << c.name;
        uint32_t code, expected, firstBad = 0;
        int bad = 0;
        while (checked < count && in >> n >> code >> expected) {
            char bytes[4];
            // Rebuilds the code as n big-endian bytes; for example, n = 2 and code 0x8140 give
            // 0x81 0x40.
            for (int i = 0; i < n; ++i)
                bytes[i] = static_cast<char>((code >> (8 * (n - 1 - i))) & 0xFF);
            uint32_t gotCode;
            int used;
            // An entry passes only if the CID, the number of bytes consumed and the reported code
            // all agree with the script's values.
            if (cmap->lookupCid(bytes, n, &gotCode, &used) != expected || used != n ||
                gotCode != code) {
                // Only the first mismatching code is kept, so a bad file yields one message and
                // not thousands.
                if (bad++ == 0)
                    firstBad = code;
            }
            ++checked;
        }
        EXPECT_EQ(bad, 0) << c.name << ", first at code " << std::hex << firstBad;
        // Requiring over 1000 entries keeps an empty or truncated script output from passing.
        EXPECT_GT(checked, 1000) << c.name;
    }
}

TEST_F(CMapTest, CacheKeepsFourAndReleasesTheLeastRecent)
{
    SKIP_WITHOUT_CMAP_FILES();
    SharedRef<CMap> first = config->cmapFor(ByteString("Test"), ByteString("Identity-H"));
    // One reference is held by the test and one by the configuration's cache.
    EXPECT_EQ(first->refCount(), 2);
    for (const char* n : {"Identity-V", "Identity", "90ms-RKSJ-H"})
        config->cmapFor(ByteString(n[0] == '9' ? "Adobe-Japan1" : "Test"), ByteString(n));
    EXPECT_EQ(first->refCount(), 2);
    // 90ms-RKSJ-V loads its usecmap through the same cache, under the lock already held.
    SharedRef<CMap> v = config->cmapFor(ByteString("Adobe-Japan1"), ByteString("90ms-RKSJ-V"));
    ASSERT_TRUE(v);
    // Loading this map and its usecmap parent pushes out the least recently used entry,
    // Identity-H, so only the test's reference remains.
    EXPECT_EQ(first->refCount(), 1);  // fell out of the cache
}

TEST_F(CMapTest, UseCMapCycleTerminates)
{
    // A and B name each other through usecmap, and Self names itself. Loading must still finish
    // and keep each file's own cidchar entries.
    h7test::writeFile(dir.file("A"), "/B usecmap\n1 begincidchar <41> 7 endcidchar\n");
    h7test::writeFile(dir.file("B"), "/A usecmap\n1 begincidchar <42> 8 endcidchar\n");
    h7test::writeFile(dir.file("Self"), "/Self usecmap\n1 begincidchar <43> 9 endcidchar\n");
    h7test::ErrorCapture errors;
    SharedRef<CMap> a = config->cmapFor(ByteString("Test"), ByteString("A"));
    ASSERT_TRUE(a);
    // "A" is byte 0x41, which A maps itself; "B" (0x42) comes from the B file reached through
    // usecmap.
    EXPECT_EQ(cid(*a, "A"), 7u);
    EXPECT_EQ(cid(*a, "B"), 8u);
    SharedRef<CMap> self = config->cmapFor(ByteString("Test"), ByteString("Self"));
    ASSERT_TRUE(self);
    EXPECT_EQ(cid(*self, "C"), 9u);
}

TEST_F(CMapTest, HostileNamesAndDevicesAreRefused)
{
    h7test::writeFile(dir.file("ok"), "1 begincidchar <41> 5 endcidchar\n");
    // The names try a parent folder, an absolute path, a subfolder, a backslash, a drive-style
    // colon and a bare "..". Each must be refused even though a file named ok exists.
    for (const char* name : {"../ok", "/etc/passwd", "sub/ok", "a\\b", "c:ok", ".."})
        EXPECT_EQ(config->openCMapFile(ByteString("Test"), ByteString(name)), nullptr) << name;
    // The four-byte name "ok\0x" would read as "ok" if cut at the NUL, and it is refused.
    EXPECT_EQ(config->openCMapFile(ByteString("Test"), ByteString("ok\0x", 4)), nullptr);
    FILE* f = config->openCMapFile(ByteString("Test"), ByteString("ok"));
    EXPECT_NE(f, nullptr);
    if (f)
        fclose(f);
    // With /dev as a folder, the device file zero must not be opened as a CMap or ToUnicode file.
    line("cMapDir Dev /dev");
    EXPECT_EQ(config->openCMapFile(ByteString("Dev"), ByteString("zero")), nullptr);
    line("toUnicodeDir /dev");
    EXPECT_EQ(config->openToUnicodeFile(ByteString("zero")), nullptr);
}

// Without a configuration file the predefined CMaps are found in Ghostscript's CMap folder
// (through the links it holds); names from a file still cannot leave that folder.
TEST(CMapDefaults, FreshConfigurationReadsGhostscriptCMaps)
{
    // Called with no argument, cMapFoldersUnder searches its default root; an empty result means
    // Ghostscript's CMaps are not installed.
    if (EngineConfig::cMapFoldersUnder().empty())
        GTEST_SKIP() << "Ghostscript's CMap folder not found (scripts/setup installs it)";
    h7test::TempDir dir;
    h7test::EnvGuard home("HOME", dir.path().c_str());
    setEngineConfigFontSource([] { return std::vector<InstalledFontInfo>(); });
    EngineConfig* config = acquireEngineConfig();
    // With no configuration file there are no cMapDir entries, so every map below comes from the
    // default folders.
    ASSERT_TRUE(config->cMapDirs.empty());
    struct Case {
        const char *collection, *name;
        std::string bytes;
        uint32_t cid;
    } cases[] = {
        {"Adobe-Japan1", "90ms-RKSJ-H", "\x81\x40", 633},
        {"Adobe-Japan1", "UniJIS-UTF16-H", std::string("\x30\x42", 2), 843},
        {"Adobe-GB1", "UniGB-UCS2-H", std::string("\x4e\x00", 2), 4162},
    };
    for (const Case& c : cases) {
        SharedRef<CMap> m = config->cmapFor(ByteString(c.collection), ByteString(c.name));
        ASSERT_TRUE(m) << c.name;
        uint32_t code;
        int used;
        // Each case reads a two-byte code and checks the CID the map gives it.
        EXPECT_EQ(m->lookupCid(c.bytes.data(), 2, &code, &used), c.cid) << c.name;
    }
    EXPECT_TRUE(config->cmapFor(ByteString("Adobe-Japan1"), ByteString("Identity-V"))->isIdentity());
    // Relative climbs, absolute paths and ".." are refused for the default folders too.
    for (const char* name : {"../CMap/90ms-RKSJ-H", "/usr/share/ghostscript", ".."})
        EXPECT_EQ(config->openCMapFile(ByteString("Adobe-Japan1"), ByteString(name)), nullptr);
    // A cMapDir line for the collection comes first; the default folders still serve.
    h7test::writeFile(dir.file("90ms-RKSJ-H"), "1 begincidchar <8140> 5 endcidchar\n");
    // The temporary folder now holds its own 90ms-RKSJ-H. That copy is the one opened, as its
    // first bytes show, while UniJIS-UTF16-H, absent there, still opens from the default folders.
    config->parseConfigLine(("cMapDir Adobe-Japan1 " + dir.path()).c_str(), ByteString("t"), 1);
    FILE* f = config->openCMapFile(ByteString("Adobe-Japan1"), ByteString("90ms-RKSJ-H"));
    ASSERT_NE(f, nullptr);
    // Zero-filled so that the 7 bytes read leave a terminator for EXPECT_STREQ.
    char first[8] = {};
    EXPECT_EQ(std::fread(first, 1, 7, f), 7u);
    std::fclose(f);
    EXPECT_STREQ(first, "1 begin");
    f = config->openCMapFile(ByteString("Adobe-Japan1"), ByteString("UniJIS-UTF16-H"));
    EXPECT_NE(f, nullptr);
    if (f)
        std::fclose(f);
    releaseEngineConfig();
    setEngineConfigFontSource({});
}

// The version folders' CMap folders, the last in byte order first; other entries are passed
// over.
TEST(CMapDefaults, FoldersUnderARoot)
{
    h7test::TempDir dir;
    // Only the two version folders hold Resource/CMap, so "fonts" is passed over.
    for (const char* v : {"9.50/Resource/CMap", "10.00.0/Resource/CMap", "fonts"})
        std::filesystem::create_directories(dir.file(v));
    std::vector<ByteString> folders = EngineConfig::cMapFoldersUnder(dir.path().c_str());
    ASSERT_EQ(folders.size(), 2u);
    // In byte order "10.00.0" sorts before "9.50" ('1' < '9'), so "9.50" is the last one and comes
    // first.
    EXPECT_EQ(folders[0].compareCStr((dir.path() + "/9.50/Resource/CMap").c_str()), 0);
    EXPECT_EQ(folders[1].compareCStr((dir.path() + "/10.00.0/Resource/CMap").c_str()), 0);
    // A root that does not exist yields an empty list and no error.
    EXPECT_TRUE(EngineConfig::cMapFoldersUnder(dir.file("none").c_str()).empty());
}

TEST_F(CMapTest, BlocksAndIllegalEntries)
{
    h7test::ErrorCapture errors;
    // The range <0000>-<00FF> starting at 5 gives code 0x0010 CID 5 + 16 = 0x15. The range
    // <20>-<22> starting at 100 gives 0x21 CID 101. The range <8140>-<81> has ends of different
    // lengths, yet it raises no message.
    SharedRef<CMap> m = parseText(
        "/WMode 1 def\n"
        "3 begincidrange <20> <22> 100 <0000> <00FF> 5 <8140> <81> 9 endcidrange\n"
        "3 begincidchar <8141> 77 <123> 5 <0102030405> 6 endcidchar\n");
    EXPECT_EQ(m->writingMode(), 1);
    EXPECT_EQ(cid(*m, "\x21"), 101u);
    EXPECT_EQ(cid(*m, std::string("\x00\x10", 2)), 0x15u);
    EXPECT_EQ(cid(*m, "\x81\x41"), 77u);
    EXPECT_EQ(errors.messages.size(), 2u);  // odd-length and five-byte codes; not the range
    for (const std::string& msg : errors.messages)
        EXPECT_EQ(msg, "Illegal entry in cidchar block in CMap");
    errors.messages.clear();
    // A block entry missing its CID raises one message per block kind.
    parseText("1 begincidchar <41> endcidchar\n");
    parseText("1 begincidrange <41> <42> endcidrange\n");
    EXPECT_EQ(errors.messages, (std::vector<std::string>{
                                   "Illegal entry in cidchar block in CMap",
                                   "Illegal entry in cidrange block in CMap"}));
}

// A range crossing final vectors maps every code of it; hostile full ranges stay within caps.
TEST_F(CMapTest, RangesAcrossVectorsAndCaps)
{
    // Mapping every two-byte code from 0 makes each CID equal its code, which the listed codes
    // confirm at the ends and across first bytes.
    SharedRef<CMap> m = parseText("1 begincidrange <0000> <FFFF> 0 endcidrange\n");
    for (uint32_t code : {0x0000u, 0x00FFu, 0x0100u, 0x1234u, 0xFF00u, 0xFFFFu})
        EXPECT_EQ(cid(*m, std::string{char(code >> 8), char(code & 0xFF)}), code);
    // The test expects 257 vectors, one more than the 256 possible first bytes.
    EXPECT_EQ(m->vectorCount(), 257);
    SharedRef<CMap> k = parseText("1 begincidrange <00FE> <0101> 10 endcidrange\n");
    // The range crosses from first byte 00 to 01 and still counts on: 0x00FE gives 10 and 0x0101
    // gives 10 + 3 = 13.
    EXPECT_EQ(cid(*k, std::string("\x00\xFE", 2)), 10u);
    EXPECT_EQ(cid(*k, std::string("\x01\x01", 2)), 13u);

    h7test::ErrorCapture errors;
    // A full four-byte range and a range whose CIDs would run past 4294967295 are each refused
    // with one message, and the map keeps its single vector.
    SharedRef<CMap> hostile =
        parseText("1 begincidrange <00000000> <FFFFFFFF> 0 endcidrange\n"
                  "1 begincidrange <00000000> <0000FFFF> 4294967295 endcidrange\n");
    EXPECT_EQ(hostile->vectorCount(), 1);
    EXPECT_EQ(errors.messages.size(), 2u);
    // Many small ranges, each in a new vector, stop at the vector cap.
    std::string many = "40000 begincidrange\n";
    for (int i = 0; i < 40000; ++i) {
        char line[64];
        // Each range is one three-byte code i × 256 (i = 1 writes 000100), so successive ranges
        // land in different vectors until kMaxVectors stops the growth.
        snprintf(line, sizeof line, "<%06x> <%06x> 1\n", i * 256, i * 256);
        many += line;
    }
    SharedRef<CMap> capped = parseText(many + "endcidrange\n");
    EXPECT_LE(capped->vectorCount(), CMap::kMaxVectors);
}

}  // namespace
