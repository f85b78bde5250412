/*
 * Tests for EngineConfig: how it reads a configuration file, which fields each line sets, the
 * diagnostics captured through ErrorCapture, tables that replace or add entries, include handling,
 * how info strings are converted to a text encoding, the process-wide acquire and release calls,
 * registry font name rules and the installed-font scan. Each fixture test writes "quirerc" into
 * its own temporary folder, with HOME pointing there, and then builds a configuration with an
 * empty path so that this file is the one read. Font sources are callbacks, and several tests
 * count their calls to show that the scan runs only at the first lookup.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ConfigTestUtil.h"
#include "reader/EngineConfig.h"

namespace {

// A font source with no installed fonts, so nothing is scanned from the system.
std::vector<InstalledFontInfo> noFonts() { return {}; }

// Each configuration builds in a folder of its own with HOME pointing there.
class EngineConfigTest : public ::testing::Test {
protected:
    // dir is declared before home, so it is built first and dir.path() is valid when the EnvGuard
    // is set.
    EngineConfigTest() : home("HOME", dir.path().c_str()) {}
    std::unique_ptr<EngineConfig> make(const std::string& text)
    {
        // The empty first argument makes the configuration read quirerc under HOME, which is the
        // file just written.
        h7test::writeFile(dir.file("quirerc"), text);
        return std::make_unique<EngineConfig>("", noFonts);
    }
    // The " (file:line)" suffix that diagnostics for quirerc carry.
    std::string at(int line) const { return " (" + dir.file("quirerc") + ":" + std::to_string(line) + ")"; }
    h7test::TempDir dir;
    h7test::EnvGuard home;
};

TEST_F(EngineConfigTest, Defaults)
{
    h7test::ErrorCapture errors;
    EngineConfig c("", noFonts);
    EXPECT_TRUE(errors.messages.empty());
    // The built-in glyph-name table has 4240 entries.
    EXPECT_EQ(c.nameToUnicode.entryCount(), 4240);
    EXPECT_EQ(c.unicodeForGlyphName("Euro"), 0x20ACu);
    EXPECT_EQ(c.psPaperWidth, 612);
    EXPECT_EQ(c.psImageableURY, 792);
    EXPECT_EQ(c.psLevel, 2);
    EXPECT_TRUE(c.psCrop);
    EXPECT_EQ(c.textEncoding.compareCStr("Latin1"), 0);
    EXPECT_EQ(c.initialZoom.compareCStr("125"), 0);
    EXPECT_EQ(c.screenSize, -1);
    // There are 53 default bindings; "unbind q any" below leaves 52.
    EXPECT_EQ(c.keyBindings.size(), 53u);
    EXPECT_EQ(c.keyBindings[1].cmds.size(), 2u);
    for (const char* name : {"Latin1", "ASCII7", "Symbol", "ZapfDingbats", "UTF-8", "UCS-2"})
        EXPECT_TRUE(c.residentUnicodeMap(ByteString(name))) << name;
    // Resident map names are case-sensitive.
    EXPECT_FALSE(c.residentUnicodeMap(ByteString("latin1")));
}

// Configuration lines against the fields they set and the diagnostics they report.
TEST_F(EngineConfigTest, LineTable)
{
    struct Case {
        std::string line;
        std::function<bool(const EngineConfig&)> check;
        std::vector<std::string> errors;  // with "@" for the " (file:line)" suffix
    };
    const std::vector<Case> cases = {
        {"# comment", nullptr, {}},
        {"   #psCrop no", [](auto& c) { return c.psCrop; }, {}},
        {"psCrop no", [](auto& c) { return !c.psCrop; }, {}},
        {"psCrop Yes", [](auto& c) { return c.psCrop; }, {"Bad 'psCrop' config file command@"}},
        {"psEmbedType1Fonts maybe", nullptr, {"Bad 'psEmbedType1' config file command@"}},
        {"screenGamma -1.5", [](auto& c) { return c.screenGamma == -1.5; }, {}},
        {"screenGamma 1e3", [](auto& c) { return c.screenGamma == 1.0; },
         {"Bad 'screenGamma' config file command@"}},
        {"screenSize -7", [](auto& c) { return c.screenSize == -7; }, {}},
        {"screenSize 7x", [](auto& c) { return c.screenSize == -1; },
         {"Bad 'screenSize' config file command@"}},
        {"textEncoding 'UTF-8'", [](auto& c) { return c.textEncoding.compareCStr("UTF-8") == 0; }, {}},
        {"textEncoding \"UCS-2\"", [](auto& c) { return c.textEncoding.compareCStr("UCS-2") == 0; }, {}},
        {"textEncoding", nullptr, {"Bad 'textEncoding' config file command@"}},
        {"psPaperSize A4", [](auto& c) { return c.psPaperWidth == 595 && c.psImageableURY == 842; }, {}},
        {"psPaperSize a4", [](auto& c) { return c.psPaperWidth == 612; },
         {"Bad 'psPaperSize' config file command@"}},
        {"psPaperSize 100 200", [](auto& c) { return c.psImageableURX == 100 && c.psPaperHeight == 200; }, {}},
        {"psImageableArea 1 2 3", nullptr, {"Bad 'psImageableArea' config file command@"}},
        {"psLevel level3Sep", [](auto& c) { return c.psLevel == 5; }, {}},
        {"psLevel level4", nullptr, {"Bad 'psLevel' config file command@"}},
        {"textEOL mac", [](auto& c) { return c.textEOL == 2; }, {}},
        {"screenType stochasticClustered", [](auto& c) { return c.screenType == 3; }, {}},
        {"fontDir /fonts # my fonts", [](auto& c) { return c.fontDirs.empty(); },
         {"Bad 'fontDir' config file command@"}},
        {"psResidentFont16 F X P E", [](auto& c) { return c.psNamedFonts16.empty(); },
         {"Bad wMode in psResidentFont16 config file command@"}},
        {"psResidentFontCC Adobe-Japan1 V P E",
         [](auto& c) { return c.psFonts16.size() == 1 && c.psFonts16[0].wMode == 1; }, {}},
        {"launchCommand 'rm -rf x'", [](auto& c) { return c.launchCommand && c.launchCommand->compareCStr("rm -rf x") == 0; }, {}},
        {"initialZoom width", [](auto& c) { return c.initialZoom.compareCStr("width") == 0; }, {}},
        {"frobnicate 1", nullptr, {"Unknown config file command 'frobnicate'@"}},
        {"fontpath /x", nullptr,
         {"Unknown config file command 'fontpath'@", "The config file format has changed since Quire 0.9x"}},
        {"displayFontX a b", nullptr,
         {"Unknown config file command 'displayFontX'@", "Quire no longer supports X fonts"}},
        {"bind ctrl-shift-x any find", [](auto& c) {
             auto& b = c.keyBindings.back();
             return b.code == 0x78 && b.mods == 3 && b.context == 0; }, {}},
        {"bind f36 any x", nullptr, {"Bad key/modifier in 'bind' config file command@"}},
        {"bind mousePress33 any x", nullptr, {"Bad key/modifier in 'bind' config file command@"}},
        {"bind f35 window,overLink x", [](auto& c) {
             auto& b = c.keyBindings.back();
             return b.code == 0x1100 + 34 && b.context == 0x12; }, {}},
        {"bind a windowx x", nullptr, {"Bad context in 'bind' config file command@"}},
        {"bind a any", nullptr, {"Bad 'bind' config file command@"}},
        {"unbind q any", [](auto& c) { return c.keyBindings.size() == 52; }, {}},
        {"include", nullptr, {"Bad 'include' config file command@"}},
        {"cMapDir Adobe-Japan1", nullptr, {"Bad 'cMapDir' config file command@"}},
    };
    for (const Case& tc : cases) {
        h7test::ErrorCapture errors;
        std::unique_ptr<EngineConfig> c = make(tc.line + "\n");
        std::vector<std::string> expected;
        // e is a copy, so replacing "@" with the suffix leaves the table unchanged.
        for (std::string e : tc.errors) {
            if (size_t p = e.find('@'); p != std::string::npos)
                e.replace(p, 1, at(1));
            expected.push_back(e);
        }
        EXPECT_EQ(errors.messages, expected) << tc.line;
        // Every captured diagnostic must be in the ConfigError category.
        for (ErrorCategory cat : errors.categories)
            EXPECT_EQ(cat, ErrorCategory::ConfigError);
        if (tc.check) {
            EXPECT_TRUE(tc.check(*c)) << tc.line;
        }
    }
}

// fontFile and unicodeMap keep the last path given for a name, while cMapDir collects both
// directories under the one name.
TEST_F(EngineConfigTest, TablesAddAndReplace)
{
    std::unique_ptr<EngineConfig> c =
        make("fontFile Courier /a\nfontFile Courier /b\nunicodeMap X /m1\nunicodeMap X /m2\n"
             "cMapDir J /d1\ncMapDir J /d2\n");
    EXPECT_EQ(c->fontFiles.find("Courier")->compareCStr("/b"), 0);
    EXPECT_EQ(c->fontFiles.map().length(), 2);
    EXPECT_EQ(c->unicodeMaps.map().length(), 1);
    EXPECT_EQ(c->unicodeMaps.find("X")->compareCStr("/m2"), 0);
    ASSERT_EQ(c->cMapDirs.size(), 1u);
    EXPECT_EQ(c->cMapDirs[0].second.size(), 2u);
}

TEST_F(EngineConfigTest, NameToUnicodeFile)
{
    // Lines hold a hex code and a glyph name. The third line has no code, so it is reported with
    // its line number, and loading goes on.
    h7test::writeFile(dir.file("names"), "e000 myglyph\n41 A\nbadline\n");
    h7test::ErrorCapture errors;
    std::unique_ptr<EngineConfig> c =
        make("nameToUnicode " + dir.file("names") + "\nnameToUnicode /nonexistent\n");
    EXPECT_EQ(c->unicodeForGlyphName("myglyph"), 0xE000u);
    EXPECT_EQ(c->unicodeForGlyphName("A"), 0x41u);
    EXPECT_EQ(errors.messages, (std::vector<std::string>{
                                   "Bad line in 'nameToUnicode' file (" + dir.file("names") + ":3)",
                                   "Couldn't open 'nameToUnicode' file '/nonexistent'"}));
}

// An include cycle stops at the depth limit with the missing-file text; a long physical line is
// read as several lines.
TEST_F(EngineConfigTest, IncludeCycleAndLongLines)
{
    h7test::writeFile(dir.file("a"), "include " + dir.file("b") + "\nscreenSize 3\n");
    h7test::writeFile(dir.file("b"), "include " + dir.file("a") + "\n");
    h7test::ErrorCapture errors;
    std::unique_ptr<EngineConfig> c = make("include " + dir.file("a") + "\n" +
                                           std::string(600, 'x') + "\n");
    EXPECT_EQ(c->screenSize, 3);
    EXPECT_EQ(errors.messages.size(), 3u);
    EXPECT_EQ(errors.messages[0].rfind("Couldn't find included config file: '", 0), 0u);
    EXPECT_EQ(errors.messages[1].rfind("Unknown config file command 'xxxx", 0), 0u);
    EXPECT_EQ(errors.messages[2], "Unknown config file command '" + std::string(90, 'x') + "'" + at(3));
}

// HOME picks the folder; an empty HOME is skipped (never "/quirerc"); no HOME is the current
// folder.
TEST_F(EngineConfigTest, HomeHandling)
{
    h7test::writeFile(dir.file("quirerc"), "screenSize 11\n");
    // With no path given, the file under HOME sets 11.
    EXPECT_EQ(EngineConfig("", noFonts).screenSize, 11);
    {
        h7test::EnvGuard empty("HOME", "");
        // An empty HOME reads no file, so the default -1 stays.
        EXPECT_EQ(EngineConfig("", noFonts).screenSize, -1);
    }
    {
        h7test::EnvGuard none("HOME", nullptr);
        std::filesystem::path old = std::filesystem::current_path();
        // The working directory is changed only for this build and restored before the temporary
        // folder is removed.
        std::filesystem::current_path(dir.path());
        int size = EngineConfig("", noFonts).screenSize;
        std::filesystem::current_path(old);
        EXPECT_EQ(size, 11);
    }
    h7test::writeFile(dir.file("other"), "screenSize 12\n");
    EXPECT_EQ(EngineConfig(dir.file("other").c_str(), noFonts).screenSize, 12);
    // A missing explicit path falls back to the file under HOME.
    EXPECT_EQ(EngineConfig(dir.file("missing").c_str(), noFonts).screenSize, 11);
}

TEST_F(EngineConfigTest, TextEncodingMapAndInfoStrings)
{
    // Maps the codes 0x41 to 0x5a onto codes starting at 0x61, so 'H' (0x48) becomes 0x61 + 7,
    // which is 'h'.
    h7test::writeFile(dir.file("map"), "41 5a 61\n");
    std::unique_ptr<EngineConfig> c = make("unicodeMap Lower " + dir.file("map") + "\n");
    auto convert = [&](const std::string& in) { return std::string(c->convertInfoString(in.data(), in.size()).view()); };
    EXPECT_EQ(convert("Caf\xE9"), "Caf\xE9");  // PDFDocEncoding to Latin1
    // 0x9F is undefined and is dropped, and 0x80 becomes Latin1 0xB7.
    EXPECT_EQ(convert(std::string("A\x9F\x80" "B", 4)), "A\xB7" "B");  // undefined, bullet
    c->textEncoding = ByteString("UTF-8");
    using S = std::string;
    // The surrogate pair D83D DE00 becomes one 4-byte UTF-8 sequence, and the trailing odd byte is
    // ignored.
    EXPECT_EQ(convert(S("\xFE\xFF\xD8\x3D\xDE\x00\x00", 7)), "\xF0\x9F\x98\x80");  // odd byte
    // A lone high surrogate is written as its own 3-byte sequence.
    EXPECT_EQ(convert(S("\xFE\xFF\xD8\x3D\x00\x41", 6)), "\xED\xA0\xBD" "A");  // lone
    c->textEncoding = ByteString("UCS-2");
    // UCS-2 output keeps the code units unchanged and drops the byte-order mark.
    EXPECT_EQ(convert(S("\xFE\xFF\xD8\x3D\xDE\x00", 6)), S("\xD8\x3D\xDE\x00", 4));
    EXPECT_EQ(convert("AB"), std::string("\x00" "A\x00" "B", 4));  // counted, not cut at 00
    c->textEncoding = ByteString("Lower");
    // '!' has no mapping and is dropped.
    EXPECT_EQ(convert("HI!"), "hi");
    h7test::ErrorCapture errors;
    // An unknown encoding is reported only once; the second conversion adds no message.
    c->textEncoding = ByteString("NoSuchEncoding");
    EXPECT_EQ(convert("Hi"), "Hi");  // falls back to Latin1
    EXPECT_EQ(convert("Hi"), "Hi");
    EXPECT_EQ(errors.messages.size(), 1u);
}

TEST_F(EngineConfigTest, ProcessWideConfiguration)
{
    // The process-wide configuration takes its fonts from this source, which is reset at the end
    // of the test.
    setEngineConfigFontSource(noFonts);
    EXPECT_EQ(currentEngineConfig(), nullptr);
    ByteString out;
    // Conversion fails while no configuration has been acquired.
    EXPECT_FALSE(convertInfoStringToTextEncoding("A", 1, &out));
    // Acquiring is counted: the second call returns the same object, and it takes two releases to
    // clear it.
    EngineConfig* first = acquireEngineConfig();
    EXPECT_EQ(acquireEngineConfig(), first);
    EXPECT_TRUE(convertInfoStringToTextEncoding("A", 1, &out));
    EXPECT_EQ(out.compareCStr("A"), 0);
    UnicodeEncoderRef held = first->textEncodingMap();
    releaseEngineConfig();
    EXPECT_EQ(currentEngineConfig(), first);
    releaseEngineConfig();
    EXPECT_EQ(currentEngineConfig(), nullptr);
    char buf[4];
    // 0xE9 encodes to a single byte.
    EXPECT_EQ(held->encode(0xE9, buf, 4), 1);  // a held encoder outlives the configuration
    releaseEngineConfig();                      // an unmatched release is ignored
    setEngineConfigFontSource({});
}

// The name rules: the " (TrueType)" suffix is removed, Bold and Italic become flags, spaces and
// hyphens are removed, and ", Regular" is cut. A ".TTC" file gives kind 3, and the ".ttf" entry
// gives kind 2.
TEST(InstalledFontList, RegistryNameRules)
{
    InstalledFontList list;
    list.addRegistryFont("Arial Bold Italic (TrueType)", 0, ByteString("/f/arialbi.ttf"));
    list.addRegistryFont("MS Gothic", 0, ByteString("/f/msgothic.TTC"));
    list.addRegistryFont("MS PGothic", 1, ByteString("/f/msgothic.TTC"));
    list.addRegistryFont("Foo-Bar, Regular", 0, ByteString("/f/x.ttf"));
    list.addRegistryFont(" Regular", 0, ByteString("/f/y.ttf"));  // too short to strip
    const auto& e = list.entries();
    EXPECT_EQ(e[0].name.compareCStr("Arial"), 0);
    EXPECT_TRUE(e[0].bold && e[0].italic);
    EXPECT_EQ(e[0].kind, 2);
    EXPECT_EQ(e[1].name.compareCStr("MSGothic"), 0);
    EXPECT_EQ(e[2].name.compareCStr("MSPGothic"), 0);
    EXPECT_EQ(e[2].faceIndex, 1);
    EXPECT_EQ(e[2].kind, 3);
    EXPECT_EQ(e[3].name.compareCStr("FooBar"), 0);
    EXPECT_EQ(e[4].name.compareCStr("Regular"), 0);
}

// The installed-font scan and the standard-font search, lazily, against a private fontconfig
// configuration over a fixture folder.
TEST_F(EngineConfigTest, FontconfigScanOverFixtureFolder)
{
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
    // Needs the two system font files that are copied below.
    ASSERT_TRUE(std::filesystem::exists(dejavu + "DejaVuSans.ttf")) << "run scripts/setup";
    std::filesystem::create_directory(dir.file("fonts"));
    std::filesystem::copy_file(dejavu + "DejaVuSans.ttf", dir.file("fonts/arial.ttf"));
    std::filesystem::copy_file(dejavu + "DejaVuSerif-BoldItalic.ttf", dir.file("fonts/serif.ttf"));
    std::filesystem::create_directory(dir.file("t1"));
    // A fake Type 1 file. Only its file name can make it match Courier, because its content is not
    // a real font.
    h7test::writeFile(dir.file("t1/n022003l.pfb"), "%!PS-AdobeFont-1.0: fake\n");
    // A private fontconfig setup that lists only the fixture's fonts folder and its own cache, so
    // the scan finds just the two copies.
    h7test::writeFile(dir.file("fonts.conf"),
                      "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + dir.file("fonts") +
                          "</dir><cachedir>" + dir.file("cache") + "</cachedir></fontconfig>\n");
    int calls = 0;
    FontSource source = fontconfigFontSource(dir.file("fonts.conf"));
    // Wraps the source so that its calls can be counted.
    EngineConfig c("", [&] {
        ++calls;
        return source();
    });
    EXPECT_EQ(calls, 0);  // nothing scanned at creation
    h7test::ErrorCapture errors;
    // Locating the standard fonts runs the single scan.
    c.locateBaseFonts(dir.file("t1").c_str());
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(c.installedFonts().entries().size(), 2u);
    const WinFontEntry& sans = c.installedFonts().entries()[0];
    // The entry name comes from the font data, while the path keeps the copy's file name.
    EXPECT_EQ(sans.name.compareCStr("DejaVuSansBook"), 0);
    EXPECT_EQ(sans.path.compareCStr(dir.file("fonts/arial.ttf").c_str()), 0);
    const WinFontEntry& serif = c.installedFonts().entries()[1];
    EXPECT_EQ(serif.name.compareCStr("DejaVuSerif"), 0);
    EXPECT_TRUE(serif.bold && serif.italic);
    ByteString path;
    EXPECT_TRUE(c.fontFileFor("Courier", &path));  // the Type 1 file in the folder
    EXPECT_EQ(path.compareCStr(dir.file("t1/n022003l.pfb").c_str()), 0);
    EXPECT_TRUE(c.fontFileFor("Helvetica", &path));  // arial.ttf among the installed fonts
    EXPECT_EQ(path.compareCStr(dir.file("fonts/arial.ttf").c_str()), 0);
    EXPECT_FALSE(c.fontFileFor("Symbol", &path));
    // Times-Roman was never asked for, so its message shows that the whole standard set was
    // searched when the fonts were located.
    EXPECT_TRUE(errors.has("No display font for 'Symbol'"));
    EXPECT_TRUE(errors.has("No display font for 'Times-Roman'"));
    // Later lookups reuse the first scan.
    EXPECT_EQ(calls, 1);
}

// A "fontFile" entry keeps the standard font from being searched; the first lookup locates.
TEST_F(EngineConfigTest, FontFileEntryWinsAndLookupIsLazy)
{
    int calls = 0;
    h7test::writeFile(dir.file("quirerc"), "fontFile Courier /my/courier.pfb\n");
    EngineConfig c("", [&] {
        ++calls;
        // The installed list would also offer a file, but the fontFile path is returned instead.
        return std::vector<InstalledFontInfo>{{"Arial", "Regular", "/f/cour.ttf", 0, "TrueType"}};
    });
    EXPECT_EQ(calls, 0);
    ByteString path;
    EXPECT_TRUE(c.fontFileFor("Courier", &path));
    EXPECT_EQ(path.compareCStr("/my/courier.pfb"), 0);
    // Even when fontFile answers, the first lookup runs the scan, and only once.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(c.fontFileFor("Courier", &path));
    EXPECT_EQ(calls, 1);
}

}  // namespace
