// The built-in CJK font records, the predefined CMaps and the character collections.
#pragma once

#include <cstdint>

enum PwCjkCollection : int32_t {
    PwGB1 = 0,
    PwCNS1 = 1,
    PwJapan1 = 2,
    PwKorea1 = 3,
    PwIdentity = 4,
};

struct PwCjkTemplate {
    const char* name;  // decoded bytes (the GB1 names are GB2312 bytes)
    int32_t collection;
    int32_t flags;
    float bbox[4];
    int32_t capHeight, xHeight, ascender, descender, stemV, stemH;
};

struct PwCMapEntry {
    const char* name;
    int32_t collection;
    int32_t minCompatibility;
};

struct PwCollectionInfo {
    const char* ordering;
    int32_t supplement;
};

inline constexpr int kPwCjkTemplateCount = 13;
inline constexpr int kPwCMapCount = 53;
extern const PwCjkTemplate kPwCjkTemplates[kPwCjkTemplateCount];
extern const PwCMapEntry kPwCMaps[kPwCMapCount];
extern const PwCollectionInfo kPwCollections[5];
