// The reader engine's configuration: glyph-name table, files and folders of character maps,
// CMap, ToUnicode and Unicode-map caches, resident text encoders, font files, installed fonts
// and the settings of the "quirerc" configuration file.
//
// Lock order: a cache lock (encoder cache, CMap cache) may be held while the settings lock is
// taken (to open a map file), never the other way round; no lock is taken twice.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "reader/ByteString.h"
#include "reader/CMap.h"
#include "reader/GlyphNameToCode.h"
#include "reader/InstalledFontList.h"
#include "reader/SharedRef.h"
#include "reader/StrHashMap.h"
#include "reader/ToUnicodeMap.h"
#include "reader/UnicodeEncoder.h"

// Text values keyed by name (owns keys and values). add() hides an older entry of the same key;
// replace() removes it first.
class TextTable {
public:
    TextTable() : map_(true) {}
    ~TextTable();
    TextTable(const TextTable&) = delete;
    TextTable& operator=(const TextTable&) = delete;
    void add(const ByteString& key, const ByteString& value);
    void replace(const ByteString& key, const ByteString& value);
    const ByteString* find(const ByteString& key) const;
    const ByteString* find(const char* key) const;
    const StrHashMap& map() const { return map_; }

private:
    StrHashMap map_;
};

struct PsResidentFont16Entry {
    ByteString fontName;  // or collection name for "psResidentFontCC"
    int32_t wMode;        // 0 "H", 1 "V"
    ByteString psFontName;
    ByteString encoding;
};

struct ViewerKeyBinding {
    int32_t code;
    int32_t mods;     // 1 shift, 2 ctrl, 4 alt
    int32_t context;  // 0 any
    std::vector<ByteString> cmds;
};

class EngineConfig {
public:
    static constexpr int kMaxIncludeDepth = 16;

    // Builds everything and reads the configuration file: the given one when it opens, else
    // $HOME/quirerc, else quirerc beside the program (a candidate with an empty folder is
    // skipped). The font source serves the installed-font scan (default: fontconfig); it runs
    // only when a lookup first needs the installed fonts.
    explicit EngineConfig(const char* configFileName = "", FontSource fontSource = {});
    ~EngineConfig();
    EngineConfig(const EngineConfig&) = delete;
    EngineConfig& operator=(const EngineConfig&) = delete;

    // Configuration file reading (unlocked; the constructor calls it).
    void readConfigFile(const ByteString& fileName, FILE* file);
    void parseConfigLine(const char* line, const ByteString& fileName, int lineNo);

    // Finds a file for each standard font without a "fontFile" entry: the Type 1 file in the
    // folder (when given), else the TrueType file of that name among the installed fonts;
    // reports "No display font for '...'" otherwise. Returns the number of installed fonts.
    int locateBaseFonts(const char* folder);

    // The "Resource/CMap" folders under the version folders of root (Ghostscript's shared
    // folder by default), the last version in byte order first.
    static std::vector<ByteString> cMapFoldersUnder(const char* root = "/usr/share/ghostscript");

    // ---- accessors (settings lock unless said otherwise) ----
    uint32_t unicodeForGlyphName(const char* name) const;  // no lock
    UnicodeEncoderRef residentUnicodeMap(const ByteString& encodingName);
    FILE* openUnicodeMapFile(const ByteString& encodingName);
    // Names come from PDF files: a name holding "/", "\", ":", "..", or NUL is refused; only
    // regular files are opened. A CMap is looked for in its collection's cMapDir folders, then
    // in defaultCMapDirs (except the identity CMaps, which are built in).
    FILE* openCMapFile(const ByteString& collection, const ByteString& cmapName);
    FILE* openToUnicodeFile(const ByteString& name);
    bool mapsNumericGlyphNames();
    bool mapsUnknownGlyphNames();
    SharedRef<ToUnicodeMap> cidToUnicodeFor(const ByteString& collection);
    SharedRef<ToUnicodeMap> unicodeToUnicodeFor(const ByteString& fontName);
    UnicodeEncoderRef unicodeMapFor(const ByteString& encodingName);
    SharedRef<CMap> cmapFor(const ByteString& collection, const ByteString& cmapName);
    // The encoder of "textEncoding"; when that names no resident encoding and no readable
    // "unicodeMap" file: the resident "Latin1", with one configuration error reported.
    UnicodeEncoderRef textEncodingMap();
    void addFontFile(const ByteString& fontName, const ByteString& path);
    // The font file of a font name (locating the standard fonts first, once); false if none.
    bool fontFileFor(const char* fontName, ByteString* path);
    // The installed TrueType fonts (scanned on first use).
    const InstalledFontList& installedFonts();
    bool setPaperSize(const char* paperName);

    // A document-information string (PDFDocEncoding, or UTF-16BE after FE FF) in the
    // configured text encoding, as counted bytes. Surrogate pairs are joined first (a pair the
    // encoder cannot encode is tried unit by unit); undefined PDFDocEncoding codes and
    // unmappable characters give no bytes; an odd last byte after FE FF is ignored.
    ByteString convertInfoString(const char* bytes, size_t length);

