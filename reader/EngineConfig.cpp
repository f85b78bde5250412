/*
 * Holds the engine's configuration: the glyph-name table, the resident Unicode encoders, the
 * folders and files named for CMaps and Unicode maps, the font files, and caches of the maps built
 * from them. The constructor fills the built-in tables and the default CMap folders, then reads
 * the first config file it finds. Settings and lookups are guarded by settingsLock_, while the
 * encoder cache and the CMap cache each have their own lock. One configuration is shared by the
 * process through acquireEngineConfig and releaseEngineConfig, which count its users and build or
 * destroy it.
 */
#include "reader/EngineConfig.h"

#include <cstring>

#include "reader/BuiltinFontMetrics.h"
#include "reader/Diagnostics.h"
#include "reader/FileUtil.h"
#include "reader/PdfDocEncoding.h"
#include "platform/Platform.h"

namespace {

// A name from a PDF file must stay inside the folder it is looked up in.
bool isSafeFileName(const ByteString& name)
{
    // The view is given length 4 so that the NUL byte is among those rejected. For example,
    // Adobe-GB1-UCS2 passes, while ../x and a/b do not, and any name holding .. is refused.
    std::string_view v = name.view();
    return !v.empty() && v.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos &&
           v.find("..") == std::string_view::npos;
}

}  // namespace

// ---- TextTable ----

TextTable::~TextTable()
{
    StrHashIter* iter;
    ByteString* key;
    void* value;
    map_.startIteration(&iter);
    while (map_.nextEntry(&iter, &key, &value))
        delete static_cast<ByteString*>(value);
}

void TextTable::add(const ByteString& key, const ByteString& value)
{
    // The table holds its own copies of key and value; the destructor deletes the values.
    map_.add(new ByteString(key), new ByteString(value));
}

void TextTable::replace(const ByteString& key, const ByteString& value)
{
    // The old value is taken out and deleted before the new pair is added, so the key keeps one
    // entry.
    delete static_cast<ByteString*>(map_.remove(&key));
    add(key, value);
}

const ByteString* TextTable::find(const ByteString& key) const
{
    return static_cast<const ByteString*>(map_.find(&key));
}

const ByteString* TextTable::find(const char* key) const
{
    return static_cast<const ByteString*>(map_.find(key));
}

// ---- construction ----

EngineConfig::EngineConfig(const char* configFileName, FontSource fontSource)
    : fontSource_(fontSource ? std::move(fontSource) : fontconfigFontSource())
{
    // An empty font source means fontconfig is used. The built-in metrics come first and are freed
    // last in the destructor, and the config file is read only after the tables and the default
    // CMap folders are set up.
    BuiltinFontMetrics::initAll();
    addDefaultKeyBindings();
    cidToUnicodeCache_ = std::make_unique<ToUnicodeCache>(4);
    unicodeToUnicodeCache_ = std::make_unique<ToUnicodeCache>(4);
    unicodeMapCache_ = std::make_unique<UnicodeEncoderCache>();
    cMapCache_ = std::make_unique<CMapRegistry>(*this);
    addBuiltinGlyphNames();
    addResidentEncoders();
    defaultCMapDirs = cMapFoldersUnder();
    findConfigFile(configFileName ? configFileName : "");
}

EngineConfig::~EngineConfig()
{
    // The CMap registry, built with a reference to this configuration, is destroyed first, while
    // every other member is still in place.
    cMapCache_.reset();
    unicodeMapCache_.reset();
    cidToUnicodeCache_.reset();
    unicodeToUnicodeCache_.reset();
    // The configuration's reference only: an encoder still held elsewhere lives on.
    for (UnicodeEncoder* e : residentEncoders_)
        e->release();
    BuiltinFontMetrics::freeAll();
}

void EngineConfig::addBuiltinGlyphNames()
{
    for (int i = 0; i < kBuiltinGlyphNameCount; ++i)
        nameToUnicode.add(kBuiltinGlyphNames[i].name, kBuiltinGlyphNames[i].code);
}

