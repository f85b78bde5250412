// The installed-font list through fontconfig.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "platform/Platform.h"

namespace platform {

namespace {

// Deleters that let unique_ptr free each fontconfig object with its matching destroy call.
struct ConfigDeleter {
    void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};

// Returns the first value of object in pattern, or an empty string when that value is missing or
// is not a string.
std::string string_of(FcPattern* pattern, const char* object) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value) return {};
    return reinterpret_cast<const char*>(value);
}

// A configuration of our own (the library's shared one is never made, so nothing stays behind):
// the default one, or one read from config_file alone. Null on failure.
std::unique_ptr<FcConfig, ConfigDeleter> load_config(const std::string& config_file) {
    if (config_file.empty())
        return std::unique_ptr<FcConfig, ConfigDeleter>(FcInitLoadConfigAndFonts());
    // FcConfigParseAndLoad is called with complain set to FcTrue, so a missing file makes it fail;
    // if any step fails, the unique_ptr destroys the partly built configuration.
    std::unique_ptr<FcConfig, ConfigDeleter> config(FcConfigCreate());
    if (!config ||
        !FcConfigParseAndLoad(config.get(), reinterpret_cast<const FcChar8*>(config_file.c_str()),
                              FcTrue) ||
        !FcConfigBuildFonts(config.get()))
        return nullptr;
    return config;
}

InstalledFont font_of(FcPattern* pattern) {
    InstalledFont font;
    font.family = string_of(pattern, FC_FAMILY);
    font.style = string_of(pattern, FC_STYLE);
    font.full_name = string_of(pattern, FC_FULLNAME);
    font.postscript_name = string_of(pattern, FC_POSTSCRIPT_NAME);
    font.file = string_of(pattern, FC_FILE);
    font.format = string_of(pattern, FC_FONTFORMAT);
    // If the pattern has no index, font.index keeps the value that InstalledFont gives it.
    FcPatternGetInteger(pattern, FC_INDEX, 0, &font.index);
    return font;
}

}  // namespace

std::vector<InstalledFont> list_installed_fonts(const std::string& config_file) {
    std::vector<InstalledFont> fonts;
    std::unique_ptr<FcConfig, ConfigDeleter> config = load_config(config_file);
    if (!config) return fonts;
    // An empty pattern matches every font, and the object set limits each result to the seven
    // properties that font_of reads.
    std::unique_ptr<FcPattern, PatternDeleter> all(FcPatternCreate());
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(
        FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_POSTSCRIPT_NAME, FC_FILE, FC_INDEX,
                         FC_FONTFORMAT, nullptr));
    if (!all || !objects) return fonts;
    std::unique_ptr<FcFontSet, FontSetDeleter> set(
        FcFontList(config.get(), all.get(), objects.get()));
    if (!set) return fonts;
    for (int i = 0; i < set->nfont; ++i) {
        InstalledFont font = font_of(set->fonts[i]);
        // Entries without a file path are dropped.
        if (!font.file.empty()) fonts.push_back(std::move(font));
    }
    // Sorted by file, then by face index, so the order doesn't depend on fontconfig's; two faces
    // of one collection listed at index 1 and then 0 come out as 0, 1.
    std::sort(fonts.begin(), fonts.end(), [](const InstalledFont& a, const InstalledFont& b) {
        return a.file != b.file ? a.file < b.file : a.index < b.index;
    });
    return fonts;
}

namespace {
// ASCII case-insensitive equality; the cast to unsigned char keeps tolower defined for bytes above
// 127.
bool same_name(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return tolower(static_cast<unsigned char>(x)) ==
                      tolower(static_cast<unsigned char>(y));
           });
}

bool is_regular_style(const std::string& style) {
    for (const char* regular : {"Regular", "Book", "Normal", "Roman", "Medium"})
        if (same_name(style, regular)) return true;
    return false;
}
}  // namespace

// A PostScript-name match anywhere in the list wins first. In the second pass the first full-name
// match returns at once, while family matches only pick a fallback: the first one found, replaced
// by a later face only when that face has a regular style and the kept one does not. So family
// "Foo" with faces Bold then Book gives Book, and a full-name match later in the list still beats
// any family match.
bool find_installed_font(const std::vector<InstalledFont>& fonts, const std::string& name,
                         InstalledFont& out) {
    if (name.empty()) return false;
    const InstalledFont* family_face = nullptr;
    for (const InstalledFont& font : fonts) {
        if (same_name(font.postscript_name, name)) {
            out = font;
            return true;
        }
    }
    for (const InstalledFont& font : fonts) {
        if (same_name(font.full_name, name)) {
            out = font;
            return true;
        }
        if (same_name(font.family, name) &&
            (!family_face ||
             (!is_regular_style(family_face->style) && is_regular_style(font.style))))
            family_face = &font;
    }
    if (!family_face) return false;
    out = *family_face;
    return true;
}

}  // namespace platform