    // ---- settings (read-only after construction; the lock guards concurrent readers) ----
    GlyphNameToCode nameToUnicode;
    TextTable cidToUnicodes;
    TextTable unicodeToUnicodes;
    TextTable unicodeMaps;
    std::vector<std::pair<ByteString, std::vector<ByteString>>> cMapDirs;
    // Searched for a CMap of any collection after its cMapDir folders, so that a machine
    // without a configuration file still reads the predefined CMaps: Ghostscript's CMap
    // resource folders (see cMapFoldersUnder).
    std::vector<ByteString> defaultCMapDirs;
    std::vector<ByteString> toUnicodeDirs;
    TextTable fontFiles;
    std::vector<ByteString> fontDirs;
    TextTable ccFontFiles;
    std::unique_ptr<ByteString> psFile;
    int32_t psPaperWidth = 612, psPaperHeight = 792;
    int32_t psImageableLLX = 0, psImageableLLY = 0, psImageableURX = 612, psImageableURY = 792;
    bool psCrop = true, psExpandSmaller = false, psShrinkLarger = true, psCenter = true,
         psDuplex = false;
    int32_t psLevel = 2;
    TextTable psFonts;
    std::vector<PsResidentFont16Entry> psNamedFonts16, psFonts16;
    bool psEmbedType1Fonts = true, psEmbedTrueTypeFonts = true, psEmbedCIDPostScriptFonts = true,
         psEmbedCIDTrueTypeFonts = true, psFontPassthrough = false, psPreload = false,
         psOPI = false, psASCIIHex = false, psUncompressPreloadedImages = false;
    double psRasterResolution = 300;
    bool psRasterMono = false, psAlwaysRasterize = false;
    ByteString textEncoding{"Latin1"};
    int32_t textEOL = 1;
    bool textPageBreaks = true, textKeepTinyChars = false;
    ByteString initialZoom{"125"};
    bool continuousView = false, enableT1lib = true, enableFreeType = true,
         disableFreeTypeHinting = false, antialias = true, vectorAntialias = true,
         antialiasPrinting = false, strokeAdjust = true;
    int32_t screenType = 0;
    int32_t screenSize = -1, screenDotRadius = -1;
    double screenGamma = 1.0, screenBlackThreshold = 0.0, screenWhiteThreshold = 1.0,
           minLineWidth = 0.0;
    bool drawAnnotations = true, overprintPreview = false;
    // Stored only: nothing in the engine executes them.
    std::unique_ptr<ByteString> launchCommand, urlCommand, movieCommand;
    bool mapNumericCharNames = true, mapUnknownCharNames = false;
    std::vector<ViewerKeyBinding> keyBindings;
    bool printCommands = false, errQuiet = false;

    // Key name and context parsing of "bind"/"unbind"; false after a diagnostic.
    bool parseKey(const ByteString& key, const ByteString& context, int32_t* code, int32_t* mods,
                  int32_t* ctx, const char* cmdName, const ByteString& fileName, int lineNo);

private:
    struct Command;
    using Tokens = std::vector<ByteString>;
    void findConfigFile(const char* configFileName);
    bool tryConfigFile(const ByteString& path);
    void addBuiltinGlyphNames();
    void addResidentEncoders();
    void addDefaultKeyBindings();
    void runCommand(const Tokens& t, const ByteString& fileName, int lineNo);
    void parseInclude(const Tokens& t, const ByteString& fileName, int lineNo);
    void parseNameToUnicode(const Tokens& t, const ByteString& fileName, int lineNo);
    void parsePaperSize(const Tokens& t, const ByteString& fileName, int lineNo);
    void parseResidentFont16(const Tokens& t, const ByteString& fileName, int lineNo,
                             std::vector<PsResidentFont16Entry>& list, const char* name);
    void parseBind(const Tokens& t, const ByteString& fileName, int lineNo);
    void parseUnbind(const Tokens& t, const ByteString& fileName, int lineNo);
    void parseTextEncoding(const Tokens& t, const ByteString& fileName, int lineNo);
    void ensureFontsLocated();
    FILE* openInFolders(const std::vector<ByteString>& folders, const ByteString& name);

    FontSource fontSource_;
    InstalledFontList installedFonts_;
    bool fontsScanned_ = false;
    bool baseFontsLocated_ = false;
    int includeDepth_ = 0;
    ByteString textEncodingFile_;  // where "textEncoding" was set, for the fallback report
    int textEncodingLine_ = 0;
    bool textEncodingReported_ = false;
    std::vector<UnicodeEncoder*> residentEncoders_;  // one reference each
    std::unique_ptr<ToUnicodeCache> cidToUnicodeCache_, unicodeToUnicodeCache_;
    std::unique_ptr<UnicodeEncoderCache> unicodeMapCache_;
    std::unique_ptr<CMapRegistry> cMapCache_;
    std::mutex settingsLock_, unicodeMapCacheLock_, cMapCacheLock_;
};

// The process-wide configuration, alive while at least one user holds it. acquire creates it
// on first use (searching the default configuration-file places) and counts; release deletes
// it with the last user. current is null when none exists.
EngineConfig* acquireEngineConfig();
void releaseEngineConfig();
EngineConfig* currentEngineConfig();
// The font source of configurations created by acquireEngineConfig (tests inject one);
// an empty function restores fontconfig.
void setEngineConfigFontSource(FontSource source);

// convertInfoString through the current configuration; false (out empty) when none exists.
bool convertInfoStringToTextEncoding(const char* bytes, size_t length, ByteString* out);
