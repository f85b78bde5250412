// The TrueType fonts installed on the machine, as the engine configuration lists them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "reader/ByteString.h"

// One installed face as the font source reports it.
struct InstalledFontInfo {
    std::string family;
    std::string style;
    std::string file;
    int index = 0;       // face index within a collection
    std::string format;  // "TrueType", "CFF", ...
};
// Lists the installed faces; the default source asks fontconfig. Tests inject their own.
using FontSource = std::function<std::vector<InstalledFontInfo>()>;
// The fontconfig listing, through a private configuration file when one is given.
FontSource fontconfigFontSource(const std::string& configFile = "");

struct WinFontEntry {
    ByteString name;  // family and style words removed, no space, comma or hyphen
    bool bold = false;
    bool italic = false;
    ByteString path;
    int32_t kind = 2;  // 2 TrueType file, 3 TrueType collection
    int32_t faceIndex = 0;
};

class InstalledFontList {
public:
    // Appends an entry from a registry-style name ("Arial Bold Italic (TrueType)"): strips a
    // trailing " (TrueType)", " Italic", " Bold" and " Regular" (setting the flags), then
    // removes spaces, commas and hyphens. Kind 3 when the path ends in ".ttc" (any case).
    void addRegistryFont(const char* name, int32_t faceIndex, const ByteString& path);
    // Adds every TrueType face (file ending in ".ttf" or ".ttc", any case) of the source
    // under the name "Family Style (TrueType)"; returns the number added.
    int scan(const FontSource& source);

    const std::vector<WinFontEntry>& entries() const { return entries_; }

private:
    std::vector<WinFontEntry> entries_;
};