void EngineConfig::addResidentEncoders()
{
    // Each encoder is created here and released in the destructor; residentUnicodeMap hands out
    // shared references to them.
    residentEncoders_ = {
        new UnicodeEncoder(ByteString("Latin1"), false, kLatin1Ranges, 60),
        new UnicodeEncoder(ByteString("ASCII7"), false, kAscii7Ranges, 131),
        new UnicodeEncoder(ByteString("Symbol"), false, kSymbolRanges, 121),
        new UnicodeEncoder(ByteString("ZapfDingbats"), false, kZapfDingbatsRanges, 30),
        new UnicodeEncoder(ByteString("UTF-8"), true, utf8Encode),
        new UnicodeEncoder(ByteString("UCS-2"), true, ucs2Encode),
    };
}

bool EngineConfig::tryConfigFile(const ByteString& path)
{
    // Returns true once a file has opened, whatever its contents, which stops findConfigFile from
    // trying further candidates.
    if (path.length() == 0 || !platform::file_exists(path.data()))
        return false;
    FILE* file = openFileUtf8(path.data(), "r");
    if (!file)
        return false;
    readConfigFile(path, file);
    std::fclose(file);
    return true;
}

// The given file, else quirerc in $HOME (the current folder when HOME is unset), else beside
// the program. A candidate whose folder is empty (HOME set but empty, no program path) is
// skipped rather than read from "/quirerc".
void EngineConfig::findConfigFile(const char* configFileName)
{
    if (configFileName[0] && tryConfigFile(ByteString(configFileName)))
        return;
    std::unique_ptr<ByteString> home(homeDirectory());
    if (home->length() > 0 && tryConfigFile(*joinPath(home.get(), "quirerc")))
        return;
    ByteString program(platform::program_path().c_str());
    std::unique_ptr<ByteString> dir(directoryOfPath(&program));
    if (dir->length() > 0)
        tryConfigFile(*joinPath(dir.get(), "quirerc"));
}

std::vector<ByteString> EngineConfig::cMapFoldersUnder(const char* root)
{
    std::vector<ByteString> folders;
    std::vector<std::string> versions = platform::list_directory(root);
    // Walks the listing from its end, so the folders come in the reverse of its order, and
    // openInFolders tries them in that order.
    for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
        std::string folder = std::string(root) + "/" + *it + "/Resource/CMap";
        if (platform::is_directory(folder))
            folders.emplace_back(folder.c_str());
    }
    return folders;
}

// ---- accessors ----

uint32_t EngineConfig::unicodeForGlyphName(const char* name) const
{
    return nameToUnicode.lookup(name);
}

UnicodeEncoderRef EngineConfig::residentUnicodeMap(const ByteString& encodingName)
{
    UnicodeEncoder* hit = nullptr;
    {
        std::lock_guard<std::mutex> guard(settingsLock_);
        // There is no break, so with several matching encoders the last one in the list is
        // returned; with none, hit stays null.
        for (UnicodeEncoder* e : residentEncoders_) {
            if (e->matches(encodingName))
                hit = e;
        }
    }
    return UnicodeEncoderRef::share(hit);
}

FILE* EngineConfig::openUnicodeMapFile(const ByteString& encodingName)
{
    std::lock_guard<std::mutex> guard(settingsLock_);
    // The file the configuration names for this encoding, checked to exist before it is opened.
    const ByteString* file = unicodeMaps.find(encodingName);
    if (!file || !platform::file_exists(file->data()))
        return nullptr;
    return openFileUtf8(file->data(), "r");
}

FILE* EngineConfig::openInFolders(const std::vector<ByteString>& folders, const ByteString& name)
{
    // Returns the file from the first folder where it exists and opens. Callers hold
    // settingsLock_, since the folder lists are settings.
    for (const ByteString& folder : folders) {
        ByteString path(folder);
        joinPath(&path, name.data());
        if (path.length() > 0 && platform::file_exists(path.data())) {
            if (FILE* f = openFileUtf8(path.data(), "r"))
                return f;
        }
    }
    return nullptr;
}

