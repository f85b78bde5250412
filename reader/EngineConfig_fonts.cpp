// Font files of the 14 standard fonts and the installed-font list, both found lazily: no job
// needs them, so no run pays for a font scan unless a lookup asks.
#include <cstring>

#include "reader/Diagnostics.h"
#include "reader/EngineConfig.h"
#include "reader/FileUtil.h"
#include "platform/Platform.h"

namespace {

const struct {
    const char* name;
    const char* type1File;
    const char* trueTypeFile;  // null: none
} kBaseFontFiles[] = {
    {"Courier", "n022003l.pfb", "cour.ttf"},
    {"Courier-Bold", "n022004l.pfb", "courbd.ttf"},
    {"Courier-BoldOblique", "n022024l.pfb", "courbi.ttf"},
    {"Courier-Oblique", "n022023l.pfb", "couri.ttf"},
    {"Helvetica", "n019003l.pfb", "arial.ttf"},
    {"Helvetica-Bold", "n019004l.pfb", "arialbd.ttf"},
    {"Helvetica-BoldOblique", "n019024l.pfb", "arialbi.ttf"},
    {"Helvetica-Oblique", "n019023l.pfb", "ariali.ttf"},
    {"Symbol", "s050000l.pfb", nullptr},
    {"Times-Bold", "n021004l.pfb", "timesbd.ttf"},
    {"Times-BoldItalic", "n021024l.pfb", "timesbi.ttf"},
    {"Times-Italic", "n021023l.pfb", "timesi.ttf"},
    {"Times-Roman", "n021003l.pfb", "times.ttf"},
    {"ZapfDingbats", "d050000l.pfb", nullptr},
};

// The installed font whose file's base name is that name (exactly), or null.
const WinFontEntry* installedFile(const InstalledFontList& fonts, const char* fileName)
{
    for (const WinFontEntry& e : fonts.entries()) {
        std::string_view path = e.path.view();
        size_t slash = path.rfind('/');
        if (path.substr(slash == std::string_view::npos ? 0 : slash + 1) == fileName)
            return &e;
    }
    return nullptr;
}

}  // namespace

void EngineConfig::ensureFontsLocated()
{
    bool locate;
    {
        std::lock_guard<std::mutex> guard(settingsLock_);
        locate = !baseFontsLocated_;
        baseFontsLocated_ = true;
    }
    if (locate)
        locateBaseFonts(nullptr);
}

// In place of the Windows fonts folder, the TrueType file is looked for among the installed
// fonts that the font source lists.
int EngineConfig::locateBaseFonts(const char* folder)
{
    {
        std::lock_guard<std::mutex> guard(settingsLock_);
        baseFontsLocated_ = true;
        if (!fontsScanned_) {
            fontsScanned_ = true;
            installedFonts_.scan(fontSource_);
        }
    }
    for (const auto& font : kBaseFontFiles) {
        {
            std::lock_guard<std::mutex> guard(settingsLock_);
            if (fontFiles.find(font.name))
                continue;
        }
        ByteString path;
        if (folder && folder[0]) {
            path = ByteString(folder);
            joinPath(&path, font.type1File);
            if (path.length() > 0 && !platform::file_exists(path.data()))
                path.clear();
        }
        if (path.length() == 0 && font.trueTypeFile) {
            if (const WinFontEntry* e = installedFile(installedFonts_, font.trueTypeFile))
                path = e->path;
        }
        if (path.length() > 0)
            addFontFile(ByteString(font.name), path);
        else
            reportError(ErrorCategory::ConfigError, -1, "No display font for '{0:s}'", font.name);
    }
    return static_cast<int>(installedFonts_.entries().size());
}
