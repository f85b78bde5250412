/*
 * Turns installed-font listings into WinFontEntry records. scan keeps the faces of a FontSource
 * whose file is .ttf or .ttc and builds a registry-style name "Family Style (TrueType)". It hands
 * that name to addRegistryFont, which turns style suffixes into the bold and italic flags and
 * removes separators. fontconfigFontSource wraps the platform listing as a FontSource, which
 * queries the platform each time it is called.
 */
#include "reader/InstalledFontList.h"

#include <cstring>
#include <strings.h>

#include "platform/Platform.h"

namespace {

bool endsWith(const std::string& s, const char* suffix, bool anyCase)
{
    size_t n = std::strlen(suffix);
    if (s.size() < n)
        return false;
    const char* tail = s.c_str() + s.size() - n;
    // File extensions are compared case-insensitively with POSIX strcasecmp.
    return anyCase ? strcasecmp(tail, suffix) == 0 : std::strcmp(tail, suffix) == 0;
}

// Cuts a suffix from name when name is longer than minLength; true when it was cut.
bool cutSuffix(std::string& name, const char* suffix, size_t minLength)
{
    // A minLength equal to the suffix length keeps a name from being cut away entirely, so a bare
    // " Bold" stays as it is.
    if (name.size() > minLength && endsWith(name, suffix, false)) {
        name.resize(name.size() - std::strlen(suffix));
        return true;
    }
    return false;
}

}  // namespace

void InstalledFontList::addRegistryFont(const char* name, int32_t faceIndex,
                                        const ByteString& path)
{
    std::string s(name);
    WinFontEntry entry;
    // Suffixes are cut from the end inward in this order. So "Arial Italic Bold (TrueType)" loses
    // " (TrueType)" and " Bold" (bold set), while " Italic" no longer sits at the end. That leaves
    // the name "ArialItalic" with italic false.
    cutSuffix(s, " (TrueType)", 11);
    entry.italic = cutSuffix(s, " Italic", 7);
    entry.bold = cutSuffix(s, " Bold", 5);
    cutSuffix(s, " Regular", 8);
    std::string clean;
    for (char c : s) {
        if (c != ' ' && c != ',' && c != '-')
            clean += c;
    }
    entry.name = ByteString(clean.data(), static_cast<int32_t>(clean.size()));
    entry.path = path;
    // The kind comes only from the path's extension, not from the face index.
    entry.kind = endsWith(std::string(path.view()), ".ttc", true) ? 3 : 2;
    entry.faceIndex = faceIndex;
    entries_.push_back(std::move(entry));
}

int InstalledFontList::scan(const FontSource& source)
{
    if (!source)
        return 0;
    int added = 0;
    for (const InstalledFontInfo& font : source()) {
        if (!endsWith(font.file, ".ttf", true) && !endsWith(font.file, ".ttc", true))
            continue;
        // A "Regular" style is removed again by addRegistryFont, leaving only the family words.
        std::string name = font.family + " " + font.style + " (TrueType)";
        addRegistryFont(name.c_str(), font.index,
                        ByteString(font.file.data(), static_cast<int32_t>(font.file.size())));
        ++added;
    }
    return added;
}

FontSource fontconfigFontSource(const std::string& configFile)
{
    // configFile is captured by value so the source outlives the argument; the listing runs on
    // each call, not at creation.
    return [configFile]() {
        std::vector<InstalledFontInfo> fonts;
        for (const platform::InstalledFont& f : platform::list_installed_fonts(configFile))
            fonts.push_back({f.family, f.style, f.file, f.index, f.format});
        return fonts;
    };
}