FILE* EngineConfig::openCMapFile(const ByteString& collection, const ByteString& cmapName)
{
    if (!isSafeFileName(cmapName))
        return nullptr;
    std::lock_guard<std::mutex> guard(settingsLock_);
    // Only the first entry for the collection is tried; a miss there falls through to the default
    // folders.
    for (const auto& [coll, folders] : cMapDirs) {
        if (coll.compare(collection) != 0)
            continue;
        if (FILE* f = openInFolders(folders, cmapName))
            return f;
        break;
    }
    // The identity CMaps are built in; the default folders' copies of them are not read.
    if (CMap::isIdentityName(cmapName))
        return nullptr;
    return openInFolders(defaultCMapDirs, cmapName);
}

FILE* EngineConfig::openToUnicodeFile(const ByteString& name)
{
    if (!isSafeFileName(name))
        return nullptr;
    std::lock_guard<std::mutex> guard(settingsLock_);
    return openInFolders(toUnicodeDirs, name);
}

bool EngineConfig::mapsNumericGlyphNames()
{
    std::lock_guard<std::mutex> guard(settingsLock_);
    return mapNumericCharNames;
}

bool EngineConfig::mapsUnknownGlyphNames()
{
    std::lock_guard<std::mutex> guard(settingsLock_);
    return mapUnknownCharNames;
}

SharedRef<ToUnicodeMap> EngineConfig::cidToUnicodeFor(const ByteString& collection)
{
    std::lock_guard<std::mutex> guard(settingsLock_);
    // A cached map is reused. A map that fails to build is not cached, so the next call tries the
    // file again.
    if (SharedRef<ToUnicodeMap> hit = cidToUnicodeCache_->find(collection))
        return hit;
    const ByteString* file = cidToUnicodes.find(collection);
    if (!file)
        return {};
    SharedRef<ToUnicodeMap> map = ToUnicodeMap::fromCidToUnicodeFile(*file, collection);
    if (map)
        cidToUnicodeCache_->add(map.get());
    return map;
}

SharedRef<ToUnicodeMap> EngineConfig::unicodeToUnicodeFor(const ByteString& fontName)
{
    std::lock_guard<std::mutex> guard(settingsLock_);
    const ByteString* file = nullptr;
    StrHashIter* iter;
    ByteString* key;
    void* value;
    // Picks the first key, in the hash table's iteration order, that occurs anywhere inside the
    // font name; for example, key Foo matches font ABCDEF+FooBold.
    unicodeToUnicodes.map().startIteration(&iter);
    while (unicodeToUnicodes.map().nextEntry(&iter, &key, &value)) {
        if (fontName.view().find(key->view()) != std::string_view::npos) {
            file = static_cast<const ByteString*>(value);
            // Ended here because the break leaves the loop before nextEntry reaches the end.
            unicodeToUnicodes.map().endIteration(&iter);
            break;
        }
    }
    if (!file)
        return {};
    // Cached by file name, so fonts whose keys lead to one file share one map.
    if (SharedRef<ToUnicodeMap> hit = unicodeToUnicodeCache_->find(*file))
        return hit;
    SharedRef<ToUnicodeMap> map = ToUnicodeMap::fromUnicodeToUnicodeFile(*file);
    if (map)
        unicodeToUnicodeCache_->add(map.get());
    return map;
}

UnicodeEncoderRef EngineConfig::unicodeMapFor(const ByteString& encodingName)
{
    // The resident lookup takes and drops settingsLock_ before the cache lock is taken, so the two
    // locks are not held together here.
    if (UnicodeEncoderRef resident = residentUnicodeMap(encodingName))
        return resident;
    std::lock_guard<std::mutex> guard(unicodeMapCacheLock_);
    return unicodeMapCache_->find(encodingName, *this);
}

SharedRef<CMap> EngineConfig::cmapFor(const ByteString& collection, const ByteString& cmapName)
{
    std::lock_guard<std::mutex> guard(cMapCacheLock_);
    return cMapCache_->find(collection, cmapName);
}

UnicodeEncoderRef EngineConfig::textEncodingMap()
{
    if (UnicodeEncoderRef encoder = unicodeMapFor(textEncoding))
        return encoder;
    {
        std::lock_guard<std::mutex> guard(settingsLock_);
        // Reported once per configuration; every call without a usable encoder still falls back to
        // Latin1.
        if (!textEncodingReported_) {
            textEncodingReported_ = true;
            reportError(ErrorCategory::ConfigError, -1,
                        "Bad 'textEncoding' config file command ({0:s}:{1:d})",
                        textEncodingFile_.data(), textEncodingLine_);
        }
    }
    return residentUnicodeMap(ByteString("Latin1"));
}

void EngineConfig::addFontFile(const ByteString& fontName, const ByteString& path)
{
    std::lock_guard<std::mutex> guard(settingsLock_);
    fontFiles.add(fontName, path);
}

bool EngineConfig::fontFileFor(const char* fontName, ByteString* path)
{
    // The fonts are located before the lock is taken. path is written only when an entry exists
    // and path is not null.
    ensureFontsLocated();
    std::lock_guard<std::mutex> guard(settingsLock_);
    const ByteString* file = fontFiles.find(fontName);
    if (file && path)
        *path = *file;
    return file != nullptr;
}

const InstalledFontList& EngineConfig::installedFonts()
{
    ensureFontsLocated();
    return installedFonts_;
}

// ---- Info strings ----

ByteString EngineConfig::convertInfoString(const char* bytes, size_t length)
{
    ByteString out;
    UnicodeEncoderRef encoder = textEncodingMap();
    if (!encoder)
        return out;
    std::vector<uint32_t> units = decodeTextString(bytes, length);
    // Text starting with the bytes FE FF is UTF-16; any other text is PDFDocEncoding, whose
    // undefined codes decode to 0 and are skipped.
    bool utf16 = length >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
                 static_cast<unsigned char>(bytes[1]) == 0xFF;
    char buf[16];
    auto put = [&](uint32_t u) {
        // encode writes the character's bytes into buf and returns their count, which is 0 when it
        // has none for it.
        int n = encoder->encode(u, buf, sizeof buf);
        out.appendBytes(buf, n);
        return n;
    };
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t u = units[i];
        if (!utf16 && u == 0)
            continue;  // undefined PDFDocEncoding code
        if (utf16 && u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() &&
            units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // A surrogate pair becomes one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600. If the encoder has no bytes for that code point, the two halves are
            // encoded on their own.
            uint32_t joined = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            if (put(joined) == 0) {
                put(u);
                put(units[i + 1]);
            }
            ++i;
            continue;
        }
        // Lone surrogates and every other unit are encoded as they are.
        put(u);
    }
    return out;
}

// ---- the process-wide configuration ----

namespace {

std::mutex globalLock;
EngineConfig* globalConfig = nullptr;
int globalUsers = 0;
FontSource globalFontSource;

}  // namespace

EngineConfig* acquireEngineConfig()
{
    std::lock_guard<std::mutex> guard(globalLock);
    // The first user builds the configuration with the font source set at that time, and later
    // calls share it.
    if (globalUsers++ == 0)
        globalConfig = new EngineConfig("", globalFontSource);
    return globalConfig;
}

void releaseEngineConfig()
{
    EngineConfig* doomed = nullptr;
    {
        std::lock_guard<std::mutex> guard(globalLock);
        // A release without a matching acquire does nothing.
        if (globalUsers == 0)
            return;
        if (--globalUsers == 0)
            doomed = std::exchange(globalConfig, nullptr);
    }
    // Deleted after the lock is let go, so the destructor runs without globalLock held.
    delete doomed;
}

EngineConfig* currentEngineConfig()
{
    std::lock_guard<std::mutex> guard(globalLock);
    // Adds no user, so the caller does not keep the configuration alive.
    return globalConfig;
}

void setEngineConfigFontSource(FontSource source)
{
    std::lock_guard<std::mutex> guard(globalLock);
    // Affects only a configuration built after this call.
    globalFontSource = std::move(source);
}

bool convertInfoStringToTextEncoding(const char* bytes, size_t length, ByteString* out)
{
    out->clear();
    // With no configuration, out is left empty and false is returned.
    EngineConfig* config = currentEngineConfig();
    if (!config)
        return false;
    *out = config->convertInfoString(bytes, length);
    return true;
}
